#pragma once
// Text laid out with a small vector font of line strokes: each segment goes
// to a callback, for drawing with lines. One text line is 1 high; the first
// baseline is at y = -1 and each line feed moves down by 1.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h" // Vector2

namespace Norix {

namespace LineFontRenderer {

struct Stroke {
    int32_t pointCount = 0;
    const Vector2* points = nullptr;
};

struct Glyph {
    float advance = 0;
    int32_t strokeCount = 0;
    const Stroke* strokes = nullptr;
};

struct LineFont {
    float descent = 0;            ///< below the last baseline (negative)
    const Glyph* glyphs[128] = {}; ///< by character code; null for none
};

/// The built-in font: glyphs for codes 32 to 127.
NORIX_API const LineFont& getFont();
/// Calls the function with each segment's start and end, in text, stroke and point order.
NORIX_API void drawText(StringView text, const LineFont& font, const Function<void(Vector2, Vector2)>& segment);
/// (widest line width, lowest y); (0, 0) for empty text.
NORIX_API Vector2 getTextBounds(StringView text, const LineFont& font);

} // namespace LineFontRenderer
} // namespace Norix
