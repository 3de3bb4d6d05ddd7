#pragma once
// Evaluator results as SSE lanes and back, kept in registers. An RgbAlpha
// travels between functions as two 64-bit halves (red and green, blue and
// alpha) in two registers; building it from a vector lane by lane, or a
// vector from its fields, makes the compiler go through the stack and the
// load that follows waits for the store. These helpers move each 64-bit half
// as one integer instead, which stays in registers. SSE 4.1: the Tintwork
// target carries -msse4.1 to whoever links it.

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "NorixLib/geometry/Float4.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix::ResultLanes {

/// (r, g, b, a) in lanes 0 to 3.
inline Float4 lanes(const RgbAlpha& c) {
    int64_t low, high;
    std::memcpy(&low, &c.r, sizeof low);
    std::memcpy(&high, &c.b, sizeof high);
    return Float4(_mm_castsi128_ps(_mm_unpacklo_epi64(_mm_cvtsi64_si128(low), _mm_cvtsi64_si128(high))));
}

/// (value, alpha) in lanes 0 and 1; lanes 2 and 3 are 0.
inline Float4 lanes(const MonoAlpha& m) {
    int64_t both;
    std::memcpy(&both, &m.value, sizeof both);
    return Float4(_mm_castsi128_ps(_mm_cvtsi64_si128(both)));
}

inline RgbAlpha rgbAlpha(const Float4& v) {
    const int64_t low = _mm_cvtsi128_si64(_mm_castps_si128(v.native()));
    const int64_t high = _mm_cvtsi128_si64(_mm_castps_si128(_mm_movehl_ps(v.native(), v.native())));
    RgbAlpha c;
    std::memcpy(&c.r, &low, sizeof low);
    std::memcpy(&c.b, &high, sizeof high);
    return c;
}

/// Lane 0 as the value, lane 1 as the alpha.
inline MonoAlpha monoAlpha(const Float4& v) {
    const int64_t both = _mm_cvtsi128_si64(_mm_castps_si128(v.native()));
    MonoAlpha m;
    std::memcpy(&m.value, &both, sizeof both);
    return m;
}

/// Lane `L` in every lane.
template <int L>
inline Float4 broadcast(const Float4& v) {
    return Float4(_mm_shuffle_ps(v.native(), v.native(), _MM_SHUFFLE(L, L, L, L)));
}

/// The lanes of `b` where `mask` is set (all bits), else those of `a`.
inline Float4 select(const Float4& mask, const Float4& b, const Float4& a) {
    return Float4(_mm_blendv_ps(a.native(), b.native(), mask.native()));
}

/// A mask with all bits set in the lanes whose flag is true.
inline Float4 laneMask(bool x, bool y, bool z, bool w) {
    return Float4(_mm_castsi128_ps(_mm_setr_epi32(-int32_t(x), -int32_t(y), -int32_t(z), -int32_t(w))));
}

/// A slot's colour and mono as lanes: its map's answer, or its constants.
inline Float4 slotColor(const ColorOrMapEvaluator& slot, const IShadeContext& context, MapCache* cache) {
    const IMapEvaluator* map = slot.map();
    if (map != nullptr) {
        return lanes(map->evalColor(context, cache));
    }
    const RgbAlpha& c = slot.constantColor();
    return Float4(_mm_loadu_ps(&c.r));
}
inline Float4 slotMono(const ColorOrMapEvaluator& slot, const IShadeContext& context, MapCache* cache) {
    const IMapEvaluator* map = slot.map();
    if (map != nullptr) {
        return lanes(map->evalMono(context, cache));
    }
    const MonoAlpha& m = slot.constantMono();
    return Float4(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&m.value))));
}

} // namespace Norix::ResultLanes
