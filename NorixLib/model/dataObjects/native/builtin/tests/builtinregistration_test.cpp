// Registration of the built-in value types: what start-up registers, the
// defaults it gives, and that the last shut-down empties the lookups.

#include <gtest/gtest.h>

#include <string>

#include "NorixLib/io/SimpleTextSerialization.h"

#include <cmath>
#include <cstring>

#include "NorixLib/common/Lib.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/PosRotScaleTm.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/utility/ColorGradient.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;

// Tests the built-in value types through the type database, which finds a definition by registered
// name, as this helper does, or by the TypeIndex of a native type. Definitions exist only between
// start-up and the last shut-down, so the fixture wraps each of its tests in such a pair, while
// the first test makes the calls itself to see the lookups before and after. Values are handled as
// raw bytes: a definition constructs a default in a buffer, then compares, writes or destroys it.
// The last test covers a type of its own that is registered by a group object.
SharedPtr<TypeDefinition> named(const char16_t* name) { return TypeDatabase::lookupTypeDefinition(String(name)); }

TEST(BuiltInRegistration, StartUpRegistersAndLastShutDownEmpties) {
    const char16_t* names[] = {u"bool", u"int8", u"uint8", u"int16", u"uint16", u"int32", u"uint32", u"int64",
                               u"uint64", u"flt32", u"flt64", u"string", u"path", u"content_type", u"pixel",
                               u"vec4", u"rgb4", u"pos4", u"dir4", u"vec2", u"affine_tm", u"region", u"pos3",
                               u"packed_normal", u"matrix33", u"prs_tm"};
    Lib::startup();
    Lib::startup(); // nested: the inner shut-down keeps the types
    Lib::shutdown();
    for (const char16_t* name : names) {
        SharedPtr<TypeDefinition> type = named(name);
        // The lines below dereference the definition, so a failed lookup has to end the test here
        // instead of being recorded and passed over.
        ASSERT_TRUE(type) << String(name).toStdString();
        EXPECT_EQ(type->getName(), String(name));
        EXPECT_EQ(type->getKind(), TypeKind::Value);
    }
    // Both lookups have to lead to the same definition: the index by native type and the index by
    // name are two ways to one entry.
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<int32_t>()), named(u"int32"));
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Optional<int32_t>>()));
    EXPECT_EQ(named(u"pos4")->getSize(), 16u);
    EXPECT_EQ(named(u"pos4")->getAlignment(), 16u);
    // The raw pointer comes from a temporary shared pointer, which lives until the end of the full
    // expression. That is long enough for the cast and the null test, but the pointer must not be
    // stored.
    EXPECT_TRUE(dynamic_cast<const TrivialTypeDefinition*>(named(u"int64").get()));
    EXPECT_TRUE(dynamic_cast<const NontrivialTypeDefinition*>(named(u"string").get()));
    // An optional follows its content here: Optional<float> is trivial, while the table further
    // down lists optional<string> as nontrivial.
    EXPECT_TRUE(dynamic_cast<const TrivialTypeDefinition*>(
        TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Optional<float>>()).get()));
    // Two start-ups and one shut-down came before, so this call balances the remaining start-up
    // and is the one that must empty the lookups.
    Lib::shutdown();
    for (const char16_t* name : names) {
        EXPECT_FALSE(named(name)) << String(name).toStdString();
    }
    // The lookup by native type is separate from the one by name and must be emptied too.
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Optional<int32_t>>()));
}

class BuiltInDefaults : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

TEST_F(BuiltInDefaults, DefaultsOfTheTable) {
    // The buffer is reused for several types without destroying the previous value. This works
    // because the types built in it are trivial; a nontrivial one would need destructValue before
    // the next construction. The alignment matches the 16 bytes that pos4 requires.
    alignas(16) unsigned char buffer[128]; // room for the largest, "prs_tm" (96 bytes)
    const auto affine = named(u"affine_tm");
    affine->constructDefaultValue(buffer);
    const AffineTm& tm = *reinterpret_cast<const AffineTm*>(buffer);
    EXPECT_TRUE(tm.rows[0] == Float4(1, 0, 0, 0));
    EXPECT_TRUE(tm.rows[2] == Float4(0, 0, 1, 0));

    const auto box = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<BoundingBox<Pos>>());
    ASSERT_TRUE(box);
    box->constructDefaultValue(buffer);
    const BoundingBox<Pos>& b = *reinterpret_cast<const BoundingBox<Pos>*>(buffer);
    // The default box is inside out, with min at +infinity and max at -infinity, so taking the
    // minimum and maximum with a first point would replace both bounds. Lane 3 is checked as well,
    // although the text form of this box shows just three numbers per corner.
    EXPECT_EQ(b.min[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(b.max[3], -std::numeric_limits<float>::infinity());
    // These bytes are far from zero, so the answer must come from the registered default and not
    // from a test for zero bytes.
    EXPECT_TRUE(box->isDefaultValue(buffer));

    named(u"prs_tm")->constructDefaultValue(buffer);
    const PosRotScaleTm& prs = *reinterpret_cast<const PosRotScaleTm*>(buffer);
    // Scale defaults to one, not zero, in all four lanes. The text form lists three of them, so
    // the fourth is checked here.
    EXPECT_TRUE(static_cast<const Float4&>(prs.sc) == Float4(1, 1, 1, 1));
    EXPECT_TRUE(static_cast<const Float4&>(prs.r.angles) == Float4());
    EXPECT_TRUE(prs.sh.rows[1] == Float4(0, 1, 0, 0));

    // Registered without a default: only all-zero bytes count as default.
    const float negativeZero = -0.0f;
    // -0.0f compares equal to 0.0f as a float, but its sign bit is set. The answer false therefore
    // shows that bytes are compared, not numbers.
    EXPECT_FALSE(named(u"flt32")->isDefaultValue(&negativeZero));
    const ColorGradient::ControlPoint point{Hsv{0, 0, 0, 0}, 0.0f};
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<ColorGradient::ControlPoint>())
                    ->isDefaultValue(&point));
    const auto triangle = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TriangleGeometry>());
    ASSERT_TRUE(triangle);
    TriangleGeometry corner;
    EXPECT_TRUE(triangle->isDefaultValue(&corner));
    // The text form of a triangle has nine numbers for 48 bytes, so lane 3 is not written; it
    // still counts in the comparison with the default.
    corner.dir1.set(3, -0.0f); // a lane holding -0 is not all-zero bytes
    EXPECT_FALSE(triangle->isDefaultValue(&corner));
}

// The built-in type tables, row by row: the name, whether the definition
// is trivial, the size of a trivial value (0: not fixed by its form) and the
// default value in its simple text form (none for a value without one), and
// the underlying value kind.
TEST_F(BuiltInDefaults, TheTypeTablesRowByRow) {
    struct Row {
        const char* name;
        bool trivial;
        size_t size;
        const char* defaultText;
        // Rows that leave this out expect None; the generic "object" and "list" are the two that
        // set it.
        UnderlyingValueKind kind = UnderlyingValueKind::None;
    };
    // The composed texts are kept in named strings because rows store bare c_str() pointers. A
    // temporary would be gone before the loop reads it.
    const std::string defaultCurve = "{ 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic";
    const std::string fourCurves = defaultCurve + " " + defaultCurve + " " + defaultCurve + " " + defaultCurve +
                                   " false false false false";
    const std::string mapping = "{} " + defaultCurve + " 1";
    const Row rows[] = {
        {"bool", true, 1, "false"},
        {"int8", true, 1, "0"}, {"uint8", true, 1, "0"}, {"int16", true, 2, "0"}, {"uint16", true, 2, "0"},
        {"int32", true, 4, "0"}, {"uint32", true, 4, "0"}, {"int64", true, 8, "0"}, {"uint64", true, 8, "0"},
        {"flt32", true, 4, "0"}, {"flt64", true, 8, "0"},
        {"string", false, 0, "\"\""}, {"path", false, 0, "\"\""}, {"content_type", false, 0, "\"\""},
        {"pixel", true, 8, "0 0"}, {"region", true, 16, "0 0 0 0"}, {"vec4", true, 16, "0 0 0 0"},
        {"rgb4", true, 16, "0 0 0"}, {"pos4", true, 16, "0 0 0"}, {"dir4", true, 16, "0 0 0"},
        {"vec2", true, 8, "0 0"}, {"pos3", true, 12, "0 0 0"}, {"packed_normal", true, 8, "0 2"},
        {"matrix33", true, 48, "1 0 0 0 1 0 0 0 1"}, {"affine_tm", true, 48, "1 0 0 0 0 1 0 0 0 0 1 0"},
        {"prs_tm", true, 96, "0 0 0 0 0 0 1 1 1 1 0 0 0 1 0 0 0 1"},
        {"object", false, 0, "null", UnderlyingValueKind::ValueObject},
        // An invalid list has no stored form: writing it throws.
        {"list", false, 0, nullptr, UnderlyingValueKind::List},
        {"Pellam.ColorCurve", false, 0, fourCurves.c_str()},
        // The native types of the second table, by their registered names.
        {"Pellam.ColorGradient.ControlPoint", true, 0, "0 0 0 0"},
        {"Pellam.ColorGradient", false, 0, "{}"},
        {"Pellam.FloatToColorMapping", false, 0, mapping.c_str()},
        {"Pellam.TriangleGeometry", true, 48, "0 0 0 0 0 0 0 0 0"},
        {"Pellam.BoundingBox<pos4>", true, 32, "inf inf inf -inf -inf -inf"},
        {"Pellam.BoundingBox<vec2>", true, 16, "inf inf -inf -inf"},
        {"optional<int32>", true, 8, "false"}, {"optional<uint32>", true, 8, "false"},
        {"optional<flt32>", true, 8, "false"}, {"optional<string>", false, 0, "false"},
        {"Pellam.SampleInterpolation", true, 0, "invalid 0 0 0"},
        {"Pellam.Curve", false, 0, defaultCurve.c_str()},
        {"Pellam.Curves", false, 0, "{} {}"},
        {"Pellam.MemoryDataSource.Buffer", false, 0, "(null)"},
    };
    for (const Row& row : rows) {
        const SharedPtr<TypeDefinition> type = named(String::fromUtf8(row.name, '?').text());
        ASSERT_TRUE(type) << row.name;
        // The two casts together require exactly one of the classes: a definition that were
        // neither, or of the wrong one, fails at least one check.
        EXPECT_EQ(dynamic_cast<const TrivialTypeDefinition*>(type.get()) != nullptr, row.trivial) << row.name;
        EXPECT_EQ(dynamic_cast<const NontrivialTypeDefinition*>(type.get()) != nullptr, !row.trivial) << row.name;
        if (row.size != 0) {
            EXPECT_EQ(type->getSize(), row.size) << row.name;
        }
        EXPECT_EQ(type->getUnderlyingValueKind(), row.kind) << row.name;
        alignas(64) unsigned char value[1024];
        // The size must be checked before construction, which writes into the fixed buffer. The
        // assertion leaves the test if a type would not fit.
        ASSERT_LE(type->getSize(), sizeof value) << row.name;
        type->constructDefaultValue(value);
        // The value was already constructed, so this early way out must destroy it too; "list" is
        // nontrivial.
        if (row.defaultText == nullptr) {
            type->destructValue(value);
            continue;
        }
        SimpleTextSerializer text;
        type->serializeValue(value, text);
        // The serializer keeps the text itself, so the value can be destroyed before the result is
        // compared. Doing it first also means that a failed comparison leaves no live value
        // behind.
        type->destructValue(value);
        EXPECT_EQ(text.getResult().toStdString(), row.defaultText) << row.name;
    }
}

TEST_F(BuiltInDefaults, SecondRegistrationOfANativeType) {
    // Another name for int32: refused, the first definition stays.
    EXPECT_FALSE(DataObjects::Detail::registerValueType<int32_t>(String(u"other_int32"), nullptr));
    // A refused registration must leave both indexes alone: the native type still leads to
    // "int32", and the new name leads nowhere.
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<int32_t>())->getName(), String(u"int32"));
    EXPECT_FALSE(named(u"other_int32"));
    // The same name, class and default: accepted as equivalent.
    EXPECT_TRUE(DataObjects::Detail::registerValueType<int32_t>(String(u"int32"), nullptr));
}

} // namespace

namespace NorixTest {
struct Tally {
    int32_t count = 0;
    bool operator==(const Tally&) const = default;
};
// Describes a Tally as one named item, "count", passed by reference so that a visitor can read or
// replace it.
inline void defineSerialization(Norix::SerializationVisitor& visitor, Tally& tally) {
    visitor.namedValue("count", tally.count);
}
} // namespace NorixTest

// An explicit specialization has to stand in a namespace that encloses the template, and before
// the first use that would instantiate it. This is why the unnamed namespace is closed above and
// opened again below.
template <>
struct Norix::DataObjects::ValueOperations<NorixTest::Tally>
    : Norix::DataObjects::DefaultValueOperations<NorixTest::Tally> {};

namespace {

// A group registers its types while it lives; destroyed (as at unload), it
// leaves nothing queued behind.
TEST_F(BuiltInDefaults, ACanonicalNameGroupIsQueuedOnlyWhileItLives) {
    using Extra = NorixTest::Tally;
    {
        // Lives to the end of this block, so the first registration runs while the group exists
        // and the second one after its destructor.
        const DataObjects::Detail::CanonicalNameRegistrations<Extra> group;
        TypeDatabase::registerCallersTypes();
        EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Extra>()));
        // Takes the registered type out again while the group is still alive. Otherwise the lookup
        // after the block could find a leftover of this round instead of showing what was queued.
        TypeDatabase::unregisterCallersTypes();
    }
    TypeDatabase::registerCallersTypes();
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Extra>()));
    // Balances the second registration call, even though it added no Tally.
    TypeDatabase::unregisterCallersTypes();
}

} // namespace
