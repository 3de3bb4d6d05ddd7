#pragma once
// The layout a file declares in its header, as the loaders report it.

#include <cstdint>

#include "NorixLibImage/Image.h"
#include "PixelLayout.h"
#include "znutils/imageio/ImageInfo.h"

namespace Norix::ImageDecoding {

/// ddsCode: the four-character code of a DDS header (0 for other formats).
PixelLayout declaredLayout(ImageFormat format, const ZnUtils::ImageInfo& info, uint32_t ddsCode);

} // namespace Norix::ImageDecoding
