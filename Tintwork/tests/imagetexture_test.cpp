// Image textures: the level chain's sizes, the filter's stored bytes per
// format, grey detection, the colour conversion rule, error texts and texel
// decoding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <zlib.h>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "support/TextureTestSupport.h"

namespace {

using Norix::ColorSpaceId;
using Norix::ImageTexture;
using Norix::Pixel;
using Norix::String;
using Format = Norix::Image::PixelFormat;
using TextureTest::Bytes;
using TextureTest::levelBytes;
using TextureTest::makeImage;

// Builds image textures from pixels in memory or from small files in temporary folders, then
// compares their levels, formats and error texts exactly. The build helper covers the in-memory
// route, used for the filter and grey detection; the loading tests go through file sources and
// look at isValid and error. The limit on decoded bytes is shared by the whole process, so a test
// that lowers it must put it back. The environment registered here is owned by GoogleTest and has
// to be added before the tests run, which is why it happens during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

ColorSpaceId space(const char16_t* name) { return ColorSpaceId(String(name)); }

// The default space "raw" keeps pixel bytes free of conversion, so tests can state exact bytes.
// Pixels whose colour components are equal throughout are still turned into a grey format, and
// tests that need an RGB format have to avoid them.
ImageTexture build(int32_t w, int32_t h, Format format, const Bytes& bytes, const char16_t* colorSpace = u"raw") {
    return ImageTexture(makeImage(w, h, format, bytes), space(colorSpace), Norix::Scheduler::getDefaultScheduler());
}

Bytes pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every
        // platform. The byte is taken from bits 16 to 23 because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

struct ChainCase {
    const char* name;
    Pixel size;
    // The full-size level is included as the first entry.
    std::vector<Pixel> levels;
};

class LevelChain : public ::testing::TestWithParam<ChainCase> {};

// The first step rounds up, the second down, and so on. For 5 x 3 the first gives 3 x 2 and the
// second 1 x 1. For a width of 1000, 125 becomes 62 on step four, 31 becomes 15 on step six, and
// 15 becomes 8 on step seven. An axis that has reached 1 stays there while the other goes on
// shrinking.
TEST_P(LevelChain, HalvesRoundingUpOnOddStepsAndDownOnEven) {
    const ChainCase& c = GetParam();
    // The sizes checked below count four bytes per pixel, which also requires that the pattern is
    // not taken for a grey image.
    const Bytes bytes = pattern(size_t(c.size.x) * size_t(c.size.y) * 4, 7);
    const ImageTexture texture = build(c.size.x, c.size.y, Format::RgbaByte, bytes);
    // Must be fatal, because the loop indexes both lists with the texture's own count.
    ASSERT_EQ(texture.levelCount(), int32_t(c.levels.size()));
    for (int32_t i = 0; i < texture.levelCount(); ++i) {
        EXPECT_EQ(texture.levels()[i].size, c.levels[size_t(i)]) << "level " << i;
        EXPECT_EQ(texture.levels()[i].byteSize, int64_t(c.levels[size_t(i)].x) * c.levels[size_t(i)].y * 4);
        EXPECT_EQ(texture.levels()[i].data.size(), texture.levels()[i].byteSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LevelChain,
    ::testing::Values(ChainCase{"one", {1, 1}, {{1, 1}}},
                      ChainCase{"five_by_three", {5, 3}, {{5, 3}, {3, 2}, {1, 1}}},
                      ChainCase{"thousand_by_one",
                                {1000, 1},
                                {{1000, 1}, {500, 1}, {250, 1}, {125, 1}, {62, 1}, {31, 1}, {15, 1}, {8, 1}, {4, 1},
                                 {2, 1}, {1, 1}}},
                      ChainCase{"seven_by_forty", {7, 40}, {{7, 40}, {4, 20}, {2, 10}, {1, 5}, {1, 2}, {1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// 3 x 3: level 1 rounds up on both axes; its corners are the source corners
// (the middle row and column weigh 0), level 2 averages level 1.
TEST(LevelFilter, ThreeByThreeTakesTheCornersThenAverages) {
    Bytes rgb;
    // The three components of a pixel differ, which keeps the image in RGB. Pixel 8, for example,
    // is (80, 81, 192).
    for (int i = 0; i < 9; ++i) rgb.insert(rgb.end(), {uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(200 - i)});
    const ImageTexture t = build(3, 3, Format::RgbByte, rgb);
    ASSERT_EQ(t.levelCount(), 3);
    const Bytes level1 = levelBytes(t.levels()[1].data);
    EXPECT_EQ(Bytes(level1.begin(), level1.begin() + 3), Bytes(rgb.begin(), rgb.begin() + 3));
    // The last of the four level 1 pixels must be source pixel 8, whose bytes start at 24.
    EXPECT_EQ(Bytes(level1.begin() + 9, level1.end()), Bytes(rgb.begin() + 24, rgb.end()));
    EXPECT_EQ(Bytes(level1.begin() + 3, level1.begin() + 6), Bytes(rgb.begin() + 6, rgb.begin() + 9)); // (2, 0)
    const Bytes level2 = levelBytes(t.levels()[2].data);
    for (int k = 0; k < 3; ++k) {
        // For the first component the corners are 0, 20, 60 and 80, so the mean is 40.
        const float mean = (level1[k] + level1[3 + k] + level1[6 + k] + level1[9 + k]) * 0.25f;
        EXPECT_EQ(level2[size_t(k)], uint8_t(std::nearbyint(mean))) << k;
    }
}

// A sum of exactly x.5: the RGB and RGBA integer formats round halves to
// even, the mono formats away from zero.
struct RoundingCase {
    const char* name;
    Format format;
    Bytes pixels; // two pixels, 1 x 2 down to 1 x 1
    Bytes expected;
};

class HalfRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(HalfRounding, StoresTheDocumentedNeighbour) {
    const RoundingCase& c = GetParam();
    const ImageTexture t = build(2, 1, c.format, c.pixels);
    // Checked before the bytes because grey detection could change the format, and with it the
    // rounding rule that the expected bytes stand for.
    ASSERT_EQ(t.descriptor().pixelFormat, c.format);
    ASSERT_EQ(t.levelCount(), 2);
    EXPECT_EQ(levelBytes(t.levels()[1].data), c.expected);
}

// In rgb8_to_even 2.5 becomes 2 and 10.5 becomes 10, while in rgba8_to_even 5.5 becomes 6. The
// mono row takes the same 2.5 to 3. The 16-bit rows list the low byte first, so {2, 0} is the
// value 2.
INSTANTIATE_TEST_SUITE_P(
    Formats, HalfRounding,
    ::testing::Values(RoundingCase{"rgb8_to_even", Format::RgbByte, {2, 0, 10, 3, 0, 11}, {2, 0, 10}},
                      RoundingCase{"rgba8_to_even", Format::RgbaByte, {5, 0, 0, 2, 6, 1, 0, 3}, {6, 0, 0, 2}},
                      RoundingCase{"mono8_away", Format::MonoByte, {2, 3}, {3}},
                      RoundingCase{"mono_alpha8_away", Format::MonoWithAlphaByte, {2, 4, 3, 5}, {3, 5}},
                      RoundingCase{"rgb16_to_even", Format::RgbShort, {2, 0, 0, 0, 9, 0, 3, 0, 0, 0, 8, 0}, {2, 0, 0, 0, 8, 0}},
                      RoundingCase{"mono16_away", Format::MonoShort, {2, 0, 3, 0}, {3, 0}},
                      // Two zero-exponent pixels filter to nothing: four zero bytes.
                      RoundingCase{"rgbe_tiny", Format::Rgbe, {1, 2, 3, 0, 4, 5, 6, 0}, {0, 0, 0, 0}},
                      RoundingCase{"rgbe_round_trip", Format::Rgbe, {128, 64, 32, 136, 128, 64, 32, 136}, {128, 64, 32, 136}},
                      RoundingCase{"mono_exp_round_trip", Format::MonoWithExp, {200, 130, 200, 130}, {200, 130}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelFilter, FloatAlphaIsClampedColourIsNot) {
    const float pixels[8] = {4.0f, -1.0f, 0.5f, 3.0f, 2.0f, -3.0f, 0.5f, 2.0f};
    Bytes bytes(32);
    std::memcpy(bytes.data(), pixels, 32);
    const ImageTexture t = build(2, 1, Format::RgbaFloat, bytes);
    float level[4];
    // The level is stored as bytes, so it is copied into floats instead of being read through a
    // cast pointer.
    std::memcpy(level, t.levels()[1].data.data(), 16);
    EXPECT_EQ(level[0], 3.0f);
    EXPECT_EQ(level[1], -2.0f);
    // The alphas 3 and 2 average to 2.5 and are held to 1, while the colour averages 3 and -2 pass
    // through outside the range 0 to 1.
    EXPECT_EQ(level[3], 1.0f);
}

// More than ten rows go to the scheduler in pieces; every byte must still be
// the plain average of its 2 x 2 block (even extents, exact quarter sums).
TEST(LevelFilter, ParallelRowsMatchTheSerialDefinition) {
    const int32_t w = 64, h = 48;
    const Bytes rgb = pattern(size_t(w * h * 3), 11);
    const ImageTexture t = build(w, h, Format::RgbByte, rgb);
    const Bytes level1 = levelBytes(t.levels()[1].data);
    // Guards the indexing below and shows that rows are packed without padding.
    ASSERT_EQ(level1.size(), size_t(32 * 24 * 3));
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            for (int k = 0; k < 3; ++k) {
                // Fetches component k of one source pixel, so the reference result is worked out
                // apart from the filter.
                auto at = [&](int32_t sx, int32_t sy) { return int(rgb[size_t((sy * w + sx) * 3 + k)]); };
                const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                // A quarter of an integer sum is exact in a double, so the sole rounding is the
                // one under test. In the default mode a sum of 10 gives 2.5 and then 2, and a sum
                // of 14 gives 3.5 and then 4.
                ASSERT_EQ(level1[size_t((y * 32 + x) * 3 + k)], uint8_t(std::nearbyint(sum / 4.0))) << x << "," << y;
            }
        }
    }
}

TEST(GreyDetection, EqualComponentsBecomeTheGreyFormat) {
    const ImageTexture rgb = build(2, 1, Format::RgbByte, {7, 7, 7, 9, 9, 9});
    EXPECT_EQ(rgb.descriptor().pixelFormat, Format::MonoByte);
    EXPECT_EQ(levelBytes(rgb.levels()[0].data), (Bytes{7, 9}));
    // The level's byte size follows the new format: two pixels take 2 bytes instead of 6.
    EXPECT_EQ(rgb.levels()[0].byteSize, 2);
    const ImageTexture rgba = build(2, 1, Format::RgbaByte, {7, 7, 7, 1, 9, 9, 9, 2});
    EXPECT_EQ(rgba.descriptor().pixelFormat, Format::MonoWithAlphaByte);
    EXPECT_EQ(levelBytes(rgba.levels()[0].data), (Bytes{7, 1, 9, 2}));
    // The bytes form three equal 16-bit components of {1, 2} and an alpha of {3, 4}; the grey form
    // keeps one component and the alpha.
    const ImageTexture shorts = build(1, 1, Format::RgbaShort, {1, 2, 1, 2, 1, 2, 3, 4});
    EXPECT_EQ(shorts.descriptor().pixelFormat, Format::MonoWithAlphaShort);
    EXPECT_EQ(levelBytes(shorts.levels()[0].data), (Bytes{1, 2, 3, 4}));
    // One pixel with g != r keeps the format.
    const ImageTexture mixed = build(2, 1, Format::RgbByte, {7, 7, 7, 9, 8, 9});
    EXPECT_EQ(mixed.descriptor().pixelFormat, Format::RgbByte);
    // Bytes of a 16-bit component compared one by one: the high bytes differ.
    const ImageTexture high = build(1, 1, Format::RgbShort, {5, 1, 5, 2, 5, 1});
    EXPECT_EQ(high.descriptor().pixelFormat, Format::RgbShort);
}

// "raw" is never converted, nor is the shading space; any other name is,
// compared case-sensitively, so "Raw" is not the raw space (the built-in
// manager knows no such space and refuses it).
TEST(ColourConversion, RawIsExactAndCaseSensitive) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_raw");
    // Both pixels have unequal components, so grey detection leaves the bytes alone and the
    // comparisons below see nothing but colour conversion.
    const Bytes rgb = {200, 30, 90, 10, 250, 60};
    TextureTest::writeFile(folder / "a.tga", TextureTest::tgaRgb(2, 1, rgb));
    const Norix::TextureSourceHolder source = TextureTest::fileSource(folder / "a.tga");
    const ImageTexture raw(source, space(u"raw"), false);
    ASSERT_TRUE(raw.isValid()) << raw.error().toStdString();
    EXPECT_EQ(levelBytes(raw.levels()[0].data), rgb);
    const ImageTexture shading(source, space(u"srgb"), false);
    EXPECT_EQ(levelBytes(shading.levels()[0].data), rgb);
    const ImageTexture converted(source, space(u"acescg"), false);
    ASSERT_TRUE(converted.isValid());
    EXPECT_NE(levelBytes(converted.levels()[0].data), rgb);
    // An unknown space does not make the constructor throw. The texture comes back invalid and
    // carries the message.
    const ImageTexture capital(source, space(u"Raw"), false);
    EXPECT_FALSE(capital.isValid());
    EXPECT_TRUE(capital.error().toStdString().starts_with("NORIX_STOP @ ")) << capital.error().toStdString();
    EXPECT_TRUE(raw.offloadId().isEmpty()); // offloading not allowed
    std::filesystem::remove_all(folder);
}

TEST(Loading, FailuresKeepTheirTextAndReadAsInvalid) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_fail");
    // The content is a proper TGA image, so the failure must come from the file name's extension
    // and not from the pixels.
    TextureTest::writeFile(folder / "a.xyz", TextureTest::rampTga(2, 2));
    // A PSD header of 2 x 2 RGB pixels at 8 bits.
    TextureTest::writeFile(folder / "layers.PSD", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2,
                                                   0, 0, 0, 2, 0, 8, 0, 3});
    Bytes truncated = TextureTest::rampTga(4, 4);
    // Cutting the end off leaves a readable header with too few bytes behind it, so the failure
    // arises while decoding.
    truncated.resize(truncated.size() - 5);
    TextureTest::writeFile(folder / "short.tga", truncated);
    struct Case {
        Norix::TextureSourceHolder source;
        // An empty start matches whatever message comes back, as for the missing file, whose text
        // is not fixed here. The separate check that the error is not empty still applies.
        std::string expectedStart;
    } cases[] = {
        {nullptr, "No texture source specified"},
        {TextureTest::fileSource(folder / "a.xyz"), "Texture source's content type not specified"},
        {TextureTest::fileSource(folder / "layers.PSD"), "Texture source's content type not specified"},
        {Norix::makeSharedPtr<Norix::FileTextureSource>(TextureTest::toPath(folder / "a.xyz"),
                                                        Norix::Io::ContentType(String(u"image/x-unknown"))),
         "Unsupported image content type"},
        {TextureTest::fileSource(folder / "short.tga"), "Unable to decode"},
        {TextureTest::fileSource(folder / "missing.tga"), ""},
    };
    for (const Case& c : cases) {
        const ImageTexture t(c.source, space(u"raw"));
        EXPECT_FALSE(t.isValid());
        EXPECT_FALSE(t.error().isEmpty());
        EXPECT_TRUE(t.error().toStdString().starts_with(c.expectedStart)) << t.error().toStdString();
        EXPECT_EQ(t.levelCount(), 0);
        EXPECT_FALSE(t.getInfo().hasValue());
        // getInfo fails with the same text as error(), so a caller can use either one.
        EXPECT_EQ(t.getInfo().error(), t.error());
    }
    std::filesystem::remove_all(folder);
}

// A small file may declare a huge image: the cache's cap on the decoded
// full-size level refuses it from the header, before its pixels are allocated.
TEST(Loading, DecodedSizeIsBoundedByTheCachesCap) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_cap");
    // Uncompressed 32-bit TGA declaring 20000 x 20000 pixels, with four bytes of pixels.
    TextureTest::writeFile(folder / "huge.tga",
                           {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x4E, 0x20, 0x4E, 32, 8, 1, 2, 3, 4});
    TextureTest::writeFile(folder / "ramp.tga", TextureTest::rampTga(4, 4));
    // Pins the default of 512 MiB, 536870912 bytes, which the expected message below spells out.
    ASSERT_EQ(Norix::ImageTextureCache::getMaxDecodedBytes(), int64_t(512) << 20);
    const ImageTexture huge(TextureTest::fileSource(folder / "huge.tga"), space(u"raw"));
    EXPECT_FALSE(huge.isValid());
    // The error names the file.
    const std::string hugePath = huge.path().toStdString();
    // The folder is made at run time, so the full path is taken from the texture and just its
    // ending is compared.
    EXPECT_TRUE(hugePath.ends_with("/huge.tga")) << hugePath;
    EXPECT_EQ(huge.error().toStdString(), "Unable to decode TGA image \"" + hugePath +
                                              "\": Image of 20000 x 20000 pixels needs "
                                              "1600000000 bytes, more than the limit of 536870912 bytes");
    // The host can lower it (4 x 4 pixels of 3 bytes need 48).
    Norix::ImageTextureCache::setMaxDecodedBytes(47);
    const ImageTexture refused(TextureTest::fileSource(folder / "ramp.tga"), space(u"raw"));
    // At exactly 48 bytes the image loads, so the limit itself is still allowed. The texture built
    // under 47 was refused on construction and is not affected by this change.
    Norix::ImageTextureCache::setMaxDecodedBytes(48);
    const ImageTexture loaded(TextureTest::fileSource(folder / "ramp.tga"), space(u"raw"));
    // Put back before the checks, so that later tests run with the default whatever the outcome
    // here.
    Norix::ImageTextureCache::setMaxDecodedBytes(Norix::ImageTextureCache::kDefaultMaxDecodedBytes);
    EXPECT_FALSE(refused.isValid());
    EXPECT_TRUE(refused.error().toStdString().ends_with("needs 48 bytes, more than the limit of 47 bytes"))
        << refused.error().toStdString();
    EXPECT_TRUE(loaded.isValid()) << loaded.error().toStdString();
    std::filesystem::remove_all(folder);
}

namespace {

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    // A PNG chunk's length counts its data alone, not the type or the checksum, and is written
    // with the high byte first.
    const uint32_t n = uint32_t(data.size());
    png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    // Marks where the type begins, because the checksum covers type and data but not the length.
    // An empty chunk such as IEND therefore has a checksum over its four type letters.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
    png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

/// A valid 8-bit RGB PNG of zeros. Its rows are deflated with full flushes,
/// so every row after the first compresses to the same bytes, repeated: a
/// 16384 x 16384 image takes about a megabyte and no time to make.
Bytes zeroPng(uint32_t width, uint32_t height) {
    // A PNG row starts with one filter byte, 0 for no filter, followed by three bytes per pixel.
    const Bytes row(1 + size_t(width) * 3, 0);
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    // The bound covers the row's compressed data, and the extra 64 bytes leave room for the header
    // and flush markers, as flushRow calls deflate just once.
    Bytes out(deflateBound(&z, uLong(row.size())) + 64);
    const auto flushRow = [&](int mode, bool withRow) {
        // zlib declares its input pointer without const, though deflate does not write through it.
        z.next_in = withRow ? const_cast<Bytef*>(row.data()) : nullptr;
        z.avail_in = withRow ? uInt(row.size()) : 0;
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, mode);
        // Returns a copy because the buffer is used again by the next call.
        return Bytes(out.data(), out.data() + (out.size() - z.avail_out));
    };
    Bytes idat = flushRow(Z_FULL_FLUSH, true);
    // The first output also contains the zlib stream header, so the second one is the piece to
    // repeat. A full flush ends on a byte boundary and clears the history, which lets the piece be
    // appended again and again and still decode.
    const Bytes repeated = flushRow(Z_FULL_FLUSH, true);
    // Starts at 1 because the first row is already in idat. For a height of 64 the piece is added
    // 63 times.
    for (uint32_t y = 1; y < height; ++y) {
        idat.insert(idat.end(), repeated.begin(), repeated.end());
    }
    // Finishing without input yields the closing block and then the four checksum bytes that are
    // replaced below.
    Bytes tail = flushRow(Z_FINISH, false);
    deflateEnd(&z);
    // The stream's checksum covers the two rows deflated; put in that of all rows.
    const uLong rowSum = adler32(1, row.data(), uInt(row.size()));
    // An Adler-32 checksum starts at 1, the value for no data.
    uLong sum = 1;
    for (uint32_t y = 0; y < height; ++y) {
        // Combining works from the two sums and the length, so the checksum of about 805 MB of
        // rows is found without reading them.
        sum = adler32_combine(sum, rowSum, z_off_t(row.size()));
    }
    // The checksum is the last four bytes of a zlib stream, stored with the high byte first.
    tail.resize(tail.size() - 4);
    tail.insert(tail.end(), {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)});
    idat.insert(idat.end(), tail.begin(), tail.end());

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // After width and height come bit depth 8 and colour type 2, which is RGB, then zeros for the
    // standard compression and filtering and no interlacing.
    appendChunk(png, "IHDR",
                {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                 uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 2, 0, 0,
                 0});
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

// A megabyte of PNG declaring 16384 x 16384 pixels (768 MiB decoded) is
// refused by the default cap; the same kind of file at 64 x 64 loads.
TEST(Loading, DefaultCapRefusesASmallPngOfHugeSize) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_pngcap");
    const Bytes bomb = zeroPng(16384, 16384);
    // Confirms that the file itself stays under 2 MiB, so the refusal has to come from the size it
    // declares.
    ASSERT_LT(bomb.size(), size_t(2) << 20);
    TextureTest::writeFile(folder / "bomb.png", bomb);
    TextureTest::writeFile(folder / "small.png", zeroPng(64, 64));
    // Loading the small image shows that files assembled by zeroPng decode, so the large one is
    // not refused as malformed.
    const ImageTexture small(TextureTest::fileSource(folder / "small.png"), space(u"raw"));
    EXPECT_TRUE(small.isValid()) << small.error().toStdString();
    const ImageTexture refused(TextureTest::fileSource(folder / "bomb.png"), space(u"raw"));
    EXPECT_FALSE(refused.isValid());
    // The size is 16384 * 16384 * 3 = 805306368 bytes, three per pixel as the header declares.
    EXPECT_EQ(refused.error().toStdString(), "Unable to decode PNG image \"" + refused.path().toStdString() +
                                                 "\": Image of 16384 x 16384 pixels needs "
                                                 "805306368 bytes, more than the limit of 536870912 bytes");
    std::filesystem::remove_all(folder);
}

TEST(Statistics, RowInfoAndMemory) {
    const std::filesystem::path folder = TextureTest::makeTemporaryFolder("tintwork_stats");
    TextureTest::writeFile(folder / "ramp.tga", TextureTest::rampTga(4, 2));
    const ImageTexture t(TextureTest::fileSource(folder / "ramp.tga"), space(u"raw"), false);
    ASSERT_TRUE(t.isValid());
    Norix::Stack<String> row;
    t.getStatsRow(row);
    std::vector<std::string> cells;
    for (const String& cell : row) cells.push_back(cell.toStdString());
    EXPECT_EQ(cells, (std::vector<std::string>{"ramp.tga", "4x2", "33 B", "33 B", "3", "3"}));
    // The levels are 4 x 2, 2 x 1 and 1 x 1 at three bytes per pixel, which gives the 33 bytes
    // that also appear in the row.
    EXPECT_EQ(t.getLevelsByteSize(true), 24 + 6 + 3);
    // The level list is counted by capacity and not by size, since reserved entries take up memory
    // too.
    EXPECT_EQ(t.getMemoryUsage(),
              int64_t(sizeof(ImageTexture)) + t.levels().capacity() * int64_t(sizeof(Norix::ImageTexture::MipMap)) + 33);
    EXPECT_EQ(t.getInfo().value().size, (Pixel{4, 2}));
    EXPECT_EQ(t.getInfo().value().path.toStdString(), (folder / "ramp.tga").string());
    std::filesystem::remove_all(folder);
}

TEST(TexelDecoding, GammaTableAndFormats) {
    const float* table = Norix::gammaLut22();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], 5.07705e-06f);
    EXPECT_EQ(table[2], 2.3328e-05f);
    // The table bends the scale: entry 128 is 0.21952, where plain division by 255 would give
    // about 0.502.
    EXPECT_EQ(table[128], 0.21952f);
    EXPECT_EQ(table[254], 0.991393f);
    EXPECT_EQ(table[255], 1.0f);
    const Norix::TexelGamma linear;
    const uint8_t mono = 128;
    // A source gamma of 2.2 against the linear target takes 8-bit colour from the table, while
    // alpha is the byte divided by 255, about 0.502.
    const Norix::RgbAlpha m = Norix::decodeTexel(&mono, Format::MonoByte, 2.2f, linear);
    EXPECT_EQ(m.r, 0.21952f);
    EXPECT_EQ(m.b, 0.21952f);
    EXPECT_EQ(m.a, 128 * 0.003921569f);
    const Norix::Rgb widened = Norix::ImageTexture::MipMap::useGammaLut({1, 128, 254, 255});
    EXPECT_EQ(widened.r, 5.07705e-06f);
    EXPECT_EQ(widened.g, 0.21952f);
    EXPECT_EQ(widened.b, 0.991393f);
    EXPECT_EQ(widened.w, 255 * 0.003921569f) << "alpha scaled, not looked up";
    // Same gamma: plain scaling; mono 16-bit reads its value as alpha.
    const uint16_t value = 65535;
    const Norix::RgbAlpha s = Norix::decodeTexel(reinterpret_cast<const uint8_t*>(&value), Format::MonoShort, 1.0f, linear);
    EXPECT_FLOAT_EQ(s.g, 65535 * 1.5259022e-05f);
    EXPECT_EQ(s.a, s.g);
    // Another gamma: powApprox of the magnitude, the sign kept, 0 stays 0.
    const float rgb[3] = {-0.25f, 0.0f, 0.5f};
    // Gamma 2 squares the magnitude: -0.25 becomes -0.0625 and 0.5 becomes 0.25. The tolerance of
    // 1e-3 allows for the approximate power function.
    const Norix::RgbAlpha f = Norix::decodeTexel(reinterpret_cast<const uint8_t*>(rgb), Format::RgbFloat, 2.0f, linear);
    EXPECT_NEAR(f.r, -0.0625f, 1e-3f);
    EXPECT_EQ(f.g, 0.0f);
    EXPECT_NEAR(f.b, 0.25f, 1e-3f);
    EXPECT_EQ(f.a, 1.0f);
    const uint8_t rgbe[4] = {128, 0, 0, 129};
    // The shared exponent 129 stands for a factor of 2 to the power 129 - 128, and half a step is
    // added to the mantissa: (128 + 0.5) / 256 * 2 = 128.5 / 128.
    EXPECT_FLOAT_EQ(Norix::decodeTexel(rgbe, Format::Rgbe, 1.0f, linear).r, 128.5f / 128.0f);
}

} // namespace
