#pragma once
// What the map evaluator fuzz targets share: the input read as
// little-endian 32-bit fields (and single bytes) in order, missing bytes
// read as 0, and colour-or-map slots whose constant or input answers come
// from those fields.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"
#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace TintworkFuzz {

class Fields {
public:
    Fields(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(u8()) << (8 * i);
        }
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    bool flag() { return (u32() & 1u) != 0; }
    Norix::Dir dir() {
        const float x = f32(), y = f32(), z = f32();
        return Norix::Dir(x, y, z);
    }
    Norix::Rgb rgb() {
        const float r = f32(), g = f32(), b = f32();
        return Norix::Rgb{r, g, b};
    }
    Norix::Vector2 vec2() {
        const float x = f32(), y = f32();
        return Norix::Vector2{x, y};
    }
    /// A text of up to 63 characters from `alphabet`.
    Norix::String text(const char* alphabet) {
        const size_t letters = std::strlen(alphabet);
        std::string s(u8() % 64u, ' ');
        for (char& c : s) {
            c = alphabet[u8() % letters];
        }
        return Norix::String::fromAscii(s.c_str());
    }
    bool exhausted() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

using namespace Norix;

// A slot input whose answers come from the fuzz bytes too.
class FixedInput final : public IMapEvaluator {
public:
    FixedInput(Fields& f)
        : m_color{f.f32(), f.f32(), f.f32(), f.f32()}, m_mono{f.f32(), f.f32()}, m_bump(f.dir()),
          m_moments{Float4(f.f32(), f.f32(), f.f32(), f.f32()), Float4(f.f32(), f.f32(), f.f32(), f.f32())} {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return m_color; }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return m_mono; }
    Dir evalBump(const IShadeContext&, MapCache*) const override { return m_bump; }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override { return m_moments; }

private:
    RgbAlpha m_color;
    MonoAlpha m_mono;
    Dir m_bump;
    NormalFilteringData m_moments;
};

inline ColorOrMapEvaluator slot(Fields& f) {
    const Rgb color = f.rgb();
    if (!f.flag()) {
        return ColorOrMapEvaluator(color);
    }
    return ColorOrMapEvaluator(color, makeSharedPtr<FixedInput>(f));
}

} // namespace TintworkFuzz
