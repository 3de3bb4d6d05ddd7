// Enumeration types: names by value and values by name, widths and
// signedness, supported operations and registration.

#include <cstring>
#include <string>
#include <vector>

#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace Norix::Render {
// The underlying type is int32_t, which is why registered() describes it with size 4 and
// isUnsigned 0.
enum class Switch : int32_t { Off = 0, On = 1 };
}

namespace {

// The names view string literals, which live as long as the program, so tests can pass the table
// on by view.
const GenericEnumItem kItems[] = {{0, StringView(u"Off")}, {1, StringView(u"On")}};

class EnumTest : public NorixTest::TypesTest {
protected:
    // Registers Switch and then fetches the definition from the type database by its native type
    // index, so callers get the stored object and not one built here. It may be called repeatedly
    // within a test: registerEnum has to return true for a repeat as well.
    static SharedPtr<TypeDefinition> registered() {
        const EnumTypeInfo info{TypeIndex::of<Render::Switch>(), 4, 0};
        // EXPECT rather than ASSERT, because the ASSERT macros of GoogleTest return without a
        // value and cannot be used in a function that returns one.
        EXPECT_TRUE(DataObjects::Detail::registerEnum(info, kItems));
        return TypeDatabase::lookupNativeTypeDefinition(info.type);
    }
    // Builds a definition directly, without registering it. Every width borrows the type index of
    // Switch, so the size and signedness under test come from the arguments alone and need not
    // match the real enum.
    static SharedPtr<EnumTypeDefinition> make(uint8_t size, bool isUnsigned, ArrayView<const GenericEnumItem> items) {
        const EnumTypeInfo info{TypeIndex::of<Render::Switch>(), size, uint8_t(isUnsigned)};
        // The first item supplies the value passed to the constructor, so items must not be empty;
        // nothing here checks that. The pointer handed over refers to this local and is valid only
        // until make returns.
        const int64_t first = items[0].value;
        return makeSharedPtr<EnumTypeDefinition>(String(u"e"), size, size,
                                                 EnumTypeDefinition::makeTypeOperators(items, info), &first);
    }
};

} // namespace

TEST_F(EnumTest, ValuesAreWrittenAndReadByName) {
    const SharedPtr<TypeDefinition> mode = registered();
    ASSERT_TRUE(mode);
    EXPECT_EQ(utf8(mode->getName()), "Pellam.Render.Switch");
    EXPECT_EQ(mode->getKind(), TypeKind::Enumeration);
    // Starts at 5, which is not an item, so the 0 expected afterwards can only have been written
    // by constructDefaultValue.
    int32_t value = 5;
    mode->constructDefaultValue(&value);
    EXPECT_EQ(value, 0);
    value = 1;
    SimpleTextSerializer out;
    mode->serializeValue(&value, out);
    EXPECT_EQ(utf8(out.getResult()), "On");
    // Lower-case "on" has to find the item "On": reading a name ignores case. The value is set
    // back to 0 first so that the 1 must come from the read.
    SimpleTextDeserializer in(String(u"on"));
    value = 0;
    mode->deserializeValue(&value, in);
    EXPECT_EQ(value, 1);
    // 7 matches no item, so writing throws instead of storing a bare number. Only the first 23
    // characters are compared, the length of the fixed text before the value.
    value = 7;
    EXPECT_EQ(messageOf([&] { mode->serializeValue(&value, out); }).substr(0, 23), "Unknown name for value ");
    SimpleTextDeserializer unknown(String(u"Maybe"));
    EXPECT_EQ(messageOf([&] { mode->deserializeValue(&value, unknown); }).substr(0, 23), "Unknown value for name ");
    // Registering again is harmless and builds nothing.
    EXPECT_EQ(registered(), mode);
}

TEST_F(EnumTest, OrderingFollowsWidthAndSignedness) {
    // In one byte 200 is 0xC8, which is -56 when read as signed. Less(200, 100) is therefore false
    // for the unsigned type and true for the signed one, as -56 < 100.
    const GenericEnumItem bytes[] = {{100, StringView(u"hundred")}, {200, StringView(u"twohundred")}};
    struct Case {
        bool isUnsigned;
        bool twoHundredFirst;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        const SharedPtr<EnumTypeDefinition> e = make(1, c.isUnsigned, bytes);
        const uint8_t a = 200;
        const uint8_t b = 100;
        bool less = false;
        e->performBinaryOperation(TypeDefinition::Operation::Less, &less, &a, &b);
        EXPECT_EQ(less, c.twoHundredFirst) << "unsigned " << c.isUnsigned;
    }
    // Less is the only operation an enumeration offers; asking for Min throws, and so does
    // building a definition with a width of 3 bytes.
    const SharedPtr<EnumTypeDefinition> e = make(4, false, kItems);
    EXPECT_EQ(e->getSupportedOperations(), Flags<TypeDefinition::Operation>(TypeDefinition::Operation::Less));
    int32_t a = 0;
    EXPECT_EQ(messageOf([&] { e->performBinaryOperation(TypeDefinition::Operation::Min, &a, &a, &a); }),
              "Unsupported operation!");
    EXPECT_EQ(messageOf([&] { make(3, false, kItems); }), "Unsupported enum size.");
    // Both a repeated value (1) and a repeated name ("A") are accepted. All three items stay in
    // the order given, nothing is merged or sorted.
    const GenericEnumItem duplicates[] = {{1, StringView(u"A")}, {1, StringView(u"B")}, {0, StringView(u"A")}};
    const SharedPtr<EnumTypeDefinition> d = make(8, true, duplicates);
    ASSERT_EQ(d->getItems().size(), 3);
    EXPECT_EQ(d->getItems()[1].name, StringView(u"B"));
    EXPECT_EQ(d->getItems()[2].value, 0);
}

// The eight members of the family, one row each: the width a value takes,
// how its bits widen to the 64-bit item value it is written by (sign or zero
// extension), and how the less-than operation orders a value whose top bit is
// set against 1.
TEST_F(EnumTest, EveryWidthAndSignednessRowByRow) {
    const struct {
        uint8_t size;
        bool isUnsigned;
        // Items hold int64_t, so two unsigned bytes FF FF widen to 65535, while signed ones widen
        // to -1. Eight bytes fill the item completely, which leaves -1 for the unsigned row too.
        int64_t allOnes; // the item value the bytes FF..FF stand for
        bool topBitFirst; // a value with its top bit set orders before 1
    } rows[] = {
        {1, false, -1, true},         {1, true, 0xFF, false},
        {2, false, -1, true},         {2, true, 0xFFFF, false},
        {4, false, -1, true},         {4, true, 0xFFFFFFFF, false},
        {8, false, -1, true},         {8, true, -1, false},
    };
    for (const auto& row : rows) {
        // to_string promotes the uint8_t size to int, so the trace shows a digit and not a raw
        // character.
        SCOPED_TRACE(std::to_string(row.size) + (row.isUnsigned ? " unsigned" : " signed"));
        const GenericEnumItem items[] = {{1, StringView(u"one")}, {row.allOnes, StringView(u"ones")}};
        const SharedPtr<EnumTypeDefinition> e = make(row.size, row.isUnsigned, items);
        EXPECT_EQ(e->getSize(), row.size);
        EXPECT_EQ(e->getTypeInfo().size, row.size);
        EXPECT_EQ(bool(e->getTypeInfo().isUnsigned), row.isUnsigned);
        // Eight bytes fit the widest row; narrower rows use the first row.size of them. The rest
        // of ones is also 0xFF, so in an unsigned row a read beyond the width would give a larger
        // number and miss the item.
        unsigned char ones[8], top[8] = {}, one[8] = {};
        std::memset(ones, 0xFF, sizeof ones);
        // For size 2 this gives the bytes 00 80, that is 0x8000: -32768 when signed, which is
        // below 1, and 32768 when unsigned, which is not.
        top[row.size - 1] = 0x80; // little-endian: the top byte of the value
        one[0] = 1;
        SimpleTextSerializer out;
        e->serializeValue(ones, out);
        EXPECT_EQ(utf8(out.getResult()), "ones");
        unsigned char back[8] = {};
        SimpleTextDeserializer in(String(u"ONES"));
        e->deserializeValue(back, in);
        // Compares only the bytes of the value's own width, since back stays zero beyond them.
        EXPECT_EQ(std::memcmp(back, ones, row.size), 0);
        bool less = false;
        e->performBinaryOperation(TypeDefinition::Operation::Less, &less, top, one);
        EXPECT_EQ(less, row.topBitFirst);
    }
}

// The registered enumerations of the type and entity model, item by item
// (value and text) as the type database holds them.
TEST_F(EnumTest, RegisteredEnumerationsItemByItem) {
    struct Item {
        int64_t value;
        const char* name;
    };
    // The values need not be contiguous, as the jump from 4 to 1000 shows. The order counts,
    // because items are compared by position.
    const struct {
        const char* type;
        std::vector<Item> items;
    } tables[] = {
        {"Pellam.DataObjects.TypeKind",
         {{0, "opaque"}, {1, "enum"}, {2, "entity_reference"}, {3, "object"}, {4, "generated"}, {1000, "group"}}},
        {"Pellam._anonymous_namespace_.EntityHandleType",
         {{0, "None"}, {1, "ObjectIndex"}, {2, "ObjectReference"}, {3, "EntityReference"}}},
    };
    for (const auto& table : tables) {
        // This test registers nothing itself, so both types must already be in the database under
        // these names.
        const SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(String::fromUtf8(table.type, '?'));
        ASSERT_TRUE(type) << table.type;
        const auto* enumeration = dynamic_cast<const EnumTypeDefinition*>(type.get());
        ASSERT_NE(enumeration, nullptr) << table.type;
        const ArrayView<const GenericEnumItem> items = enumeration->getItems();
        // Stops the test on a different length, so the indexing below stays inside both sequences.
        ASSERT_EQ(size_t(items.size()), table.items.size()) << table.type;
        for (size_t i = 0; i < table.items.size(); ++i) {
            EXPECT_EQ(items[int32_t(i)].value, table.items[i].value) << table.type << " " << i;
            EXPECT_EQ(utf8(String(items[int32_t(i)].name)), table.items[i].name) << table.type << " " << i;
        }
    }
    const SharedPtr<TypeDefinition> kind = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TypeKind>());
    ASSERT_TRUE(kind);
    // TypeKind::List is written as "generated", the text listed above for 4: the written text
    // belongs to the value and need not resemble the enumerator's C++ name.
    const int32_t list = int32_t(TypeKind::List);
    SimpleTextSerializer out;
    kind->serializeValue(&list, out);
    EXPECT_EQ(utf8(out.getResult()), "generated");
}

namespace Norix::Render {
enum class Nothing : int32_t {};
}

TEST_F(EnumTest, AnEnumerationWithoutItemsIsRefused) {
    const EnumTypeInfo info{TypeIndex::of<Render::Nothing>(), 4, 0};
    EXPECT_EQ(messageOf([&] { DataObjects::Detail::registerEnum(info, ArrayView<const GenericEnumItem>()); }),
              "An enumeration needs at least one item.");
    // A refused registration leaves nothing behind, so looking up the type still finds no
    // definition.
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(info.type));
}
