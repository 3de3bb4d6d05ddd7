#pragma once
// Tone curves in the .acv layout: big-endian 16-bit fields: version (4),
// curve count, then per curve a point count and (output, input) pairs on a
// 0 to 255 grid. Curve 0 applies to all channels, 1 to 3 to red, green, blue.

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"

namespace Norix {

/// The curves (only the first four are read; later ones stay default
/// curves), or an error text.
NORIX_API Expected<Curves, String> loadCurves(const Io::Path& file);
/// Writes every curve; false when the file cannot be written or a count
/// does not fit in 16 bits (more than 65,535 curves or points). An existing
/// file is replaced only by a complete new one.
NORIX_API bool saveCurves(const Curves& curves, const Io::Path& file);

} // namespace Norix
