// Norix::MultiSearch: one-pass search for a set of ASCII patterns.

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "NorixLib/string/MultiSearch.h"

using Norix::MultiSearch;
using Norix::String;

namespace {

std::vector<std::string> found(const MultiSearch& search, Norix::StringView text) {
    std::vector<std::string> out;
    for (const Norix::StringView& view : search.findAll(text)) {
        out.push_back(String(view).toStdString());
    }
    return out;
}

MultiSearch classic() {
    MultiSearch search;
    for (const char16_t* pattern : {u"he", u"she", u"his", u"hers"}) {
        search.add(pattern);
    }
    return search;
}

} // namespace

TEST(MultiSearch, FindsEachDistinctPatternInOrderOfFirstOccurrence) {
    const MultiSearch search = classic();
    EXPECT_TRUE(search.containsAny(u"ushers"));
    EXPECT_FALSE(search.containsAny(u"hxs"));
    EXPECT_EQ(found(search, u"ushers"), (std::vector<std::string>{"she", "he", "hers"}));
    MultiSearch he;
    he.add(u"he");
    EXPECT_EQ(found(he, u"hehe"), (std::vector<std::string>{"he"}));
    EXPECT_TRUE(found(he, u"").empty());
}

TEST(MultiSearch, ViewsPointIntoTheSearchersCopies) {
    const MultiSearch search = classic();
    Norix::StringView view;
    {
        String text(u"ushers");
        const auto result = search.findAll(text);
        ASSERT_EQ(result.size(), 3);
        view = result[0];
        text = String(u"xxxxxx");
    }
    EXPECT_EQ(String(view).toStdString(), "she");
}

TEST(MultiSearch, WideUnitsEndTheWalk) {
    MultiSearch search;
    search.add(u"ab");
    EXPECT_FALSE(search.containsAny(u"a\u00e9b"));
    EXPECT_TRUE(search.containsAny(u"\u00e9ab"));
    search.add(u"\u00e9");  // cannot be held by the trie: ignored
    EXPECT_FALSE(search.containsAny(u"\u00e9"));
}

TEST(MultiSearch, RemoveKeepsLongerAndPassingPatterns) {
    MultiSearch search = classic();
    search.remove(u"he");
    EXPECT_EQ(found(search, u"ushers"), (std::vector<std::string>{"she", "hers"}));
    search.remove(u"she");
    EXPECT_EQ(found(search, u"ushers"), (std::vector<std::string>{"hers"}));
    search.remove(u"never added");
    search.remove(u"h");
    EXPECT_EQ(found(search, u"ushers"), (std::vector<std::string>{"hers"}));
}

TEST(MultiSearch, EmptyPatternNeverMatches) {
    MultiSearch search;
    search.add(u"");
    EXPECT_FALSE(search.containsAny(u"anything"));
    EXPECT_TRUE(search.findAll(u"anything").isEmpty());
}

TEST(MultiSearch, CopiesAreIndependent) {
    const MultiSearch original = classic();
    MultiSearch copy(original);
    EXPECT_EQ(found(copy, u"ushers"), found(original, u"ushers"));
    copy.remove(u"she");
    copy.add(u"us");
    EXPECT_EQ(found(original, u"ushers"), (std::vector<std::string>{"she", "he", "hers"}));
    EXPECT_EQ(found(copy, u"ushers"), (std::vector<std::string>{"us", "he", "hers"}));
    MultiSearch assigned;
    assigned.add(u"zz");
    assigned = copy;
    EXPECT_FALSE(assigned.containsAny(u"zz"));
    EXPECT_EQ(found(assigned, u"ushers"), found(copy, u"ushers"));
    MultiSearch& self = assigned;
    assigned = self;
    EXPECT_EQ(found(assigned, u"ushers"), found(copy, u"ushers"));
}

// The trie is as deep as the longest pattern. Freeing it node by node
// through the nodes' destructors took one stack frame per level, and a
// pattern of 400,000 units (a #define name) overflowed the stack; here a
// 20,000-unit pattern is freed, copied and assigned over on a 128 KiB stack,
// and so is a trie that branches along a deep chain.
TEST(MultiSearch, DeepTrieIsFreedWithoutRecursion) {
    struct Run {
        bool found = false;
        bool copyFound = false;
        bool branchedFound = false;
        static void* body(void* argument) {
            Run& run = *static_cast<Run*>(argument);
            const std::u16string pattern(20000, u'a');
            const Norix::StringView view(pattern.data(), int64_t(pattern.size()));
            {
                MultiSearch search;
                search.add(view);
                search.add(u"b");
                run.found = search.containsAny(view);
                MultiSearch copy(search);
                run.copyFound = copy.containsAny(view);
                copy = classic(); // frees the deep copy
                search = copy;    // and the original
            }
            // A chain through the first child slot (unit 0), branching on
            // the way: freeing moves each node's first child up in turn.
            const std::u16string zeros(20000, u'\0');
            MultiSearch branched;
            branched.add(Norix::StringView(zeros.data(), int64_t(zeros.size())));
            for (size_t depth : {1, 997, 5000, 19999}) {
                const std::u16string branch = zeros.substr(0, depth) + u"ab";
                branched.add(Norix::StringView(branch.data(), int64_t(branch.size())));
            }
            const std::u16string probe = zeros.substr(0, 997) + u"ab";
            run.branchedFound = branched.containsAny(Norix::StringView(probe.data(), int64_t(probe.size()))) &&
                                !branched.containsAny(u"ab");
            return nullptr;
        }
    } run;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &Run::body, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.found);
    EXPECT_TRUE(run.copyFound);
    EXPECT_TRUE(run.branchedFound);
}
