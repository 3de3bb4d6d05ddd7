#pragma once
// Drawing helpers on the headless bitmaps: fonts as the controls keep them,
// bitmaps stretched into rectangles of other bitmaps with a smoothing
// (halftone) filter, and bitmaps decoded from a module's resources. There is
// no window system here: a bitmap stands for the device context drawn into.

#include <cstdint>
#include <string>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "NorixLib/ui/Bitmap.h"
#include "NorixLib/window/Window.h"

namespace Norix {

/// A rectangle from (left, top) up to, not including, (right, bottom).
struct GdiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

namespace GdiUtils {

using Bitmap = BitmapImpl<RgbBytes>;

/// The font the controls would use: the height and weight, the face by name
/// (an empty name leaves the choice of face to the renderer).
NORIX_API AutoPtr<WinApi::FontDescription> createFont(int32_t height, int32_t weight, const String& faceName);

/// The whole bitmap stretched into the destination rectangle of the target,
/// each target pixel the average of the source area it covers. Parts of the
/// rectangle outside the target are left out; an empty bitmap or rectangle
/// draws nothing.
NORIX_API void drawBitmap(Bitmap& target, const Bitmap& bitmap, const GdiRect& destination);

/// The source rectangle of one bitmap stretched into the destination
/// rectangle of another, as drawBitmap does; a source rectangle reaching
/// outside its bitmap draws nothing.
NORIX_API void drawHdc(Bitmap& target, const Bitmap& source, const GdiRect& destination, const GdiRect& sourceRect);

/// The image stored as resource number `id` ("#" and its low 16 bits in
/// decimal, as integer resource names read) of the module loaded from
/// `modulePath` (the executable for an empty path), decoded from PNG with
/// transparent parts laid over `background`. Null when there is no such
/// resource or it does not decode.
NORIX_API AutoPtr<Bitmap> loadBitmapFromResource(uint32_t id, const std::string& modulePath, RgbBytes background);

} // namespace GdiUtils

} // namespace Norix
