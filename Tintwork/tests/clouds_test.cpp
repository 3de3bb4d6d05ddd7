// The clouds' frame, view march, composition and shadow query on constant
// and empty data.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tintwork/SkyMap/Clouds/Clouds.h"
#include "Tintwork/SkyMap/Clouds/CloudsGeometry.h"
#include "support/CloudsTestData.h"

using namespace Norix;

namespace {

const Dir kUp(0.0f, 1.0f, 0.0f);
// Already of unit length, as 0.64 + 0.36 = 1, and well above the -0.2 at which the background
// goes.
const Dir kSunHigh(0.0f, 0.8f, 0.6f);
// Three different channels, so a swapped or unevenly scaled one shows.
const Rgb kBackground{0.5f, 1.0f, 2.0f};

// Contrails and sun tint are not set here; a test that needs them turns them on itself.
CloudsParameters layer(float amount) {
    CloudsParameters P;
    P.amount = amount;
    P.variety = 0.5f;
    P.altitude = 1500.0f;
    P.height = 1000.0f;
    P.phase = 0.3f;
    return P;
}

// Scales the direction to unit length, so callers may pass rough ones, though not zero, which
// would divide by zero. Despite the name it also serves for rays pointing down. The height is in
// metres.
Clouds::Ray rayUp(float dx, float dy, float dz, double height = 0.0) {
    const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Clouds::Ray{PrecisePos{0.0, height, 0.0}, Dir(dx / n, dy / n, dz / n)};
}

void expectRgb(const Rgb& got, const Rgb& want, float tolerance, const char* name) {
    EXPECT_NEAR(got.r, want.r, tolerance) << name;
    EXPECT_NEAR(got.g, want.g, tolerance) << name;
    EXPECT_NEAR(got.b, want.b, tolerance) << name;
}

void expectRow(const Float4& got, const Float4& want) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i], want[i]) << "lane " << i;  // -0 and +0 compare equal
    }
}

Rgb scaled(const Rgb& c, float k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

} // namespace

TEST(Clouds, FrameTurnsUpIntoY) {
    Float4 rows[3];
    cloudsFrameRows(Dir(0.0f, 0.0f, 1.0f), rows);
    // The rows are the frame's axes, and the middle one is up itself: its product with (0, 0, 1)
    // is 1 while the others give 0, so up lands on y.
    expectRow(rows[0], Float4(1.0f, 0.0f, 0.0f, 0.0f));
    expectRow(rows[1], Float4(0.0f, 0.0f, 1.0f, 0.0f));
    expectRow(rows[2], Float4(0.0f, -1.0f, 0.0f, 0.0f));

    // Straight down: the half-turn about x, never a division by zero.
    cloudsFrameRows(Dir(0.0f, -1.0f, 0.0f), rows);
    // Turning y and z over together keeps the frame right-handed; flipping y alone would mirror
    // it.
    expectRow(rows[0], Float4(1.0f, 0.0f, 0.0f, 0.0f));
    expectRow(rows[1], Float4(0.0f, -1.0f, 0.0f, 0.0f));
    expectRow(rows[2], Float4(0.0f, 0.0f, -1.0f, 0.0f));

    // All three are unit vectors, so a product of 1 with the middle row means that row points
    // along up.
    for (const Dir& up : {Dir(0.6f, 0.0f, 0.8f), Dir(0.0f, 1.0f, 0.0f), Dir(-0.48f, -0.6f, 0.64f)}) {
        cloudsFrameRows(up, rows);
        EXPECT_NEAR(dot3(rows[0], up), 0.0f, 1e-6f);
        EXPECT_NEAR(dot3(rows[1], up), 1.0f, 1e-6f);
        EXPECT_NEAR(dot3(rows[2], up), 0.0f, 1e-6f);
        EXPECT_NEAR(dot3(rows[0], rows[2]), 0.0f, 1e-6f);
    }
}

TEST(Clouds, CompositionRules) {
    struct Case {
        const char* name;
        const CloudsData& data;
        float amount;
        Dir sun;
        Clouds::Ray ray;
        float multiplier;
        Rgb expected;
    };
    // The y of -0.3 puts the sun below the -0.2 limit, while the length stays close to 1.
    const Dir sunSet(0.0f, -0.3f, 0.954f);
    // The ground factor fits 1 - amount / 2: amount 0.6 gives 0.7, and amount 3 would give -0.5
    // but is held at 0. The last case has the same factor, 0.5 for amount 1, times the 0.999999
    // that the march lets through.
    const Case cases[] = {
        {"ground in front: g times background", SkyTest::fullCloudsData(), 0.6f, kSunHigh, rayUp(0, -1, 0.2f, 100.0), 1,
         scaled(kBackground, 0.7f)},
        {"ground, amount above 2 gives black", SkyTest::fullCloudsData(), 3.0f, kSunHigh, rayUp(0.3f, -1, 0, 100.0), 1,
         Rgb{0, 0, 0}},
        {"near the horizon the background shows", SkyTest::fullCloudsData(), 1.0f, kSunHigh, rayUp(1, 0.005f, 0), 1,
         kBackground},
        {"the sun below -0.2 removes the background", SkyTest::fullCloudsData(), 1.0f, sunSet, rayUp(1, 0.005f, 0), 1,
         Rgb{0, 0, 0}},
        {"amount 0 on empty data is clear", SkyTest::emptyCloudsData(), 0.0f, kSunHigh, rayUp(0, 1, 0), 1, kBackground},
        {"zero textures absorb next to nothing", SkyTest::emptyCloudsData(), 1.0f, kSunHigh, rayUp(0, 1, 0), 1,
         scaled(kBackground, 0.5f * 0.999999f)},
    };
    for (const Case& c : cases) {
        // A new object for each case, so nothing set up by an earlier one can leak into the next.
        Clouds clouds;
        clouds.init(c.sun, kUp, layer(c.amount), c.data);
        expectRgb(clouds.computeColor(c.ray, Vector2{0.25f, 0.5f}, CloudsQuality::Coarse, c.multiplier, kBackground),
                  c.expected, 1e-5f, c.name);
    }
}

TEST(Clouds, MarchAbsorbsAndLights) {
    Clouds clouds;
    clouds.init(kSunHigh, kUp, layer(1.0f), SkyTest::fullCloudsData());
    const Clouds::Ray up = rayUp(0.1f, 1.0f, 0.0f);
    for (CloudsQuality quality : {CloudsQuality::Coarse, CloudsQuality::Fine}) {
        // Multiplier 0: the clouds only absorb, equally in every channel.
        const Rgb absorbed = clouds.computeColor(up, Vector2{0.5f, 0.5f}, quality, 0.0f, kBackground);
        // Dividing out the 0.5 that amount 1 puts on the background leaves what the march let
        // through. Red supplies the share, and the check below holds green and blue to it.
        const float share = absorbed.r / (0.5f * kBackground.r);
        EXPECT_GE(share, 0.0f);
        EXPECT_LT(share, 0.999f);
        expectRgb(absorbed, scaled(kBackground, 0.5f * share), 1e-6f, "absorbed");
        // With light, the clouds add to what they let through.
        const Rgb lit = clouds.computeColor(up, Vector2{0.5f, 0.5f}, quality, 1.0f, kBackground);
        EXPECT_GT(lit.r, absorbed.r);
        EXPECT_TRUE(std::isfinite(lit.r) && std::isfinite(lit.g) && std::isfinite(lit.b));
    }
}

TEST(Clouds, NonFiniteStepLeavesTheSkyUnchanged) {
    CloudsParameters P = layer(1.0f);
    P.applySunTint = true;
    // Only red is infinite, yet all three channels must come back as the background.
    P.sunColor = Rgb{std::numeric_limits<float>::infinity(), 1.0f, 1.0f};
    Clouds clouds;
    clouds.init(kSunHigh, kUp, P, SkyTest::fullCloudsData());
    const Rgb got = clouds.computeColor(rayUp(0.1f, 1.0f, 0.0f), Vector2{0.5f, 0.5f}, CloudsQuality::Fine, 1.0f,
                                        kBackground);
    // A tolerance of 0 asks for exact equality. It also shows that the usual factor of 0.5 for
    // amount 1 is dropped in this case.
    expectRgb(got, kBackground, 0.0f, "non-finite sun light");
}

TEST(Clouds, ContrailsAboveTheirSphereUseTheClosestPoint) {
    CloudsState state;
    state.data = &SkyTest::emptyCloudsData();
    state.parameters.contrailsEnabled = true;
    state.parameters.strength = 1.0f;
    state.parameters.numberOfPlanes = 3;
    state.parameters.distortionSize = 1.0f;
    // 20 km up, looking up: the ray never meets the 6370 km sphere; the
    // nearest point of the ray ahead is its start.
    const Float4 x(0.3f, 20.0f, -0.2f, 0.0f);
    const Float4 d(0.0f, 1.0f, 0.0f, 0.0f);
    // The state works in kilometres from the ground and contrails() in metres from the planet's
    // centre, hence the shift and the 1000.
    const float expected = state.contrails(Float4(1000.0f) * (x - CloudsGeometry::planetCentre()));
    const CloudsState::Cirrus sheet = state.cirrus(x, d, 0.0f, 0.5f, Float4(1.0f), Float4());
    // The empty data adds no cirrus of its own, so the contrails are the whole density d in exp(-2
    // d).
    EXPECT_FLOAT_EQ(sheet.transmittance, std::exp(-2.0f * expected));
    EXPECT_EQ(sheet.colour, Float4());

    Clouds clouds;
    CloudsParameters P = layer(0.0f);
    P.contrailsEnabled = true;
    P.strength = 1.0f;
    P.numberOfPlanes = 4;
    clouds.init(kSunHigh, kUp, P, SkyTest::emptyCloudsData());
    // The same 20 km, now in metres and through the public call. The layer's amount is 0, so this
    // runs the contrails without the cloud layer, and the result need only be finite.
    const Rgb got = clouds.computeColor(rayUp(0.2f, 1.0f, 0.1f, 20000.0), Vector2{0.1f, 0.9f}, CloudsQuality::Coarse,
                                        1.0f, kBackground);
    EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b));
}

TEST(Clouds, ShadowTransparency) {
    const Clouds::Ray up = rayUp(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        const CloudsData& data;
        float amount;
        float low;
        float high;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Equal bounds of 1 demand an exactly clear sky, for a NaN amount as for 0. Zero textures
    // still absorb the tiny share seen in the composition, so their range is centred on 0.999999.
    for (const Case& c : {Case{"amount 0", SkyTest::fullCloudsData(), 0.0f, 1.0f, 1.0f},
                          Case{"amount NaN", SkyTest::fullCloudsData(), nan, 1.0f, 1.0f},
                          Case{"zero textures", SkyTest::emptyCloudsData(), 1.0f, 0.999999f - 1e-6f, 0.999999f + 1e-6f},
                          Case{"full cover", SkyTest::fullCloudsData(), 1.0f, 0.0f, 0.5f}}) {
        Clouds clouds;
        clouds.init(kSunHigh, kUp, layer(c.amount), c.data);
        const float t = clouds.getCloudsTransparency(up, 0.5f);
        // A NaN result fails here, since comparisons with NaN are false.
        EXPECT_GE(t, c.low) << c.name;
        EXPECT_LE(t, c.high) << c.name;
    }
}
