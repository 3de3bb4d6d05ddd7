#pragma once
// Writes a bitmap as an 8-bit RGB PNG (libpng), replacing the file safely.

#include <string>

#include "NorixLib/base/Export.h"
#include "NorixLib/ui/Bitmap.h"

namespace Norix {

/// False with the reason in error when encoding or writing fails.
NORIX_API bool writePng(const std::string& path, const BitmapImpl<RgbBytes>& bitmap, std::string* error = nullptr);

} // namespace Norix
