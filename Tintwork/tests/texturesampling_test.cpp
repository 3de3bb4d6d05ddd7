// Texture lookups: coordinates and the outside test, windows, index wraps,
// the three interpolations, the level choice, the unfiltered path, the
// bump direction, and hostile coordinates and windows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MapTestSupport.h"
#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "Tintwork/TextureMap/TextureSampling.h"
#include "support/TextureTestSupport.h"

namespace {

using namespace Norix;
using namespace Norix::TextureSampling;
using Format = Image::PixelFormat;
using TextureTest::Bytes;

// Checks texture lookups against values worked out by hand from small images. The window and index
// helpers are tested alone first; after that greyTexture builds an image in memory, sampler pairs
// a mapper with settings, and a Point supplies uv, footprint and the filtering switch to lookup or
// bump. Most checks read the red channel, which holds the byte given to greyTexture. The final
// test instead loads a file and switches on the shared level cache, which it must switch off again
// before later tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

/// The map tests' context with a footprint and the filtering switch.
class Point : public MapTest::Context {
public:
    Point() { setPixelToWorld(1.0f); }
    // At 1 the footprint selects the mip levels; at 0 a lookup reads one texel of the finest
    // level, whatever the footprint or interpolation.
    uint8_t filtering = 1;
    uint8_t getBumpFlag() const override { return filtering; }

    // Sets uv and footprint together, so a reused Point carries neither over from the last call;
    // filtering and bumpBase do persist. The default footprint of 0 selects the finest level.
    Point& at(float u, float v, float footprint = 0.0f) {
        uv(u, v);
        // The mapper halves the host's footprint (at blur 1).
        setDUvw(0, Dir(2 * footprint, 2 * footprint, 2 * footprint));
        return *this;
    }
};

/// A grey byte image whose value at column x, row y is values[y * w + x].
std::unique_ptr<ImageTexture> greyTexture(int32_t w, int32_t h, const std::vector<uint8_t>& values) {
    Bytes rgb;
    // Green holds the complement, so a swapped channel would show, and the intensity is (255 + v)
    // / 3 and not v: 60 gives (60 + 195 + 60) / 3 = 105. The bump test relies on this. The cast
    // avoids a narrowing conversion inside the braces.
    for (uint8_t v : values) rgb.insert(rgb.end(), {v, uint8_t(255 - v), v});
    return std::make_unique<ImageTexture>(TextureTest::makeImage(w, h, Format::RgbByte, rgb),
                                          ColorSpaceId(String(u"raw")), Scheduler::getDefaultScheduler());
}

// Repeats one row h times, so the image varies along u alone and the v of a lookup does not affect
// the result. The row has to hold w values for the image to come out w wide.
std::vector<uint8_t> columns(int32_t w, int32_t h, std::vector<uint8_t> row) {
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < h; ++y) all.insert(all.end(), row.begin(), row.end());
    (void)w;
    return all;
}

// Settings come in by value, so overwriting the interpolation leaves the caller's copy alone. Both
// axes get the same wrap mode.
Sampler sampler(Interpolation m, UvWrapMode wrap = UvWrapMode::Repeat, Settings settings = {}) {
    UvMapperEvaluation mapper = MapTest::uvwMapper();
    mapper.wrapU = wrap;
    mapper.wrapV = wrap;
    settings.interpolation = m;
    return Sampler(mapper, settings);
}

float red(const Lookup& l) { return l.color.r; }
constexpr float k = 1.0f / 255.0f;

TEST(TextureWindows, CropWindowsStayInsideTheLevel) {
    struct Case {
        const char* name;
        Vector2 ll, ur;
        Window expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The size comes from the difference of the corners, not from the clamped corners: from -0.5
    // to 0.5 over 100 texels starts at 0 and is 100 wide, not 50. Start and size are then held
    // inside the level with at least one texel, so an empty or NaN window still has something to
    // read.
    const Case cases[] = {
        {"right half", {0.5f, 0.0f}, {1.0f, 1.0f}, {50, 0, 50, 10}},
        {"below zero", {-0.5f, -2.0f}, {0.5f, 1.0f}, {0, 0, 100, 10}},
        {"beyond the end", {3.0f, 0.99f}, {4.0f, 2.0f}, {99, 9, 1, 1}},
        {"empty", {0.3f, 0.3f}, {0.3f, 0.3f}, {30, 3, 1, 1}},
        {"not a number", {nan, nan}, {nan, 1e30f}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cropWindow({100, 10}, true, c.ll, c.ur), c.expected) << c.name;
    }
    // With cropping off the corners are ignored and the window is the whole level.
    EXPECT_EQ(cropWindow({100, 10}, false, {0.5f, 0.5f}, {0.6f, 0.6f}), (Window{0, 0, 100, 10}));
}

TEST(TextureWindows, IndexWraps) {
    struct Case {
        int32_t i, n;
        UvWrapMode mode;
        int32_t expected;
    };
    // Mirror behaves as if the sign were dropped and the index folded over 2n: with n = 4, -1
    // gives 1, while 4 gives 8 - 1 - 4 = 3, so the last texel repeats at the far end but texel 0
    // does not at the near one. For -(1 << 30) over 3, 2^30 mod 6 is 4, and 5 - 4 = 1. NoTiling
    // clamps here, since the outside test is made elsewhere, and an unknown mode gives 0.
    const Case cases[] = {
        {-1, 4, UvWrapMode::Repeat, 3},   {4, 4, UvWrapMode::Repeat, 0},   {-5, 4, UvWrapMode::Repeat, 3},
        {-1, 4, UvWrapMode::Mirror, 1},   {4, 4, UvWrapMode::Mirror, 3},   {5, 4, UvWrapMode::Mirror, 2},
        {8, 4, UvWrapMode::Mirror, 0},    {-1, 4, UvWrapMode::Clamp, 0},   {9, 4, UvWrapMode::NoTiling, 3},
        {1 << 30, 3, UvWrapMode::Repeat, (1 << 30) % 3}, {-(1 << 30), 3, UvWrapMode::Mirror, 1},
        {2, 4, UvWrapMode(9), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapIndex(c.i, c.n, c.mode), c.expected) << c.i << " over " << c.n << " mode " << int(c.mode);
    }
}

TEST(TextureLookup, NoTilingKeepsTheEdgeAndRefusesBeyond) {
    const auto texture = greyTexture(4, 1, {10, 20, 30, 40});
    const Sampler s = sampler(Interpolation::Nearest, UvWrapMode::NoTiling);
    Point p;
    // u = 1 scales to column 4, one past the end, and is held at column 3 with its value of 40.
    // The edge itself still counts as inside.
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(1.0f, 0.5f))), 40 * k);
    const Lookup beyond = s.lookup(*texture, p.at(1.0001f, 0.5f));
    EXPECT_TRUE(beyond.outside);
    EXPECT_EQ(beyond.color, (RgbAlpha{0, 0, 0, 0}));
}

TEST(TextureLookup, InterpolationsWithinOneLevel) {
    const auto texture = greyTexture(4, 2, columns(4, 2, {0, 100, 200, 40}));
    Point p;
    // Nearest has no half-texel shift: u = 0.25 is column 1.
    EXPECT_FLOAT_EQ(red(sampler(Interpolation::Nearest).lookup(*texture, p.at(0.25f, 0.5f))), 100 * k);
    // Bilinear at a texel centre is that texel; at u = 0 it blends the
    // first and last columns under Repeat and keeps the first under Clamp.
    EXPECT_FLOAT_EQ(red(sampler(Interpolation::Bilinear).lookup(*texture, p.at(1.5f / 4, 0.25f))), 100 * k);
    // u = 0 lies at -0.5 in texel centres, halfway between column -1, which wraps to the last
    // (40), and column 0 (0): the blend is 20.
    EXPECT_FLOAT_EQ(red(sampler(Interpolation::Bilinear).lookup(*texture, p.at(0.0f, 0.25f))), 20 * k);
    EXPECT_FLOAT_EQ(red(sampler(Interpolation::Bilinear, UvWrapMode::Clamp).lookup(*texture, p.at(0.0f, 0.25f))), 0.0f);
    // An out-of-range interpolation value reads as Nearest.
    EXPECT_FLOAT_EQ(red(sampler(Interpolation(7)).lookup(*texture, p.at(0.25f, 0.5f))), 100 * k);
}

TEST(TextureLookup, BicubicOfAConstantIsTheConstant) {
    const auto texture = greyTexture(5, 3, std::vector<uint8_t>(15, 77));
    Point p;
    // The constant survives only if the bicubic weights sum to one. The values near 0 and 1 make
    // the kernel reach across the border, so the wrapped neighbours are covered as well.
    for (float u : {0.0f, 0.13f, 0.5f, 0.99f}) {
        EXPECT_NEAR(red(sampler(Interpolation::Bicubic).lookup(*texture, p.at(u, u))), 77 * k, 1e-6f) << u;
    }
}

TEST(TextureLookup, FootprintChoosesTheLevels) {
    // 1024 x 1 has 11 levels; the last is the mean of the first.
    std::vector<uint8_t> values(1024);
    // The step falls exactly in the middle, so halving never mixes the two values until the last
    // level: level 9 is still 0 and 200, and level 10 is 100.
    for (int i = 0; i < 1024; ++i) values[size_t(i)] = uint8_t(i < 512 ? 0 : 200);
    const auto texture = greyTexture(1024, 1, values);
    ASSERT_EQ(texture->levelCount(), 11);
    const Sampler s = sampler(Interpolation::Bilinear);
    Point p;
    // At u = 0.1 the finest level holds 0, so a result of 100 can only come from the coarsest one.
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(0.1f, 0.5f, 1.0f))), 100 * k);
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(0.1f, 0.5f, 0.0f))), 0.0f);
    // Between levels 9 (2 texels, 0 and 200) and 10 (100): half way at u = 0.25.
    const float between = red(s.lookup(*texture, p.at(0.25f, 0.5f, std::sqrt(0.5f))));
    EXPECT_NEAR(between, 0.5f * 0.0f + 0.5f * 100 * k, 1e-5f);
    // NaN and infinite footprints pick the first and the last level.
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(0.1f, 0.5f, std::numeric_limits<float>::quiet_NaN()))), 0.0f);
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(0.1f, 0.5f, std::numeric_limits<float>::infinity()))), 100 * k);
}

TEST(TextureLookup, UnfilteredReadsOneTexelOfTheFinestLevel) {
    const auto texture = greyTexture(4, 1, {0, 100, 200, 40});
    Point p;
    p.filtering = 0;
    for (Interpolation m : {Interpolation::Bilinear, Interpolation::Bicubic, Interpolation::Nearest}) {
        // 0.3 * 4 = 1.2 is column 1, which holds 100. Bilinear filtering would give 70 on this
        // level, and the footprint of 1 would give the mean, 85, so either one leaking through
        // would be noticed.
        EXPECT_FLOAT_EQ(red(sampler(m).lookup(*texture, p.at(0.3f, 0.5f, 1.0f))), 100 * k) << int(m);
    }
}

TEST(TextureLookup, PlacementAndClipWindows) {
    const auto texture = greyTexture(4, 4, columns(4, 4, {0, 100, 200, 40}));
    Settings placement;
    placement.transformationEnabled = true;
    placement.transformationMode = Transformation::Placement;
    placement.lowerLeft = {0.25f, 0.25f};
    placement.upperRight = {0.75f, 0.75f};
    Point p;
    const Sampler s = sampler(Interpolation::Nearest, UvWrapMode::Repeat, placement);
    // Placement squeezes the whole image into the window: (0.5 - 0.25) / 0.5 = 0.5, which is
    // column 2. Points beyond the window are outside even under Repeat, while its edges are
    // inside.
    EXPECT_FLOAT_EQ(red(s.lookup(*texture, p.at(0.5f, 0.5f))), 200 * k);
    EXPECT_TRUE(s.lookup(*texture, p.at(0.2f, 0.5f)).outside);
    EXPECT_FALSE(s.lookup(*texture, p.at(0.75f, 0.25f)).outside);

    Settings clip = placement;
    clip.transformationMode = Transformation::Clip;
    clip.lowerLeft = {0.5f, 0.0f};
    clip.upperRight = {1.0f, 1.0f};
    const Sampler c = sampler(Interpolation::Nearest, UvWrapMode::Repeat, clip);
    // Clip stretches part of the image over the whole uv range. The right half is columns 2 and 3,
    // so u = 0 reads column 2, and u = 0.6 gives 2 + 0.6 * 2 = 3.2, column 3.
    EXPECT_FLOAT_EQ(red(c.lookup(*texture, p.at(0.0f, 0.5f))), 200 * k);
    EXPECT_FLOAT_EQ(red(c.lookup(*texture, p.at(0.6f, 0.5f))), 40 * k);
}

TEST(TextureLookup, HostileCoordinatesStayInside) {
    const auto texture = greyTexture(3, 3, std::vector<uint8_t>(9, 50));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Settings clip;
    clip.transformationEnabled = true;
    clip.lowerLeft = {-1e30f, nan};
    clip.upperRight = {1e30f, inf};
    for (Interpolation m : {Interpolation::Bilinear, Interpolation::Bicubic, Interpolation::Nearest}) {
        for (UvWrapMode wrap : {UvWrapMode::Repeat, UvWrapMode::Mirror, UvWrapMode::Clamp}) {
            for (const Settings& settings : {Settings{}, clip}) {
                const Sampler s = sampler(m, wrap, settings);
                // 3e9 is beyond the range of a 32-bit integer, so the coordinate has to be reduced
                // before it is converted to an index. The same values also serve as v, negated,
                // and as footprint. No colour is asserted; a bad read would show as a crash or a
                // memory checker's report.
                for (float u : {nan, inf, -inf, 3e9f, -3e9f}) {
                    Point p;
                    p.at(u, -u, u);
                    const Lookup l = s.lookup(*texture, p);
                    (void)l; // any colour, but never a read outside the level
                    (void)s.bump(*texture, p);
                }
            }
        }
    }
}

TEST(TextureBump, DirectionFromTheIntensity) {
    Point p;
    p.bumpBase = Matrix33(Float4(2, 0, 0, 0), Float4(0, 3, 0, 0), Float4(0, 0, 1, 0));
    const auto constant = greyTexture(4, 4, std::vector<uint8_t>(16, 90));
    EXPECT_EQ(sampler(Interpolation::Bilinear).bump(*constant, p.at(0.4f, 0.4f, 0.01f)), Dir());

    // Varies along u only: the direction lies along A (the base's first column).
    const auto ramp = greyTexture(4, 4, columns(4, 4, {0, 60, 120, 180}));
    // The intensity rises with u and the direction points down the slope, hence the negative first
    // component. The size is left open here and checked in the unfiltered case.
    const Dir filtered = sampler(Interpolation::Bilinear).bump(*ramp, p.at(0.4f, 0.4f, 0.01f));
    EXPECT_LT(filtered[0], 0.0f);
    EXPECT_FLOAT_EQ(filtered[1], 0.0f);
    EXPECT_FLOAT_EQ(filtered[2], 0.0f);

    // Unfiltered: Nearest at level 0 with one-texel steps.
    p.filtering = 0;
    const Dir unfiltered = sampler(Interpolation::Bicubic).bump(*ramp, p.at(0.3f, 0.3f, 0.5f));
    const float intensity = (60 * k + (255 - 60) * k + 60 * k) / 3.0f, next = (120 * k + (255 - 120) * k + 120 * k) / 3.0f;
    // u = 0.3 is column 1 with intensity 105 / 255, and the next column has 125 / 255, so the
    // expected value is -20 / 255 * 4 = -0.314. The Bicubic setting and the footprint of 0.5 have
    // no influence on it.
    EXPECT_NEAR(unfiltered[0], (intensity - next) * 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(unfiltered[1], 0.0f);
}

TEST(TextureBump, OutsideAndDegenerateGiveZero) {
    const auto ramp = greyTexture(4, 1, {0, 60, 120, 180});
    Point p;
    EXPECT_EQ(sampler(Interpolation::Nearest, UvWrapMode::NoTiling).bump(*ramp, p.at(1.5f, 0.5f, 0.1f)), Dir());
    // The base is zeroed after the outside check so that each zero result has its own cause.
    // Comparing with Dir() also rules out a NaN from dividing by a zero length, since NaN compares
    // unequal.
    p.bumpBase = Matrix33(Float4(0, 0, 0, 0), Float4(0, 0, 0, 0), Float4(0, 0, 0, 0));
    EXPECT_EQ(sampler(Interpolation::Nearest).bump(*ramp, p.at(0.3f, 0.5f, 0.1f)), Dir());
}

// Levels out of core are read back before a lookup reads them: the
// coarsest ones for a wide footprint, then the finest.
TEST(TextureLookup, OutOfCoreLevelsAreReadBackFirst) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_sampling_ooc");
    TextureTest::writeFile(folder / "ramp.tga", TextureTest::rampTga(8, 4)); // levels of 96, 24, 6 and 3 bytes
    // The cache must be on before the texture is created, because the texture below is expected to
    // start with all its levels offloaded.
    ASSERT_TRUE(MipMapManager::updateCache(true, 1000.0f / 1073741824.0f, NONE, TextureTest::toPath(folder / "offload")));
    {
        // The inner block destroys the texture before the cache is switched off and the folder
        // holding its file and offloaded levels is deleted.
        const ImageTexture texture(TextureTest::fileSource(folder / "ramp.tga"), ColorSpaceId(String(u"raw")));
        ASSERT_EQ(texture.offloadedLevelCount(), 4);
        const Sampler s = sampler(Interpolation::Nearest);
        Point p;
        (void)s.lookup(texture, p.at(0.1f, 0.1f, 0.3f)); // log2(0.3) + 3 = 1.26: levels 1 and 2
        // The lookup needs levels 1 and 2, yet the count falls from 4 to 1: level 3 came back too,
        // as reading proceeds from the coarsest level to the finest one needed.
        EXPECT_EQ(texture.offloadedLevelCount(), 1);
        p.filtering = 0;
        // The unfiltered path reads the finest level, the one still offloaded. Column 1 of the
        // ramp holds 7, so the value also shows that the level came back intact.
        EXPECT_FLOAT_EQ(red(s.lookup(texture, p.at(1.5f / 8, 0.1f))), 7 * k);
        EXPECT_EQ(texture.offloadedLevelCount(), 0);
    }
    ASSERT_TRUE(MipMapManager::updateCache(false, NONE, NONE, TextureTest::toPath(folder / "offload")));
    // The error_code overload does not throw on a filesystem error, so a folder that cannot be
    // removed does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
