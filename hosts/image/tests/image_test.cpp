// Descriptors, pixel formats, the grey table and content types.

#include <gtest/gtest.h>

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLibImage/Image.h"

namespace Norix {
namespace {

using F = Image::PixelFormat;

// One row of expected answers for a pixel format: bytes per pixel, number of channels and whether
// there is a fourth component.
struct FormatCase {
    F format;
    int32_t bytes;
    int32_t channels;
    // True for a shared exponent as well as for alpha, but false for the two-channel formats,
    // whose extra value comes second.
    bool fourth;
};

// A pixel format that is added needs a row here, as the test below checks only what this table
// lists.
const FormatCase kFormats[] = {
    {F::None, 0, 0, false},
    {F::RgbByte, 3, 3, false},
    {F::RgbaByte, 4, 4, true},
    {F::RgbFloat, 12, 3, false},
    {F::RgbaFloat, 16, 4, true},
    {F::MonoByte, 1, 1, false},
    {F::MonoFloat, 4, 1, false},
    {F::Rgbe, 4, 4, true},
    {F::MonoWithAlphaByte, 2, 2, false},
    {F::MonoWithAlphaFloat, 8, 2, false},
    {F::MonoWithExp, 2, 2, false},
    {F::RgbShort, 6, 3, false},
    {F::RgbaShort, 8, 4, true},
    {F::MonoShort, 2, 1, false},
    {F::MonoWithAlphaShort, 4, 2, false},
};

TEST(PixelFormat, BytesChannelsAndFourthComponentOfEveryFormat) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(Image::getPixelFormatBytes(c.format), c.bytes);
        EXPECT_EQ(Image::getPixelFormatChannelCount(c.format), c.channels);
        EXPECT_EQ(Image::hasPixelFormatFourthComponent(c.format), c.fourth);
        Image::Descriptor d;
        d.size = {3, 2};
        d.pixelFormat = c.format;
        // 3 x 2 is 6 pixels, and None must give 0 bytes even though the size is valid.
        EXPECT_EQ(d.requiredBufferSize(), 6 * c.bytes);
    }
    // The pixel types have the sizes of their formats.
    EXPECT_EQ(sizeof(Image::PixelRgb<unsigned short>), 6u);
    EXPECT_EQ(sizeof(Image::PixelMonoWithAlpha<float>), 8u);
    EXPECT_EQ(sizeof(Image::PixelRgbe), 4u);
    EXPECT_EQ(sizeof(Image::PixelMonoWithExp), 2u);
}

TEST(PixelFormat, AValueAbove14IsAStop) {
    // The first value past the last format, one far outside, and a negative one, which a check of
    // the upper bound alone on a signed value would let through.
    for (int value : {15, 1000, -1}) {
        try {
            Image::getPixelFormatChannelCount(static_cast<F>(value));
            ADD_FAILURE() << value << " was accepted";
        } catch (const Exception& e) {
            // The text is compared whole, including the number in brackets, so a change to that
            // message has to be repeated here.
            EXPECT_STREQ(e.what(), "NORIX_STOP @ NorixLibImage/Image(390)");
        }
    }
}

TEST(Descriptor, ValidityAndSizesIn64Bits) {
    Image::Descriptor empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.gamma, 1.0f);
    EXPECT_EQ(empty.requiredBufferSize(), 0);

    Image::Descriptor d;
    d.size = {65536, 65536};
    d.pixelFormat = F::RgbaFloat;
    EXPECT_TRUE(d.isValid());
    // 2^32 pixels of 16 bytes; the pixel count alone already exceeds 32 bits, so the product must
    // be formed in 64.
    EXPECT_EQ(d.requiredBufferSize(), int64_t(1) << 36);
    // The size passed in replaces the descriptor's own while the format stays: 2 * 5 * 16 = 160.
    EXPECT_EQ(d.requiredBufferSize({2, 5}), 160);
    // Two negative sides multiply to a positive 10, so a plain product would give 160 here too;
    // the answer must be 0.
    EXPECT_EQ(d.requiredBufferSize({-2, -5}), 0);

    for (Image::Pixel size : {Image::Pixel{0, 4}, Image::Pixel{4, 0}, Image::Pixel{-1, -1}}) {
        d.size = size;
        EXPECT_FALSE(d.isValid());
    }
    d.size = {1, 1};
    // A positive size is not enough: without a pixel format the descriptor stays invalid.
    d.pixelFormat = F::None;
    EXPECT_FALSE(d.isValid());
}

TEST(Image, DataMovesTheBufferOut) {
    Image::Descriptor d;
    d.size = {2, 1};
    d.pixelFormat = F::MonoShort;
    // This constructor zeroes the memory, which the check of byte 0 at the end relies on.
    ImageBuffer buffer(d.requiredBufferSize());
    // Marks the last of the four bytes (2 pixels of 2 bytes) to show that the whole content
    // travels through the image.
    buffer.data()[3] = 7;
    Image image(d, std::move(buffer));
    EXPECT_EQ(image.descriptor().pixelFormat, F::MonoShort);
    ImageBuffer out = std::move(image).data();
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out.data()[3], 7);
    EXPECT_EQ(out.data()[0], 0);
}

TEST(GreyTable, MapsEachColourFormatToItsSingleChannelForm) {
    const std::pair<F, F> expected[] = {
        {F::RgbByte, F::MonoByte},           {F::RgbaByte, F::MonoWithAlphaByte},
        {F::RgbFloat, F::MonoFloat},         {F::RgbaFloat, F::MonoWithAlphaFloat},
        {F::Rgbe, F::MonoWithExp},           {F::RgbShort, F::MonoShort},
        {F::RgbaShort, F::MonoWithAlphaShort},
    };
    EXPECT_EQ(Image::RGB_TO_GREY_CONVERSION.size(), 7);
    for (const auto& [from, to] : expected) {
        // find returns a pointer to the key and value pair, or null when the format has no grey
        // form.
        const auto* entry = Image::RGB_TO_GREY_CONVERSION.find(from);
        ASSERT_NE(entry, nullptr) << static_cast<int>(from);
        EXPECT_EQ(entry->second, to);
        // The grey pixel holds the first component, then the fourth, each of the same size.
        const int32_t component = Image::getPixelFormatBytes(from) / Image::getPixelFormatChannelCount(from);
        // RgbaShort has 8 / 4 = 2 bytes per component and keeps two of them, so its grey form must
        // take 4 bytes; Rgbe likewise keeps a mantissa and the exponent.
        const int32_t kept = Image::hasPixelFormatFourthComponent(from) ? 2 : 1;
        EXPECT_EQ(Image::getPixelFormatBytes(to), component * kept);
    }
    // Formats that are already single-channel must not appear as keys.
    for (F single : {F::MonoByte, F::MonoFloat, F::MonoWithAlphaByte, F::MonoShort, F::MonoWithExp}) {
        EXPECT_EQ(Image::RGB_TO_GREY_CONVERSION.find(single), nullptr);
    }
}

TEST(ContentTypes, ByMediaType) {
    // Beyond the plain names, the list covers upper case, a trailing parameter and surrounding
    // spaces, none of which may affect the match.
    const std::pair<const char*, ImageFormat> known[] = {
        {"image/png", ImageFormat::Png},
        {"image/jpeg", ImageFormat::Jpeg},
        {"IMAGE/JPEG", ImageFormat::Jpeg},
        {"image/tiff; charset=x", ImageFormat::Tiff},
        {" image/x-exr ", ImageFormat::Exr},
        {"image/vnd.radiance", ImageFormat::Hdr},
        {"image/x-tga", ImageFormat::Tga},
        {"image/bmp", ImageFormat::Bmp},
        {"image/sgi", ImageFormat::Sgi},
        {"image/x-softimage-pic", ImageFormat::Pic},
        {"image/x-dds", ImageFormat::Dds},
    };
    for (const auto& [text, format] : known) {
        const auto result = getImageFormatFromContentType(Io::ContentType(String::fromAscii(text)));
        ASSERT_TRUE(result.hasValue()) << text;
        EXPECT_EQ(result.value(), format) << text;
    }
    // "image/pngx" begins with a known type, so matching by prefix would wrongly accept it; the
    // empty text must end in an error as well.
    for (const char* text : {"", "image/gif", "image/pngx", "text/plain", "image/vnd.adobe.photoshop"}) {
        const auto result = getImageFormatFromContentType(Io::ContentType(String::fromAscii(text)));
        ASSERT_FALSE(result.hasValue()) << text;
        // The error repeats the rejected text between quotes, which for the empty type leaves just
        // the two quotes.
        EXPECT_EQ(result.error(), String::fromAscii("Unsupported image content type: \"") +
                                      NarrowStringView(text) + "\"");
    }
}

} // namespace
} // namespace Norix
