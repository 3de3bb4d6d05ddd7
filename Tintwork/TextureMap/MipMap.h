#pragma once
// One mip-map level of an image texture and the level chain builder.

#include <cstdint>

#include "NorixLib/base/Stack.h"
#include "NorixLibImage/Image.h"
#include "Tintwork/Export.h"

namespace Norix {

class Scheduler;

/// Pixel (x, y) at byte (y * width + x) * bytes per pixel of the texture's
/// format. `data` is empty while the level is out of core; `byteSize`
/// stays set.
struct MipMap {
    ImageBuffer data;
    Pixel size;
    int64_t byteSize = 0;
};

namespace Detail {

/// Appends levels 1 .. n-1 (down to 1 x 1) to `levels`, which holds level 0
/// of the descriptor's size and format. Levels above 10 rows are filtered
/// in parallel on `scheduler`. A format outside 1-14 raises the stop
/// exception. REQUIRES: the caller holds the texture's mutex.
TINTWORK_API void generateMipLevels(Stack<MipMap>& levels, const Image::Descriptor& descriptor, Scheduler& scheduler);

/// The chain's sizes for a level-0 size: each step halves in single
/// precision, rounding up on odd steps and down on even ones (at least 1).
TINTWORK_API Pixel nextMipLevelSize(Pixel size, int32_t step);

} // namespace Detail
} // namespace Norix
