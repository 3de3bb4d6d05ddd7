// The operator tables of the built-in value types, reached through the
// definitions the library registers at start-up.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/geometry/PosRotScaleTm.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/utility/ColorGradient.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLib/utility/Curve.h"
#include "NorixLib/utility/FloatToColorMapping.h"
#include "NorixLib/utility/LegacyColorCurves.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using Op = TypeDefinition::Operation;

// Starts the library before each test and shuts it down afterwards, because the lookups below need
// the registered types. The static helpers wrap the untyped pointer calls of a definition so that
// tests can pass and receive plain values.
class BuiltInOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }

    // A failed lookup is recorded but still returns null, because ASSERT macros need a function
    // returning void. Callers that loop over names therefore assert the result before using it.
    static SharedPtr<TypeDefinition> named(const char16_t* name) {
        SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(String(name));
        EXPECT_TRUE(type) << String(name).toStdString();
        return type;
    }
    // Finds the definition by C++ type instead of by name, which also exercises the TypeIndex side
    // of the registration.
    template <class T>
    static SharedPtr<TypeDefinition> native() {
        SharedPtr<TypeDefinition> type = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>());
        EXPECT_TRUE(type);
        return type;
    }
    // The weight is passed by address as a float for every T, integers and double included, since
    // the table reads the third operand as a float.
    template <class T>
    static T lerp(const TypeDefinition& type, const T& a, const T& b, float t) {
        T result{};
        type.performTernaryOperation(Op::Lerp, &result, &a, &b, &t);
        return result;
    }
    // Kept apart from binary() because Less writes a bool to the result address, not a T.
    template <class T>
    static bool less(const TypeDefinition& type, const T& a, const T& b) {
        bool result = false;
        type.performBinaryOperation(Op::Less, &result, &a, &b);
        return result;
    }
    // For Min and Max, whose result has the type of the operands.
    template <class T>
    static T binary(const TypeDefinition& type, Op op, const T& a, const T& b) {
        T result{};
        type.performBinaryOperation(op, &result, &a, &b);
        return result;
    }
};

// Runs one operation on default values of a type known just by its definition, and returns the
// exception text, or an empty string when the operation ran.
std::string refusal(const TypeDefinition& type, Op op) {
    // Raw storage stands in for the unknown type, so 512 bytes and 16-byte alignment must cover
    // the largest and most strictly aligned type passed in. Nothing here checks the size.
    alignas(16) unsigned char a[512] = {}, b[512] = {}, r[512] = {};
    // Values built in place: refusals must not touch them, and nontrivial
    // types need constructed operands.
    type.constructDefaultValue(a);
    type.constructDefaultValue(b);
    type.constructDefaultValue(r);
    const float t = 0.5f;
    std::string message;
    try {
        // One ternary call serves all four operations, because TypeOperators reads the weight for
        // lerp alone.
        type.performTernaryOperation(op, r, a, b, &t);
    } catch (const std::exception& e) {
        message = exceptionToString(e).toStdString();
    }
    // Reached whether the operation ran or threw a std::exception, so the three constructed values
    // are destroyed in both cases.
    type.destructValue(a);
    type.destructValue(b);
    type.destructValue(r);
    return message;
}

// Checks two things for each type: the operation set it reports, and that running each of the four
// operations either works or gives the matching refusal. A table whose set and branches disagree
// fails here.
TEST_F(BuiltInOperatorsTest, SupportedSetsAndRefusalsFollowTheTable) {
    struct Row {
        const char16_t* name;
        int32_t supported;
    };
    // The numbers are sums of operation bits: min 1, max 2, less 4, lerp 8. So 7 is ordered
    // without blending, 11 is min, max and lerp without less, and 3 is min and max alone.
    const Row rows[] = {
        {u"bool", 7},   {u"int8", 15},  {u"uint8", 15}, {u"int16", 15},  {u"uint16", 15},       {u"int32", 15},
        {u"uint32", 15}, {u"int64", 15}, {u"uint64", 15}, {u"flt32", 15}, {u"flt64", 15},        {u"string", 7},
        {u"path", 7},   {u"content_type", 7}, {u"pixel", 3}, {u"vec4", 11}, {u"rgb4", 11},      {u"pos4", 11},
        {u"dir4", 11},  {u"vec2", 11},  {u"affine_tm", 8}, {u"region", 0}, {u"pos3", 8}, {u"packed_normal", 8},
        {u"matrix33", 8}, {u"prs_tm", 8},
        // The types of the second table, by their registered names, and the
        // generic object and list.
        {u"Pellam.ColorGradient.ControlPoint", 7}, {u"Pellam.ColorGradient", 0}, {u"Pellam.FloatToColorMapping", 0},
        {u"Pellam.TriangleGeometry", 8}, {u"Pellam.BoundingBox<pos4>", 0}, {u"Pellam.BoundingBox<vec2>", 0},
        {u"optional<int32>", 7}, {u"optional<uint32>", 7}, {u"optional<flt32>", 7}, {u"optional<string>", 7},
        {u"Pellam.SampleInterpolation", 0}, {u"Pellam.Curve", 0}, {u"Pellam.Curves", 0},
        {u"Pellam.MemoryDataSource.Buffer", 0}, {u"Pellam.ColorCurve", 0}, {u"object", 0}, {u"list", 0},
    };
    const struct {
        Op op;
        const char* message;
    } ops[] = {{Op::Min, "Operator 'min' not supported!"},
               {Op::Max, "Operator 'max' not supported!"},
               {Op::Less, "Operator '<' not supported!"},
               {Op::Lerp, "Operator 'lerp' not supported!"}};
    for (const Row& row : rows) {
        SharedPtr<TypeDefinition> type = named(row.name);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->getSupportedOperations().raw(), row.supported) << String(row.name).toStdString();
        for (const auto& op : ops) {
            // The operation's own value is its bit in the set. For vec4, 11 & 4 is 0, so '<' must
            // be refused, while 11 & 8 is 8, so lerp must run and leave the message empty.
            const bool supported = (row.supported & int32_t(op.op)) != 0;
            EXPECT_EQ(refusal(*type, op.op), supported ? "" : op.message)
                << String(row.name).toStdString() << " op " << int32_t(op.op);
        }
    }
    // Repeats the check for types without operations, mostly found by native type, so that both
    // lookups are seen to lead to a table with the same empty set.
    for (SharedPtr<TypeDefinition> type : {native<BoundingBox<Pos>>(), native<BoundingBox<Vector2>>(),
                                           native<ColorGradient>(), native<Curve>(), native<Curves>(),
                                           native<FloatToColorMapping>(), named(u"Pellam.ColorCurve")}) {
        EXPECT_EQ(type->getSupportedOperations().raw(), 0) << type->getName().toStdString();
        EXPECT_EQ(refusal(*type, Op::Lerp), "Operator 'lerp' not supported!");
        EXPECT_EQ(refusal(*type, Op::Min), "Operator 'min' not supported!");
    }
    EXPECT_EQ(native<Optional<int32_t>>()->getSupportedOperations().raw(), 7);
    EXPECT_EQ(native<TriangleGeometry>()->getSupportedOperations().raw(), 8);
    EXPECT_EQ(native<ColorGradient::ControlPoint>()->getSupportedOperations().raw(), 7);
}

TEST_F(BuiltInOperatorsTest, UnknownOperationCodeStops) {
    const int32_t a = 1, b = 2;
    int32_t r = 0;
    // 16 is the next bit after lerp, so no case of the switch matches and the call ends in
    // refuseOperation's stop, which surfaces as an Exception.
    EXPECT_THROW(named(u"int32")->performBinaryOperation(Op(16), &r, &a, &b), Exception);
    // The result must stay untouched when an operation is refused.
    EXPECT_EQ(r, 0);
}

TEST_F(BuiltInOperatorsTest, IntegerLerpRoundsHalvesAwayFromZero) {
    const auto int8 = named(u"int8");
    // The exact blends are 1.5 and -1.5. Cutting off the fraction would give 1 and -1.
    EXPECT_EQ(lerp<int8_t>(*int8, 0, 3, 0.5f), 2);
    EXPECT_EQ(lerp<int8_t>(*int8, 0, -3, 0.5f), -2);
    // This case tells rounding away from zero from rounding halves to even, which would give 12;
    // 1.5 becomes 2 under both rules.
    EXPECT_EQ(lerp<int32_t>(*named(u"int32"), 10, 20, 0.25f), 13); // 12.5 rounds up
    // 2^63 is one more than the largest int64_t but exact in floating point, so the blend must
    // come back unchanged and cannot pass through a signed conversion.
    const uint64_t big = uint64_t(1) << 63;
    EXPECT_EQ(lerp<uint64_t>(*named(u"uint64"), big, big, 0.5f), big);
    // Far outside the range: saturates instead of undefined conversion.
    EXPECT_EQ(lerp<int64_t>(*named(u"int64"), 0, std::numeric_limits<int64_t>::max(), 1e30f),
              std::numeric_limits<int64_t>::max());
    // The blend is -5e30, far below the smallest int64_t, so it saturates at the lower end.
    EXPECT_EQ(lerp<int64_t>(*named(u"int64"), 0, -5, 1e30f), std::numeric_limits<int64_t>::min());
    // Floating-point types are not rounded to whole numbers: 1 + 2 * 0.25 is 1.5, and 1 + 2 * 0.75
    // is 2.5.
    EXPECT_FLOAT_EQ(lerp<float>(*named(u"flt32"), 1.0f, 3.0f, 0.25f), 1.5f);
    EXPECT_DOUBLE_EQ(lerp<double>(*named(u"flt64"), 1.0, 3.0, 0.75f), 2.5);
}

TEST_F(BuiltInOperatorsTest, ScalarAndTextOrdering) {
    // Read as signed, 0xFFFFFFFF would be -1 and win the minimum; expecting 1 shows that the
    // comparison is unsigned.
    EXPECT_EQ(binary<uint32_t>(*named(u"uint32"), Op::Min, 0xFFFFFFFFu, 1u), 1u);
    // The reverse check for a signed type: the bits of -5 read as unsigned would be 65531 and win
    // the maximum.
    EXPECT_EQ(binary<int16_t>(*named(u"int16"), Op::Max, -5, 3), 3);
    // Operands that order alike: minimum gives the second, maximum the first.
    EXPECT_FALSE(std::signbit(binary<float>(*named(u"flt32"), Op::Min, -0.0f, 0.0f)));
    // Negative and positive zero compare equal, so the sign bit is what reveals which operand was
    // returned.
    EXPECT_TRUE(std::signbit(binary<double>(*named(u"flt64"), Op::Max, -0.0, 0.0)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a NaN on either side the minimum is the first operand: NaN here, 1 in the next check. A
    // plain a < b ? a : b would return 1 here, so the float minimum must not be rewritten that
    // way.
    EXPECT_TRUE(std::isnan(binary<float>(*named(u"flt32"), Op::Min, nan, 1.0f)));
    EXPECT_EQ(binary<float>(*named(u"flt32"), Op::Min, 1.0f, nan), 1.0f);
    EXPECT_TRUE(less(*named(u"bool"), false, true));
    const auto string = named(u"string");
    // A text that is a prefix of another orders before it.
    EXPECT_TRUE(less(*string, String(u"ab"), String(u"abc")));
    // Shows just that "b" does not order before "B"; this holds for an order by character code and
    // for one that ignores case.
    EXPECT_FALSE(less(*string, String(u"b"), String(u"B")));
    // Content types equal but for case: min gives the second, max the first.
    const auto content = named(u"content_type");
    const Io::ContentType lower(String(u"text/plain")), upper(String(u"TEXT/PLAIN"));
    // False in both directions means the two order alike, which makes the minimum and maximum
    // below a test of the tie rule.
    EXPECT_FALSE(less(*content, lower, upper));
    EXPECT_FALSE(less(*content, upper, lower));
    // The texts are compared because the content types themselves count as equal and could not
    // show which operand came back.
    EXPECT_EQ(binary(*content, Op::Min, lower, upper).text(), upper.text());
    EXPECT_EQ(binary(*content, Op::Max, lower, upper).text(), lower.text());
    EXPECT_TRUE(content->areValuesEqual(&lower, &upper));
    const auto path = named(u"path");
    EXPECT_TRUE(less(*path, Io::Path(String(u"a/B")), Io::Path(String(u"a/c"))));
}

// An empty optional orders before one with a value, and two values order as their contents do.
TEST_F(BuiltInOperatorsTest, OptionalsOrderEmptyFirst) {
    const auto type = native<Optional<int32_t>>();
    const Optional<int32_t> empty, five(5), three(3);
    EXPECT_TRUE(less(*type, empty, five));
    // The order is strict, so an empty optional is not less than another empty one.
    EXPECT_FALSE(less(*type, empty, empty));
    EXPECT_FALSE(less(*type, five, empty));
    EXPECT_TRUE(less(*type, three, five));
    EXPECT_FALSE(binary(*type, Op::Min, empty, five).hasValue());
    EXPECT_EQ(*binary(*type, Op::Max, empty, five), 5);
    EXPECT_FALSE(type->areValuesEqual(&empty, &five));
    // The registered default of an optional is the empty one, not a contained zero.
    EXPECT_TRUE(type->isDefaultValue(&empty));
    const auto text = native<Optional<String>>();
    const Optional<String> a(String(u"a")), b(String(u"b"));
    EXPECT_TRUE(less(*text, a, b));
    // The smaller value is passed second, so an implementation that simply returned its first
    // operand would fail.
    EXPECT_EQ(*binary(*text, Op::Min, b, a), String(u"a"));
}

// Equality of pos4 and rgb4 looks at three lanes, while that of vec4 looks at all four. Min, max
// and lerp work on each lane separately.
TEST_F(BuiltInOperatorsTest, FourLaneRules) {
    const auto pos = named(u"pos4");
    const auto vec4 = named(u"vec4");
    // The two positions agree in the first three lanes; the 9 in the fourth must not make them
    // unequal.
    const Pos p1(1, 2, 3), p2(Float4(1, 2, 3, 9));
    EXPECT_TRUE(pos->areValuesEqual(&p1, &p2));
    const Pos zeroWithW(Float4(0, 0, 0, 7));
    EXPECT_TRUE(pos->isDefaultValue(&zeroWithW)); // fourth lane ignored
    const Float4 f1(1, 2, 3, 0), f2(1, 2, 3, 9);
    EXPECT_FALSE(vec4->areValuesEqual(&f1, &f2));
    const Rgb c1{1, 2, 3, 4}, c2{1, 2, 3, 5};
    EXPECT_TRUE(named(u"rgb4")->areValuesEqual(&c1, &c2));
    // Min and max mix lanes of both operands; lerp blends the fourth lane too.
    EXPECT_TRUE(binary(*vec4, Op::Min, Float4(1, 5, 2, 8), Float4(3, 4, 6, 0)) == Float4(1, 4, 2, 0));
    // The lanes give max(1, 3) = 3, max(5, 4) = 5, max(2, 6) = 6 and max(8, 0) = 8, so the result
    // matches neither operand.
    EXPECT_TRUE(binary(*vec4, Op::Max, Float4(1, 5, 2, 8), Float4(3, 4, 6, 0)) == Float4(3, 5, 6, 8));
    EXPECT_TRUE(lerp(*vec4, Float4(0, 2, 4, 8), Float4(2, 4, 8, 0), 0.5f) == Float4(1, 3, 6, 4));
    // x is 0 + 2 * 0.25 = 0.5 and y is 4 + 4 * 0.25 = 5.
    const Vector2 v = lerp(*named(u"vec2"), Vector2{0, 4}, Vector2{2, 8}, 0.25f);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 5.0f);
    // x comes from the second pixel and y from the first, so choosing a whole pixel would fail.
    const Pixel px = binary(*named(u"pixel"), Op::Min, Pixel{1, 9}, Pixel{-4, 10});
    EXPECT_EQ(px, (Pixel{-4, 9}));
    // The result may be one of the operands.
    Float4 a(1, 2, 3, 4);
    const Float4 b(4, 3, 2, 1);
    // The first two lanes keep the values of a, 1 and 2; the last two take 2 and 1 from b.
    vec4->performBinaryOperation(Op::Min, &a, &a, &b);
    EXPECT_TRUE(a == Float4(1, 2, 2, 1));
}

TEST_F(BuiltInOperatorsTest, AffineTransformsBlendEveryFloat) {
    const auto tm = named(u"affine_tm");
    const AffineTm identity;
    // The fourth lane of each row holds the translation, and the other lanes match the identity.
    // At one half only the translation should change, to 5 and 15 in the rows checked.
    const AffineTm moved(Float4(1, 0, 0, 10), Float4(0, 1, 0, 20), Float4(0, 0, 1, 30));
    const AffineTm half = lerp(*tm, identity, moved, 0.5f);
    EXPECT_TRUE(half.rows[0] == Float4(1, 0, 0, 5));
    EXPECT_TRUE(half.rows[2] == Float4(0, 0, 1, 15));
    // The registered default is the identity transform, not all zeros.
    EXPECT_TRUE(tm->isDefaultValue(&identity));
    EXPECT_FALSE(tm->areValuesEqual(&identity, &moved));
}

TEST_F(BuiltInOperatorsTest, PackedNormalsBlendAsDirections) {
    const auto normal = named(u"packed_normal");
    // Filled with 7 first, so that the values read below can only come from constructDefaultValue.
    // The packed default (0, 2) decodes to the +Z direction.
    alignas(16) CompressedNormal value{7, 7};
    normal->constructDefaultValue(&value);
    EXPECT_EQ(value.x, 0.0f);
    EXPECT_EQ(value.y, 2.0f);
    EXPECT_TRUE(static_cast<const Float4&>(value.decode()) == Float4(0, 0, 1, 0));
    // Blending a direction with itself must return exactly the same packed pair at any weight, so
    // decoding and encoding may not drift here.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        const CompressedNormal same = lerp(*normal, value, value, t);
        EXPECT_EQ(same.x, 0.0f);
        EXPECT_EQ(same.y, 2.0f);
    }
    // +X and +Y blend to the diagonal, of unit length.
    const CompressedNormal x = CompressedNormal::encode(Dir(1, 0, 0)), y = CompressedNormal::encode(Dir(0, 1, 0));
    // Halfway between the axes is (0.5, 0.5, 0), of length about 0.707. Scaled to unit length,
    // both lanes become about 0.707; without that step they would stay 0.5.
    const Dir half = lerp(*normal, x, y, 0.5f).decode();
    EXPECT_NEAR(half[0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(half[1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(half[2], 0.0f, 1e-5f);
}

// Position, angles, scale and the matrix are each blended float by float against a default
// transform. No rotation is interpolated as a rotation, and nothing is renormalised.
TEST_F(BuiltInOperatorsTest, PrsTransformsBlendEveryStoredFloat) {
    const auto prs = named(u"prs_tm");
    PosRotScaleTm a, b;
    b.p = Pos(2, 4, 6);
    b.r.angles = Dir(1, 2, 3);
    // The fourth lane is set too, so that the expected (1 + 3) / 2 = 2 in all four lanes shows
    // that it is blended as well.
    b.sc = Dir(3, 3, 3, 3);
    // A matrix that swaps x and y. Its first row blended with the identity's is (0.5, 0.5, 0),
    // which is shorter than unit length and is expected to stay so.
    b.sh = Matrix33(Float4(0, 1, 0, 0), Float4(1, 0, 0, 0), Float4(0, 0, 1, 0));
    const PosRotScaleTm half = lerp(*prs, a, b, 0.5f);
    EXPECT_TRUE(static_cast<const Float4&>(half.p) == Float4(1, 2, 3, 0));
    EXPECT_TRUE(static_cast<const Float4&>(half.r.angles) == Float4(0.5f, 1, 1.5f, 0));
    EXPECT_TRUE(static_cast<const Float4&>(half.sc) == Float4(2, 2, 2, 2));
    EXPECT_TRUE(half.sh.rows[0] == Float4(0.5f, 0.5f, 0, 0)); // not re-orthogonalised
    EXPECT_TRUE(prs->isDefaultValue(&a));
    const auto matrix = named(u"matrix33");
    Matrix33 m1, m2;
    // Writes the fourth lane of the middle row, which is no part of the 3x3 matrix.
    m2.rows[1].set(3, 5.0f);
    EXPECT_TRUE(matrix->areValuesEqual(&m1, &m2)); // fourth lanes ignored
}

TEST_F(BuiltInOperatorsTest, GradientPointsCompareWithTolerance) {
    const auto point = native<ColorGradient::ControlPoint>();
    // near differs from a by 0.00005 in position and by its fourth colour lane, far by 0.0002 in
    // position. The tolerance must lie between those two distances, and the fourth lane must not
    // count.
    const ColorGradient::ControlPoint a{Hsv{1, 2, 3, 0}, 0.5f}, near{Hsv{1, 2, 3, 7}, 0.50005f},
        far{Hsv{1, 2, 3, 0}, 0.5002f};
    EXPECT_TRUE(point->areValuesEqual(&a, &near));
    EXPECT_FALSE(point->areValuesEqual(&a, &far));
    // The colours are the same, so the positions decide: 0.5 orders before 0.5002.
    EXPECT_TRUE(less(*point, a, far));
    const auto gradient = native<ColorGradient>();
    ColorGradient g1, g2;
    g1.controlPoints.push(a);
    g2.controlPoints.push(near);
    // Gradients compare point by point with the same tolerance, so a and near make equal
    // gradients.
    EXPECT_TRUE(gradient->areValuesEqual(&g1, &g2));
    // A second point gives the gradients different lengths, which makes them unequal.
    g2.controlPoints.push(far);
    EXPECT_FALSE(gradient->areValuesEqual(&g1, &g2));
}

// Curves ignores its enabled flags when compared, whereas the legacy colour curves count theirs.
// Changing either rule would alter which values are treated as equal.
TEST_F(BuiltInOperatorsTest, CurveSetsAndColourCurvesDifferOnFlags) {
    const auto curves = native<Curves>();
    Curves a(2), b(2);
    b.enabledCurves[0] = false;
    EXPECT_TRUE(curves->areValuesEqual(&a, &b));
    const auto legacy = named(u"Pellam.ColorCurve");
    ASSERT_TRUE(legacy);
    LegacyColorCurves c, d;
    d.enabledCurves[2] = true;
    EXPECT_FALSE(legacy->areValuesEqual(&c, &d));
    EXPECT_TRUE(legacy->isDefaultValue(&c));
    const auto mapping = native<FloatToColorMapping>();
    FloatToColorMapping m1, m2;
    // The scale is compared with a tolerance as well: 1.00005 still equals the default mapping,
    // 1.001 does not.
    m2.scale = 1.00005f;
    EXPECT_TRUE(mapping->areValuesEqual(&m1, &m2));
    m2.scale = 1.001f;
    EXPECT_FALSE(mapping->areValuesEqual(&m1, &m2));
}

} // namespace

namespace {

// The equality table for the types made of four-lane rows: a value and a copy
// that differs in one lane of one row, compared through the definition.
TEST_F(BuiltInOperatorsTest, RowEqualityFollowsTheTable) {
    // rows is the number of 16-byte rows in the value, and fourthLaneCounts says whether equality
    // looks at the last float of a row. For prs_tm the six rows are position, angles, scale and
    // three matrix rows.
    struct Row {
        const char16_t* name;
        int32_t rows;
        bool fourthLaneCounts;
    };
    const Row table[] = {
        {u"pos4", 1, false},          {u"dir4", 1, false},
        {u"rgb4", 1, false},          {u"vec4", 1, true},
        {u"matrix33", 3, false},      {u"affine_tm", 3, true},
        {u"prs_tm", 6, false},        {u"Pellam.TriangleGeometry", 3, false},
        {u"Pellam.BoundingBox<pos4>", 2, false},
    };
    for (const Row& row : table) {
        const SharedPtr<TypeDefinition> type = named(row.name);
        ASSERT_TRUE(type);
        // Asserted before anything is built: the arrays below hold 24 floats, or 96 bytes, which
        // is just enough for the six rows of prs_tm.
        ASSERT_EQ(type->getSize(), uint64_t(row.rows) * 16) << String(row.name).toStdString();
        for (int32_t r = 0; r < row.rows; ++r) {
            // Lane 2 must count for all types in the table; lane 3 is the one on which they
            // differ.
            for (int32_t lane : {2, 3}) {
                alignas(16) float a[24];
                alignas(16) float b[24];
                type->constructDefaultValue(a);
                // Copying through the definition makes b start from the value in a, so the lane
                // changed next is the intended difference.
                type->constructCopyValue(b, a);
                // Picks a number that is sure to differ from the default: 5, or 6 if the lane
                // already holds 5.
                b[r * 4 + lane] = a[r * 4 + lane] == 5.0f ? 6.0f : 5.0f;
                // The pair is expected to be equal in one case alone, when the changed lane is a
                // fourth lane that the type ignores.
                const bool expected = lane == 3 && !row.fourthLaneCounts;
                EXPECT_EQ(type->areValuesEqual(a, b), expected)
                    << String(row.name).toStdString() << " row " << r << " lane " << lane;
            }
        }
    }
}

} // namespace

namespace {

// Moves through the definitions: gradients and curve sets exchange their
// arrays with the source; a mapping exchanges its gradient, moves its curve
// and copies its scale; colour curves move the curves and copy the flags.
TEST_F(BuiltInOperatorsTest, MovesFollowTheTable) {
    const ColorGradient::ControlPoint red{Hsv{0, 1, 1, 0}, 0.25f};
    const ColorGradient::ControlPoint blue{Hsv{240, 1, 1, 0}, 0.75f};
    {
        // One point against two lets the sizes show which array ended up where.
        ColorGradient destination, source;
        destination.controlPoints.add(red);
        source.controlPoints.add(blue);
        source.controlPoints.add(red);
        native<ColorGradient>()->moveValue(&destination, &source);
        EXPECT_EQ(destination.controlPoints.size(), 2);
        ASSERT_EQ(source.controlPoints.size(), 1);
        // Finding the destination's old point in the source proves an exchange; a move that simply
        // emptied the source would fail the size check above.
        EXPECT_TRUE(source.controlPoints[0] == red);
    }
    {
        Curves destination(1), source(2);
        // The cleared flag marks the destination's own flag array, so that it can be recognised in
        // the source afterwards.
        destination.enabledCurves[0] = false;
        native<Curves>()->moveValue(&destination, &source);
        EXPECT_EQ(destination.curves.size(), 2);
        EXPECT_EQ(destination.enabledCurves.size(), 2);
        ASSERT_EQ(source.curves.size(), 1);
        ASSERT_EQ(source.enabledCurves.size(), 1);
        EXPECT_FALSE(source.enabledCurves[0]);
    }
    {
        FloatToColorMapping destination, source;
        destination.colorGradient.controlPoints.add(red);
        destination.scale = 2.0f;
        source.scale = 3.0f;
        // The empty gradient goes to the destination and the red point to the source. The scale is
        // copied, so both sides end at 3 and the old 2 is lost.
        native<FloatToColorMapping>()->moveValue(&destination, &source);
        EXPECT_TRUE(destination.colorGradient.controlPoints.isEmpty());
        ASSERT_EQ(source.colorGradient.controlPoints.size(), 1);
        EXPECT_FLOAT_EQ(destination.scale, 3.0f);
        EXPECT_FLOAT_EQ(source.scale, 3.0f);
    }
    {
        LegacyColorCurves destination, source;
        // A flag set in the source must appear in the destination and also remain where it was.
        source.enabledCurves[2] = true;
        named(u"Pellam.ColorCurve")->moveValue(&destination, &source);
        EXPECT_TRUE(destination.enabledCurves[2]);
        EXPECT_TRUE(source.enabledCurves[2]); // copied, not moved
    }
}

} // namespace
