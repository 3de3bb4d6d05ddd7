/*
 * Holds the pixel format facts and the buffer handling behind decoded images. Sizes, channel
 * counts and the fourth-component flag come from one table indexed by the format's number, and the
 * buffer size computation builds on it. Buffers are allocated raw, with zeroing as an extra step,
 * and pass between owners by move.
 */
#include "NorixLibImage/Image.h"

#include <cstring>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

struct FormatTraits {
    int32_t bytes;
    int32_t channels;
    bool fourth;
};

// Rows follow the numeric values of the pixel formats, so a new format needs its row at the
// matching position.
constexpr FormatTraits kFormatTraits[Image::PIXEL_FORMAT_COUNT] = {
    {0, 0, false},  // none
    {3, 3, false},  // rgb byte
    {4, 4, true},   // rgba byte
    {12, 3, false}, // rgb float
    {16, 4, true},  // rgba float
    {1, 1, false},  // mono byte
    {4, 1, false},  // mono float
    {4, 4, true},   // rgbe: mantissas r g b, then the exponent
    {2, 2, false},  // mono with alpha byte
    {8, 2, false},  // mono with alpha float
    {2, 2, false},  // mono with exponent
    {6, 3, false},  // rgb short
    {8, 4, true},   // rgba short
    {2, 1, false},  // mono short
    {4, 2, false},  // mono with alpha short
};

const FormatTraits& traitsOf(Image::PixelFormat format) {
    const auto value = static_cast<int32_t>(format);
    // Rejects a number outside the table before it is used as an index.
    if (value < 0 || value >= Image::PIXEL_FORMAT_COUNT) {
        Detail::throwStopException("NorixLibImage/Image", 390);
    }
    return kFormatTraits[value];
}

using GreyMap = FlatMap<Image::PixelFormat, Image::PixelFormat, HeteroOperatorLess<Image::PixelFormat>, HeapAllocator>;

GreyMap makeGreyMap() {
    using F = Image::PixelFormat;
    GreyMap map;
    map.insert(F::RgbByte, F::MonoByte);
    map.insert(F::RgbaByte, F::MonoWithAlphaByte);
    map.insert(F::RgbFloat, F::MonoFloat);
    map.insert(F::RgbaFloat, F::MonoWithAlphaFloat);
    map.insert(F::Rgbe, F::MonoWithExp);
    map.insert(F::RgbShort, F::MonoShort);
    map.insert(F::RgbaShort, F::MonoWithAlphaShort);
    return map;
}

} // namespace

ImageBuffer::ImageBuffer(int64_t size) : ImageBuffer(uninitialised(size)) {
    // An empty buffer has no memory to clear, so memset is skipped for it.
    if (m_size > 0) {
        std::memset(m_data, 0, size_t(m_size));
    }
}

ImageBuffer ImageBuffer::uninitialised(int64_t size) {
    ImageBuffer buffer;
    // A zero or negative size allocates nothing and returns the default buffer. For other sizes
    // the contents are indeterminate until the caller writes them.
    if (size > 0) {
        buffer.m_data = static_cast<uint8_t*>(norixMalloc(uint64_t(size), 16));
        buffer.m_size = size;
    }
    return buffer;
}

bool Image::Descriptor::isValid() const {
    const auto format = static_cast<int32_t>(pixelFormat);
    // Starting at 1 excludes the "none" row, whose pixels take 0 bytes.
    return size.x > 0 && size.y > 0 && format >= 1 && format < PIXEL_FORMAT_COUNT;
}

int64_t Image::Descriptor::requiredBufferSize(const Pixel& otherSize) const {
    if (otherSize.x <= 0 || otherSize.y <= 0) {
        return 0;
    }
    // Widening before multiplying keeps the product out of 32-bit arithmetic: 65536 x 65536 pixels
    // at 16 bytes is 2^36 bytes, while the pixel count alone would overflow an int32_t.
    return int64_t(otherSize.x) * int64_t(otherSize.y) * getPixelFormatBytes(pixelFormat);
}

Image::Image(const Descriptor& descriptor, ImageBuffer&& buffer)
    : m_descriptor(descriptor), m_data(std::move(buffer)) {}

ImageBuffer Image::data() && {
    // The descriptor is reset along with the move, so the emptied image no longer describes pixels
    // it has given away.
    m_descriptor = Descriptor();
    return std::move(m_data);
}

int32_t Image::getPixelFormatBytes(PixelFormat format) { return traitsOf(format).bytes; }

int32_t Image::getPixelFormatChannelCount(PixelFormat format) { return traitsOf(format).channels; }

bool Image::hasPixelFormatFourthComponent(PixelFormat format) { return traitsOf(format).fourth; }

// Has keys for colour formats only, so a lookup of a mono format finds no entry. It is filled
// during static initialisation, so initialisers in other source files must not depend on it.
const GreyMap Image::RGB_TO_GREY_CONVERSION = makeGreyMap();

} // namespace Norix
