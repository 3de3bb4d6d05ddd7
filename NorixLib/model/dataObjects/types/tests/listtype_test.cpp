// List types and list objects: the shared list type per element type, growth,
// insertion and erasure, assignment rules, Less and Lerp, and the stored form
// in binary and simple text, including counts the data cannot hold.

#include <vector>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/testing/BackEnds.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace {

class ListTest : public NorixTest::TypesTest {
protected:
    // Builds a list by appending one element at a time. T must be the C++ type behind typeName,
    // since the cast from the untyped element address is not checked.
    template <class T>
    ListObject listOf(const char16_t* typeName, std::vector<T> values) {
        // The second argument true fixes the element type, so a later assignment from a list of
        // another element type is refused.
        ListObject list(type(typeName), true);
        // insert returns the address of an element that is already constructed, so plain
        // assignment works for String as well as for numbers.
        for (const T& value : values) {
            *static_cast<T*>(list.insert(list.getCount(), 1)) = value;
        }
        return list;
    }
    template <class T>
    static std::vector<T> valuesOf(const ListObject& list) {
        // Treats the buffer as an array of T, which holds only while the stride equals sizeof(T).
        // T must again match the element type.
        const auto* data = static_cast<const T*>(list.getData());
        return std::vector<T>(data, data + list.getCount());
    }
};

} // namespace

TEST_F(ListTest, OneLiveListTypePerElementDefinition) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    SharedPtr<ListTypeDefinition> first = ListTypeDefinition::makeListType(int32);
    EXPECT_EQ(first->getName(), String(u"list<int32>"));
    EXPECT_EQ(first->getKind(), TypeKind::List);
    EXPECT_EQ(first->getUnderlyingValueKind(), UnderlyingValueKind::List);
    EXPECT_EQ(ListTypeDefinition::makeListType(int32), first);
    // After the reset the list type may be built anew, possibly at the same address. Comparing
    // pointers would prove nothing, so only the name is checked on the second object.
    const TypeDefinition* old = first.get();
    first.reset();
    const SharedPtr<ListTypeDefinition> again = ListTypeDefinition::makeListType(int32);
    EXPECT_EQ(again->getName(), String(u"list<int32>"));
    // A null element definition gives a null list type and not an exception, unlike the
    // ListTypeDefinition constructor, which throws for it.
    EXPECT_FALSE(ListTypeDefinition::makeListType(nullptr));
    // Same name and same C++ type, but another definition object. It gets a list type of its own,
    // so list types are shared by the identity of the element definition and not by its name.
    const SharedPtr<TypeDefinition> twin = NorixTest::makeValueType<int32_t>(u"int32");
    EXPECT_NE(ListTypeDefinition::makeListType(twin), again);
    (void)old;
    EXPECT_EQ(again->getSupportedOperations(), TypeDefinition::Operation::Less | TypeDefinition::Operation::Lerp);
}

TEST_F(ListTest, InsertionGrowsByHalfTheCapacity) {
    ListObject list(type(u"int32"), true);
    std::vector<int64_t> capacities;
    for (int i = 0; i < 6; ++i) {
        list.insert(list.getCount(), 1);
        capacities.push_back(list.getCapacity());
    }
    // When full, the capacity grows by half, rounded down, but at least to what is needed: 1 + 0
    // is too small for two elements, so 2; then 2 + 1 = 3, 3 + 1 = 4 and 4 + 2 = 6. The sixth
    // element still fits.
    EXPECT_EQ(capacities, (std::vector<int64_t>{1, 2, 3, 4, 6, 6}));
    // The seventh element raises the capacity from 6 to 6 + 3 = 9, and the next two fill it
    // exactly. The first trim below therefore has nothing to give back.
    list.insert(6, 1);
    list.insert(7, 1);
    list.insert(8, 1);
    EXPECT_EQ(list.getCapacity(), 9);
    // Inserting zero elements changes nothing and returns the address of the given position.
    EXPECT_EQ(list.insert(2, 0), list.getElement(2));
    list.trim();
    EXPECT_EQ(list.getCapacity(), 9);
    // clear drops the elements but keeps the buffer for reuse. Only the trim after it frees the
    // memory, which leaves a null data pointer.
    list.clear();
    EXPECT_EQ(list.getCapacity(), 9);
    list.trim();
    EXPECT_EQ(list.getCapacity(), 0);
    EXPECT_EQ(list.getData(), nullptr);
}

TEST_F(ListTest, InsertEraseAndRemoveIfKeepOrder) {
    for (const char16_t* name : {u"int32", u"string"}) {
        // The same shuffles on a bitwise and on a nontrivial element type.
        const bool text = StringView(name) == StringView(u"string");
        ListObject list(type(name), true);
        auto set = [&](int64_t i, int v) {
            if (text) {
                *static_cast<String*>(list.getElement(i)) = String::fromAscii(std::to_string(v).c_str());
            } else {
                *static_cast<int32_t*>(list.getElement(i)) = v;
            }
        };
        // An empty string counts as 0, so default elements read the same for both element types
        // and one set of expected values serves both.
        auto get = [&](int64_t i) {
            return text ? std::stoi(utf8(*static_cast<String*>(list.getElement(i))).empty()
                                        ? "0"
                                        : utf8(*static_cast<String*>(list.getElement(i))))
                        : *static_cast<int32_t*>(list.getElement(i));
        };
        auto all = [&] {
            std::vector<int> v;
            for (int64_t i = 0; i < list.getCount(); ++i) {
                v.push_back(get(i));
            }
            return v;
        };
        list.resize(4);
        for (int i = 0; i < 4; ++i) {
            set(i, i + 1);
        }
        // Opens a gap of two default elements before index 1: 1 2 3 4 becomes 1 0 0 2 3 4. The
        // erase that follows takes a position and a count, so (0, 2) removes the leading 1 and one
        // of the zeros.
        list.insert(1, 2);
        EXPECT_EQ(all(), (std::vector<int>{1, 0, 0, 2, 3, 4})) << utf8(String(name));
        list.erase(0, 2);
        EXPECT_EQ(all(), (std::vector<int>{0, 2, 3, 4})) << utf8(String(name));
        // Removes the 0 and the 3 from 0 2 3 4 and returns how many went. The text branch names
        // the same two elements: the empty string and "3".
        EXPECT_EQ(list.removeIf([&](const void* e) {
            return text ? static_cast<const String*>(e)->isEmpty() || *static_cast<const String*>(e) == String(u"3")
                        : *static_cast<const int32_t*>(e) % 3 == 0;
        }),
                  2);
        EXPECT_EQ(all(), (std::vector<int>{2, 4})) << utf8(String(name));
        // The list holds two elements here. Inserting at 2 would append, so 3 is the first
        // position out of range; negative positions and counts are refused too.
        for (auto bad : {std::pair<int64_t, int64_t>{-1, 1}, {3, 1}, {0, -1}}) {
            EXPECT_EQ(messageOf([&] { list.insert(bad.first, bad.second); }), "The list position is out of range.");
        }
        // {1, 2} starts inside the list but would end at 3, past its two elements. {3, 0} is
        // refused although it erases nothing, because the position is checked as well.
        for (auto bad : {std::pair<int64_t, int64_t>{-1, 1}, {1, 2}, {0, -1}, {3, 0}}) {
            EXPECT_EQ(messageOf([&] { list.erase(bad.first, bad.second); }), "The list position is out of range.");
        }
        EXPECT_EQ(all(), (std::vector<int>{2, 4}));
        // A negative size is taken as zero and is not an error, unlike a negative count in insert
        // or erase.
        list.resize(-3);
        EXPECT_EQ(list.getCount(), 0) << utf8(String(name));
    }
    // a stride that would overlap the elements is refused; the size itself is accepted
    EXPECT_EQ(messageOf([&] { ListObject(type(u"int32"), true, 3); }), "The list stride is smaller than its element type.");
    EXPECT_EQ(ListObject(type(u"int32"), true, 4).getStride(), 4);
    // a buffer of a stride of its own whose bytes do not fit 64 bits is refused, not wrapped to a small block
    ListObject wide(type(u"int32"), true, 8);
    // With a stride of 8 the request needs (2^61 + 1) * 8 = 2^64 + 8 bytes, which would wrap to 8
    // in 64 bits. The capacity must still be 0 after the exception.
    EXPECT_THROW(wide.reserve((int64_t(1) << 61) + 1), BadAlloc);
    EXPECT_EQ(wide.getCapacity(), 0);
}

TEST_F(ListTest, AFailedCopyConstructionLeavesNoListBehind) {
    const SharedPtr<ListTypeDefinition> ints = ListTypeDefinition::makeListType(type(u"int32"));
    const ListObject floats = listOf<float>(u"flt32", {0.5f});
    // The element type's reference count serves as the probe: a list that was made but not
    // destroyed would still hold a reference and leave the count higher.
    const int32_t before = type(u"int32").useCount();
    // Raw, aligned storage, because constructCopyValue constructs the list in place. As the call
    // throws, no object exists here and the test must not destroy one.
    alignas(ListObject) unsigned char made[sizeof(ListObject)];
    EXPECT_THROW(ints->constructCopyValue(made, &floats), Exception);
    // the list made before the refusal is gone, with its reference to the element type
    EXPECT_EQ(type(u"int32").useCount(), before);
}

TEST_F(ListTest, AssignmentAdoptsTheElementTypeUnlessFixed) {
    ListObject ints = listOf<int32_t>(u"int32", {1, 2});
    ListObject floats = listOf<float>(u"flt32", {0.5f});
    EXPECT_EQ(messageOf([&] { ints = floats; }), "List of type \"flt32\" cannot be assigned to list of type \"int32\".");
    // The refused assignment leaves the target as it was, with both of its elements.
    EXPECT_EQ(valuesOf<int32_t>(ints), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(messageOf([&] { ints = ListObject(); }), "List of type (null) cannot be assigned to list of type \"int32\".");
    // A default-constructed list has no element type and is not fixed, so it takes over the type
    // of whatever is assigned: first flt32, then int32.
    ListObject loose;
    loose = floats;
    EXPECT_EQ(loose.getElementType(), type(u"flt32"));
    EXPECT_TRUE(loose == floats);
    loose = ints;
    EXPECT_EQ(valuesOf<int32_t>(loose), (std::vector<int32_t>{1, 2}));
    ListObject empty(type(u"int32"), true);
    // Assigning an empty list of the same type also gives up the old buffer, unlike clear, which
    // keeps it.
    ints = empty;
    EXPECT_EQ(ints.getCapacity(), 0);
    EXPECT_TRUE(ints == empty);
    // Two empty lists are still unequal when their element definitions are different objects, even
    // if these share a name and C++ type.
    ListObject twin(NorixTest::makeValueType<int32_t>(u"int32"), true);
    EXPECT_FALSE(twin == empty);
    ListObject invalid;
    // Clearing a list without an element type is allowed, while reserving room throws, since no
    // element size is known.
    invalid.clear();
    EXPECT_EQ(messageOf([&] { invalid.reserve(1); }),
              "The list object is invalid (does not have element type specified).");
    EXPECT_EQ(messageOf([] { ListTypeDefinition noElement{SharedPtr<TypeDefinition>()}; }),
              "The list object is invalid (does not have element type specified).");
}

TEST_F(ListTest, LessIsLexicographicAndLerpNeedsEqualLengths) {
    const SharedPtr<ListTypeDefinition> ints = ListTypeDefinition::makeListType(type(u"int32"));
    struct Case {
        std::vector<int32_t> a, b;
        bool less;
    };
    // The first differing element decides: {2} is not less than {1, 9} although it is shorter. If
    // one list is a prefix of the other, the shorter comes first, so {1, 2} is less than {1, 2,
    // 0}.
    for (const Case& c : {Case{{1, 2}, {1, 3}, true}, Case{{1, 2}, {1, 2, 0}, true}, Case{{1, 2, 0}, {1, 2}, false},
                          Case{{1, 2}, {1, 2}, false}, Case{{2}, {1, 9}, false}}) {
        const ListObject a = listOf(u"int32", c.a);
        const ListObject b = listOf(u"int32", c.b);
        // Starts as the opposite of the expected result, so an operation that writes nothing fails
        // the check.
        bool less = !c.less;
        ints->performBinaryOperation(TypeDefinition::Operation::Less, &less, &a, &b);
        EXPECT_EQ(less, c.less);
    }
    const SharedPtr<ListTypeDefinition> floats = ListTypeDefinition::makeListType(type(u"flt32"));
    const ListObject a = listOf<float>(u"flt32", {0, 2, 4});
    const ListObject b = listOf<float>(u"flt32", {2, 4, 8});
    const ListObject shorter = listOf<float>(u"flt32", {1});
    ListObject result(type(u"flt32"), true);
    const float half = 0.5f;
    // Each element is interpolated by itself: halfway between 0 and 2 is 1, between 2 and 4 is 3,
    // between 4 and 8 is 6.
    floats->performTernaryOperation(TypeDefinition::Operation::Lerp, &result, &a, &b, &half);
    EXPECT_EQ(valuesOf<float>(result), (std::vector<float>{1, 3, 6}));
    // With unequal lengths nothing is interpolated and no error is raised; the result becomes a
    // copy of the first operand.
    floats->performTernaryOperation(TypeDefinition::Operation::Lerp, &result, &a, &shorter, &half);
    EXPECT_EQ(valuesOf<float>(result), (std::vector<float>{0, 2, 4}));
    ListObject inPlace = a; // the result may be an operand
    floats->performTernaryOperation(TypeDefinition::Operation::Lerp, &inPlace, &inPlace, &b, &half);
    EXPECT_EQ(valuesOf<float>(inPlace), (std::vector<float>{1, 3, 6}));
    EXPECT_EQ(messageOf([&] { floats->performBinaryOperation(TypeDefinition::Operation::Min, &result, &a, &b); }),
              "Unsupported operation.");
    // The default value is an empty list of a fixed element type.
    void* value = floats->allocValue(nullptr);
    EXPECT_EQ(static_cast<ListObject*>(value)->getCount(), 0);
    EXPECT_FALSE(messageOf([&] { *static_cast<ListObject*>(value) = listOf<int32_t>(u"int32", {1}); }).empty());
    // The value came from allocValue, so it goes back through disposeValue of the same type and
    // not through delete.
    floats->disposeValue(value);
}

TEST_F(ListTest, StoredFormsReadBack) {
    const ListObject strings = listOf<String>(u"string", {String(u"a"), String(u"bc")});
    SimpleTextSerializer text;
    strings.serialize(text);
    const String written = text.getResult();
    ListObject read(type(u"string"), true);
    SimpleTextDeserializer in(written);
    read.deserialize(in);
    EXPECT_TRUE(read == strings) << utf8(written);
    // Reading leaves no spare capacity, unlike the growth by half that repeated inserts cause.
    EXPECT_EQ(read.getCapacity(), read.getCount());

    Io::ArrayOutputStream bytes;
    {
        // The inner block ends the serializer's life before the bytes it wrote are read.
        BinarySerializer out(bytes);
        strings.serialize(out);
    }
    Io::MemoryInputStream stream(bytes.data().begin(), bytes.data().size());
    BinaryDeserializer binary(stream, bytes.data().size());
    ListObject fromBinary(type(u"string"), true);
    fromBinary.deserialize(binary);
    EXPECT_TRUE(fromBinary == strings);
    ListObject invalid;
    EXPECT_EQ(messageOf([&] { invalid.serialize(text); }),
              "The list object is invalid (does not have element type specified).");
}

// Lists of every length that matters, through every back end: empty, one
// element, texts that need quoting, and more elements than a stored count
// reserves at once when the reader cannot vouch for them.
TEST_F(ListTest, EveryLengthReadsBackThroughEveryBackEnd) {
    std::vector<int32_t> many(10000);
    // Spreads the values over -500 to 499, so both signs occur: index 0 gives -500, index 1 gives
    // -493, index 143 gives 1001 % 1000 - 500 = -499.
    for (size_t i = 0; i < many.size(); ++i) many[i] = int32_t(i * 7 % 1000) - 500;
    const struct {
        const char* label;
        ListObject list;
    } rows[] = {
        {"empty ints", listOf<int32_t>(u"int32", {})},
        {"one int", listOf<int32_t>(u"int32", {-3})},
        {"10000 ints", listOf<int32_t>(u"int32", many)},
        {"texts", listOf<String>(u"string", {String(u""), String(u"two words"), String(u"\"quoted\"")})},
        {"lists of ints", [&] {
             ListObject outer(ListTypeDefinition::makeListType(type(u"int32")), true);
             // The elements of outer have int32 fixed as their element type, so this assignment
             // works only because inner uses the same int32 definition.
             const ListObject inner = listOf<int32_t>(u"int32", {1, 2, 3});
             *static_cast<ListObject*>(outer.insert(0, 1)) = inner;
             // The second inner list stays at its default, so an empty list nested in another one
             // has to survive the trip too.
             outer.insert(1, 1);
             return outer;
         }()},
    };
    for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
        for (const auto& row : rows) {
            // Uses the element type of the row itself, because lists over different definitions
            // never compare equal.
            ListObject read(row.list.getElementType(), true);
            read.insert(0, 1); // a default element the read replaces
            NorixTest::roundTrip(
                backEnd, [&](ISerializer& out) { row.list.serialize(out); },
                [&](IDeserializer& in) { read.deserialize(in); });
            EXPECT_TRUE(read == row.list) << row.label << " through " << NorixTest::backEndName(backEnd);
            EXPECT_EQ(read.getCapacity(), read.getCount()) << row.label << " through " << NorixTest::backEndName(backEnd);
        }
    }
}

TEST_F(ListTest, AClaimedCountBeyondTheDataReservesNoRoomForIt) {
    // Data that claims 2^31 - 1 floats and holds three: an error, not a huge block.
    struct ClaimingTooMuch final : IDeserializer {
        int floats = 3;
        void enterGroup(const char*) override {}
        void enterBlock(const char*) override {}
        // The claimed count, 2^31 - 1. A list that trusted it would ask for nearly 8 GiB of floats
        // before reading the first one.
        int64_t enterList(const char*) override { return INT32_MAX; }
        bool isEndOfGroup(const char*) override { return false; }
        void exitGroup(const char*, GroupType) override {}
        bool deserializeBool() override { return false; }
        int64_t deserializeInt(int32_t) override { return 0; }
        uint64_t deserializeUInt(int32_t) override { return 0; }
        double deserializeFloat(int32_t) override {
            // The test comes before the decrement: calls one to three see 3, 2 and 1 and return a
            // value, the fourth sees 0 and throws.
            if (floats-- == 0) {
                throw Exception(u"The stream ended.");
            }
            return 1;
        }
        void deserializeString(String&) override {}
    } in;
    ListObject list(type(u"flt32"), true);
    EXPECT_EQ(messageOf([&] { list.deserialize(in); }), "The stream ended.");
    EXPECT_LE(list.getCapacity(), 4096);
    // Three floats were read, and the fourth element already existed when reading it threw, which
    // makes four.
    EXPECT_EQ(list.getCount(), 4); // what was read stays, the failed element included
}
