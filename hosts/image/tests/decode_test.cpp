// Decoding files of every format the tests can make into the pixel formats,
// and the errors of bad input.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/utility/TaskProgress.h"
#include "NorixLibImage/Image.h"
#include "decode/Decoding.h"
#include "decode/PixelFormatSink.h"

namespace Norix {
namespace {

using F = Image::PixelFormat;
using ImageFiles::Bytes;

// Leaves the byte limit and the file name at makeImage's defaults; tests that need either call
// makeImage themselves.
Expected<Image, String> decode(const Bytes& file, ImageFormat format) {
    Io::MemoryInputStream stream(file.data(), int64_t(file.size()));
    return makeImage(stream, format, TaskProgress());
}

// The values as they lie in memory, in host byte order, which is how the decoded buffer is
// expected to hold shorts and floats. T must be trivially copyable.
template <class T>
Bytes rawBytes(const std::vector<T>& values) {
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string text(const String& s) { return std::string(s.toUtf8('?').text()); }

/// The image decoded with that format, size, gamma and pixel bytes.
void expectImage(const Bytes& file, ImageFormat format, F pixelFormat, int width, int height, float gamma,
                 const Bytes& pixels) {
    Expected<Image, String> image = decode(file, format);
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its next case.
    ASSERT_TRUE(image.hasValue()) << text(image.error());
    const Image::Descriptor d = image->descriptor();
    EXPECT_EQ(d.pixelFormat, pixelFormat);
    EXPECT_EQ(d.size, (Image::Pixel{width, height}));
    // Compared exactly, so callers pass the same float literal: 2.2f for integer samples, 1.0f for
    // float and RGBE pixels.
    EXPECT_EQ(d.gamma, gamma);
    // data() hands over the buffer of an image given up as an rvalue, which is why the descriptor
    // is copied out first.
    const ImageBuffer buffer = std::move(image.value()).data();
    // An ASSERT, so that a buffer of the wrong length is reported as such before its contents are
    // compared.
    ASSERT_EQ(buffer.size(), d.requiredBufferSize());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), pixels);
}

TEST(DecodePng, EightBitLayoutsKeepTheirChannels) {
    const std::vector<uint16_t> rgb = {255, 0, 0, 0, 128, 7, 1, 2, 3, 9, 9, 9};
    const std::vector<uint16_t> rgba = {255, 0, 0, 10, 0, 128, 7, 255};
    const std::vector<uint16_t> grey = {0, 77, 255, 1};
    const std::vector<uint16_t> greyAlpha = {0, 255, 77, 3};
    const std::vector<uint16_t> opaque = {1, 2, 3, 255, 4, 5, 6, 255};
    // Every sample in these lists is at most 255, so narrowing to bytes loses nothing and the
    // input doubles as the expected output.
    const auto bytes = [](const std::vector<uint16_t>& v) { return Bytes(v.begin(), v.end()); };
    expectImage(ImageFiles::png(2, 2, 3, 8, rgb), ImageFormat::Png, F::RgbByte, 2, 2, 2.2f, bytes(rgb));
    expectImage(ImageFiles::png(2, 1, 4, 8, rgba), ImageFormat::Png, F::RgbaByte, 2, 1, 2.2f, bytes(rgba));
    expectImage(ImageFiles::png(2, 2, 1, 8, grey), ImageFormat::Png, F::MonoByte, 2, 2, 2.2f, bytes(grey));
    expectImage(ImageFiles::png(1, 2, 2, 8, greyAlpha), ImageFormat::Png, F::MonoWithAlphaByte, 1, 2, 2.2f,
                bytes(greyAlpha));
    // A declared alpha channel stays, even when every pixel is opaque.
    expectImage(ImageFiles::png(2, 1, 4, 8, opaque), ImageFormat::Png, F::RgbaByte, 2, 1, 2.2f, bytes(opaque));
}

// PNG holds these samples high byte first, while the result must be in host order. Values such as
// 1 and 12345 change when their bytes are swapped, and 65534 next to 65535 would collapse into one
// if the samples passed through 8 bits.
TEST(DecodePng, SixteenBitSamplesAreExact) {
    const std::vector<uint16_t> rgb = {0, 1, 65535, 12345, 32768, 257};
    const std::vector<uint16_t> rgba = {1, 2, 3, 4, 65534, 65535, 0, 40000};
    const std::vector<uint16_t> grey = {0, 1, 54321, 65535};
    const std::vector<uint16_t> greyAlpha = {300, 65535, 301, 0};
    expectImage(ImageFiles::png(2, 1, 3, 16, rgb), ImageFormat::Png, F::RgbShort, 2, 1, 2.2f, rawBytes(rgb));
    expectImage(ImageFiles::png(1, 2, 4, 16, rgba), ImageFormat::Png, F::RgbaShort, 1, 2, 2.2f, rawBytes(rgba));
    expectImage(ImageFiles::png(4, 1, 1, 16, grey), ImageFormat::Png, F::MonoShort, 4, 1, 2.2f, rawBytes(grey));
    expectImage(ImageFiles::png(2, 1, 2, 16, greyAlpha), ImageFormat::Png, F::MonoWithAlphaShort, 2, 1, 2.2f,
                rawBytes(greyAlpha));
}

TEST(DecodeJpeg, GreyAndColour) {
    // Flat images survive the compression unchanged.
    const Bytes grey(16 * 8, 77);
    expectImage(ImageFiles::jpeg(16, 8, 1, grey), ImageFormat::Jpeg, F::MonoByte, 16, 8, 2.2f, grey);
    Bytes colour;
    for (int i = 0; i < 8 * 8; ++i) {
        colour.insert(colour.end(), {200, 100, 50});
    }
    // Not checked through expectImage, which wants equal bytes: going from RGB to the file's luma
    // and chroma and back rounds the values, so each may differ by up to 2.
    Expected<Image, String> image = decode(ImageFiles::jpeg(8, 8, 3, colour), ImageFormat::Jpeg);
    ASSERT_TRUE(image.hasValue()) << text(image.error());
    EXPECT_EQ(image->descriptor().pixelFormat, F::RgbByte);
    const ImageBuffer buffer = std::move(image.value()).data();
    // Guards the loop below, which indexes colour by positions in the decoded buffer.
    ASSERT_EQ(buffer.size(), 8 * 8 * 3);
    for (int64_t i = 0; i < buffer.size(); ++i) {
        EXPECT_NEAR(buffer.data()[i], colour[size_t(i)], 2) << i;
    }
}

// The sample type decides both the pixel format and the gamma, 2.2 for integers and 1.0 for
// floats. The values -1.5 and 1e6 would show any clamping to the range 0 to 1, and all four float
// samples convert from double without rounding.
TEST(DecodeTiff, ByteShortAndFloatSamples) {
    const std::vector<double> rgb8 = {1, 2, 3, 250, 251, 252};
    const std::vector<double> rgb16 = {0, 1, 65535, 4096, 3, 60000};
    const std::vector<double> rgbaFloat = {0.25, -1.5, 1e6, 0.5};
    const std::vector<double> grey16 = {7, 65535};
    expectImage(ImageFiles::tiff(2, 1, 3, 8, rgb8), ImageFormat::Tiff, F::RgbByte, 2, 1, 2.2f,
                Bytes(rgb8.begin(), rgb8.end()));
    expectImage(ImageFiles::tiff(1, 2, 3, 16, rgb16), ImageFormat::Tiff, F::RgbShort, 1, 2, 2.2f,
                rawBytes(std::vector<uint16_t>(rgb16.begin(), rgb16.end())));
    expectImage(ImageFiles::tiff(1, 1, 4, 32, rgbaFloat), ImageFormat::Tiff, F::RgbaFloat, 1, 1, 1.0f,
                rawBytes(std::vector<float>(rgbaFloat.begin(), rgbaFloat.end())));
    expectImage(ImageFiles::tiff(2, 1, 1, 16, grey16), ImageFormat::Tiff, F::MonoShort, 2, 1, 2.2f,
                rawBytes(std::vector<uint16_t>(grey16.begin(), grey16.end())));
}

// The file keeps its channels by name in alphabetical order, so getting R, G, B back also proves
// that they are matched by name. Samples are stored as 32-bit floats, hence even 0.1f returns bit
// for bit; negative values and values above 1 must not be clamped.
TEST(DecodeExr, FloatChannelsAsStored) {
    const std::vector<float> rgb = {0.0f, 0.5f, 2.75f, -1.0f, 1e-3f, 65504.0f};
    const std::vector<float> rgba = {0.1f, 0.2f, 0.3f, 0.4f};
    expectImage(ImageFiles::exr(2, 1, 3, rgb), ImageFormat::Exr, F::RgbFloat, 2, 1, 1.0f, rawBytes(rgb));
    expectImage(ImageFiles::exr(1, 1, 4, rgba), ImageFormat::Exr, F::RgbaFloat, 1, 1, 1.0f, rawBytes(rgba));
}

// An RGBE pixel is three mantissas sharing one power of two, so doubling the mantissas and
// lowering the exponent by one leaves the colour alone: {64, 32, 2, 140} equals {128, 64, 4, 139}.
// Pixels whose largest mantissa is already 128 or more have only one such form and must not
// change.
TEST(DecodeHdr, RgbeAsStored) {
    // Normalised pixels come back byte for byte; a zero exponent is black.
    const Bytes stored = {128, 64, 255, 130, 200, 200, 200, 1, 0, 0, 0, 0, 255, 0, 17, 255};
    expectImage(ImageFiles::hdr(2, 2, stored), ImageFormat::Hdr, F::Rgbe, 2, 2, 1.0f, stored);
    // A mantissa below 128 keeps its value with the normalised exponent.
    expectImage(ImageFiles::hdr(1, 1, {64, 32, 2, 140}), ImageFormat::Hdr, F::Rgbe, 1, 1, 1.0f,
                {128, 64, 4, 139});
}

// The same RGB samples go through both containers. The TGA file stores BGR from the top, whereas
// the BMP file stores BGR from the bottom with each 6-byte row padded to 8, so the decoder must
// restore channel order, flip the rows and drop the padding.
TEST(DecodeTgaBmp, ColourAndGrey) {
    const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    expectImage(ImageFiles::tga(2, 2, 3, rgb), ImageFormat::Tga, F::RgbByte, 2, 2, 2.2f, rgb);
    expectImage(ImageFiles::tga(3, 1, 1, {0, 128, 255}), ImageFormat::Tga, F::MonoByte, 3, 1, 2.2f, {0, 128, 255});
    expectImage(ImageFiles::bmp(2, 2, rgb), ImageFormat::Bmp, F::RgbByte, 2, 2, 2.2f, rgb);
}

TEST(DecodeTgaBmp, PaletteColoursWidenTheDeclaredGreyLayout) {
    // One byte a pixel indexing a map of 32-bit BGRA entries: the pixels
    // arrive grey, then coloured, then not opaque.
    Bytes file = {0, 1, 1, 0, 0, 3, 0, 32, 0, 0, 0, 0, 4, 0, 1, 0, 8, 0x20};
    // In BGRA order the three entries are an opaque grey 9, an opaque red and a blue with alpha
    // 128.
    file.insert(file.end(), {9, 9, 9, 255, 0, 0, 255, 255, 255, 0, 0, 128});
    // Two grey pixels come first, so there is stored data to convert when index 1 brings in colour
    // and index 2 brings in alpha.
    file.insert(file.end(), {0, 0, 1, 2});
    // The early pixels must come out as 9 9 9 255: the grey value is repeated in all three
    // colours, and the missing alpha is filled in as opaque.
    expectImage(file, ImageFormat::Tga, F::RgbaByte, 4, 1, 2.2f,
                {9, 9, 9, 255, 9, 9, 9, 255, 255, 0, 0, 255, 0, 0, 255, 128});
}

// The BMP header entry refuses palette depths; the module decodes them
// through the loader all the same.
TEST(DecodeTgaBmp, PaletteBitmapsDecode) {
    // 3 x 2 pixels of 4 bits, bottom row first: indices 0 1 2 / 2 1 0.
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 12, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                  1, 0, 4, 0};
    // The list above ends at the bit depth, 30 bytes in; the rest of the 54 header bytes are zero,
    // which includes the compression field.
    file.resize(14 + 40, 0);
    // A count of 0 would stand for all 16 entries of a 4-bit palette, but only three are stored
    // before the pixels at offset 66.
    file[46] = 3; // colours used
    // Entries are blue, green, red and an unused byte, so these are red, green and blue in that
    // order.
    const Bytes palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    file.insert(file.end(), palette.begin(), palette.end());
    // Two pixels share a byte with the left one in the high half: 01 20 reads as 0, 1, 2 and a
    // filler. Each row is padded to four bytes.
    const Bytes rows = {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0};
    file.insert(file.end(), rows.begin(), rows.end());
    const Bytes red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
    Bytes expected;
    // The top row is the one stored last, indices 2 1 0, which gives blue, green, red; the bottom
    // row mirrors it.
    for (const Bytes* p : {&blue, &green, &red, &red, &green, &blue}) {
        expected.insert(expected.end(), p->begin(), p->end());
    }
    expectImage(file, ImageFormat::Bmp, F::RgbByte, 3, 2, 2.2f, expected);
}

// A 32-bit bitmap whose fourth byte is 0 in every pixel arrives opaque
// (delivered a second time by the loader), in the layout it declares.
TEST(DecodeTgaBmp, ThirtyTwoBitBitmapsWithTheFourthByteZeroAreOpaque) {
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0};
    file.resize(54, 0);
    // Two pixels as blue, green, red and a fourth byte, so 3 2 1 must decode as 1 2 3.
    file.insert(file.end(), {3, 2, 1, 0, 6, 5, 4, 0});
    expectImage(file, ImageFormat::Bmp, F::RgbaByte, 2, 1, 2.2f, {1, 2, 3, 255, 4, 5, 6, 255});
    // Offset 61 is the fourth byte of the second pixel. A single nonzero value there is enough to
    // change how the first pixel is read: its 0 is now real transparency and has to stay 0.
    file[54 + 7] = 9; // one alpha byte that is not 0: the bytes are alpha
    expectImage(file, ImageFormat::Bmp, F::RgbaByte, 2, 1, 2.2f, {1, 2, 3, 0, 4, 5, 6, 9});
}

TEST(DecodeErrors, TruncatedAndDamagedFiles) {
    // A full-size picture to cut down: half of its bytes still hold the signature and header, so
    // decoding fails only once the data runs out.
    const Bytes png = ImageFiles::png(64, 64, 3, 8, std::vector<uint16_t>(64 * 64 * 3, 99));
    struct Case {
        const char* name;
        Bytes file;
        ImageFormat format;
    };
    // The cases fail at different depths. The HDR file has a sound header but 20 of the 64 bytes
    // that 4 x 4 pixels need, and the EXR one matches only the first byte of the format's
    // signature.
    const Case cases[] = {
        {"empty", {}, ImageFormat::Png},
        {"truncated png", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)), ImageFormat::Png},
        {"png read as tiff", png, ImageFormat::Tiff},
        {"truncated hdr", ImageFiles::hdr(4, 4, Bytes(20, 1)), ImageFormat::Hdr},
        {"garbage exr", Bytes(100, 0x76), ImageFormat::Exr},
    };
    for (const Case& c : cases) {
        const Expected<Image, String> image = decode(c.file, c.format);
        ASSERT_FALSE(image.hasValue()) << c.name;
        // rfind with position 0 can match only at the very start, which makes this a prefix check.
        EXPECT_EQ(text(image.error()).rfind("Unable to decode ", 0), 0u) << c.name << ": " << text(image.error());
    }
}

// Given the file's name, every error names it, the library's messages
// about an OpenEXR file included (they quote the name it reads under).
TEST(DecodeErrors, ErrorsNameTheFileGiven) {
    const Bytes exr = ImageFiles::exr(4, 4, 3, std::vector<float>(4 * 4 * 3, 0.5f));
    const Bytes png = ImageFiles::png(8, 8, 3, 8, std::vector<uint16_t>(8 * 8 * 3, 99));
    struct Case {
        Bytes file;
        ImageFormat format;
        const char* start;
        bool libraryText; ///< OpenEXR's own message, which quotes the name
    };
    // Cutting 20 bytes off the end leaves the EXR header whole, so the failure comes while pixels
    // load; keeping only 40 bytes makes the header itself fail. The expected text tells the two
    // stages apart.
    const Case cases[] = {
        {Bytes(exr.begin(), exr.begin() + std::ptrdiff_t(exr.size() - 20)), ImageFormat::Exr,
         "Unable to decode OpenEXR image \"/textures/br\xc3\xbc" "ck.exr\": [LoadEXRFile] 2: OpenEXR error: ", true},
        {Bytes(exr.begin(), exr.begin() + 40), ImageFormat::Exr,
         "Unable to decode OpenEXR image \"/textures/br\xc3\xbc" "ck.exr\": [LoadEXRHeader] 2: OpenEXR error: ", false},
        {Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)), ImageFormat::Png,
         "Unable to decode PNG image \"/textures/br\xc3\xbc" "ck.exr\": ", false},
    };
    // The name contains a letter outside ASCII, so its UTF-8 bytes must survive into the message.
    // The literal is split after the escape because the following c would otherwise be read as
    // another hex digit. The name ends in .exr for the PNG case too, since the format is passed
    // separately.
    const String name = String::fromUtf8("/textures/br\xc3\xbc" "ck.exr", '?');
    for (const Case& c : cases) {
        Io::MemoryInputStream stream(c.file.data(), int64_t(c.file.size()));
        const Expected<Image, String> image = makeImage(stream, c.format, TaskProgress(), int64_t(1) << 30, name);
        ASSERT_FALSE(image.hasValue()) << c.start;
        const std::string error = text(image.error());
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        // Once a name is given, no message may fall back on speaking of a stream.
        EXPECT_EQ(error.find("stream"), std::string::npos) << error;
        if (c.libraryText) {
            // Looks for the name inside the library's own sentence, because the prefix check above
            // is satisfied by the module's part alone.
            EXPECT_NE(error.find("image file \"/textures/br\xc3\xbc" "ck.exr\""), std::string::npos) << error;
        }
    }
}

TEST(DecodeErrors, ImagesAbovePixelLimitAreRefused) {
    // A JPEG whose frame header claims 65500 x 65500 pixels.
    Bytes file = ImageFiles::jpeg(8, 8, 1, Bytes(64, 1));
    // Searches for the start-of-frame marker, FF C0 or FF C1. The bound i + 8 keeps the four
    // patched bytes inside the file.
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1)) {
            // After the marker come two length bytes and one precision byte, so the height sits at
            // i + 5 and the width at i + 7, both high byte first; 0xFFDC is 65500.
            file[i + 5] = file[i + 7] = 0xFF;
            file[i + 6] = file[i + 8] = 0xDC;
            break;
        }
    }
    const Expected<Image, String> large = decode(file, ImageFormat::Jpeg);
    ASSERT_FALSE(large.hasValue());
    EXPECT_EQ(text(large.error()),
              "Unable to decode JPEG image: Image of 65500 x 65500 pixels exceeds the limit of 536870912 pixels");

    const Bytes png = ImageFiles::png(5, 2, 1, 8, std::vector<uint16_t>(10, 3));
    Io::MemoryInputStream stream(png.data(), int64_t(png.size()));
    // Five by two is 10 pixels, one more than the limit of 9 passed here.
    const Expected<Image, String> limited = ImageDecoding::decodeImage(stream, ImageFormat::Png, 9);
    ASSERT_FALSE(limited.hasValue());
    EXPECT_EQ(text(limited.error()),
              "Unable to decode PNG image: Image of 5 x 2 pixels exceeds the limit of 9 pixels");
}

// A header that declares a large image and is followed by almost nothing:
// the byte limit refuses it from the header, before the loader allocates.
TEST(DecodeErrors, ImagesAboveByteLimitAreRefusedFromTheHeader) {
    // Uncompressed 32-bit TGA of 20000 x 20000 pixels (1.6e9 bytes) and four bytes of pixels.
    const Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x4E, 0x20, 0x4E, 32, 8, 1, 2, 3, 4};
    Io::MemoryInputStream stream(file.data(), int64_t(file.size()));
    // 0x4E20 is 20000, so the header claims 400 million pixels. That is below the pixel limit of
    // 536870912, which leaves the byte limit of 2^30 as the one that must refuse it.
    const Expected<Image, String> refused = makeImage(stream, ImageFormat::Tga, TaskProgress(), int64_t(1) << 30);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(text(refused.error()), "Unable to decode TGA image: Image of 20000 x 20000 pixels needs 1600000000 "
                                     "bytes, more than the limit of 1073741824 bytes");
    // At the limit the image decodes.
    const Bytes small = ImageFiles::tga(2, 2, 3, Bytes(12, 7));
    Io::MemoryInputStream exact(small.data(), int64_t(small.size()));
    // 2 x 2 pixels of 3 bytes need exactly 12, so a limit of 12 passes and 11 does not. Each
    // attempt gets a stream of its own, as decoding reads from the current position.
    EXPECT_TRUE(makeImage(exact, ImageFormat::Tga, TaskProgress(), 12).hasValue());
    Io::MemoryInputStream over(small.data(), int64_t(small.size()));
    EXPECT_FALSE(makeImage(over, ImageFormat::Tga, TaskProgress(), 11).hasValue());
}

TEST(DecodeStream, StartsAtTheStreamsPosition) {
    const std::vector<uint16_t> grey = {5, 6};
    Bytes file = {'x', 'y', 'z'};
    const Bytes png = ImageFiles::png(2, 1, 1, 8, grey);
    file.insert(file.end(), png.begin(), png.end());
    Io::MemoryInputStream stream(file.data(), int64_t(file.size()));
    // Skips the three filler bytes; a decoder that went back to offset 0 would meet them in place
    // of the PNG signature.
    stream.seekgImpl(3, Io::SeekOrigin::Begin);
    const Expected<Image, String> image = makeImage(stream, ImageFormat::Png, TaskProgress());
    ASSERT_TRUE(image.hasValue()) << text(image.error());
    EXPECT_EQ(image->descriptor().pixelFormat, F::MonoByte);
}

} // namespace
} // namespace Norix

namespace Norix::ImageDecoding {
namespace {

TEST(PixelFormatSink, RowsNoPixelReachedAreZeroAfterWidening) {
    // Grey bytes declared; row 1 gets a grey pixel, then row 2 a coloured
    // one, which widens the rows stored so far.
    PixelFormatSink sink({SampleKind::Byte, true, false}, 100);
    // Two columns and four rows, 8 pixels against a limit of 100.
    sink.setSize(2, 4);
    ASSERT_EQ(sink.isValid(), 1);
    // Colours are packed with alpha in the top byte, then red, green and blue. Equal components
    // keep the pixel grey, so the layout stays at one byte.
    sink.setPixel(1, 1, 0xFF050505u);
    // 1, 2, 3 are unequal, so this pixel forces the change to RGB while row 1 is already stored
    // and row 3 has not been touched.
    sink.setPixel(0, 2, 0xFF010203u);
    sink.setPixel(5, 0, 0xFFFFFFFFu); // outside: ignored
    EXPECT_EQ(sink.layout().pixelFormat(), Image::PixelFormat::RgbByte);
    const ImageBuffer buffer = sink.takeBuffer();
    Bytes expected(2 * 4 * 3, 0);
    // Pixel (1, 1) is number 1 * 2 + 1 = 3 and so starts at byte 9 of the widened buffer; pixel
    // (0, 2) is number 4 and starts at byte 12. Everything else must read as zero.
    expected[9] = expected[10] = expected[11] = 5;
    expected[12] = 1, expected[13] = 2, expected[14] = 3;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
}

TEST(PixelFormatSink, WideningBeyondTheByteLimitIsRefused) {
    // Grey bytes of 2 x 4 pixels fit 8 bytes; a coloured pixel would need 24.
    PixelFormatSink sink({SampleKind::Byte, true, false}, 100, 8);
    sink.setSize(2, 4);
    ASSERT_EQ(sink.isValid(), 1);
    sink.setPixel(0, 0, 0xFF050505u);
    sink.setPixel(1, 0, 0xFF010203u);
    // The refusal comes from setPixel and not from setSize, so validity has to be checked again
    // after pixels arrive.
    EXPECT_EQ(sink.isValid(), 0);
    EXPECT_EQ(sink.refusal(), "Image of 2 x 4 pixels needs 24 bytes, more than the limit of 8 bytes");
    // One byte less than the declared grey layout needs, so the size alone is refused before any
    // pixel is set.
    PixelFormatSink small({SampleKind::Byte, true, false}, 100, 7);
    small.setSize(2, 4);
    EXPECT_EQ(small.isValid(), 0);
}

} // namespace
} // namespace Norix::ImageDecoding
