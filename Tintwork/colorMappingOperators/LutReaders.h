#pragma once
// Readers of the two LUT file forms, ".cube" and ".3dl", into the tables of
// a LUT. Both answer 0 when the file was read and 3 (non-standard format)
// when it was not. Sizes from the file are checked before anything is
// allocated: a table needs at least 2 entries per axis (fewer give nothing
// to interpolate), a 3D table at most 1290 per axis (the most whose sample
// count a 32-bit count holds); the buffers grow only with the lines really
// read, so a large declared size alone allocates nothing. A ".3dl" without sample lines (an empty
// file, or a shaper alone) has no table to apply and does not read.
// A 3D table larger per axis than the caller's `maxSize3D` (the LUT's
// inverse limit) answers 6 (too large) as soon as that is known: at the
// ".cube" size line, before any sample, or at the ".3dl" sample past it.

#include <cstdint>

#include "NorixLib/base/Optional.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/LutTables.h"

namespace Norix {

inline constexpr int32_t kLutReadOk = 0;
inline constexpr int32_t kLutReadNonStandard = 3;
inline constexpr int32_t kLutReadTooLarge = 6;
inline constexpr int32_t kLutMaxSize1D = INT32_MAX;
/// 1290^3 is the largest cube below 2^31.
inline constexpr int32_t kLutMaxSize3D = 1290;

/// Fills the slots with the tables read; a failed file leaves only the
/// tables that got all their samples. `title` from a "TITLE" line.
TINTWORK_API int32_t readCubeFile(Io::BinaryInputStream& stream, Optional<Lut1D>& lut1D, Optional<Lut3D>& lut3D,
                                  String& title, int32_t maxSize3D = kLutMaxSize3D);
TINTWORK_API int32_t read3dlFile(Io::BinaryInputStream& stream, Optional<Lut1D>& lut1D, Optional<Lut3D>& lut3D,
                                 int32_t maxSize3D = kLutMaxSize3D);

} // namespace Norix
