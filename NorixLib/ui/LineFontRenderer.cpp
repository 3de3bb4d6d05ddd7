/*
 * Walks the text one UTF-16 unit at a time with a pen at x and y and turns the glyphs' strokes
 * into segments for the callback. Measuring repeats the same pen rules without the strokes, so a
 * change to advances or to which characters are skipped has to be made in both functions.
 */
#include "NorixLib/ui/LineFontRenderer.h"

#include <algorithm>

namespace Norix::LineFontRenderer {

void drawText(StringView text, const LineFont& font, const Function<void(Vector2, Vector2)>& segment) {
    float x = 0, y = -1;
    for (int64_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.data()[i];
        // Keeps the index inside the 128-entry table; a skipped character takes no width either.
        if (c >= 128) continue;
        if (c == u'\n') {
            x = 0;
            y -= 1;
            continue;
        }
        const Glyph* glyph = font.glyphs[c];
        if (glyph == nullptr) continue;
        for (int32_t s = 0; s < glyph->strokeCount; ++s) {
            const Stroke& stroke = glyph->strokes[s];
            // n points give n - 1 segments, so a single point draws nothing.
            for (int32_t p = 0; p + 1 < stroke.pointCount; ++p) {
                const Vector2 a = stroke.points[p], b = stroke.points[p + 1];
                segment({a.x + x, a.y + y}, {b.x + x, b.y + y});
            }
        }
        x += glyph->advance;
    }
}

Vector2 getTextBounds(StringView text, const LineFont& font) {
    if (text.length() == 0) return {0, 0};
    float widest = 0, line = 0;
    int lineFeeds = 0;
    for (int64_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.data()[i];
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lineFeeds;
        } else if (c < 128 && font.glyphs[c] != nullptr) {
            line += font.glyphs[c]->advance;
        }
    }
    widest = std::max(widest, line);
    // With two line feeds and a descent of -0.25, y is -(1 + 2) - 0.25 = -3.25.
    return {widest, -(1.0f + float(lineFeeds)) + font.descent};
}

} // namespace Norix::LineFontRenderer
