// Stored forms of the built-in values: binary byte counts, simple text and
// read-back, fourth lanes, filters and optionals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/utility/LegacyColorCurves.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;

// Checks how the built-in values are stored: the number of bytes in binary, the exact simple text,
// and what reading back does to a value that already holds something. Each test looks up a
// definition by name or native type, hands it a pointer to a matching value and drives it with a
// serializer or deserializer. The fixture keeps the library started for the length of a test,
// since the definitions come from the database. Reading changes a value in place, so several tests
// start from marked contents to see which parts survive.
class BuiltInSerialization : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }

    static SharedPtr<TypeDefinition> type(const char16_t* name) {
        return TypeDatabase::lookupTypeDefinition(String(name));
    }
    // The pointer is untyped, so nothing checks that it refers to a value of the type that t
    // describes; the caller must pair them correctly.
    static std::string text(const TypeDefinition& t, const void* value) {
        SimpleTextSerializer serializer;
        t.serializeValue(value, serializer);
        return serializer.getResult().toStdString();
    }
    // The value must already be constructed, because the read assigns into it and may leave parts
    // of it as they were.
    static void fromText(const TypeDefinition& t, void* value, const char* text) {
        SimpleTextDeserializer deserializer(String::fromUtf8(text, '?'));
        t.deserializeValue(value, deserializer);
    }
};

TEST_F(BuiltInSerialization, BinaryByteCountsAndReadBack) {
    struct Row {
        const char16_t* name;
        size_t bytes;
    };
    // The stored size can be smaller than the size in memory: pos4 takes 16 bytes but stores three
    // floats, 12 bytes, and matrix33 takes 48 but stores nine floats, 36 bytes. vec4 stores all
    // four lanes.
    const Row rows[] = {{u"bool", 1},  {u"int8", 1},  {u"uint16", 2}, {u"int32", 4},   {u"uint64", 8},
                        {u"flt32", 4}, {u"flt64", 8}, {u"pixel", 8},  {u"pos4", 12},   {u"dir4", 12},
                        {u"rgb4", 12}, {u"vec4", 16}, {u"vec2", 8},   {u"affine_tm", 48},
                        {u"region", 16}, {u"pos3", 12},   {u"packed_normal", 8}, {u"matrix33", 36},
                        {u"prs_tm", 72}}; // eighteen floats: p, r, sc and the three rows of sh
    for (const Row& row : rows) {
        const SharedPtr<TypeDefinition> t = type(row.name);
        ASSERT_TRUE(t);
        // The types in the rows are trivial, so these buffers are never destroyed through the
        // definition. A nontrivial type cannot be added here, as the fill below would overwrite
        // its members.
        alignas(16) unsigned char value[128] = {}, back[128] = {};
        ASSERT_LE(t->getSize(), sizeof value);
        t->constructDefaultValue(value);
        // Byte 0 becomes 0 * 7 + 1 = 1, a valid true for bool. The mask keeps each byte at or
        // below 0x3F, so the sign bit of a float stays clear.
        for (size_t i = 0; i < t->getSize(); ++i)
            value[i] = static_cast<unsigned char>(i * 7 + 1) & 0x3F; // small, finite floats
        Io::ArrayOutputStream out;
        {
            // The inner block ends the serializer's life before the output is measured and read.
            BinarySerializer serializer(out);
            t->serializeValue(value, serializer);
        }
        EXPECT_EQ(out.data().size(), row.bytes) << String(row.name).toStdString();
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        BinaryDeserializer deserializer(in, int64_t(out.data().size()));
        t->constructDefaultValue(back);
        t->deserializeValue(back, deserializer);
        // The fill also reached lanes that are not stored, such as bytes 12 to 15 of a matrix33,
        // and these are not carried over to back. Equality must therefore ignore them.
        EXPECT_TRUE(t->areValuesEqual(value, back)) << String(row.name).toStdString();
    }
}

TEST_F(BuiltInSerialization, SimpleTextForms) {
    // An int8_t is a character type in C++, so this makes sure that it is written as a number.
    const int8_t small = -5;
    EXPECT_EQ(text(*type(u"int8"), &small), "-5");
    const bool yes = true;
    EXPECT_EQ(text(*type(u"bool"), &yes), "true");
    // The fourth lane holds 9, which must not show up in the text.
    const Pos pos(Float4(1, 2.5f, -3, 9));
    EXPECT_EQ(text(*type(u"pos4"), &pos), "1 2.5 -3");
    const String s(u"hello");
    EXPECT_EQ(text(*type(u"string"), &s), "hello");
    const Io::Path path(String(u"a\\b/c"));
    EXPECT_EQ(text(*type(u"path"), &path), "a/b/c");
}

TEST_F(BuiltInSerialization, ColourCurvesUseFourItemsPerGroup) {
    const SharedPtr<TypeDefinition> t = type(u"Pellam.ColorCurve");
    ASSERT_TRUE(t);
    LegacyColorCurves value;
    // Setting one flag that is off by default makes the read prove something: back starts with
    // four false flags.
    value.enabledCurves[1] = true;
    const std::string written = text(*t, &value);
    EXPECT_NE(written.find("false true false false"), std::string::npos) << written;
    LegacyColorCurves back;
    fromText(*t, &back, written.c_str());
    EXPECT_TRUE(t->areValuesEqual(&value, &back));
}

TEST_F(BuiltInSerialization, ThreeLaneReadKeepsTheFourthLane) {
    Pos pos(Float4(0, 0, 0, 7));
    fromText(*type(u"pos4"), &pos, "1 2 3");
    EXPECT_TRUE(static_cast<const Float4&>(pos) == Float4(1, 2, 3, 7));
}

// A read that fails part-way keeps the components read before the failure.
TEST_F(BuiltInSerialization, AFailedReadKeepsTheComponentsAlreadyRead) {
    Pos pos(Float4(9, 9, 9, 7));
    // The text runs out at the third component: 1 and 2 are stored, the third keeps its 9 and the
    // untouched fourth lane its 7.
    EXPECT_THROW(fromText(*type(u"pos4"), &pos, "1 2"), Exception);
    EXPECT_TRUE(static_cast<const Float4&>(pos) == Float4(1, 2, 9, 7));

    alignas(16) unsigned char value[64];
    const SharedPtr<TypeDefinition> matrix = type(u"matrix33");
    matrix->constructDefaultValue(value);
    EXPECT_THROW(fromText(*matrix, value, "1 2 3 4"), Exception);
    const Matrix33& m = *reinterpret_cast<const Matrix33*>(value);
    EXPECT_TRUE(m.rows[0] == Float4(1, 2, 3, 0));
    // The fourth number lands in the first column of the second row; the 1 and 0 after it are left
    // from the identity default.
    EXPECT_TRUE(m.rows[1] == Float4(4, 1, 0, 0));
    EXPECT_TRUE(m.rows[2] == Float4(0, 0, 1, 0));
}

TEST_F(BuiltInSerialization, OptionalForms) {
    const SharedPtr<TypeDefinition> t = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Optional<int32_t>>());
    ASSERT_TRUE(t);
    const Optional<int32_t> empty, five(5);
    EXPECT_EQ(text(*t, &empty), "false");
    EXPECT_EQ(text(*t, &five), "true 5");
    // Starts with a value, so that reading "false" has to clear it and not just leave an empty
    // optional empty.
    Optional<int32_t> value(3);
    fromText(*t, &value, "false");
    EXPECT_FALSE(value.hasValue());
    fromText(*t, &value, "true 42");
    EXPECT_EQ(*value, 42);
}

TEST_F(BuiltInSerialization, TruncatedBinaryIsAnError) {
    const SharedPtr<TypeDefinition> t = type(u"affine_tm");
    // An affine_tm needs 48 bytes; ten hold two whole floats and half of a third.
    const unsigned char bytes[10] = {};
    Io::MemoryInputStream in(bytes, int64_t(sizeof bytes));
    BinaryDeserializer deserializer(in, int64_t(sizeof bytes));
    alignas(16) unsigned char value[64];
    t->constructDefaultValue(value);
    EXPECT_THROW(t->deserializeValue(value, deserializer), Exception);
}

// A property filter that refuses every element, whatever its type or name.
bool declineAll(const Norix::Detail::SerializationContextList*, TypeIndex, const char*, void*) { return false; }

TEST_F(BuiltInSerialization, DeclinedElementsLeaveTheValueExceptPaths) {
    SimpleTextDeserializer deserializer(String(u"7"));
    deserializer.propertyFilter = &declineAll;
    int32_t number = 3;
    type(u"int32")->deserializeValue(&number, deserializer);
    EXPECT_EQ(number, 3);
    Io::Path path(String(u"x/y"));
    // Unlike the number above, a declined path does not keep "x/y" but ends up empty.
    type(u"path")->deserializeValue(&path, deserializer);
    EXPECT_TRUE(path.genericStr().isEmpty());
}

} // namespace
