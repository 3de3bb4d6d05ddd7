// UV mapping at a shading point: wrap modes, the environment projections,
// uvw and footprints by mode, the screen projection's box exit, and the
// refusal of settings outside their enumerations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "NorixLib/common/Exception.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

constexpr float kEps = 2e-6f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct WrapCase {
    const char* name;
    UvWrapMode mode;
    float x;
    Optional<float> expected;
};

const WrapCase kWrapCases[] = {
    {"MirrorAbove1", UvWrapMode::Mirror, 1.25f, 0.75f},
    {"MirrorNegative", UvWrapMode::Mirror, -0.25f, 0.25f},
    {"MirrorSecondPeriod", UvWrapMode::Mirror, 2.25f, 0.25f},
    {"RepeatNegative", UvWrapMode::Repeat, -0.25f, 0.75f},
    {"RepeatInteger", UvWrapMode::Repeat, 3.0f, 0.0f},
    {"NoTilingOutside", UvWrapMode::NoTiling, 1.5f, NONE},
    {"NoTilingNegative", UvWrapMode::NoTiling, -0.01f, NONE},
    {"NoTilingNaN", UvWrapMode::NoTiling, kNaN, NONE},
    {"NoTilingEdge", UvWrapMode::NoTiling, 1.0f, 1.0f},
    {"ClampBelow", UvWrapMode::Clamp, -3.0f, 0.0f},
    {"ClampAbove", UvWrapMode::Clamp, 3.0f, 1.0f},
};

class WrapMode : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapMode, Folds) {
    const WrapCase& c = GetParam();
    const Optional<float> got = UvMapperEvaluation::applyWrapMode(c.x, c.mode);
    ASSERT_EQ(bool(got), bool(c.expected));
    if (got) {
        EXPECT_NEAR(*got, *c.expected, kEps);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapMode, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TintworkUvMapping, WrapModeOutsideItsItemsStops) {
    for (const int value : {4, -1}) {
        try {
            UvMapperEvaluation::applyWrapMode(0.5f, UvWrapMode(value));
            ADD_FAILURE() << "mode " << value << " gave a value";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/UvMapper(393)");
        }
    }
}

UvMapperEvaluation evaluation(const UvMapperSettings& settings) {
    Expected<UvMapperEvaluation, String> e = UvMapperEvaluation::prepare(settings);
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

struct EnviroCase {
    const char* name;
    UvEnviroMapping mapping;
    Dir direction;
    float rotateEnviro;
    float u, v;
};

const EnviroCase kEnviroCases[] = {
    {"SphericalX", UvEnviroMapping::Spherical, Dir(1, 0, 0), 0.0f, 0.0f, 0.5f},
    {"SphericalUp", UvEnviroMapping::Spherical, Dir(0, 0, 1), 0.0f, 0.0f, 1.0f},
    {"SphericalY", UvEnviroMapping::Spherical, Dir(0, 1, 0), 0.0f, 0.25f, 0.5f},
    {"SphericalRotated", UvEnviroMapping::Spherical, Dir(1, 0, 0), float(std::numbers::pi / 2), 0.25f, 0.5f},
    {"SphericalRotatedPastFullTurn", UvEnviroMapping::Spherical, Dir(0, -1, 0), float(std::numbers::pi), 0.25f, 0.5f},
    {"CrossY", UvEnviroMapping::Cross, Dir(0, 1, 0), 0.0f, 0.5f, 0.625f},
    {"CrossUp", UvEnviroMapping::Cross, Dir(0, 0, 1), 0.0f, 0.5f, 0.875f},
    {"CrossDown", UvEnviroMapping::Cross, Dir(0, 0, -1), 0.0f, 0.5f, 0.375f},
    {"CrossX", UvEnviroMapping::Cross, Dir(1, 0, 0), 0.0f, 5.0f / 6.0f, 0.625f},
    {"MirrorBallY", UvEnviroMapping::MirrorBall, Dir(0, 1, 0), 0.0f, 0.5f, 0.5f},
};

class EnviroProjection : public ::testing::TestWithParam<EnviroCase> {};

TEST_P(EnviroProjection, ForcedEnviroUv) {
    const EnviroCase& c = GetParam();
    UvMapperSettings settings;
    settings.mode = UvMapperMode::ForceEnviro;
    settings.enviroMode = c.mapping;
    settings.mapping.rotateEnviro = c.rotateEnviro;
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit).setRay(PrecisePos{}, c.direction);
    const Pos uvw = evaluation(settings).computeUvw(context);
    EXPECT_NEAR(uvw[0], c.u, 1e-5f);
    EXPECT_NEAR(uvw[1], c.v, 1e-5f);
    EXPECT_EQ(uvw[2], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnviroProjection, ::testing::ValuesIn(kEnviroCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UvMapping, EnvironmentContextTypeSelectsTheProjection) {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kEnvironmentLookup).setRay(PrecisePos{}, Dir(0, 0, 1)).setUvw(0, Pos(7, 7, 7));
    EXPECT_NEAR(evaluation(UvMapperSettings{}).computeUvw(context)[1], 1.0f, kEps);
}

TEST(UvMapping, DomeGroundAndMiss) {
    UvMapperSettings settings;
    settings.mode = UvMapperMode::ForceEnviro;
    settings.enviroMode = UvEnviroMapping::Dome;
    settings.domeCameraHeight = 0.0f;
    const UvMapperEvaluation e = evaluation(settings);
    Zuno::HostShadeContext context;
    // Straight down onto the ground disc at (1, 0, 0).
    context.setRay(PrecisePos{1, 0, 1}, Dir(0, 0, -1));
    const Pos ground = e.computeUvw(context);
    EXPECT_NEAR(ground[0], 0.0f, kEps);   // towards +x
    EXPECT_NEAR(ground[1], 0.5f, kEps);   // on the horizon
    // From outside the dome, passing it by: a miss looks straight up.
    context.setRay(PrecisePos{10, 0, 1}, Dir(0, 1, 0));
    EXPECT_NEAR(e.computeUvw(context)[1], 1.0f, kEps);
    context.setSceneBbox({Pos(0, 0, 0), Pos(1, 1, 1)}).setPixelToWorld(1.0f);
    const Dir footprint = e.computeDUvw(context);
    EXPECT_EQ(footprint[0], 0.0f);
    EXPECT_EQ(footprint[1], 0.0f);
}

TEST(UvMapping, DefaultsPassTheChannelUvwThrough) {
    UvMapperSettings settings;
    settings.mapping.uvwMapChannel = 3;
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit).setUvw(3, Pos(0.2f, 0.7f, 0.4f)).setContextUvw(Pos(9, 9, 9));
    const Pos uvw = evaluation(settings).computeUvw(context);
    EXPECT_NEAR(uvw[0], 0.2f, kEps);
    EXPECT_NEAR(uvw[1], 0.7f, kEps);
    EXPECT_NEAR(uvw[2], 0.4f, kEps);
    // No surface hit: the context's own uvw.
    context.setContextType(0);
    EXPECT_NEAR(evaluation(settings).computeUvw(context)[0], 9.0f, kEps);
}

TEST(UvMapping, WorldAndLocalPositions) {
    UvMapperSettings settings;
    settings.mode = UvMapperMode::World;
    settings.mapping.offset = Dir(1, 0, 0);
    Zuno::HostShadeContext context;
    context.setPosition(PrecisePos{3, 4, 5}, PrecisePos{-1, -2, -3});
    EXPECT_NEAR(evaluation(settings).computeUvw(context)[0], 2.0f, kEps);
    settings.mode = UvMapperMode::Local;
    EXPECT_NEAR(evaluation(settings).computeUvw(context)[0], -2.0f, kEps);
}

TEST(UvMapping, Footprints) {
    UvMapperSettings settings;
    settings.mapping.scale = Dir(2, 1, 1);
    settings.blur = 2.0f;  // times blur * 0.5 = 1
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit).setDUvw(0, Dir(0.1f, 0.2f, 0.3f)).setPixelToWorld(2.0f);
    const Dir onSurface = evaluation(settings).computeDUvw(context);
    EXPECT_NEAR(onSurface[0], 2 * 0.1f * 2, kEps);
    EXPECT_NEAR(onSurface[1], 0.2f * 2, kEps);
    EXPECT_NEAR(onSurface[2], 0.3f * 2, kEps);
    // Not a surface hit: the object box's extent.
    context.setContextType(0).setObjectBbox({Pos(0, 0, 0), Pos(4, 2, 1)});
    const Dir offSurface = evaluation(settings).computeDUvw(context);
    EXPECT_NEAR(offSurface[0], 2 * 2 / 4.0f, 1e-5f);
    EXPECT_NEAR(offSurface[1], 2 / 2.0f, 1e-5f);
    // World mode: the signed row sums.
    settings.mode = UvMapperMode::World;
    settings.mapping.scale = Dir(-1, 1, 1);
    EXPECT_NEAR(evaluation(settings).computeDUvw(context)[0], -2.0f, kEps);
    // Screen: one pixel of the image.
    settings.mode = UvMapperMode::ForceEnviro;
    settings.enviroMode = UvEnviroMapping::Screen;
    settings.mapping.scale = Dir(1, 1, 1);
    context.setImageSize(Pixel{100, 50});
    const Dir screen = evaluation(settings).computeDUvw(context);
    EXPECT_NEAR(screen[0], 0.01f, kEps);
    EXPECT_NEAR(screen[1], 0.02f, kEps);
}

TEST(UvMapping, EnvironmentFootprints) {
    // Pixel size 1 everywhere and a scene 10 wide: f = 1 / 10; blur 1 halves the result.
    Zuno::HostShadeContext context;
    context.setSceneBbox({Pos(0, 0, 0), Pos(10, 2, 1)}).setPixelToWorld(1.0f).setRay(PrecisePos{}, Dir(0, 1, 0));
    UvMapperSettings settings;
    settings.mode = UvMapperMode::ForceEnviro;
    const struct {
        UvEnviroMapping mapping;
        float u, v;
    } cases[] = {
        {UvEnviroMapping::Spherical, 0.1f * 0.15915494f * 0.5f, 0.1f * 0.31830987f * 0.5f},
        {UvEnviroMapping::MirrorBall, 0.1f * 0.15915494f * 0.5f, 0.1f * 0.31830987f * 0.5f},
        {UvEnviroMapping::Cross, 0.1f / 6 * 0.5f, 0.1f / 8 * 0.5f},
    };
    for (const auto& c : cases) {
        settings.enviroMode = c.mapping;
        const Dir footprint = evaluation(settings).computeDUvw(context);
        EXPECT_NEAR(footprint[0], c.u, 1e-6f) << int(c.mapping);
        EXPECT_NEAR(footprint[1], c.v, 1e-6f) << int(c.mapping);
        EXPECT_EQ(footprint[2], 0.0f);
    }
    // The cross keeps a blurred footprint inside its face: (1 - m) / blur bounds it.
    settings.enviroMode = UvEnviroMapping::Cross;
    settings.blur = 100.0f;
    context.setRay(PrecisePos{}, Dir(0.5f, 1, 0));
    EXPECT_NEAR(evaluation(settings).computeDUvw(context)[0], (0.5f / 100) / 6 * 50, 1e-6f);
}

// The pixel size is asked at the point one scene extent (10) along the ray
// (for the dome: from the dome's centre along the vector to the camera-lifted
// dome point), so a host whose pixel size varies with the position shows
// where it was asked. Pixel size 0.1 (1 + x + 2y + 4z); blur 1 halves. The
// expected values come from those formulas, worked in python3:
//   spherical: probe (1, 10, 0), s = 2.2 / 10; u = s / 2pi / 2, v = s / pi / 2
//   cross: the same probe, min(s, 1) / 6 / 2 and / 8 / 2
//   dome (radius 2, camera height 0.2): from (1, 0, 0) along y the dome is
//     met at (1, sqrt 3, 0): v = (1, 1.7320508, -0.2), s = f(10 v) / 10 / 2;
//     from (1, 0, 1) straight down the ground at (1, 0, 0): v = (1, 0, -0.2),
//     s = f(10 v) / 10 / |v|.
TEST(UvMapping, EnvironmentFootprintsAskThePixelSizeAtTheProbePoint) {
    Zuno::HostShadeContext context;
    context.setSceneBbox({Pos(0, 0, 0), Pos(10, 2, 1)}).setPixelToWorld(1000.0f).setPixelToWorldAt(
        [](const PrecisePos& p) { return float(0.1 * (1.0 + p.x + 2.0 * p.y + 4.0 * p.z)); });
    UvMapperSettings settings;
    settings.mode = UvMapperMode::ForceEnviro;
    const struct {
        const char* name;
        UvEnviroMapping mapping;
        PrecisePos origin;
        Dir direction;
        float u, v;
    } cases[] = {
        {"spherical", UvEnviroMapping::Spherical, PrecisePos{1, 0, 0}, Dir(0, 1, 0), 0.0175070437f, 0.0350140875f},
        {"mirror ball", UvEnviroMapping::MirrorBall, PrecisePos{1, 0, 0}, Dir(0, 1, 0), 0.0175070437f, 0.0350140875f},
        {"cross", UvEnviroMapping::Cross, PrecisePos{1, 0, 0}, Dir(0, 1, 0), 0.0183333333f, 0.01375f},
        {"dome sky", UvEnviroMapping::Dome, PrecisePos{1, 0, 0}, Dir(0, 1, 0), 0.0149768845f, 0.0299537689f},
        {"dome ground", UvEnviroMapping::Dome, PrecisePos{1, 0, 1}, Dir(0, 0, -1), 0.00234096392f, 0.00468192785f},
    };
    for (const auto& c : cases) {
        settings.enviroMode = c.mapping;
        context.setRay(c.origin, c.direction);
        const Dir footprint = evaluation(settings).computeDUvw(context);
        EXPECT_NEAR(footprint[0], c.u, 2e-7f) << c.name;
        EXPECT_NEAR(footprint[1], c.v, 2e-7f) << c.name;
        EXPECT_EQ(footprint[2], 0.0f) << c.name;
    }
}

// A camera at the origin looking down +z with a 100 x 100 image spanning
// x, y in [-1, 1] at unit depth.
Zuno::HostShadeContext screenContext(const Dir& direction, const PrecisePos& origin = PrecisePos{}) {
    Zuno::HostShadeContext context;
    context.setRay(origin, direction)
        .setSceneBbox({Pos(-1, -1, 2), Pos(1, 1, 4)})
        .setImageSize(Pixel{100, 100})
        .setUnprojector([](const PrecisePos& p) {
            if (p.z <= 0) {
                return Vector2{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
            }
            return Vector2{float((p.x / p.z + 1) * 50), float((p.y / p.z + 1) * 50)};
        });
    return context;
}

TEST(ScreenEnviro, InsideTheImage) {
    const Vector2 uv = UvMapperEvaluation::computeScreenEnviroUv(screenContext(Dir(0.5f, 0, 1)), 4.0f);
    EXPECT_NEAR(uv.x, 0.75f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-5f);
}

// Off the image, the ray's exit from the box around scene and viewer, grown
// to c +- (0.01 |e| + 0.5677 e) (centre c, extent e): with the viewer at the
// origin the box (-1, -1, 0)-(1, 1, 4) grows to +-1.1843898 in x and y and
// -0.3197898 to 4.3197898 in z. Worked in python3 from those formulas: the
// exit point's place in the box q, the face it leaves through gives the axes.
TEST(ScreenEnviro, OutsideTheImageUsesTheBoxExit) {
    const struct {
        const char* name;
        Dir direction;
        float u, v;
    } cases[] = {
        // x/z = 3 projects at u = 2; leaves through the +x face at q = (1, 0.5, 0.1540196): u = q.y, v = q.z.
        {"side", Dir(3, 0, 1), 0.5f, 0.154019643f},
        // Behind the camera; leaves through the -z face at q = (0.5270004, 0.4594994, 0): u = q.x, v = q.y.
        {"back", Dir(0.2f, -0.3f, -1), 0.527000384f, 0.459499424f},
    };
    for (const auto& c : cases) {
        const Vector2 uv = UvMapperEvaluation::computeScreenEnviroUv(screenContext(c.direction), 4.0f);
        EXPECT_NEAR(uv.x, c.u, 2e-6f) << c.name;
        EXPECT_NEAR(uv.y, c.v, 2e-6f) << c.name;
    }
}

TEST(ScreenEnviro, ARayMissingTheBoxStaysFiniteAndInRange) {
    // Behind the camera and far above the box, on a line that never meets it.
    const Vector2 uv =
        UvMapperEvaluation::computeScreenEnviroUv(screenContext(Dir(0, 0, -1), PrecisePos{0, 1000, -1000}), 4.0f);
    EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    EXPECT_GE(uv.x, 0.001f);
    EXPECT_LE(uv.y, 0.999f);
}

TEST(ScreenEnviro, DegenerateSceneStaysInRange) {
    Zuno::HostShadeContext context;  // no scene box, no image size, no unprojection
    context.setRay(PrecisePos{}, Dir(0, 0, 1));
    const Vector2 uv = UvMapperEvaluation::computeScreenEnviroUv(context, 0.0f);
    EXPECT_GE(uv.x, 0.001f);
    EXPECT_LE(uv.x, 0.999f);
    EXPECT_GE(uv.y, 0.001f);
    EXPECT_LE(uv.y, 0.999f);
}

TEST(UvMapperEvaluationPrepare, RefusesValuesOutsideTheirItems) {
    struct Case {
        void (*spoil)(UvMapperSettings&);
        const char* property;
    };
    const Case cases[] = {
        {[](UvMapperSettings& s) { s.mode = UvMapperMode(4); }, "\"mode\" holds 4"},
        {[](UvMapperSettings& s) { s.enviroMode = UvEnviroMapping(-1); }, "\"enviroMode\" holds -1"},
        {[](UvMapperSettings& s) { s.mapping.wrapU = UvWrapMode(9); }, "\"wrapU\" holds 9"},
        {[](UvMapperSettings& s) { s.mapping.wrapV = UvWrapMode(4); }, "\"wrapV\" holds 4"},
        {[](UvMapperSettings& s) { s.mapping.uvPlaneSelection = UvPlaneSelection(3); }, "\"uvPlaneSelection\" holds 3"},
    };
    for (const Case& c : cases) {
        UvMapperSettings settings;
        c.spoil(settings);
        const Expected<UvMapperEvaluation, String> e = UvMapperEvaluation::prepare(settings);
        ASSERT_FALSE(e.hasValue()) << c.property;
        EXPECT_NE(std::string(e.error().toUtf8('?').text()).find(c.property), std::string::npos)
            << e.error().toUtf8('?').text();
    }
}

TEST(UvMapperEnums, ItemNames) {
    EXPECT_EQ(parseUvWrapMode("Mirror").value(), UvWrapMode::Mirror);
    EXPECT_EQ(parseUvEnviroMapping("MirrorBall").value(), UvEnviroMapping::MirrorBall);
    EXPECT_EQ(parseUvPlaneSelection("wu").value(), UvPlaneSelection::Wu);
    EXPECT_EQ(parseUvMapperMode("forceEnviro").value(), UvMapperMode::ForceEnviro);
    const Expected<UvWrapMode, String> bad = parseUvWrapMode("mirror");
    ASSERT_FALSE(bad.hasValue());
    EXPECT_STREQ(bad.error().toUtf8('?').text(), "'mirror' is no WrapMode item (NoTiling, Repeat, Mirror, Clamp).");
}

} // namespace
} // namespace Norix
