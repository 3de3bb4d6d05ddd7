#pragma once
// The four evaluator operations as function objects over one colour-or-map
// slot, and the weighted sums of their results, for the maps that run the
// same steps for colour, mono, bump and slope moments (tile, triplanar).

#include "Tintwork/maps/MapEvaluator.h"

namespace Norix::SlotOperations {

struct Color {
    RgbAlpha operator()(const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* cache) const {
        return slot.color(c, cache);
    }
};
struct Mono {
    MonoAlpha operator()(const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* cache) const {
        return slot.mono(c, cache);
    }
};
struct Bump {
    Dir operator()(const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* cache) const {
        return slot.bump(c, cache);
    }
};
struct SlopeMoments {
    NormalFilteringData operator()(const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* cache) const {
        return slot.slopeMoments(c, cache);
    }
};

/// w times every component.
inline RgbAlpha scaled(const RgbAlpha& c, float w) { return RgbAlpha{c.r * w, c.g * w, c.b * w, c.a * w}; }
inline MonoAlpha scaled(const MonoAlpha& m, float w) { return MonoAlpha{m.value * w, m.alpha * w}; }
inline Dir scaled(const Dir& d, float w) { return Dir(d * Float4(w)); }
inline NormalFilteringData scaled(const NormalFilteringData& n, float w) {
    return NormalFilteringData{n.slopes * Float4(w), n.moments * Float4(w)};
}

/// Component by component.
inline RgbAlpha sum(const RgbAlpha& a, const RgbAlpha& b) {
    return RgbAlpha{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline MonoAlpha sum(const MonoAlpha& a, const MonoAlpha& b) { return MonoAlpha{a.value + b.value, a.alpha + b.alpha}; }
inline Dir sum(const Dir& a, const Dir& b) { return Dir(Float4(a) + Float4(b)); }
inline NormalFilteringData sum(const NormalFilteringData& a, const NormalFilteringData& b) {
    return NormalFilteringData{a.slopes + b.slopes, a.moments + b.moments};
}

} // namespace Norix::SlotOperations
