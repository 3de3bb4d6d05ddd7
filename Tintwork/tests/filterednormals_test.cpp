// Filtered normals: slope moments of normal and bump maps (the normal-map
// options and their order, rows computed in parallel), shared records and
// their keys, and sources read back from out of core first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/TextureMap/FilteredNormalsCache.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "support/TextureTestSupport.h"

namespace {

namespace Normals = Norix::FilteredNormalsCache;
using Norix::ImageTexture;
using Norix::SharedPtr;
using Format = Norix::Image::PixelFormat;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

SharedPtr<ImageTexture> floatTexture(int32_t w, int32_t h, const std::vector<float>& rgb) {
    TextureTest::Bytes bytes(rgb.size() * 4);
    std::memcpy(bytes.data(), rgb.data(), bytes.size());
    return Norix::makeSharedPtr<ImageTexture>(TextureTest::makeImage(w, h, Format::RgbFloat, bytes),
                                              Norix::ColorSpaceId(Norix::String(u"raw")),
                                              Norix::Scheduler::getDefaultScheduler());
}

/// Every value zero; such a moment image is stored in the grey format.
bool allZero(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

std::vector<float> level0(const ImageTexture& t) {
    std::vector<float> out(size_t(t.levels()[0].byteSize / 4));
    std::memcpy(out.data(), t.levels()[0].data.data(), size_t(t.levels()[0].byteSize));
    return out;
}

TEST(FilteredNormals, FlatNormalsAndZeroStrengthGiveZeroMoments) {
    const auto flat = floatTexture(2, 1, {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f});
    for (const uint32_t flags : {Normals::kNormalMap, Normals::kNormalMap | Normals::kFlipX}) {
        const auto record = Normals::getOrCreate(flat, {1.0f, 1.0f, flags, 1.0f});
        ASSERT_TRUE(record);
        EXPECT_TRUE(allZero(level0(*record->firstMoments)));
        EXPECT_TRUE(allZero(level0(*record->secondMoments)));
    }
    const auto tilted = floatTexture(1, 1, {0.9f, 0.2f, 0.7f});
    EXPECT_TRUE(allZero(level0(*Normals::getOrCreate(tilted, {1.0f, 0.0f, Normals::kNormalMap, 1.0f})->firstMoments)));
    // A tilted normal: slopes n.x / n.z and n.y / n.z, then their products.
    const auto record = Normals::getOrCreate(tilted, {1.0f, 1.0f, Normals::kNormalMap, 1.0f});
    const std::vector<float> first = level0(*record->firstMoments), second = level0(*record->secondMoments);
    EXPECT_NEAR(first[0], 0.8f / 0.4f, 1e-5f);
    EXPECT_NEAR(first[1], -0.6f / 0.4f, 1e-5f);
    EXPECT_EQ(second[2], first[1] * first[0]);
    // The direction-less texel (0.5, 0.5, 0.5) reads as flat.
    const auto centre = floatTexture(1, 1, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(allZero(level0(*Normals::getOrCreate(centre, {1.0f, 1.0f, Normals::kNormalMap, 1.0f})->firstMoments)));
}

// The options of a normal-map texel (0.8, 0.3, 0.9): the flips act on the
// decoded components before the swap (flip then swap and swap then flip
// differ), the exponent raises every component before either, the strength
// blends from flat. Expected slopes worked in python3 from those steps:
// n = 2 (x, y, z) - 1 normalised, n = (n - (0, 0, 1)) s + (0, 0, 1), (n.x, n.y) / n.z.
TEST(FilteredNormals, NormalMapOptionsAndTheirOrder) {
    const auto texel = floatTexture(1, 1, {0.8f, 0.3f, 0.9f});
    using Normals::kNormalMap, Normals::kFlipX, Normals::kFlipY, Normals::kSwapXY;
    const struct {
        const char* name;
        uint32_t flags;
        float strength, exponent;
        float sx, sy, tolerance;
    } cases[] = {
        {"plain", kNormalMap, 1, 1, 0.75f, -0.5f, 1e-5f},
        {"flip x", kNormalMap | kFlipX, 1, 1, -0.75f, -0.5f, 1e-5f},
        {"flip y", kNormalMap | kFlipY, 1, 1, 0.75f, 0.5f, 1e-5f},
        {"swap", kNormalMap | kSwapXY, 1, 1, -0.5f, 0.75f, 1e-5f},
        {"flip x, then swap", kNormalMap | kFlipX | kSwapXY, 1, 1, -0.5f, -0.75f, 1e-5f},
        {"flip y, then swap", kNormalMap | kFlipY | kSwapXY, 1, 1, 0.5f, 0.75f, 1e-5f},
        {"all three", kNormalMap | kFlipX | kFlipY | kSwapXY, 1, 1, 0.5f, -0.75f, 1e-5f},
        {"half strength", kNormalMap, 0.5f, 1, 0.319653417f, -0.213102278f, 1e-5f},
        // The power is an approximation: a looser bound.
        {"exponent 2", kNormalMap, 1, 2, 0.451612903f, -1.32258065f, 2e-3f},
        {"exponent 0.5 before the flip", kNormalMap | kFlipX, 1, 0.5f, -0.879077052f, 0.106361342f, 2e-3f},
    };
    for (const auto& c : cases) {
        const auto record = Normals::getOrCreate(texel, {1.0f, c.strength, c.flags, c.exponent});
        ASSERT_TRUE(record) << c.name;
        const std::vector<float> first = level0(*record->firstMoments), second = level0(*record->secondMoments);
        EXPECT_NEAR(first[0], c.sx, c.tolerance) << c.name;
        EXPECT_NEAR(first[1], c.sy, c.tolerance) << c.name;
        EXPECT_NEAR(second[0], c.sx * c.sx, 4 * c.tolerance) << c.name;
        EXPECT_NEAR(second[2], c.sx * c.sy, 4 * c.tolerance) << c.name;
    }
    // A bump map ignores the exponent.
    const auto bump = floatTexture(2, 1, {0, 0, 0, 0.3f, 0.3f, 0.3f});
    EXPECT_NEAR(level0(*Normals::getOrCreate(bump, {1.0f, 1.0f, 0, 3.0f})->firstMoments)[0], -0.3f * 2, 1e-5f);
}

// More than ten rows run as a parallel task over rows of ten: every row of a
// 3 x 37 bump of heights 0.1 i + 0.01 row still gets its own slopes,
// (e0 - ex) strength W = -0.3 and (e0 - ey) strength H = -0.37 (0 on the last
// column and row).
TEST(FilteredNormals, ParallelRowsGiveEveryRowItsSlopes) {
    constexpr int32_t kW = 3, kH = 37;
    std::vector<float> rgb;
    for (int32_t row = 0; row < kH; ++row) {
        for (int32_t i = 0; i < kW; ++i) {
            const float h = 0.1f * float(i) + 0.01f * float(row);
            rgb.insert(rgb.end(), {h, h, h});
        }
    }
    const auto record = Normals::getOrCreate(floatTexture(kW, kH, rgb), {1.0f, 1.0f, 0, 1.0f});
    const std::vector<float> first = level0(*record->firstMoments);
    for (int32_t row = 0; row < kH; ++row) {
        for (int32_t i = 0; i < kW; ++i) {
            const float* f = &first[size_t((row * kW + i) * 3)];
            EXPECT_NEAR(f[0], i + 1 < kW ? -0.3f : 0.0f, 1e-4f) << i << "," << row;
            EXPECT_NEAR(f[1], row + 1 < kH ? -0.37f : 0.0f, 1e-4f) << i << "," << row;
        }
    }
}

TEST(FilteredNormals, BumpSlopesAreForwardDifferencesScaledBySize) {
    // Heights 0, 0.3, 0.9 along a row of three, two rows of the same.
    const auto bump = floatTexture(3, 2, {0, 0, 0, 0.3f, 0.3f, 0.3f, 0.9f, 0.9f, 0.9f, 0, 0, 0, 0.3f, 0.3f, 0.3f, 0.9f, 0.9f, 0.9f});
    const auto record = Normals::getOrCreate(bump, {1.0f, 2.0f, 0, 1.0f});
    const std::vector<float> first = level0(*record->firstMoments);
    EXPECT_NEAR(first[0], -0.3f * 6.0f, 1e-5f);  // strength 2 x width 3
    EXPECT_NEAR(first[3], -0.6f * 6.0f, 1e-5f);
    EXPECT_EQ(first[6], 0.0f);                    // last column: its own neighbour
    for (int i = 0; i < 6; ++i) EXPECT_EQ(first[size_t(i * 3 + 1)], 0.0f); // constant along y
    EXPECT_EQ(record->firstMoments->descriptor().pixelFormat, Format::RgbFloat);
    EXPECT_EQ(record->firstMoments->levelCount(), 3);
    const auto constant = floatTexture(2, 2, std::vector<float>(12, 0.4f));
    EXPECT_TRUE(allZero(level0(*Normals::getOrCreate(constant, {1.0f, 5.0f, 0, 1.0f})->secondMoments)));
}

TEST(FilteredNormals, RecordsAreSharedByKeyWhileHeld) {
    const auto t = floatTexture(1, 1, {0.5f, 0.5f, 1.0f});
    const auto a = Normals::getOrCreate(t, {2.2f, 0.0f, 1, 1.0f});
    EXPECT_EQ(Normals::getOrCreate(t, {2.2f, -0.0f, 1, 1.0f}).get(), a.get());
    EXPECT_NE(Normals::getOrCreate(t, {2.2f, 0.5f, 1, 1.0f}).get(), a.get());
    EXPECT_EQ(a->firstMoments->texelGamma().gamma, 2.2f);
    EXPECT_GE(Normals::getMemoryUsage(), a->firstMoments->getMemoryUsage() + a->secondMoments->getMemoryUsage());
    EXPECT_FALSE(Normals::getOrCreate(Norix::makeSharedPtr<ImageTexture>(nullptr, Norix::ColorSpaceId()), {}));
}

TEST(FilteredNormals, AnOutOfCoreSourceIsReadBackFirst) {
    const auto folder = TextureTest::makeTemporaryFolder("tintwork_normals");
    TextureTest::writeFile(folder / "n.tga", TextureTest::rampTga(4, 4));
    ASSERT_TRUE(Norix::MipMapManager::updateCache(true, Norix::NONE, Norix::NONE, TextureTest::toPath(folder / "ooc"))
                    .hasValue());
    const auto t = Norix::makeSharedPtr<ImageTexture>(TextureTest::fileSource(folder / "n.tga"),
                                                      Norix::ColorSpaceId(Norix::String(u"raw")));
    ASSERT_GT(t->offloadedLevelCount(), 0);
    EXPECT_TRUE(Normals::getOrCreate(t, {1.0f, 1.0f, 0, 1.0f}));
    EXPECT_EQ(t->offloadedLevelCount(), 0);
    ASSERT_TRUE(Norix::MipMapManager::updateCache(false, Norix::NONE, Norix::NONE, TextureTest::toPath(folder / "ooc"))
                    .hasValue());
    std::filesystem::remove_all(folder);
}

} // namespace
