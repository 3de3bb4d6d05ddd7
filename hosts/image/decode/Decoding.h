#pragma once
// The decoding behind makeImage with the pixel and byte limits as arguments
// (fuzz targets and tests use small ones). A size the header declares beyond
// either limit is refused before the loader decodes anything.

#include <cstdint>
#include <limits>

#include "NorixLibImage/Image.h"

namespace Norix::ImageDecoding {

/// `name` (UTF-8, may be null) names the file in every error text.
NORIX_IMAGE_API Expected<Image, String> decodeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format,
                                                    int64_t maxPixels,
                                                    int64_t maxBytes = std::numeric_limits<int64_t>::max(),
                                                    const char* name = nullptr);

} // namespace Norix::ImageDecoding
