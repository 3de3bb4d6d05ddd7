// User data: owners without data, the typed entries, metadata inclusion
// (one by one and merged), the stored metadata list and the locked cache.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/BackEnds.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Types travel as their names, resolved in the type database.
struct NameSaver : ITypeDefinitionSaver {
    // Only the name goes into the bytes, nothing of the type's structure, so the reading side must
    // already know a type of that name.
    void serializeTypeDefinition(ISerializer& serializer, const SharedPtr<TypeDefinition>& type) const override {
        const String name = type->getName();
        serializer.serializeString(name.text(), name.length());
    }
};
struct DatabaseLoader : ITypeDefinitionLoader {
    // Reads the name that NameSaver wrote and looks it up. An unknown name throws instead of
    // giving null, and the stored metadata test counts on that: the value whose type is called
    // "stranger" fails here and is left out, while the entries around it still read.
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer& deserializer) override {
        String name;
        deserializer.deserializeString(name);
        SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(name);
        if (!type) {
            throw Exception(String(u"unknown type ") + name.view().quoted());
        }
        return type;
    }
};

class UserDataTest : public NorixTest::TypesTest {
protected:
    // The source reference points at the parameter, which is gone once this returns, so the tests
    // need the value object to hold the number itself.
    ValueObject number(int32_t value) { return ValueObject(SourceVariableReference{type(u"int32").get(), &value}); }
    int32_t numberOf(const ValueObject* value) {
        // The tests that print numbers store no -1, so a value that was not written shows up in
        // the text.
        int32_t result = -1;
        value->storeValue({type(u"int32").get(), &result});
        return result;
    }
    UserData::Metadata metadataOf(const std::vector<std::pair<const char16_t*, int32_t>>& entries) {
        UserData data;
        for (const auto& [name, value] : entries) {
            data.setMetadata(String(name), number(value));
        }
        return data.getMetadata();
    }
    // Gives the metadata as text in iteration order, with a blank after each entry, such as "b=1
    // d=2 ". One comparison thus checks names, values and order together. The values must be
    // int32, since numberOf() reads them as that.
    std::string describe(const UserData& data) {
        std::string text;
        for (const auto& [name, value] : data.getMetadata()) {
            text += name.toStdString() + "=" + std::to_string(numberOf(&value)) + " ";
        }
        return text;
    }
    Stack<std::byte> write(const UserData::Metadata& metadata) {
        Io::ArrayOutputStream bytes;
        {
            // The inner scope ends the serializer before the bytes are copied out, so anything it
            // still writes on destruction is among them.
            BinarySerializer serializer(bytes);
            NameSaver saver;
            serializer.contexts().attach<ITypeDefinitionSaver>(&saver);
            UserData::serializeMetadata(serializer, metadata);
        }
        Stack<std::byte> result;
        for (std::byte b : bytes.data()) {
            result.add(b);
        }
        return result;
    }
    // The counterpart of write(): the map that was read is included into empty data, so describe()
    // shows just what came from the bytes. Exceptions from the deserializer pass through, which
    // the check of the cut list needs.
    UserData read(const Stack<std::byte>& bytes) {
        Io::MemoryInputStream in(bytes.data(), bytes.size());
        BinaryDeserializer deserializer(in, bytes.size());
        DatabaseLoader loader;
        deserializer.contexts().attach<ITypeDefinitionLoader>(&loader);
        UserData data;
        data.includeMetadata(UserData::deserializeMetadata(deserializer));
        return data;
    }
};

// Follows one owner through its states: reading leaves it on the shared empty data, asking for
// mutable data gives it its own, and setting empty data takes it back. The addresses are compared
// because the contents alone could not tell the shared empty data from a private empty one.
TEST_F(UserDataTest, OwnersMakeDataOnlyWhenAskedToAndDropItWhenGivenNothing) {
    UserDataOwner owner, other;
    EXPECT_TRUE(owner.getUserData().isEmpty());
    EXPECT_EQ(&owner.getUserData(), &other.getUserData()) << "both read the one shared empty data";

    owner.getMutableUserData().setEntry<int32_t>(String(u"count"), 3);
    EXPECT_NE(&owner.getUserData(), &other.getUserData());
    const UserDataOwner copy(owner);
    // ASSERT ends the test here on null, as the next line dereferences the pointer.
    ASSERT_NE(copy.getUserData().getEntry<int32_t>(u"count"), nullptr);
    EXPECT_EQ(*copy.getUserData().getEntry<int32_t>(u"count"), 3);
    EXPECT_NE(copy.getUserData().getEntry<int32_t>(u"count"), owner.getUserData().getEntry<int32_t>(u"count"))
        << "a copied entry is a value of its own";

    owner.setUserData(UserData());
    EXPECT_EQ(&owner.getUserData(), &other.getUserData());
}

TEST_F(UserDataTest, EntriesAreTypedAndReplacedByName) {
    UserData data;
    data.setEntry<int32_t>(String(u"a"), 1);
    data.setEntry<String>(String(u"b"), String(u"text"));
    EXPECT_EQ(data.getEntry<float>(u"a"), nullptr) << "set as one type, read as another";
    EXPECT_EQ(data.getEntry<int32_t>(u"missing"), nullptr);
    EXPECT_EQ(data.getEntry<String>(u"b")->toStdString(), "text");
    // Setting a name again replaces the entry even when the type differs, so "a" is now a float
    // and can no longer be read as int32.
    data.setEntry<float>(String(u"a"), 2.5f);
    EXPECT_EQ(data.getEntry<int32_t>(u"a"), nullptr);
    EXPECT_EQ(*data.getEntry<float>(u"a"), 2.5f);
    EXPECT_TRUE(data.removeEntry(u"a"));
    // Removing "a" must leave "b" in place; the data counts as empty only after the last entry is
    // gone.
    EXPECT_FALSE(data.isEmpty());
    EXPECT_TRUE(data.removeEntry(u"b"));
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(UserDataTest, MoveAssignmentExchangesTheContents) {
    UserData target, source;
    target.setMetadata(String(u"old"), number(1));
    target.setEntry<int32_t>(String(u"e"), 7);
    source.setMetadata(String(u"new"), number(2));
    // The source is read after the move on purpose. Assignment swaps, so it now holds what the
    // target had, both the metadata "old" and the entry "e".
    target = std::move(source);
    EXPECT_EQ(describe(target), "new=2 ");
    EXPECT_EQ(describe(source), "old=1 ");
    EXPECT_EQ(*source.getEntry<int32_t>(u"e"), 7);

    UserData moved(std::move(target));
    // Move construction has no old contents to hand back, so unlike the assignment above it leaves
    // its source empty.
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(describe(moved), "new=2 ");
}

// Fewer than five additions are inserted one by one, more are merged: the
// result is the same, and present names keep their values either way.
struct IncludeCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of letters
    // and digits.
    const char* name;
    // The added values are all 9 while the present ones are 1 to 3, so a 9 in the result marks a
    // name that was new.
    std::vector<std::pair<const char16_t*, int32_t>> added;
    const char* expected;
};
class IncludeMetadataTest : public UserDataTest, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeMetadataTest, PresentNamesKeepTheirValues) {
    UserData data;
    // Three entries go into empty data first; the size of the second map then decides which way of
    // including is tested.
    data.includeMetadata(metadataOf({{u"b", 1}, {u"d", 2}, {u"f", 3}}));
    data.includeMetadata(metadataOf(GetParam().added));
    EXPECT_EQ(describe(data), GetParam().expected);
}

// Four and five additions lie on either side of the switch from single inserts to the merge. In
// FiveMerged, "d" is present and keeps 2, while a, c, e and g come in with 9, which makes seven
// entries. The last case leaves x, y and z over after the present names have run out, so the merge
// must also append a tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeMetadataTest,
    ::testing::Values(IncludeCase{"AllPresent", {{u"b", 9}, {u"d", 9}, {u"f", 9}}, "b=1 d=2 f=3 "},
                      IncludeCase{"FourOneByOne", {{u"a", 9}, {u"c", 9}, {u"d", 9}, {u"g", 9}},
                                  "a=9 b=1 c=9 d=2 f=3 g=9 "},
                      IncludeCase{"FiveMerged", {{u"a", 9}, {u"c", 9}, {u"d", 9}, {u"e", 9}, {u"g", 9}},
                                  "a=9 b=1 c=9 d=2 e=9 f=3 g=9 "},
                      IncludeCase{"SixAllPresentOrAfter", {{u"b", 9}, {u"d", 9}, {u"f", 9}, {u"x", 9}, {u"y", 9}, {u"z", 9}},
                                  "b=1 d=2 f=3 x=9 y=9 z=9 "}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return info.param.name; });

// The system allocation fails from the given call on; each failure costs the
// process one emergency reserve block, which this binary can afford.
std::atomic<int32_t> g_allocationsLeft{-1};
// A negative count means that failures are off. Otherwise each call takes one from it, and the
// call that finds 0 gets null and leaves -1 behind. With a count of 2, the first two calls succeed
// and the third fails.
void* failingAllocate(size_t bytes) {
    if (g_allocationsLeft.load() >= 0 && g_allocationsLeft.fetch_sub(1) <= 0) return nullptr;
    return std::malloc(bytes);
}

// Moves the failure one allocation further in each round until the include gets through, so that
// each allocation it makes has failed once. After a failure the three present entries must be
// unchanged, with none of the five new names among them.
TEST_F(UserDataTest, AFailedMergeLeavesTheMetadataWhole) {
    // Built before the hook is set, so that its allocations do not use up the count. Five entries
    // are enough to take the merging way.
    const UserData::Metadata added = metadataOf({{u"a", 9}, {u"c", 9}, {u"e", 9}, {u"g", 9}, {u"h", 9}});
    for (int32_t allowed = 0;; ++allowed) {
        // Each round starts from fresh data, so a failed round cannot influence the next.
        UserData data;
        data.includeMetadata(metadataOf({{u"b", 1}, {u"d", 2}, {u"f", 3}}));
        bool failed = false;
        g_allocationsLeft = allowed;
        Norix::Detail::setSystemAllocateForTesting(&failingAllocate);
        try {
            data.includeMetadata(added);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // The hook comes off before the result is described, so that the checks themselves can
        // allocate.
        Norix::Detail::setSystemAllocateForTesting(nullptr);
        g_allocationsLeft = -1;
        if (!failed) {
            EXPECT_EQ(describe(data), "a=9 b=1 c=9 d=2 e=9 f=3 g=9 h=9 ");
            break;
        }
        EXPECT_EQ(describe(data), "b=1 d=2 f=3 ") << "after " << allowed << " allocations";
        // Ends the test if the include still fails with 60 allocations allowed; without a bound
        // the loop might never stop.
        ASSERT_LT(allowed, 60);
    }
}

TEST_F(UserDataTest, StoredMetadataReadsBackAndDropsUnreadableValues) {
    EXPECT_TRUE(read(write(UserData::Metadata())).isEmpty());

    const UserData::Metadata metadata = metadataOf({{u"alpha", 1}, {u"beta", 2}});
    EXPECT_EQ(describe(read(write(metadata))), "alpha=1 beta=2 ");

    // A value of a type the reader cannot resolve is dropped; the rest reads.
    UserData withStranger;
    withStranger.includeMetadata(metadata);
    const SharedPtr<TypeDefinition> stranger = NorixTest::makeValueType<int32_t>(u"stranger");
    withStranger.setMetadata(String(u"middle"), ValueObject(stranger));
    // Shows that the third entry was there before writing, so its absence below comes from the
    // reading.
    EXPECT_EQ(withStranger.getMetadata().size(), 3);
    EXPECT_EQ(describe(read(write(withStranger.getMetadata()))), "alpha=1 beta=2 ");

    // A damaged list (cut short) is an error, not a half-read map.
    Stack<std::byte> bytes = write(metadata);
    bytes.resize(bytes.size() - 3);
    EXPECT_THROW(read(bytes), Exception);
}

// The metadata list through every back end, with the catalogue's saver and
// loader as a model stores it: empty, one entry, several of different types
// (a string holding blanks, an empty string), read back entry for entry.
TEST_F(UserDataTest, StoredMetadataReadsBackThroughEveryBackEnd) {
    const auto text = [&](const char16_t* value) {
        const String string(value);
        return ValueObject(SourceVariableReference{type(u"string").get(), &string});
    };
    UserData several;
    several.setMetadata(String(u"Pellam.Ui.Name"), text(u"Light colour"));
    several.setMetadata(String(u"count"), number(-7));
    several.setMetadata(String(u"empty"), text(u""));
    UserData one;
    one.setMetadata(String(u"only"), number(3));
    // The null stands for the empty map, so the maps written have three, one and no entries.
    const UserData* const stores[] = {&several, &one, nullptr};
    for (const UserData* stored : stores) {
        const UserData::Metadata metadata = stored != nullptr ? stored->getMetadata() : UserData::Metadata();
        for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
            // Saver and loader share one catalogue within a round trip, and each round trip gets a
            // new one, so no type recorded in an earlier pass can help a later one.
            const auto catalog = makeSharedPtr<TypeCatalog>();
            UserData::Metadata back;
            NorixTest::roundTrip(
                backEnd,
                [&](ISerializer& s) {
                    s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(catalog));
                    s.enterGroup("metadata");
                    UserData::serializeMetadata(s, metadata);
                    s.exitGroup("metadata", ISerializer::GroupType::Plain);
                },
                [&](IDeserializer& d) {
                    d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(catalog));
                    // The group must have the name and kind used for writing, and the calls must
                    // come in the same order.
                    d.enterGroup("metadata");
                    back = UserData::deserializeMetadata(d);
                    d.exitGroup("metadata", IDeserializer::GroupType::Plain);
                });
            const std::string label = std::to_string(metadata.size()) + " entries through " +
                                      NorixTest::backEndName(backEnd);
            // ASSERT, because the loop below uses the position in one map as an index into the
            // other and would run past the end of a shorter one.
            ASSERT_EQ(back.size(), metadata.size()) << label;
            int32_t i = 0;
            for (const auto& [name, value] : metadata) {
                EXPECT_EQ(back.begin()[i].first, name) << label;
                EXPECT_TRUE(back.begin()[i].second.areValuesEqual(value)) << label << " " << name.toStdString();
                ++i;
            }
        }
    }
}

// Eight threads ask a const owner for the same name 100 times each. Several may find it absent at
// first and compute it, so the number of computations is bounded by the threads and not fixed at
// one.
TEST_F(UserDataTest, CachedEntriesAreComputedOncePerOwnerAcrossThreads) {
    const UserDataOwner owner;
    std::atomic<int32_t> computed{0};
    std::vector<std::thread> threads;
    std::atomic<int32_t> sum{0};
    for (int32_t i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int32_t round = 0; round < 100; ++round) {
                sum += owner.getCachedEntry<int32_t>(String(u"trait"), [&] {
                    ++computed;
                    return 5;
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // All 800 calls must return 5, whoever computed it, which gives 4000.
    EXPECT_EQ(sum.load(), 8 * 100 * 5);
    EXPECT_GE(computed.load(), 1);
    EXPECT_LE(computed.load(), 8) << "a thread computes at most once, before the first value is stored";
    EXPECT_EQ(*owner.getUserData().getEntry<int32_t>(u"trait"), 5);
}

// Caching many entries into a shared owner moves its entries around; readers
// of an entry set at registration keep reading it meanwhile.
TEST_F(UserDataTest, CachingEntriesDoesNotDisturbReadersOfTheSameData) {
    UserDataOwner owner;
    // Both values are set before the readers start, so a reader that misses one has been disturbed
    // by the caching.
    owner.getMutableUserData().setEntry<int32_t>(String(u"registered"), 17);
    owner.getMutableUserData().setMetadata(String(u"meta"), number(4));
    std::atomic<bool> done{false};
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> readers;
    for (int32_t i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const int32_t* value = owner.getUserData().getEntry<int32_t>(u"registered");
                const ValueObject* meta = owner.getUserData().lookupMetadata(u"meta");
                // The readers only count; the main thread checks the sum after joining them.
                if (value == nullptr || *value != 17 || meta == nullptr) ++wrong;
            }
        });
    }
    for (int32_t i = 0; i < 400; ++i) {
        // Each name is new, so each call adds an entry and the 400 additions make the storage grow
        // while it is being read.
        const String name = String(u"cached.") << std::to_string(i).c_str();
        EXPECT_EQ(owner.getCachedEntry<int32_t>(name, [i] { return i; }), i);
    }
    // Must come before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread& thread : readers) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(*owner.getUserData().getEntry<int32_t>(u"cached.399"), 399);
}

} // namespace
