// The sky data files: search, the readers' offsets on marked files, half
// values, damaged files and the caches.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "NorixLib/common/Log.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/HalfFloat.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "support/SkyTestFolder.h"

using namespace Norix;
using namespace Norix::PrgDataLayout;
namespace Writer = Norix::SkyDataFileWriter;

namespace {

// The copy into std::string is made while the converted temporary still exists, so the result can
// be kept and compared after the statement ends.
std::string utf8(const String& text) { return std::string(text.toUtf8('?').text()); }

/// Collects log messages while alive.
class LogCapture {
public:
    // The handler captures this, so the object must stay where it was built until the destructor
    // takes the handler out again. Each message becomes one line of function, category and text
    // with single spaces between them, and the tests below search for that form.
    LogCapture() {
        m_previous = DebugLogger::setHandler([this](const DebugLogger::Message& message) {
            m_text += utf8(message.function) + " " + utf8(message.category) + " " + utf8(message.text) + "\n";
        });
    }
    // Putting back the handler found at construction lets captures nest, provided that the one
    // made last is destroyed first.
    ~LogCapture() { DebugLogger::setHandler(std::move(m_previous)); }
    const std::string& text() const { return m_text; }

private:
    DebugLogger::Handler m_previous;
    std::string m_text;
};

} // namespace

// The table takes both ends of each range: 0x0001 and 0x03ff are the smallest and largest
// subnormals, 0x0400 the smallest normal value and 0x7bff the largest finite one. 0x3555 has
// exponent field 13 and mantissa 0x155, which gives (1024 + 341) / 1024 × 2^(13 - 15) = 1365 /
// 4096, written here as 0x555p-12.
TEST(SkyHalfFloat, ConvertsExactly) {
    struct Case {
        uint16_t half;
        float value;
    };
    const Case cases[] = {{0x0000, 0.0f},           {0x3c00, 1.0f},       {0xc000, -2.0f},
                          {0x0001, 0x1p-24f},       {0x03ff, 0x3ffp-24f}, {0x0400, 0x1p-14f},
                          {0x7bff, 65504.0f},       {0x3555, 0x555p-12f}, {0x7c00, std::numeric_limits<float>::infinity()},
                          {0xfc00, -std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases) {
        EXPECT_EQ(halfToFloat(c.half), c.value) << std::hex << c.half;
    }
    // Negative zero compares equal to zero, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(std::signbit(halfToFloat(0x8000)) && halfToFloat(0x8000) == 0.0f);
    EXPECT_TRUE(std::isnan(halfToFloat(0x7e00)));
    // The generator's conversion, over the normal range (it writes no subnormals).
    for (uint32_t h = 0x400; h < 0x7c00; h += 7) {
        // The loop ends before 0x7c00, which is infinity. Its step of 7 shares no factor with the
        // 1024 mantissas of an exponent, so each exponent is entered at a different offset than
        // the one before; the next line repeats the value with the sign bit set.
        EXPECT_EQ(Writer::floatToHalf(halfToFloat(uint16_t(h))), h) << h;
        EXPECT_EQ(Writer::floatToHalf(halfToFloat(uint16_t(h | 0x8000))), h | 0x8000) << h;
    }
}

TEST(SkyDataSearch, TakesTheFirstFolderThatHoldsTheFile) {
    SkyTest::TestFolder a, b;
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the search looks for it. With the file only in b, the search has to pass over the workspace
    // and go on to the installation folder.
    std::ofstream(b.file("PrgSunModelData.dat")) << "x";
    SkyDataSearchFolders folders;
    folders.workspace = a.folder();
    folders.installation = b.folder();
    SkyDataFileResult found = findSkyDataFileIn(String(u"PrgSunModelData.dat"), folders);
    ASSERT_TRUE(found.hasValue());
    EXPECT_EQ(utf8(found.value().genericStr()), b.file("PrgSunModelData.dat"));

    // Now both folders hold the file and the workspace must win, although the installation's copy
    // is still there.
    std::ofstream(a.file("PrgSunModelData.dat")) << "x";
    found = findSkyDataFileIn(String(u"PrgSunModelData.dat"), folders);
    EXPECT_EQ(utf8(found.value().genericStr()), a.file("PrgSunModelData.dat"));

    const SkyDataFileResult missing = findSkyDataFileIn(String(u"PrgSkyModelData.dat"), folders);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(utf8(missing.error()), "Could not find data file PrgSkyModelData.dat");
    EXPECT_FALSE(findSkyDataFileIn(String(u"x"), SkyDataSearchFolders{}).hasValue());
}

TEST(SkyDataSearch, LocatorsNameTheirFileWhenItIsMissing) {
    // The build machine has none of the files installed.
    struct Case {
        SkyDataFileResult result;
        const char* text;
    };
    const Case cases[] = {
        {PrgSunModelData::locateFile(), "PRG Sun Model Data file not found in installation nor in resources directory."},
        {PrgSkyModelData::locateFile(), "PRG Sky Model Data file not found in installation nor in resources directory."},
        {CloudsData::locateFile(), "Clouds data file not found in installation nor in resources directory."}};
    for (const Case& c : cases) {
        // What locateFile finds depends on the machine, so the message is compared only for a file
        // that is absent; a file that is found ends its case without a check.
        if (!c.result.hasValue()) {
            EXPECT_EQ(utf8(c.result.error()), c.text);
        }
    }
}

TEST(PrgSunModelData, ReadsTheCellOfItsConfiguration) {
    SkyTest::TestFolder folder;
    // The cells cover the ends of both index ranges, 0 to 5 for visibility and 0 to 21 for
    // altitude. {5, 21} has no next index on either axis, while {2, 20} and {4, 7} reach the last
    // altitude and the last visibility as the next index.
    const PrgSunModelData::Configuration configurations[] = {{0, 0}, {5, 21}, {2, 20}, {4, 7}};
    Writer::writeSunFile(folder.file("sun.dat"), Writer::kMarked, configurations);
    // The size follows from the array bounds with 4-byte floats: 22 × 202 × 172 × 12 path values
    // take 36,689,664 bytes and 6 × 22 × 11 × 12 channel values take 69,696. ASSERT stops here on
    // a changed dimension, before any offset is compared.
    ASSERT_EQ(std::filesystem::file_size(folder.file("sun.dat")), uintmax_t(36'759'360));
    for (const auto& configuration : configurations) {
        SCOPED_TRACE(testing::Message() << "visibility " << configuration.visibilityIndex << " altitude "
                                        << configuration.altitudeIndex);
        const auto data = makeSharedPtr<PrgSunModelData>(configuration, folder.located("sun.dat"));
        ASSERT_TRUE(data->loaded());
        // Slot 0 of an axis holds the configured index and slot 1 the next one. At the last index
        // the file has no next one, so only slot 0 has a marker to compare.
        const int altitudes = configuration.altitudeIndex == 21 ? 1 : 2;
        const int visibilities = configuration.visibilityIndex == 5 ? 1 : 2;
        for (int h = 0; h < altitudes; ++h) {
            const int alt = configuration.altitudeIndex + h;
            // The first and last elements catch a wrong start or extent, and mixed points such as
            // {201, 0, 0} and {0, 171, 11} catch axes taken in the wrong order. The first entry
            // spells out std::array because the bare braces after it give the compiler no type to
            // deduce.
            for (auto [d, a, k] : {std::array{0, 0, 0}, {201, 171, 11}, {100, 3, 5}, {201, 0, 0}, {0, 171, 11}}) {
                EXPECT_EQ(data->pathCoefficients[h][d][a][k], Writer::sunPathMarker(alt, d, a, k));
            }
            // Channel values depend on visibility and altitude, path values on altitude alone,
            // hence the extra loop. For the cell {4, 7}, v = 1 and h = 1 must show the marker of
            // visibility 5 and altitude 8.
            for (int v = 0; v < visibilities; ++v) {
                for (auto [c, k] : {std::array{0, 0}, {10, 11}, {5, 6}}) {
                    EXPECT_EQ(data->channelCoefficients[v][h][c][k],
                              Writer::sunChannelMarker(configuration.visibilityIndex + v, alt, c, k));
                }
            }
        }
    }
}

TEST(PrgSkyModelData, ReadsTheCellOfItsConfiguration) {
    SkyTest::TestFolder folder;
    // Each of the three channels has its own albedo index. In {0, 1, 0} channels 0 and 2 have two
    // albedo slots to check and channel 1 has one, so a reader that applied one index to all
    // channels would fail on the mixed cells.
    const PrgSkyModelData::Configuration configurations[] = {
        {{0, 0, 0}, 0, 0}, {{1, 1, 1}, 5, 21}, {{0, 1, 0}, 3, 20}, {{1, 0, 1}, 4, 9}};
    Writer::writeSkyFile(folder.file("sky.dat"), Writer::kMarked, configurations);
    // Path values (22 × 202 × 172 × 8 floats) take 24,459,776 bytes and channel values (6 × 22 × 3
    // × 8 floats) take 12,672. That leaves 8948 bytes for each of the 3 × 2 × 6 × 22 × 30 = 23,760
    // radiance records, too little to store their 4438 values as full floats.
    ASSERT_EQ(std::filesystem::file_size(folder.file("sky.dat")), uintmax_t(237'076'928));
    for (const auto& configuration : configurations) {
        SCOPED_TRACE(testing::Message() << "albedo " << configuration.albedoIndex[1] << " visibility "
                                        << configuration.visibilityIndex << " altitude " << configuration.altitudeIndex);
        const auto data = makeSharedPtr<PrgSkyModelData>(configuration, folder.located("sky.dat"));
        ASSERT_TRUE(data->loaded());
        const int altitudes = configuration.altitudeIndex == 21 ? 1 : 2;
        const int visibilities = configuration.visibilityIndex == 5 ? 1 : 2;
        for (int c = 0; c < 3; ++c) {
            const int albedos = configuration.albedoIndex[c] == 1 ? 1 : 2;
            for (int al = 0; al < albedos; ++al) {
                for (int v = 0; v < visibilities; ++v) {
                    for (int h = 0; h < altitudes; ++h) {
                        for (int e : {0, 13, 29}) {
                            // A record is one flat run in three parts: 275 × 9 sun values from 0,
                            // 205 × 9 zenith values from 2475 and 118 emphasis values from 4320.
                            // The loops below test both ends of each part, so a part that is
                            // shifted by one value shows up.
                            const float* record = data->radianceCoefficients[c][al][v][h][e];
                            for (auto [b, r] : {std::array{0, 0}, {274, 8}, {130, 4}}) {
                                // The sun marker depends on b and r only, so this proves the place
                                // inside the record but not which record was read.
                                EXPECT_EQ(record[9 * b + r], Writer::skySunMarker(b, r));
                            }
                            for (auto [b, r] : {std::array{0, 0}, {204, 8}, {77, 3}}) {
                                // The zenith marker also carries the channel, albedo, visibility,
                                // altitude and e, so this check ties the record to its cell. The
                                // last value lies at 2475 + 9 × 204 + 8 = 4319, directly before
                                // the emphasis part.
                                EXPECT_EQ(record[2475 + 9 * b + r],
                                          Writer::skyZenithMarker(c, configuration.albedoIndex[c] + al,
                                                                  configuration.visibilityIndex + v,
                                                                  configuration.altitudeIndex + h, e, b, r));
                            }
                            EXPECT_EQ(record[4320], Writer::skyEmphasisMarker(0));
                            EXPECT_EQ(record[4437], Writer::skyEmphasisMarker(117));
                        }
                    }
                }
            }
        }
        for (int h = 0; h < altitudes; ++h) {
            const int alt = configuration.altitudeIndex + h;
            for (auto [d, a, k] : {std::array{0, 0, 0}, {201, 171, 7}, {57, 99, 2}}) {
                EXPECT_EQ(data->pathCoefficients[h][d][a][k], Writer::skyPathMarker(alt, d, a, k));
            }
            for (int v = 0; v < visibilities; ++v) {
                for (auto [c, k] : {std::array{0, 0}, {2, 7}}) {
                    EXPECT_EQ(data->channelCoefficients[v][h][c][k],
                              Writer::skyChannelMarker(configuration.visibilityIndex + v, alt, c, k));
                }
            }
        }
    }
}

TEST(PrgModelData, AFileThatCannotBeReadWholeIsLoggedAndFilledWithOnes) {
    SkyTest::TestFolder folder;
    const PrgSunModelData::Configuration sunCell{1, 1};
    Writer::writeSunFile(folder.file("short.dat"), Writer::constant(0.5f), std::span(&sunCell, 1));
    // Four bytes less is one missing float, and the second file is one byte too long. The size
    // must match exactly: surplus data is refused just as missing data is.
    std::filesystem::resize_file(folder.file("short.dat"), 36'759'360 - 4);
    Writer::writeSunFile(folder.file("long.dat"), Writer::constant(0.5f), std::span(&sunCell, 1));
    std::filesystem::resize_file(folder.file("long.dat"), 36'759'360 + 1);

    struct Case {
        const char* name;
        SkyDataFileResult file;
        const char* logged;
    };
    // Two cases fail by size, one by an error handed in instead of a path, and one because the
    // path names a folder. For the folder only the prefix of the message is expected.
    const Case cases[] = {
        {"short file", folder.located("short.dat"), "short.dat"},
        {"long file", folder.located("long.dat"), "long.dat"},
        {"missing file", Unexpected(String(u"PRG Sun Model Data file not found")), "PRG Sun Model Data file not found"},
        {"folder", SkyDataFileResult(folder.folder()), "Exception:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps a message of an earlier case from satisfying this
        // one.
        LogCapture log;
        const auto data = makeSharedPtr<PrgSunModelData>(sunCell, c.file);
        EXPECT_FALSE(data->loaded());
        // The files were written with 0.5, so a 1 here cannot be left over from a partial read.
        // The last element is examined because a fill that stopped early would miss it.
        EXPECT_EQ(data->pathCoefficients[1][201][171][11], 1.0f);
        EXPECT_EQ(data->channelCoefficients[1][1][10][11], 1.0f);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("Norix::PrgSunModelData::PrgSunModelData settings Exception:"), std::string::npos);
    }

    LogCapture log;
    // The sky reader is given the shortened sun file, so the message must name both sizes:
    // 36,759,360 - 4 bytes held, and the sky file's own size expected.
    const auto sky = makeSharedPtr<PrgSkyModelData>(PrgSkyModelData::Configuration{}, folder.located("short.dat"));
    EXPECT_FALSE(sky->loaded());
    EXPECT_EQ(sky->radianceCoefficients[2][1][1][1][29][4437], 1.0f);
    EXPECT_EQ(sky->channelCoefficients[1][1][2][7], 1.0f);
    EXPECT_NE(log.text().find("short.dat holds 36759356 bytes, expected 237076928"), std::string::npos) << log.text();

    // Visibility indices end at 5, and the file is the overlong one; the constructor must return
    // an object that reports itself as not loaded, not throw.
    const auto outOfRange = makeSharedPtr<PrgSunModelData>(PrgSunModelData::Configuration{6, 0}, folder.located("long.dat"));
    EXPECT_FALSE(outOfRange->loaded());
}

TEST(PrgModelDataCache, SharesLiveObjectsAndReloadsAfterRelease) {
    static SkyTest::TestFolder* folder = nullptr;
    SkyTest::TestFolder scope;
    folder = &scope;
    const PrgSunModelData::Configuration cell{3, 4};
    Writer::writeSunFile(scope.file("sun.dat"), Writer::constant(0.5f), std::span(&cell, 1));
    // A lambda can use a static local without capturing it, so the loader stays free of captures
    // and still reaches this test's folder.
    PrgSunModelData::Cache cache([]() -> SkyDataFileResult { return folder->located("sun.dat"); });

    SharedPtr<PrgSunModelData> first = cache.getOrLoad(cell);
    EXPECT_EQ(first->pathCoefficients[0][0][0][0], 0.5f);
    EXPECT_EQ(cache.getOrLoad(cell).get(), first.get());
    // first is still held, so its address cannot have been reused; a different pointer means a
    // different object.
    EXPECT_NE(cache.getOrLoad({3, 5}).get(), first.get());

    Writer::writeSunFile(scope.file("sun.dat"), Writer::constant(2.0f), std::span(&cell, 1));
    EXPECT_EQ(cache.getOrLoad(cell)->pathCoefficients[0][0][0][0], 0.5f);  // still held: not read again
    // The pointers returned by the earlier calls were temporaries, so this drops the last
    // reference. The cache does not keep an object alive by itself, and the next request therefore
    // reads the rewritten file.
    first = SharedPtr<PrgSunModelData>();
    EXPECT_EQ(cache.getOrLoad(cell)->pathCoefficients[0][0][0][0], 2.0f);  // released: read again
}

TEST(PrgModelDataCache, TheFirstStoredObjectWins) {
    // A failed load still gives an object that can be cached and shared, so this test can compare
    // identities without writing a file.
    PrgSunModelData::Cache cache([]() -> SkyDataFileResult { return Unexpected(String(u"none")); });
    const PrgSunModelData::Configuration cell{0, 0};
    SharedPtr<PrgSunModelData> inner;
    // While this load runs (no lock held) another request for the same
    // configuration loads and stores its own object first.
    const SharedPtr<PrgSunModelData> outer = cache.getOrLoadWith(cell, [&] {
        // This nested request would hang if the cache held its lock during a load. Keeping the
        // result in inner also keeps the stored object alive until the outer load finishes.
        inner = cache.getOrLoad(cell);
        // This object is ready second, so it is dropped and the outer caller receives the one
        // already stored.
        return makeSharedPtr<PrgSunModelData>(cell, SkyDataFileResult(Unexpected(String(u"none"))));
    });
    EXPECT_EQ(outer.get(), inner.get());
}

TEST(PrgModelDataCache, ThreadsShareOneObjectPerConfiguration) {
    PrgSunModelData::Cache cache([]() -> SkyDataFileResult { return Unexpected(String(u"none")); });
    constexpr int kThreads = 4;
    // The array holds every result until the comparisons are done. Otherwise an object could be
    // released and loaded again between two threads' requests, and the pointers would differ for a
    // harmless reason.
    SharedPtr<PrgSunModelData> got[kThreads][3];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // writes only its own row of got, so the rows need no lock, and joining makes them
        // readable here.
        threads.emplace_back([&, t] {
            for (int c = 0; c < 3; ++c) {
                got[t][c] = cache.getOrLoad({c, t % 2});
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Threads 0 and 2 ask for altitude 0, threads 1 and 3 for altitude 1, so thread t must share
    // its objects with thread t % 2.
    for (int t = 2; t < kThreads; ++t) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(got[t][c].get(), got[t % 2][c].get()) << t << " " << c;
        }
    }
    EXPECT_NE(got[0][0].get(), got[1][0].get());
}

TEST(CloudsData, ReadsEveryArrayAtItsOffset) {
    SkyTest::TestFolder folder;
    Writer::writeCloudsFile(folder.file("clouds.dat"), Writer::kMarked);
    const CloudsData data(folder.located("clouds.dat"));
    ASSERT_TRUE(data.loaded());
    struct Case {
        const char* name;
        const CloudsData::Texture& texture;
        int array;
    };
    for (const Case& c : {Case{"coverage", data.coverage, 0}, {"distortion", data.distortion, 1}, {"cirrus", data.cirrus, 2}}) {
        SCOPED_TRACE(c.name);
        for (auto [x, y] : {std::array{0, 0}, {c.texture.width - 1, c.texture.height - 1}, {77, 3}, {0, c.texture.height - 1}}) {
            uint8_t first, second, third;
            Writer::cloudsTexelBytes(c.array, x, y, first, second, third);
            // Texels are stored row by row with x running fastest, and each colour byte is scaled
            // by 1/255 into the range 0 to 1.
            const Float4 t = c.texture.texels[size_t(x + c.texture.width * y)];
            EXPECT_EQ(t[0], first / 255.0f);
            EXPECT_EQ(t[1], second / 255.0f);
            EXPECT_EQ(t[2], third / 255.0f);
        }
    }
    EXPECT_EQ(data.coverage.width, 512);
    EXPECT_EQ(data.cirrus.texelCount, 1024 * 1024);
    for (auto [table, texture] : {std::pair{0, &data.transmittance}, {1, &data.irradiance}}) {
        for (int64_t i : {int64_t(0), texture->texelCount - 1, int64_t(17)}) {
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_EQ(texture->texels[size_t(i)][lane], Writer::cloudsTableMarker(table, i, lane));
            }
        }
    }
    for (auto [x, y, z] : {std::array{0, 0, 0}, {127, 127, 127}, {5, 9, 100}}) {
        // x runs fastest, then y, then z: the point (5, 9, 100) is value 5 + 128 × (9 + 128 × 100)
        // = 1,639,557.
        EXPECT_EQ(data.volume[0].values[size_t(x + 128 * (y + 128 * z))], Writer::cloudsNoiseByte(x, y, z) / 255.0f);
    }
    ASSERT_EQ(data.volume[1].valueCount, 64 * 64 * 64);
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) {
        // Each value of the 64-wide level is the mean of a 2 × 2 × 2 block of the 128-wide one.
        // For (62, 63, 5) the three bits of i select x 124 or 125, y 126 or 127 and z 10 or 11.
        sum += data.volume[0].values[size_t((62 * 2 + (i & 1)) + 128 * ((63 * 2 + ((i >> 1) & 1)) + 128 * (10 + (i >> 2))))];
    }
    EXPECT_FLOAT_EQ(data.volume[1].values[size_t(62 + 64 * (63 + 64 * 5))], sum / 8.0f);
}

TEST(CloudsData, AFileThatCannotBeReadWholeLeavesZeros) {
    SkyTest::TestFolder folder;
    // The file is filled with 1, so the zeros expected below cannot come from bytes read before
    // the failure.
    Writer::writeCloudsFile(folder.file("clouds.dat"), Writer::constant(1.0f));
    std::filesystem::resize_file(folder.file("clouds.dat"), 6'356'992 - 1);
    LogCapture log;
    const CloudsData data(folder.located("clouds.dat"));
    EXPECT_FALSE(data.loaded());
    EXPECT_NE(log.text().find("Norix::CloudsData::CloudsData settings Exception:"), std::string::npos);
    EXPECT_NE(log.text().find("clouds.dat"), std::string::npos);
    // The arrays keep their full size after a failed load, so lookups such as the one at the end
    // still have texels to index and return zero.
    EXPECT_EQ(data.coverage.texelCount, 512 * 512);
    EXPECT_EQ(data.cirrus.texels.back()[0], 0.0f);
    EXPECT_EQ(data.volume[0].valueCount, 2'097'152);
    EXPECT_EQ(data.volume[1].values.back(), 0.0f);
    EXPECT_EQ(CloudsData::sample(data.coverage, 0.3f, 0.7f)[1], 0.0f);
}

TEST(CloudsData, LookupsInterpolateAndWrap) {
    CloudsData::Texture texture;
    texture.width = 2;
    texture.height = 1;
    texture.texelCount = 2;
    // With two texels, u = 0.5 lies halfway between the centres and gives 0.5. At u = 1 the
    // neighbours are texel 1 and, across the seam, texel 0, again 0.5; u = -0.25 wraps to 0.75 and
    // gives 1. The single row makes v irrelevant.
    texture.texels = {Float4(0.0f), Float4(1.0f)};
    struct Case {
        float u, expected;
    };
    // Texel centres at u = 0.25 and 0.75; between them linear, across the seam wrapping.
    for (const Case& c : {Case{0.25f, 0.0f}, {0.75f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {-0.25f, 1.0f},
                          {1.25f, 0.0f}}) {
        EXPECT_FLOAT_EQ(CloudsData::sample(texture, c.u, 0.3f)[0], c.expected) << c.u;
    }
    // A coordinate that is no number or far out of range still reads a texel.
    for (float u : {std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -std::numeric_limits<float>::infinity()}) {
        // Both texels are 0 or more, and a NaN result would fail this comparison too, since every
        // ordered comparison with NaN is false.
        EXPECT_GE(CloudsData::sample(texture, u, 0.0f)[0], 0.0f) << u;
    }
}
