#pragma once
// The decoding behind makeImage with the pixel limit as an argument (fuzz
// targets and tests use a small one).

#include <cstdint>

#include "NorixLibImage/Image.h"

namespace Norix::ImageDecoding {

NORIX_IMAGE_API Expected<Image, String> decodeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format,
                                                    int64_t maxPixels);

} // namespace Norix::ImageDecoding
