#include "DeclaredLayout.h"

namespace Norix::ImageDecoding {

namespace {

/// DDS codes of 16-bit unsigned and of half and single float RGBA data.
constexpr uint32_t kDdsRgba16 = 36;
constexpr uint32_t kDdsRgba16Float = 113;
constexpr uint32_t kDdsRgba32Float = 116;

SampleKind kindOfBits(int32_t bitsPerChannel) {
    return bitsPerChannel > 16 ? SampleKind::Float : bitsPerChannel > 8 ? SampleKind::Short : SampleKind::Byte;
}

} // namespace

PixelLayout declaredLayout(ImageFormat format, const ZnUtils::ImageInfo& info, uint32_t ddsCode) {
    const int32_t channels = info.channels;
    const int32_t bitsPerChannel = channels > 0 ? info.bitsPerPixel / channels : 8;
    PixelLayout layout;
    // Grey with or without alpha, colour with or without alpha.
    layout.grey = channels == 1 || channels == 2;
    layout.alpha = channels == 2 || channels == 4;
    switch (format) {
    case ImageFormat::Hdr: return {SampleKind::Rgbe, false, false};
    case ImageFormat::Exr: layout.kind = SampleKind::Float; break;
    case ImageFormat::Tiff:
        layout.kind = info.sampleFormat == 2 ? SampleKind::Float : kindOfBits(bitsPerChannel);
        break;
    case ImageFormat::Png:
    case ImageFormat::Sgi: layout.kind = kindOfBits(bitsPerChannel); break;
    case ImageFormat::Dds:
        layout.kind = ddsCode == kDdsRgba16                                       ? SampleKind::Short
                      : ddsCode == kDdsRgba16Float || ddsCode == kDdsRgba32Float ? SampleKind::Float
                                                                                  : SampleKind::Byte;
        break;
    case ImageFormat::Jpeg: layout.alpha = false; break; // four components are CMYK, delivered as opaque colour
    case ImageFormat::Tga:
    case ImageFormat::Bmp:
        // Two bytes a pixel are packed colour, one may index a palette:
        // colour that arrives widens the grey layout.
        if (channels == 2) {
            layout.grey = layout.alpha = false;
        }
        break;
    case ImageFormat::Pic: break;
    }
    return layout;
}

} // namespace Norix::ImageDecoding
