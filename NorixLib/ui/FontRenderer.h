#pragma once
// Text to pixels with FreeType (faces, glyphs) and HarfBuzz (shaping): one
// line of text, measured and rasterised to a coverage block, then blended
// into a new bitmap (once or tiled) or into an existing one, in linear light
// unless LinearColors is set.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/String.h"
#include "NorixLib/ui/Bitmap.h"

namespace Norix {

/// The library's three faces.
enum class FontWeight : int32_t { Regular = 0, Light = 1, Bold = 2 };

enum class FontAntialiasing : int32_t { Smooth = 0, Monochrome = 1 };

enum class FontRendererSetting : uint32_t {
    TopRowFirst = 1,  ///< row 0 receives the top of the text; otherwise rows are flipped
    LinearColors = 2, ///< blend values as they are, without the conversion to linear light
};
NORIX_DECLARE_FLAGS_OPERATORS(FontRendererSetting)

class NORIX_API FontRenderer {
public:
    /// Throws Norix::Exception with FreeType's text when the face cannot be loaded.
    explicit FontRenderer(int pointSize = 10, FontWeight weight = FontWeight::Regular,
                          const Rgb& textColor = Rgb{1, 1, 1, 1}, const Optional<Rgb>& background = NONE);
    ~FontRenderer();
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    /// On failure the previous face and size stay.
    void setFont(int pointSize, FontWeight weight);
    void setPointSize(int pointSize);
    void setFontWeight(FontWeight weight);
    int getPointSize() const;
    FontWeight getFontWeight() const;
    FontAntialiasing getAntialiasing() const;
    void setAntialiasing(FontAntialiasing antialiasing);

    void setTextColor(const Rgb& color);
    Rgb getTextColor() const;
    void setBackgroundColor(const Rgb& color, float opacity);
    Rgb getBackgroundColor() const;
    float getBackgroundOpacity() const;

    /// Width and height of the text box; (0, 0) for empty text.
    Pixel getTextExtent(StringView text) const;

    template <class T>
    BitmapImpl<T> renderBitmap(StringView text, Pixel margin, Flags<FontRendererSetting> settings) const;
    template <class T>
    BitmapImpl<T> renderTiledBitmap(StringView text, Pixel size, Pixel margin, Flags<FontRendererSetting> settings) const;
    template <class T>
    void renderToBitmap(BitmapImpl<T>& bitmap, StringView text, Pixel position, Pixel margin,
                        Flags<FontRendererSetting> settings) const;

    /// How often the face's size was set on FreeType (for checking that an
    /// unchanged size is not set again).
    int getSizeChangeCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace Detail {
/// The bit-level approximations of v^2.2 and v^(1/2.2) used for blending.
NORIX_API float fontToLinear(float v);
NORIX_API float fontToDisplay(float v);
} // namespace Detail

} // namespace Norix
