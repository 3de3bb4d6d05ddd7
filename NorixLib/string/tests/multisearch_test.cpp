// Norix::MultiSearch: one-pass search for a set of ASCII patterns.

#include <gtest/gtest.h>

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
