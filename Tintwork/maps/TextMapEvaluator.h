#pragma once
// The text map's per-point part: a line of text rasterised once, when the
// evaluator is built, at three times the font size, and shown in screen
// space at one third of that size, tiled in rows that each move one third
// of a tile to the left. Read-only after construction; any number of
// rendering threads evaluate one evaluator at once.

#include <cstdint>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/String.h"
#include "NorixLib/ui/Bitmap.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// The text map's settings ("text", "textColor", "backgroundColor", "fontSize").
struct TextMapSettings {
    String text = String::fromAscii("TextMap");
    Rgb textColor{1.0f, 1.0f, 1.0f, 0.0f};
    Rgb backgroundColor{};
    int32_t fontSize = 12;
};

class TINTWORK_API TextMapEvaluator final : public IMapEvaluator {
public:
    /// The most pixels a rasterised text may have (16 Mi, 256 MiB of Rgb).
    static constexpr int64_t kMaxBitmapPixels = int64_t(1) << 24;

    /// Rasterises the text (none when it is empty); throws Norix::Exception
    /// when the font cannot be loaded or the text's bitmap would have more
    /// than kMaxBitmapPixels pixels.
    explicit TextMapEvaluator(const TextMapSettings& settings);

    /// The pattern's colour at the screen position (x, y) in pixels; the
    /// background where the bitmap is empty.
    Rgb patternColor(float x, float y) const;

    /// The pattern at the pixel centres of a size.x by size.y image (row i,
    /// column j at the screen position (j, i)); empty for a size without
    /// pixels.
    BitmapImpl<Rgb> fill(Pixel size) const;

    /// The pattern at the point's screen position (an environment lookup
    /// projects its ray's end), alpha 1; the background where the point has
    /// no finite screen position.
    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;

    const BitmapImpl<Rgb>& bitmap() const { return m_bitmap; }

private:
    Rgb colorAt(const IShadeContext& context) const;

    BitmapImpl<Rgb> m_bitmap;
    Rgb m_background;
};

} // namespace Norix
