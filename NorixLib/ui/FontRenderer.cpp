/*
 * Draws one line of text in two passes over the same shaped glyphs: the first sums advances into a
 * box, the second rasterises into a block of coverage values from 0 to 1. The render methods then
 * blend the text colour through that block into float, byte or Rgb pixels. Both passes use one
 * FreeType face, whose size must be set beforehand and whose glyph slot they change even from
 * const methods, so two threads must not use one renderer at once.
 */
#include "NorixLib/ui/FontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/FileAccess.h"

namespace Norix {
namespace {

using Lanes = std::array<float, 4>;

/// The faces ship with the system's font package; each file is read once
/// and kept for the life of the process, as built-in data would be.
const std::string* fontData(FontWeight weight) {
    static const char* const kFiles[] = {
        "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
        "/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf",
        "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
    };
    static std::string data[3];
    static std::once_flag once[3];
    int index = int(weight);
    if (index < 0 || index > 2) {
        return nullptr;
    }
    // A read that yields no bytes is not repeated, so that weight stays null until the process
    // ends. The bytes must not change later, because FreeType reads memory faces in place.
    std::call_once(once[index], [index] { data[index] = Platform::readWholeFile(kFiles[index]).bytes.value_or(""); });
    return data[index].empty() ? nullptr : &data[index];
}

String freeTypeError(FT_Error error) {
    // FreeType built without its error strings has no text for any code.
    const char* text = FT_Error_String(error);
    return text == nullptr ? String() : String::fromUtf8(text, '?');
}

float bitsToFloat(int32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int32_t floatToBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

/// e ≈ v^power through the float's exponent bits.
float roughPower(float v, float factor, float power) {
    // A positive float's bits, read as an integer, grow roughly with its log2, so multiplying them
    // by power raises v to it. The factor offsets the exponent bias, which is scaled as well.
    return bitsToFloat(int32_t(std::lrintf(float(floatToBits(factor * v)) * power)));
}

// Converts the fourth lane too, so an opacity kept there has to be read first.
Lanes toLinear(Lanes v) {
    for (float& x : v) x = Detail::fontToLinear(x);
    return v;
}

Lanes toDisplay(Lanes v) {
    for (float& x : v) x = Detail::fontToDisplay(x);
    return v;
}

Lanes lanesOf(float v) { return {v, v, v, v}; }
Lanes lanesOf(const RgbBytes& v) { return {v.r / 255.0f, v.g / 255.0f, v.b / 255.0f, 1.0f}; }
Lanes lanesOf(const Rgb& v) { return {v.r, v.g, v.b, v.w}; }

// Clamping comes before the cast, since larger values do not fit a byte: 1.2 gives 255.
uint8_t toByte(float v) { return uint8_t(std::lrintf(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void store(float& out, const Lanes& v) { out = (v[0] + v[1] + v[2]) / 3.0f; }
void store(RgbBytes& out, const Lanes& v) { out = {toByte(v[0]), toByte(v[1]), toByte(v[2])}; }
void store(Rgb& out, const Lanes& v) { out = {v[0], v[1], v[2], v[3]}; }

// Row 0 is the top of the text. Empty values mean there is nothing to draw; at() checks no bounds.
struct Coverage {
    int32_t width = 0, height = 0;
    std::vector<float> values;
    float at(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

struct Box {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x1 - x0 <= 0 || y1 - y0 <= 0; }
};

// Rounds down for negative values too, where plain division goes towards zero: -1 gives -(64 / 64)
// = -1, not 0. ceilDiv64 mirrors it, so 65 gives 2.
int64_t floorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
int64_t ceilDiv64(int64_t v) { return -floorDiv64(-v); }

} // namespace

namespace Detail {

float fontToLinear(float v) {
    if (v == 0) return 0;
    float e = roughPower(v, 1.4324804e10f, 0.8f);
    float r = 1.0f / std::sqrt(e);
    // With e near v^0.8 and r near v^-0.4, both terms are near v^2.2. An error in e lowers one
    // term and raises the other, so it partly cancels. Zero returned early because r would be
    // infinite and the product NaN.
    return 0.6062223f * (v * v * v * r * r + v * v / std::sqrt(r));
}

float fontToDisplay(float v) {
    if (v == 0) return 0;
    float e = roughPower(v, 4.8150216e13f, 0.72727275f);
    // From e near v^(8/11), s is near v^(4/11) and k near v^(-2/11), which puts both terms of w
    // near v^(20/11). The fourth root at the end gives v^(5/11), that is v^(1/2.2). At zero this
    // line would be 0 / 0.
    float s = e / std::sqrt(e);
    float k = 1.0f / std::sqrt(s);
    float w = 0.62248904f * (v * s * s / std::sqrt(k) + v * v * k);
    return 1.0f / std::sqrt(1.0f / std::sqrt(w));
}

} // namespace Detail

struct alignas(16) FontRenderer::Impl {
    int pointSize = 10;
    FontWeight weight = FontWeight::Regular;
    FontAntialiasing antialiasing = FontAntialiasing::Smooth;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Lanes text = {1, 1, 1, 1};
    Lanes background = {0, 0, 0, 0};
    int sizeChanges = 0;

    FT_Int32 loadFlags(bool render) const {
        FT_Int32 flags = antialiasing == FontAntialiasing::Monochrome ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME
                                                                      : FT_LOAD_TARGET_LIGHT;
        return render ? flags | FT_LOAD_RENDER : flags;
    }

    /// Shapes the text and calls visit(glyph id, x advance) for each glyph.
    template <class Visit>
    void shape(StringView text, Visit&& visit) const {
        hb_buffer_t* buffer = hb_buffer_create();
        // Takes its scale from the face's current size, so advances come in 64ths of a pixel. It
        // holds its own reference to the face until hb_font_destroy.
        hb_font_t* font = hb_ft_font_create_referenced(face);
        hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.length()), 0,
                            int(text.length()));
        hb_shape(font, buffer, nullptr, 0);
        hb_buffer_normalize_glyphs(buffer);
        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            visit(infos[i].codepoint, positions[i].x_advance);
        }
        hb_font_destroy(font);
        hb_buffer_destroy(buffer);
    }

    Box measure(StringView text) const {
        if (text.length() == 0) {
            return {};
        }
        int64_t pen = 0;
        shape(text, [&](uint32_t glyph, int32_t advance) {
            FT_Load_Glyph(face, glyph, loadFlags(false));
            // The deltas correct the advance for the shift hinting gave the glyph's edges.
            // coverage() adds the same sum, which keeps its pen in step with this width.
            pen += advance + face->glyph->lsb_delta - face->glyph->rsb_delta;
        });
        Box box;
        // A pen of 1000 is 15.625 pixels and takes 16 columns. The height comes from the face, not
        // the glyphs: an ascender of 900 and a descender of -200 give 15 and -4, so 19 rows.
        box.x1 = int32_t(ceilDiv64(pen));
        box.y1 = int32_t(ceilDiv64(face->size->metrics.ascender));
        box.y0 = int32_t(floorDiv64(face->size->metrics.descender));
        return box;
    }

    Coverage coverage(StringView text, Pixel margin) const {
        Coverage out;
        Box box = measure(text);
        if (box.empty()) {
            return out;
        }
        out.width = box.x1 - box.x0 + 2 * margin.x;
        out.height = box.y1 - box.y0 + 2 * margin.y;
        out.values.assign(size_t(out.width) * size_t(out.height), 0.0f);
        int64_t penX = int64_t(margin.x - box.x0) * 64;
        int64_t penY = int64_t(box.y1 + margin.y) * 64;
        shape(text, [&](uint32_t glyph, int32_t advance) {
            if (antialiasing != FontAntialiasing::Monochrome) {
                // The pen's fraction shifts the outline and its whole pixels go into col: penX 200
                // shifts by 8/64 and starts at column 3. Monochrome glyphs stay on whole pixels.
                FT_Vector delta{FT_Pos(penX % 64), FT_Pos(penY % 64)};
                FT_Set_Transform(face, nullptr, &delta);
            }
            if (FT_Load_Glyph(face, glyph, loadFlags(true)) == 0) {
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                int64_t col = floorDiv64(penX) + face->glyph->bitmap_left;
                int64_t row = floorDiv64(penY) - face->glyph->bitmap_top;
                bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
                for (unsigned r = 0; r < bitmap.rows; ++r) {
                    int64_t y = row + r;
                    // Glyphs can reach beyond their advance, so whatever falls outside the block
                    // is cut off.
                    if (y < 0) continue;
                    if (y >= out.height) break;
                    // pitch is signed; without the 64-bit cast, the unsigned r would make the
                    // product unsigned.
                    const uint8_t* source = bitmap.buffer + int64_t(r) * bitmap.pitch;
                    for (unsigned c = 0; c < bitmap.width; ++c) {
                        int64_t x = col + c;
                        if (x < 0) continue;
                        if (x >= out.width) break;
                        float& target = out.values[size_t(y) * size_t(out.width) + size_t(x)];
                        if (mono) {
                            // Eight pixels share a byte, the leftmost in the highest bit: c = 10
                            // tests 0x20 in byte 1.
                            if ((source[c / 8] & (0x80 >> (c % 8))) != 0) target = 1.0f;
                        } else {
                            float m = source[c] / 255.0f;
                            // Overlapping glyphs add up without passing 1: 0.5 over 0.5 gives
                            // 0.75.
                            target = (1 - m) * target + m;
                        }
                    }
                }
            }
            penX += advance + face->glyph->lsb_delta - face->glyph->rsb_delta;
        });
        // The transform stays with the face, so a leftover shift would move glyphs loaded later,
        // monochrome ones included.
        FT_Set_Transform(face, nullptr, nullptr);
        return out;
    }
};

FontRenderer::FontRenderer(int pointSize, FontWeight weight, const Rgb& textColor, const Optional<Rgb>& background)
    : m_impl(std::make_unique<Impl>()) {
    FT_Init_FreeType(&m_impl->library);
    try {
        setFont(pointSize, weight);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the library is released
        // here, together with any face already opened.
        FT_Done_FreeType(m_impl->library);
        throw;
    }
    setTextColor(textColor);
    if (background) {
        setBackgroundColor(*background, 1.0f);
    }
}

FontRenderer::~FontRenderer() {
    if (m_impl->face != nullptr) {
        FT_Done_Face(m_impl->face);
    }
    FT_Done_FreeType(m_impl->library);
}

void FontRenderer::setFont(int pointSize, FontWeight weight) {
    Impl& d = *m_impl;
    if (weight != d.weight || d.face == nullptr) {
        const std::string* data = fontData(weight);
        FT_Face face = nullptr;
        // Without font data the pointer is null, which FreeType answers with an error. The old
        // face is released only once the new one has loaded.
        FT_Error error = FT_New_Memory_Face(d.library, data ? reinterpret_cast<const FT_Byte*>(data->data()) : nullptr,
                                            data ? FT_Long(data->size()) : 0, 0, &face);
        if (error != 0) {
            throw Exception(freeTypeError(error));
        }
        if (d.face != nullptr) {
            FT_Done_Face(d.face);
        }
        d.face = face;
        // The size belongs to the face, so a new face needs it set even when the number is
        // unchanged, as from Regular 10 to Bold 10.
        d.pointSize = 0;
        d.weight = weight;
    }
    if (pointSize != d.pointSize) {
        // Sizes are points in 64ths at 96 dpi, and a width of 0 means the same as the height: 12
        // points give 12 * 96 / 72 = 16 pixels per em.
        FT_Error error = FT_Set_Char_Size(d.face, 0, FT_F26Dot6(pointSize) * 64, 96, 96);
        ++d.sizeChanges;
        if (error != 0) {
            throw Exception(freeTypeError(error));
        }
    }
    d.pointSize = pointSize;
}

void FontRenderer::setPointSize(int pointSize) { setFont(pointSize, m_impl->weight); }
void FontRenderer::setFontWeight(FontWeight weight) { setFont(m_impl->pointSize, weight); }
int FontRenderer::getPointSize() const { return m_impl->pointSize; }
FontWeight FontRenderer::getFontWeight() const { return m_impl->weight; }
FontAntialiasing FontRenderer::getAntialiasing() const { return m_impl->antialiasing; }
void FontRenderer::setAntialiasing(FontAntialiasing antialiasing) {
    m_impl->antialiasing = antialiasing == FontAntialiasing::Monochrome ? antialiasing : FontAntialiasing::Smooth;
}
void FontRenderer::setTextColor(const Rgb& color) { m_impl->text = {color.r, color.g, color.b, 1.0f}; }
Rgb FontRenderer::getTextColor() const { return {m_impl->text[0], m_impl->text[1], m_impl->text[2], 0}; }
void FontRenderer::setBackgroundColor(const Rgb& color, float opacity) {
    m_impl->background = {color.r, color.g, color.b, opacity};
}
Rgb FontRenderer::getBackgroundColor() const {
    return {m_impl->background[0], m_impl->background[1], m_impl->background[2], 0};
}
float FontRenderer::getBackgroundOpacity() const { return m_impl->background[3]; }
int FontRenderer::getSizeChangeCount() const { return m_impl->sizeChanges; }

Pixel FontRenderer::getTextExtent(StringView text) const {
    Box box = m_impl->measure(text);
    return {box.x1 - box.x0, box.y1 - box.y0};
}

namespace {

// New bitmaps start from the background colour at full strength; its opacity only reaches the
// fourth component of an Rgb pixel.
template <class T>
T backgroundPixel(const Lanes& background) {
    T pixel{};
    store(pixel, background);
    return pixel;
}

template <>
float backgroundPixel<float>(const Lanes& b) {
    return (b[0] + b[1] + b[2]) / 3.0f;
}

// Covers the whole bitmap with copies of the block, exactly one if the sizes match, as in
// renderBitmap. The block must not be empty, since W and H are divisors.
template <class T>
void blendBlocks(BitmapImpl<T>& bitmap, const Coverage& coverage, Lanes text, Flags<FontRendererSetting> settings) {
    bool linear = settings.has(FontRendererSetting::LinearColors);
    bool topFirst = settings.has(FontRendererSetting::TopRowFirst);
    if (!linear) text = toLinear(text);
    const int32_t W = coverage.width, H = coverage.height;
    for (int32_t i = 0; i < bitmap.height; ++i) {
        int32_t g = topFirst ? i : bitmap.height - 1 - i;
        int32_t k = g / H;
        // Tile rows are staggered by half a block, like bricks: with W = 40, row 1 shifts by 20
        // and row 2 by 40, which wraps to 0.
        int32_t shift = int32_t((int64_t(W) * k) / 2);
        for (int32_t j = 0; j < bitmap.width; ++j) {
            float a = coverage.at(int32_t((int64_t(shift) + j) % W), g % H);
            T& pixel = bitmap.at(j, i);
            Lanes p = lanesOf(pixel);
            if (!linear) p = toLinear(p);
            Lanes v;
            for (int l = 0; l < 4; ++l) v[size_t(l)] = (1 - a) * p[size_t(l)] + a * text[size_t(l)];
            store(pixel, linear ? v : toDisplay(v));
        }
    }
}

} // namespace

template <class T>
BitmapImpl<T> FontRenderer::renderBitmap(StringView text, Pixel margin, Flags<FontRendererSetting> settings) const {
    Coverage coverage = m_impl->coverage(text, margin);
    if (coverage.values.empty()) {
        return {};
    }
    BitmapImpl<T> bitmap(coverage.width, coverage.height, backgroundPixel<T>(m_impl->background));
    blendBlocks(bitmap, coverage, m_impl->text, settings);
    return bitmap;
}

template <class T>
BitmapImpl<T> FontRenderer::renderTiledBitmap(StringView text, Pixel size, Pixel margin,
                                              Flags<FontRendererSetting> settings) const {
    // A negative size counts as 0, and text without coverage still returns the plain background.
    BitmapImpl<T> bitmap(std::max(size.x, 0), std::max(size.y, 0), backgroundPixel<T>(m_impl->background));
    Coverage coverage = m_impl->coverage(text, margin);
    if (!coverage.values.empty()) {
        blendBlocks(bitmap, coverage, m_impl->text, settings);
    }
    return bitmap;
}

template <class T>
void FontRenderer::renderToBitmap(BitmapImpl<T>& bitmap, StringView text, Pixel position, Pixel margin,
                                  Flags<FontRendererSetting> settings) const {
    Coverage coverage = m_impl->coverage(text, margin);
    if (coverage.values.empty()) {
        return;
    }
    bool linear = settings.has(FontRendererSetting::LinearColors);
    bool topFirst = settings.has(FontRendererSetting::TopRowFirst);
    Lanes t = m_impl->text, b = m_impl->background;
    // Read before toLinear, which would change the opacity as well: 0.5 would become about 0.22.
    float o = b[3];
    if (!linear) {
        t = toLinear(t);
        b = toLinear(b);
    }
    const int32_t H = coverage.height;
    int32_t rowBegin = std::max(position.y, 0), rowEnd = std::min(position.y + H, bitmap.height);
    int32_t colBegin = std::max(position.x, 0), colEnd = std::min(position.x + coverage.width, bitmap.width);
    for (int32_t i = rowBegin; i < rowEnd; ++i) {
        // The flip stays within the block, not the bitmap: with H = 19 and position.y = 5, bitmap
        // row 5 takes source row 18.
        int32_t source = topFirst ? i - position.y : H - 1 - (i - position.y);
        for (int32_t j = colBegin; j < colEnd; ++j) {
            float a = coverage.at(j - position.x, source);
            T& pixel = bitmap.at(j, i);
            Lanes p = lanesOf(pixel);
            if (!linear) p = toLinear(p);
            Lanes v;
            // The background is laid over the pixel first, across the whole block with its margin,
            // then the text over both: pixel 0, background 1, text 0 with o and a at 0.5 give
            // 0.25.
            for (size_t l = 0; l < 4; ++l) v[l] = ((1 - o) * p[l] + o * b[l]) * (1 - a) + a * t[l];
            store(pixel, linear ? v : toDisplay(v));
        }
    }
}

// The templates are defined only in this source, so each pixel type needs its instantiation here,
// along with matching lanesOf and store overloads.
#define NORIX_FONT_RENDERER_PIXEL(T)                                                                               \
    template NORIX_API BitmapImpl<T> FontRenderer::renderBitmap<T>(StringView, Pixel, Flags<FontRendererSetting>)  \
        const;                                                                                                     \
    template NORIX_API BitmapImpl<T> FontRenderer::renderTiledBitmap<T>(StringView, Pixel, Pixel,                  \
                                                                        Flags<FontRendererSetting>) const;         \
    template NORIX_API void FontRenderer::renderToBitmap<T>(BitmapImpl<T>&, StringView, Pixel, Pixel,              \
                                                            Flags<FontRendererSetting>) const;
NORIX_FONT_RENDERER_PIXEL(float)
NORIX_FONT_RENDERER_PIXEL(RgbBytes)
NORIX_FONT_RENDERER_PIXEL(Rgb)

} // namespace Norix
