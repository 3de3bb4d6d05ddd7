// The debug map: black off surfaces in every mode, the primitive-type table,
// identifier colours stable and unrelated across neighbouring values (worked
// values of the byte hash), the vector and grey modes, the wire colour read
// only as far as its value goes, and a mode outside the items stopping on a
// surface hit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MapTestSupport.h"
#include "Tintwork/maps/DebugMap.h"

namespace Norix {
namespace {

using namespace MapTest;

class DebugContext : public Context {
public:
    float circleOfConfusion = 0.0f;
    float getCircleOfConfusion() const override { return circleOfConfusion; }
};

Rgb colorOf(DebugMode mode, const IShadeContext& context, int32_t channel = 0) {
    const SharedPtr<DebugMapEvaluator> map = makeSharedPtr<DebugMapEvaluator>(DebugMapSettings{mode, channel});
    const RgbAlpha c = map->evalColor(context, nullptr);
    EXPECT_EQ(c.a, 1.0f);
    return Rgb{c.r, c.g, c.b, 0.0f};
}

void expectRgb(const Rgb& c, float r, float g, float b, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

Rgb bytesColor(int r, int g, int b) { return Rgb{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 0.0f}; }

TEST(DebugMap, EveryModeIsBlackOffASurface) {
    DebugContext context;
    context.setContextType(IShadeContext::kEnvironmentLookup);
    context.setNormal(Dir(0, 0, 1)).setIdentifier(8, 2).setPixelToWorld(1.0f);
    for (int32_t mode = 0; mode < kDebugModeCount; ++mode) {
        SCOPED_TRACE(mode);
        expectRgb(colorOf(DebugMode(mode), context), 0, 0, 0);
    }
}

TEST(DebugMap, PrimitiveTypesHaveFixedColoursAndMissingOnesAreRed) {
    struct Case {
        Optional<int64_t> type;
        Rgb color;
    };
    const Case cases[] = {{NONE, {1, 0, 0}},    {-1, {1, 0, 0}},     {0, {0, 1, 0}}, {1, {0, 0, 1}},
                          {2, {1, 1, 0}},       {3, {1, 0, 1}},      {4, {0, 1, 1}}, {9, {0.5f, 0.5f, 0.5f}},
                          {-7, {0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.valueOr(-100));
        DebugContext context;
        if (c.type) {
            context.setIdentifier(8, uint64_t(*c.type));
        }
        const Rgb color = colorOf(DebugMode::PrimitiveType, context);
        expectRgb(color, c.color.r, c.color.g, c.color.b);
    }
    // Yellow's mono is the mean of its channels.
    DebugContext yellow;
    yellow.setIdentifier(8, 2);
    const MonoAlpha mono = DebugMapEvaluator(DebugMapSettings{}).evalMono(yellow, nullptr);
    EXPECT_NEAR(mono.value, 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(mono.alpha, 1.0f);
}

TEST(DebugMap, IdentifierColoursAreStableHashBytes) {
    // Worked values: the first three bytes of the hash of the value's bytes.
    EXPECT_EQ(identifierColor(0), bytesColor(227, 166, 248));
    EXPECT_EQ(identifierColor(1), bytesColor(146, 207, 241));
    EXPECT_EQ(identifierColor(256), bytesColor(160, 194, 98));

    DebugContext context;
    // Missing primitive and sub-primitive ids count as 0, a missing material
    // type as all bits set, a missing mesh component is red.
    EXPECT_EQ(colorOf(DebugMode::PrimitiveId, context), identifierColor(0));
    EXPECT_EQ(colorOf(DebugMode::SubPrimitiveId, context), identifierColor(0));
    EXPECT_EQ(colorOf(DebugMode::MaterialType, context), bytesColor(106, 241, 167));
    expectRgb(colorOf(DebugMode::MeshComponent, context), 1, 0, 0);
    // An empty material name hashes to the start value.
    EXPECT_EQ(colorOf(DebugMode::MaterialId, context), bytesColor(1, 147, 188));

    context.setIdentifier(0, 1).setIdentifier(1, 256).setIdentifier(2, 0).setIdentifier(7, 1);
    EXPECT_EQ(colorOf(DebugMode::PrimitiveId, context), identifierColor(1));
    EXPECT_EQ(colorOf(DebugMode::SubPrimitiveId, context), identifierColor(256));
    EXPECT_EQ(colorOf(DebugMode::MeshComponent, context), identifierColor(0));
    EXPECT_EQ(colorOf(DebugMode::MaterialType, context), identifierColor(1));
    // The material name's UTF-16 units hash two bytes each; a zero unit ends it.
    context.setMaterialName(String(u"m"));
    EXPECT_EQ(colorOf(DebugMode::MaterialId, context), bytesColor(114, 14, 11));
    context.setMaterialName(String(u"m\0tail", 6));
    EXPECT_EQ(colorOf(DebugMode::MaterialId, context), bytesColor(114, 14, 11));
    // Source nodes by their id word.
    EXPECT_EQ(colorOf(DebugMode::SourceNode, context), identifierColor(0));
}

TEST(DebugMap, VectorAndGreyModes) {
    DebugContext context;
    context.setUvw(2, Pos(0.25f, 0.5f, 0.75f)).setDUvw(2, Dir(0.3f, 0.4f, 0.0f)).setContextUvw(Pos(0.25f, 0.5f, 0.75f));
    context.setNormal(Dir(0, 0, 1)).setPosition(PrecisePos{1.0, 2.0, 3.0}, PrecisePos{});
    context.setViewPosition(PrecisePos{1.0, 2.0, 5.0}).setBacksideHit(true).setPixelToWorld(19.0f / 3.0f);
    context.bumpBase = Matrix33(Float4(2, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    context.circleOfConfusion = 0.125f;
    expectRgb(colorOf(DebugMode::Uvw, context, 2), 0.25f, 0.5f, 0.75f);
    expectRgb(colorOf(DebugMode::DUvw, context, 2), 0.3f, 0.4f, 0.0f);
    expectRgb(colorOf(DebugMode::AbsDUvw, context, 2), 0.5f, 0.5f, 0.5f);
    expectRgb(colorOf(DebugMode::WorldPosition, context), 1, 2, 3);
    expectRgb(colorOf(DebugMode::ShadingNormal, context), 0.5f, 0.5f, 1.0f);
    expectRgb(colorOf(DebugMode::GeometryNormal, context), 0.5f, 0.5f, 1.0f);
    expectRgb(colorOf(DebugMode::ZDepth, context), 2, 2, 2);
    expectRgb(colorOf(DebugMode::DotProductShading, context), 1, 1, 1);
    expectRgb(colorOf(DebugMode::BacksideHit, context), 1, 1, 1);
    expectRgb(colorOf(DebugMode::Tangent, context), 1, 0, 0);
    expectRgb(colorOf(DebugMode::ObjectGradient, context), 0.75f, 0.5f, 0.25f);
    expectRgb(colorOf(DebugMode::CircleOfConfusion, context), 0.125f, 0.125f, 0.125f);
    // p = 19: (p, p / 100, ln 20 / ln 20).
    expectRgb(colorOf(DebugMode::PixelToWorld, context), 19.0f, 0.19f, 1.0f, 1e-5f);
    context.setBacksideHit(false);
    expectRgb(colorOf(DebugMode::BacksideHit, context), 0, 0, 0);
}

TEST(DebugMap, ObjectSpaceNormalGoesThroughTheInverseTransposeWithZNegated) {
    DebugContext context;
    context.setNormal(Dir(0, 0, 1));
    expectRgb(colorOf(DebugMode::ObjectSpaceNormal, context), 0.5f, 0.5f, 0.0f);
    // A quarter turn about x carries the object's y onto the world's z.
    AffineTm turn;
    turn.rows[0] = Float4(1, 0, 0, 5);
    turn.rows[1] = Float4(0, 0, -1, 0);
    turn.rows[2] = Float4(0, 1, 0, 0);
    context.setObjectTransform(turn);
    const Rgb n = colorOf(DebugMode::ObjectSpaceNormal, context);
    expectRgb(n, 0.5f, 0.0f, 0.5f, 1e-6f);
    // A non-uniform scale changes the length only, which is normalised away.
    AffineTm scale;
    scale.rows[2] = Float4(0, 0, 4, 0);
    context.setObjectTransform(scale);
    expectRgb(colorOf(DebugMode::ObjectSpaceNormal, context), 0.5f, 0.5f, 0.0f);
}

std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST(DebugMap, WireColourIsReadOnlyAsFarAsItsValueGoes) {
    DebugContext context;
    expectRgb(colorOf(DebugMode::WireColor, context), 0, 0, 0);
    context.setUserProperty(kWireColorProperty, floats({0.25f, 0.5f, 1.0f}));
    expectRgb(colorOf(DebugMode::WireColor, context), 0.25f, 0.5f, 1.0f);
    // Two floats are not a colour.
    context.setUserProperty(kWireColorProperty, floats({0.25f, 0.5f}));
    expectRgb(colorOf(DebugMode::WireColor, context), 0, 0, 0);
}

TEST(DebugMap, AModeOutsideTheItemsStopsOnASurfaceHit) {
    for (const DebugMode mode : {DebugMode(kDebugModeCount), DebugMode(255)}) {
        const DebugMapEvaluator map(DebugMapSettings{mode, 0});
        Context surface;
        try {
            map.evalColor(surface, nullptr);
            ADD_FAILURE() << "mode " << int(mode);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/maps/DebugMap(267)");
        }
        Context environment;
        environment.setContextType(0);
        EXPECT_EQ(map.evalColor(environment, nullptr).r, 0.0f) << "black off surfaces";
    }
}

} // namespace
} // namespace Norix
