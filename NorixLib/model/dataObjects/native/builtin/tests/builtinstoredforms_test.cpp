// Every registered value type's stored form read back as written: a value
// made from its simple text form (the row), written through the binary,
// XML and simple text back ends and read back equal, every enumeration
// item among the rows. Each type the database holds has rows here, or is
// named with the reason it is stored only inside another form.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/testing/BackEnds.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::BackEnd;

// Checks that stored forms survive a round trip, driven by a table of type names and simple texts.
// Each text is read into a value, written out again for an exact comparison, then sent through
// each back end into a second value that must match the first. A small owner class holds these
// values as raw bytes and constructs and destroys them through their definition. A second test
// walks the type database and demands a row, or an entry in the list of exceptions, for each
// registered type, so a newly registered type fails until it is given one.
struct Row {
    const char* type;
    const char* text; ///< the simple text form, as written
};

// clang-format off
const Row kRows[] = {
    {"bool", "false"}, {"bool", "true"},
    {"int8", "-128"}, {"int8", "127"}, {"uint8", "255"},
    {"int16", "-32768"}, {"uint16", "65535"},
    {"int32", "-2147483648"}, {"uint32", "4294967295"},
    {"int64", "-9223372036854775808"}, {"uint64", "18446744073709551615"},
    {"flt32", "1.5"}, {"flt32", "-0.125"}, {"flt64", "-2.25"}, {"flt64", "1024.5"},
    {"pixel", "3 4"}, {"vec2", "1 -2"}, {"vec4", "1 2 3 4"},
    {"pos3", "1 2 3"}, {"pos4", "-1 2.5 3"}, {"dir4", "0 1 0"}, {"rgb4", "0.5 0.25 1"},
    {"region", "1 2 3 4"}, {"packed_normal", "1 3"},
    {"matrix33", "1 2 3 4 5 6 7 8 9"},
    {"affine_tm", "1 2 3 4 5 6 7 8 9 10 11 12"},
    {"prs_tm", "1 2 3 0.5 0.25 0 1 2 2 2 1 0 0 0 1 0 0 1"},
    {"string", "\"\""}, {"string", "word"}, {"string", "\"two words\""},
    {"path", "\"\""}, {"path", "textures/wood.png"},
    {"content_type", "\"\""}, {"content_type", "image/png"},
    {"optional<flt32>", "false"}, {"optional<flt32>", "true 1.5"},
    {"optional<int32>", "true -7"}, {"optional<uint32>", "true 7"},
    {"optional<string>", "false"}, {"optional<string>", "true \"a b\""},
    {"Pellam.DataObjects.TypeKind", "opaque"}, {"Pellam.DataObjects.TypeKind", "enum"},
    {"Pellam.DataObjects.TypeKind", "entity_reference"}, {"Pellam.DataObjects.TypeKind", "object"},
    {"Pellam.DataObjects.TypeKind", "generated"}, {"Pellam.DataObjects.TypeKind", "group"},
    {"Pellam._anonymous_namespace_.EntityHandleType", "None"},
    {"Pellam._anonymous_namespace_.EntityHandleType", "ObjectIndex"},
    {"Pellam._anonymous_namespace_.EntityHandleType", "ObjectReference"},
    {"Pellam._anonymous_namespace_.EntityHandleType", "EntityReference"},
    {"handle", "None"}, {"handle", "ObjectIndex 7"}, {"handle", "ObjectIndex 9223372036854775807"},
    {"handle", "ObjectReference 0x0000000000001234"},
    {"set<handle>", "{}"}, {"set<handle>", "{ ObjectIndex 1 ObjectIndex 2 }"},
    {"Pellam.CurveInterpolation", "PiecewiseCubic"}, {"Pellam.CurveInterpolation", "PiecewiseLinear"},
    {"Pellam.CurveInterpolation", "PiecewiseCubicUniform"}, {"Pellam.CurveInterpolation", "PiecewiseCubicChordal"},
    {"Pellam.CurveInterpolation", "BezierCubic"},
    {"Pellam.SampleInterpolation.State", "invalid"}, {"Pellam.SampleInterpolation.State", "single_sample"},
    {"Pellam.SampleInterpolation.State", "interpolated"},
    {"Pellam.SampleInterpolation", "interpolated 1 2 0.5"},
    {"Pellam.SampleInterpolationWithPaths", "interpolated 1 2 0.5 a.png b.png"},
    {"Pellam.TriangleGeometry", "1 2 3 4 5 6 7 8 9"},
    {"Pellam.BoundingBox<pos4>", "0 0 0 1 2 3"}, {"Pellam.BoundingBox<vec2>", "0 0 1 2"},
    {"Pellam.Curve", "{ 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic"},
    {"Pellam.Curve", "{ 0 0 0.5 0.25 1 1 } { 0 0 0 0 0.5 0.25 0.5 0.25 1 1 1 1 } BezierCubic"},
    {"Pellam.Curves", "{} {}"},
    {"Pellam.Curves", "{ { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic { 0 0 0.5 0.375 1 1 } "
                      "{ 0 0 0 0 0.5 0.375 0.5 0.375 1 1 1 1 } PiecewiseLinear } { true false }"},
    {"Pellam.ColorCurve", "{ 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } "
                          "PiecewiseLinear { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic { 0 0 1 1 } "
                          "{ 0 0 0 0 1 1 1 1 } PiecewiseCubic true false true false"},
    {"Pellam.ColorGradient", "{}"},
    {"Pellam.ColorGradient", "{ 0 1 0.5 0 0.5 0.25 1 1 }"},
    {"Pellam.ColorGradient.ControlPoint", "0.5 1 0.5 0.25"},
    {"Pellam.FloatToColorMapping", "{} { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic 2"},
    {"Pellam.FloatToColorMapping", "{ 0 1 0.5 0 } { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseLinear 0.5"},
    {"Pellam.MemoryDataSource.Buffer", "(null)"}, {"Pellam.MemoryDataSource.Buffer", "AAEC/w=="},
    {"Pellam.MemoryDataSource.Data", "(null) \"\""}, {"Pellam.MemoryDataSource.Data", "AAEC/w== image/png"},
    {"Pellam.FileDataSource.Data", "\"\" \"\""}, {"Pellam.FileDataSource.Data", "textures/wood.png image/png"},
};
// clang-format on

// Registered types stored only inside other forms: entity references go
// through the reference savers and loaders (entity serialization tests),
// the generic "object" and "list" through the value object's and list
// object's forms, and the start-up object type holds one such reference.
const std::set<std::string> kStoredElsewhere = {"entity", "weak_entity", "object", "list",
                                                "Pellam.DataObjects.ExplicitAutoRegistration"};

// Types whose values compare by identity (one shared byte array each): a
// read gives a new array, so its text is compared instead.
const std::set<std::string> kComparedByText = {"Pellam.MemoryDataSource.Buffer", "Pellam.MemoryDataSource.Data"};

// The values built in a test need their definitions, so the library stays started until the test
// body, with its local values, has finished.
class BuiltInStoredForms : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

// A value of the row's type, constructed and destroyed with it.
class Value {
public:
    // Stores the definition first, since it supplies the size and the default. Construction must
    // come before a read, because deserializeValue works on an existing value.
    explicit Value(SharedPtr<TypeDefinition> type) : m_type(std::move(type)) {
        EXPECT_LE(m_type->getSize(), sizeof m_bytes);
        m_type->constructDefaultValue(m_bytes);
    }
    // Members are released after this body has run, so the definition is still held while it
    // destroys the value.
    ~Value() { m_type->destructValue(m_bytes); }
    // Copying would duplicate the raw bytes without a real copy of the value, and both destructors
    // would then destroy the same contents, for instance the storage of a string.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    void* data() { return m_bytes; }
    const void* data() const { return m_bytes; }

private:
    SharedPtr<TypeDefinition> m_type;
    // One buffer serves for every type in the table, so it must be large and aligned enough for
    // the largest of them. The bytes are no value until the constructor has filled them.
    alignas(64) unsigned char m_bytes[1024];
};

std::string textOf(const TypeDefinition& type, const void* value) {
    SimpleTextSerializer serializer;
    type.serializeValue(value, serializer);
    return serializer.getResult().toStdString();
}

TEST_F(BuiltInStoredForms, EveryRowReadsBackThroughEveryBackEnd) {
    for (const Row& row : kRows) {
        // Names the row in each message, for example int8 "-128", since one loop runs through the
        // whole table.
        const std::string label = std::string(row.type) + " \"" + row.text + "\"";
        const SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(String::fromUtf8(row.type, '?'));
        ASSERT_TRUE(type) << label;
        Value value(type);
        {
            SimpleTextDeserializer deserializer(String::fromUtf8(row.text, '?'));
            // Without a readable text there is no value to compare, so a failure stops the test
            // instead of testing the default value by mistake.
            ASSERT_NO_THROW(type->deserializeValue(value.data(), deserializer)) << label;
        }
        // The comparison is exact, so a row must be spelled as the serializer writes it: "two
        // words" needs its quotes, while a single word such as textures/wood.png has none. A
        // number in another spelling would be read correctly and still fail here.
        EXPECT_EQ(textOf(*type, value.data()), row.text) << label;
        for (const BackEnd backEnd : NorixTest::kBackEnds) {
            // A fresh default value for each back end, so that nothing read through the previous
            // one can hide a missing item.
            Value back(type);
            std::string failure;
            // An exception is turned into text, so the loop can go on with the remaining back ends
            // and the message can say which one failed. An empty text means success.
            try {
                NorixTest::roundTrip(
                    backEnd,
                    [&](ISerializer& s) {
                        // Encloses the value in a named group. The reader below must enter and
                        // leave the same name with the same group type, or the two sides would not
                        // describe the same structure.
                        s.enterGroup("value");
                        type->serializeValue(value.data(), s);
                        s.exitGroup("value", ISerializer::GroupType::Plain);
                    },
                    [&](IDeserializer& d) {
                        d.enterGroup("value");
                        // Reads into back and not into value, which must keep the original for the
                        // comparison and for the next back end.
                        type->deserializeValue(back.data(), d);
                        d.exitGroup("value", IDeserializer::GroupType::Plain);
                    });
            } catch (const std::exception& e) {
                failure = exceptionToString(e).toStdString();
            }
            EXPECT_EQ(failure, "") << label << " through " << NorixTest::backEndName(backEnd);
            // For types compared by identity, areValuesEqual would be false even for a perfect
            // copy, since the read allocates a new array. Their text, such as AAEC/w==, shows the
            // content instead.
            EXPECT_TRUE(kComparedByText.count(row.type) != 0 ? textOf(*type, back.data()) == row.text
                                                              : type->areValuesEqual(value.data(), back.data()))
                << label << " through " << NorixTest::backEndName(backEnd) << " reads back as \""
                << textOf(*type, back.data()) << "\"";
        }
    }
}

TEST_F(BuiltInStoredForms, EveryRegisteredTypeHasRows) {
    // Starts from a copy of the exceptions and adds the type of each row. Types with several rows
    // are no problem, because a set keeps one entry per name.
    std::set<std::string> covered(kStoredElsewhere);
    for (const Row& row : kRows) covered.insert(row.type);
    // Goes from the database to the table. The other direction, a row whose type is not
    // registered, is caught by the lookup in the test above.
    for (const SharedPtr<TypeDefinition>& type : TypeDatabase::getTypeDefinitions()) {
        const std::string name = type->getName().toStdString();
        EXPECT_TRUE(covered.count(name) != 0) << name << " has no stored-form row";
    }
}

} // namespace
