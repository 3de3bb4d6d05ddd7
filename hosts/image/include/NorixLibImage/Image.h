#pragma once
// Decoded images for the shading library: a descriptor (size, pixel format,
// gamma of the stored values) and a buffer of rows stored one after another,
// pixel (x, y) at byte (y * width + x) * bytes per pixel.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/String.h"
#include "NorixLibImage/ImageBuffer.h"
#include "NorixLibImage/ImageExport.h"

namespace Norix {

namespace Io {
class ContentType;
class SeekableBinaryInputStream;
} // namespace Io
class TaskProgress;

/// The file format of an image stream, chosen by its content type.
enum class ImageFormat : int32_t { Bmp, Exr, Hdr, Jpeg, Pic, Png, Sgi, Tga, Tiff, Dds };

class NORIX_IMAGE_API Image {
public:
    using Pixel = Norix::Pixel;

    enum class PixelFormat : int32_t {
        None = 0,
        RgbByte = 1,
        RgbaByte = 2,
        RgbFloat = 3,
        RgbaFloat = 4,
        MonoByte = 5,
        MonoFloat = 6,
        Rgbe = 7,
        MonoWithAlphaByte = 8,
        MonoWithAlphaFloat = 9,
        MonoWithExp = 10,
        RgbShort = 11,
        RgbaShort = 12,
        MonoShort = 13,
        MonoWithAlphaShort = 14,
    };
    static constexpr int32_t PIXEL_FORMAT_COUNT = 15;

    template <class T>
    struct PixelRgb {
        T r, g, b;
    };
    template <class T>
    struct PixelRgba {
        T r, g, b, a;
    };
    template <class T>
    struct PixelMono {
        T value;
    };
    template <class T>
    struct PixelMonoWithAlpha {
        T value, alpha;
    };
    /// Three mantissa bytes sharing one exponent byte: c = m * 2^(e - 136), 0 when e = 0.
    struct PixelRgbe {
        uint8_t r, g, b, e;
    };
    struct PixelMonoWithExp {
        uint8_t mantissa, exponent;
    };

    class NORIX_IMAGE_API Descriptor {
    public:
        Pixel size;
        PixelFormat pixelFormat = PixelFormat::None;
        float gamma = 1.0f;

        /// Both sides above 0 and a format from 1 to 14.
        bool isValid() const;
        /// width * height * bytes per pixel in 64 bits (0 for a negative side).
        int64_t requiredBufferSize() const { return requiredBufferSize(size); }
        int64_t requiredBufferSize(const Pixel& otherSize) const;
    };

    Image() = default;
    /// REQUIRES: buffer holds descriptor.requiredBufferSize() bytes.
    Image(const Descriptor& descriptor, ImageBuffer&& buffer);

    const Descriptor& descriptor() const noexcept { return m_descriptor; }
    /// Moves the pixel buffer out; the image is left empty.
    ImageBuffer data() &&;

    /// Bytes of one pixel; a format above 14 is an internal error.
    static int32_t getPixelFormatBytes(PixelFormat format);
    static int32_t getPixelFormatChannelCount(PixelFormat format);
    /// True when a fourth component follows the first three in memory.
    static bool hasPixelFormatFourthComponent(PixelFormat format);

    /// Formats with three colour components to the single-channel format
    /// holding the first component (then the fourth when there is one).
    static const FlatMap<PixelFormat, PixelFormat, HeteroOperatorLess<PixelFormat>, HeapAllocator>
        RGB_TO_GREY_CONVERSION;

private:
    Descriptor m_descriptor;
    ImageBuffer m_data;
};

/// Image formats by media type: "image/png", "image/jpeg", "image/tiff",
/// "image/x-exr", "image/vnd.radiance", "image/x-tga", "image/bmp",
/// "image/sgi", "image/x-softimage-pic", "image/x-dds" (case and parameters
/// ignored); any other is an error text.
NORIX_IMAGE_API Expected<ImageFormat, String> getImageFormatFromContentType(const Io::ContentType& type);

/// Decodes the stream, from its position, as an image of that format. The
/// image holds at most kMaxImagePixels pixels; larger ones, damaged or
/// truncated files are an error text.
NORIX_IMAGE_API Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format,
                                                  TaskProgress progress);
/// As above, and an image whose pixels would take more than maxBytes in
/// their decoded format is refused too, as soon as its size is known and
/// before its storage is allocated.
NORIX_IMAGE_API Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format,
                                                  TaskProgress progress, int64_t maxBytes);
/// As above, and every error text names the file: "Unable to decode <format>
/// image "<name>": ...".
NORIX_IMAGE_API Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format,
                                                  TaskProgress progress, int64_t maxBytes, const String& name);

/// 2^29 pixels (32768 x 16384): at most 8 GiB of four floats a pixel.
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 29;

} // namespace Norix
