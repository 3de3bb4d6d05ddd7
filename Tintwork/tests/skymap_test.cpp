// The sky map's evaluator: model fallbacks, the effective sun, horizon and
// ground rules, the ground from its 3872 samples, the clouds switch, the
// Prague-only queries, the uvw preview and the clouds' march quality.

#include <gtest/gtest.h>

#include <cmath>

#include "MapTestSupport.h"
#include "Tintwork/maps/SkyMapAvailability.h"
#include "Tintwork/maps/SkyMapEvaluator.h"
#include "support/CloudsTestData.h"
#include "support/PrgTestData.h"

using namespace Norix;

namespace {

// EXPECT is used because ASSERT works only in functions that return void. A failed build is
// recorded and gives an empty pointer.
SharedPtr<const SkyMapEvaluator> build(const SkyMapSettings& settings) {
    auto made = SkyMapEvaluator::create(settings);
    EXPECT_TRUE(made.hasValue());
    return made.hasValue() ? made.value() : SharedPtr<const SkyMapEvaluator>();
}

// The sun direction has unit length (0.36 + 0.64 = 1) and its cosine to the up axis is 0.8, a
// number the ground test uses again. The flux differs in each channel, so swapped channels would
// show.
SkyMapSettings withModel(SkyModel model) {
    SkyMapSettings settings;
    settings.mode = model;
    settings.sunDirTo = Dir(0.6f, 0.0f, 0.8f);
    settings.sunTotalFlux = Rgb{1.0f, 2.0f, 3.0f, 0.0f};
    return settings;
}

// The vector must not be zero, as its length is the divisor. Inputs such as (0.5, -0.3, 0.8) need
// not be normalised by the caller.
Dir unitDir(float x, float y, float z) {
    const float n = std::sqrt(x * x + y * y + z * z);
    return Dir(x / n, y / n, z / n);
}

// A tolerance of 0 asks for equal values, which the fallback tests use to show that two evaluators
// run the same model. The fourth component is not compared.
void expectRgb(const Rgb& got, const Rgb& want, float tolerance, const std::string& name) {
    EXPECT_NEAR(got.r, want.r, tolerance) << name;
    EXPECT_NEAR(got.g, want.g, tolerance) << name;
    EXPECT_NEAR(got.b, want.b, tolerance) << name;
}

const SkyModel kAnalytic[] = {SkyModel::Preetham, SkyModel::Rawafake, SkyModel::Hosek};

} // namespace

TEST(SkyMap, PragueWithoutDataIsHosek) {
    // The expected fallback happens only without the data file, so a machine that has it skips the
    // test instead of failing.
    if (isPrgSkyDataAvailable()) {
        GTEST_SKIP() << "the Prague sky data is installed";
    }
    const auto prg = build(withModel(SkyModel::Prg));
    const auto hosek = build(withModel(SkyModel::Hosek));
    EXPECT_EQ(prg->state().model, SkyModel::Hosek);
    // The directions reach each branch: straight up, low in the sky, within the thin strip just
    // above the horizon, and below it where the ground is returned.
    for (const Dir& d : {unitDir(0, 0, 1), unitDir(1, 0, 0.3f), unitDir(-0.2f, 0.5f, 0.0005f), unitDir(0, 1, -0.4f)}) {
        expectRgb(prg->eval(d), hosek->eval(d), 0.0f, "same sky");
    }
    const XYZ t = prg->evalTransmittance(1.0f, 1000.0f);
    // After the fallback the Prague queries give neutral answers: full transmittance and zero
    // radiance. The extra parentheses keep the preprocessor from splitting the macro argument at
    // the commas inside the braces.
    EXPECT_EQ(t, (XYZ{1, 1, 1, 1}));
    EXPECT_EQ(prg->evalRadiance(1.0f, unitDir(0, 0, 1)), XYZ{});
}

TEST(SkyMap, AModeOutsideTheModelsStopsTheBuild) {
    SkyMapSettings settings;
    settings.mode = SkyModel(7);
    // create throws for an unknown model instead of returning an empty result, so the test checks
    // the exception's text. ADD_FAILURE is reached only if nothing was thrown.
    try {
        (void)SkyMapEvaluator::create(settings);
        ADD_FAILURE() << "built";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/maps/SkyMap(727)");
    }
}

TEST(SkyMap, EffectiveSunStaysAboveTheHorizon) {
    struct Case {
        const char* name;
        Dir sun;
        Dir expected;
    };
    // A sun below the horizon loses its vertical part and is normalised again: (0, -0.6, -0.8)
    // becomes (0, -0.6, 0) and then (0, -1, 0). Straight down leaves nothing to normalise, so the
    // frame's X axis takes its place.
    for (const Case& c : {Case{"above", unitDir(0.6f, 0, 0.8f), unitDir(0.6f, 0, 0.8f)},
                          Case{"below goes to the horizon at its azimuth", unitDir(0, -0.6f, -0.8f), unitDir(0, -1, 0)},
                          Case{"straight down is the frame's X axis", Dir(0, 0, -1), Dir(1, 0, 0)}}) {
        SkyMapSettings settings = withModel(SkyModel::Preetham);
        settings.sunDirTo = c.sun;
        const auto sky = build(settings);
        const SkyMapEvaluator::SkyState& s = sky->state();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.sunEff[i], c.expected[i], 1e-6f) << c.name;
        }
        EXPECT_EQ(s.sunDir, c.sun) << "the clouds and the Prague model get the stored sun";
        EXPECT_EQ(s.axisX, Dir(1, 0, 0)) << "X of up (0, 0, 1) is x";
    }
}

TEST(SkyMap, HorizonAndGround) {
    for (SkyModel model : kAnalytic) {
        SkyMapSettings settings = withModel(model);
        // Without light from the sky the ground is a fixed colour, which lets the checks compare
        // it exactly.
        settings.skyAffectGround = false;
        const auto sky = build(settings);
        const std::string name = "model " + std::to_string(int(model));
        EXPECT_EQ(sky->state().ground, (Rgb{4, 4, 4, 0})) << name;
        // A direction exactly on the horizon belongs to the ground; the sky begins only above it.
        expectRgb(sky->eval(unitDir(1, 0, 0)), Rgb{4, 4, 4, 0}, 0.0f, name + ": on the horizon is ground");
        expectRgb(sky->eval(unitDir(1, 0, -0.5f)), Rgb{4, 4, 4, 0}, 0.0f, name + ": below");
        const Rgb nearHorizon = sky->eval(unitDir(1, 0.3f, 0.0005f));
        EXPECT_NE(nearHorizon.g, 4.0f) << name << ": just above is the sky at full weight";
    }
    // The lifted direction: with horizon blur 0 and 0 < c < 0.001 the model
    // runs at cosθ of (h + 0.001 up) normalised, γ from the unlifted view.
    SkyMapSettings settings = withModel(SkyModel::Hosek);
    const auto sky = build(settings);
    // Here c is about 0.0004, so the model gets the cosine 0.001 / √(1 + 0.000001) in place of c.
    // The angle to the sun still uses d itself; taking it from the lifted direction would change
    // the expected colour. Negative model results are clamped to 0.
    const Dir d = unitDir(0.0f, 1.0f, 0.0004f);
    const float cosLifted = 0.001f / std::sqrt(1.0f + 0.001f * 0.001f);
    const float gamma = std::acos(dot3(sky->state().sunEff, d));
    const Rgb L = sky->state().hosek.eval(cosLifted, gamma);
    expectRgb(sky->eval(d), Rgb{std::max(0.0f, L.r), std::max(0.0f, L.g), std::max(0.0f, L.b), 0}, 1e-4f, "lifted");
}

TEST(SkyMap, GroundIsLitByTheMeanSkyAndTheSun) {
    SkyMapSettings lit = withModel(SkyModel::Preetham);
    lit.groundColor = Rgb{0.5f, 0.25f, 0.1f, 0.0f};
    SkyMapSettings plain = lit;
    // The samples are taken from a sky whose ground is not lit, so the expected value does not
    // depend on the ground computation being tested.
    plain.skyAffectGround = false;
    const auto sky = build(plain);
    // The stratified cosine-weighted sampling of the upper hemisphere about up (0, 0, 1).
    Float4 sum;
    for (int i = 0; i < 44; ++i) {
        // With u spread evenly, sine √u and cosine √(1 - u) place the directions in proportion to
        // their cosine, so a plain mean is already the cosine-weighted one. The lowest ring has
        // cosine √(0.5 / 44), about 0.107, so no sample meets the ground.
        const float u = (i + 0.5f) / 44.0f, s = std::sqrt(u), c = std::sqrt(1.0f - u);
        for (int j = 0; j < 88; ++j) {
            const float phi = (j + 0.5f) * 2.0f * 3.14159265f / 88.0f;
            const Rgb v = sky->eval(Dir(s * std::cos(phi), s * std::sin(phi), c));
            sum += Float4(v.r, v.g, v.b, 0.0f);
        }
    }
    const Float4 mean = sum * Float4(1.0f / 3872.0f);
    // Zero flux leaves the mean sky alone; the second flux adds the sun's share. The same mean
    // serves both, so the sky colours must not depend on the flux.
    for (const Rgb flux : {Rgb{}, Rgb{3.0f, 2.0f, 1.0f, 0.0f}}) {
        lit.sunTotalFlux = flux;
        const Rgb ground = build(lit)->state().ground;
        // The sun's share is its cosine to up, 0.8, divided by π. Red with flux 3 therefore
        // expects 0.5 × (mean + 0.2546 × 3).
        const float sun = 0.8f / 3.14159265f;
        const Rgb want{0.5f * (mean[0] + sun * flux.r), 0.25f * (mean[1] + sun * flux.g), 0.1f * (mean[2] + sun * flux.b), 0};
        expectRgb(ground, want, 1e-3f * std::fabs(want.r) + 1e-5f, "ground");
    }
}

TEST(SkyMap, CloudsOnlyWhenTheyShowSomething) {
    struct Case {
        const char* name;
        bool enable;
        float amount, cirrus;
        bool contrails;
        bool on;
    };
    // The first case has everything to show but is switched off. A NaN amount must count as
    // nothing to show, and any one of the three contents is enough to turn the clouds on.
    for (const Case& c : {Case{"off", false, 1, 1, true, false}, Case{"nothing to show", true, 0, 0, false, false},
                          Case{"NaN amount", true, std::nanf(""), 0, false, false}, Case{"cumulus", true, 0.5f, 0, false, true},
                          Case{"cirrus", true, 0, 0.5f, false, true}, Case{"contrails", true, 0, 0, true, true}}) {
        SkyMapSettings settings = withModel(SkyModel::Rawafake);
        settings.clouds.enable = c.enable;
        settings.clouds.amount = c.amount;
        settings.clouds.cirrusAmount = c.cirrus;
        settings.clouds.contrails.enable = c.contrails;
        EXPECT_EQ(build(settings)->state().cloudsOn, c.on) << c.name;
    }
}

TEST(SkyMap, CloudsMarchFinelyWhereTheHostAsksForAccuracy) {
    // A shading point marches the clouds at quality 1 (120 steps and the
    // density's distortion) when its context requires accuracy, at quality 0
    // (40 steps) otherwise, with the context's random pair; the uvw preview
    // marches at quality 0 with the pair (0, 0) either way.
    SkyMapSettings clear = withModel(SkyModel::Preetham);
    clear.skyAffectGround = false;
    SkyMapSettings cloudy = clear;
    cloudy.clouds.enable = true;
    cloudy.clouds.amount = 1.0f;
    cloudy.clouds.cirrusAmount = 0.0f;
    auto made = SkyMapEvaluator::create(cloudy, nullptr, &SkyTest::fullCloudsData());
    ASSERT_TRUE(made.hasValue());
    const SharedPtr<const SkyMapEvaluator> sky = made.value();
    ASSERT_TRUE(sky->state().cloudsOn);
    // This is the same sky without clouds. Its colour is the background that the expected values
    // put behind the clouds.
    const SharedPtr<const SkyMapEvaluator> behind = build(clear);
    const Pos& o = sky->state().observer;
    // This computes the expected colour directly, with the ray starting at the stored observer.
    // The contexts below start their rays at the origin, so a match also shows that the clouds are
    // not marched from the shading ray's start.
    const auto through = [&](const Dir& d, const Vector2& pair, CloudsQuality quality) {
        const Clouds::Ray ray{PrecisePos{o[0], o[1], o[2]}, d};
        return sky->state().clouds.computeColor(ray, pair, quality, 1.0f, behind->eval(d));
    };
    const Vector2 pair{0.25f, 0.75f};
    for (const Dir& d : {unitDir(0.1f, 0.2f, 0.97f), unitDir(0.5f, -0.3f, 0.8f), unitDir(-0.6f, 0.2f, 0.45f)}) {
        const Rgb fine = through(d, pair, CloudsQuality::Fine), coarse = through(d, pair, CloudsQuality::Coarse);
        // If both qualities gave the same colour, the comparison below would pass whichever one
        // was used, so the test stops here in that case.
        ASSERT_GT(std::fabs(fine.g - coarse.g), 1e-4f * coarse.g) << "the two qualities must differ along the view";
        for (bool accurate : {true, false}) {
            MapTest::Context context;
            context.setRay(PrecisePos{}, d).setAccuracyRequired(accurate).setRandomSequence({pair});
            const RgbAlpha got = sky->evalColor(context, nullptr);
            expectRgb(Rgb{got.r, got.g, got.b, 0}, accurate ? fine : coarse, 1e-6f * coarse.g,
                      accurate ? "accuracy required: fine" : "not required: coarse");
        }
    }
    MapTest::Context preview;
    preview.uvwOnly = true;
    preview.uv(0.5f, 0.5f);
    // Accuracy and a random pair are set on purpose; the preview must ignore both.
    preview.setAccuracyRequired(true).setRandomSequence({pair});
    const Dir zenith(0, 0, 1);
    const Rgb coarse = through(zenith, Vector2{}, CloudsQuality::Coarse);
    ASSERT_NE(through(zenith, Vector2{}, CloudsQuality::Fine).g, coarse.g);
    const RgbAlpha got = sky->evalColor(preview, nullptr);
    expectRgb(Rgb{got.r, got.g, got.b, 0}, Rgb{0.2f * coarse.r, 0.2f * coarse.g, 0.2f * coarse.b, 0}, 1e-6f * coarse.g,
              "preview: coarse");
}

TEST(SkyMap, ContextEvaluationAndUvwPreview) {
    const auto sky = build(withModel(SkyModel::Rawafake));
    MapTest::Context context;
    context.uvwOnly = true;
    context.uv(0.5f, 0.5f);
    const Rgb zenith = sky->eval(Dir(0, 0, 1));
    const RgbAlpha preview = sky->evalColor(context, nullptr);
    // The centre of the preview square maps to the zenith, and the preview shows the sky at 0.2 of
    // its value.
    EXPECT_NEAR(preview.r, 0.2f * zenith.r, 1e-6f);
    EXPECT_NEAR(preview.b, 0.2f * zenith.b, 1e-6f);
    EXPECT_EQ(preview.a, 1.0f);
    // Defaults at the zenith: 12 times the zenith colour (no flux, no glow from the side).
    SkyMapSettings defaults;
    defaults.mode = SkyModel::Rawafake;
    defaults.sunDirTo = Dir(0, 0, -1);
    const Rgb top = build(defaults)->eval(Dir(0, 0, 1));
    expectRgb(top, Rgb{12 * 16 / 255.0f, 12 * 59 / 255.0f, 12 * 132 / 255.0f, 0}, 1e-4f, "rawafake zenith");

    // The corner (0, 0) lies below the horizon: ρ = 2 − √2.
    context.uv(0.0f, 0.0f);
    const float rho = 2.0f - std::sqrt(2.0f);
    // For uv (0, 0) ρ is about 0.586, so x and y are about -0.414 each and z about -0.81, which
    // keeps unit length. The colour there is the ground's.
    const Rgb corner = sky->eval(Dir(-rho * std::sqrt(0.5f), -rho * std::sqrt(0.5f), -std::sqrt(1 - rho * rho)));
    EXPECT_NEAR(sky->evalColor(context, nullptr).g, 0.2f * corner.g, 1e-6f);

    context.uvwOnly = false;
    const MonoAlpha mono = sky->evalMono(context, nullptr);
    const RgbAlpha colour = sky->evalColor(context, nullptr);
    // The mono value is the plain mean of the three channels, without luminance weights.
    EXPECT_NEAR(mono.value, (colour.r + colour.g + colour.b) / 3.0f, 1e-5f);
}

TEST(SkyMap, LinearSrgbToXyzInvertsTheMatrix) {
    const XYZ x = linearSrgbToXyz(xyzToLinearSrgb(0.3f, 0.5f, 0.7f));
    EXPECT_NEAR(x.x, 0.3f, 1e-5f);
    EXPECT_NEAR(x.y, 0.5f, 1e-5f);
    EXPECT_NEAR(x.z, 0.7f, 1e-5f);
}

TEST(SkyMap, PragueDataThatFailedIsHosek) {
    // The loader of this cache fails each time, so the fallback is tested whether or not the data
    // is installed.
    PrgSkyModelData::Cache missing([]() -> SkyDataFileResult { return Unexpected(String(u"missing")); });
    auto made = SkyMapEvaluator::create(withModel(SkyModel::Prg), &missing);
    ASSERT_TRUE(made.hasValue());
    EXPECT_EQ(made.value()->state().model, SkyModel::Hosek);
    const auto hosek = build(withModel(SkyModel::Hosek));
    expectRgb(made.value()->eval(unitDir(0.3f, 0.2f, 0.9f)), hosek->eval(unitDir(0.3f, 0.2f, 0.9f)), 0.0f, "hosek");
}

TEST(SkyMap, PragueHorizonBand) {
    SkyTest::ConstantData data(0.5f, {PrgSkyModelData::Configuration{}});
    SkyMapSettings settings = withModel(SkyModel::Prg);
    settings.skyAffectGround = false;
    const Dir d = unitDir(0.4f, 0.1f, 0.2f);
    for (float blur : {0.0f, 1.0f}) {
        settings.horizonBlur = blur;
        auto made = SkyMapEvaluator::create(settings, &data.skyCache);
        ASSERT_TRUE(made.hasValue());
        const SkyMapEvaluator& sky = *made.value();
        ASSERT_EQ(sky.state().model, SkyModel::Prg);
        const PrgSkyModel& prg = sky.state().prg;
        const float th = prg.horizonZenith();
        // Without blur there is no band; with blur 1 it spans about θh ± π/4.
        for (float theta : {th - 0.9f, th - 0.3f, th - 0.001f, th + 0.001f, th + 0.3f, th + 0.9f}) {
            const XYZ got = sky.evalRadiance(theta, d);
            const bool inBand = blur > 0.0f && std::fabs(theta - th) < 0.78f;
            const XYZ direct = prg.radiance(theta, d);
            if (!inBand) {
                EXPECT_EQ(got, direct) << "blur " << blur << " theta " << theta;
            } else {
                // Inside the band the value is only required to be finite; outside it must equal
                // the model's own radiance exactly.
                EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z)) << theta;
            }
        }
        EXPECT_EQ(sky.evalTransmittance(1.0f, 500.0f), prg.transmittance(1.0f, 500.0f));
    }
}
