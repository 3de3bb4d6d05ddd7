#pragma once
// The seam between a map and the maps below it: the evaluator interface a
// map's evaluator implements, its result types, the per-point memo it passes
// on, and the evaluator of one colour-or-map slot (a constant, or an input
// map's evaluator). Evaluators are built once and then only read, by any
// number of rendering threads at once; none of these operations allocates.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

/// A colour result: red, green, blue, alpha.
struct RgbAlpha {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const RgbAlpha&) const = default;
};

/// A mono result: value, alpha.
struct MonoAlpha {
    float value = 0.0f, alpha = 0.0f;
    bool operator==(const MonoAlpha&) const = default;
};

/// Slope moments: the slope pair and two further floats, then the second
/// moments (xx, yy, xy, a fourth).
struct NormalFilteringData {
    Float4 slopes;
    Float4 moments;
};

/// The memo of one shading point, laid out as the host allocates it: seven
/// tags (an evaluator's address plus the result kind), seven 32-byte
/// entries holding the results at their start, and the number in use. The
/// caller zero-fills it before the point's first evaluation. Evaluators that
/// do not memoise pass it on unchanged; it may be null.
struct MapCache {
    static constexpr int32_t kCapacity = 7;
    struct alignas(16) Entry {
        unsigned char bytes[32];
    };
    uintptr_t tags[kCapacity];
    Entry entries[kCapacity];
    int32_t count;
};
static_assert(sizeof(MapCache) == 7 * 8 + 8 + 7 * 32 + 16, "the host's layout of a map cache");

/// The kinds of evaluator result, added to the evaluator's address in a tag.
enum class MapResultKind : uintptr_t { Color = 0, Mono = 1, Bump = 2, SlopeMoments = 3 };

/// The memoised form of one result: the stored entry of the tag when the
/// cache has it, else `compute()`, stored while the cache has room.
template <class Result, class Compute>
Result memoiseMapResult(MapCache* cache, const void* evaluator, MapResultKind kind, Compute&& compute) {
    static_assert(sizeof(Result) <= sizeof(MapCache::Entry) && std::is_trivially_copyable_v<Result>);
    const uintptr_t tag = reinterpret_cast<uintptr_t>(evaluator) + uintptr_t(kind);
    if (cache != nullptr) {
        // The count is the host's: never read beyond the entries.
        const int32_t count = cache->count < MapCache::kCapacity ? cache->count : MapCache::kCapacity;
        for (int32_t i = 0; i < count; ++i) {
            if (cache->tags[i] == tag) {
                Result stored;
                std::memcpy(&stored, cache->entries[i].bytes, sizeof(Result));
                return stored;
            }
        }
    }
    const Result result = compute();
    if (cache != nullptr && cache->count >= 0 && cache->count < MapCache::kCapacity) {
        std::memcpy(cache->entries[cache->count].bytes, &result, sizeof(Result));
        cache->tags[cache->count] = tag;
        ++cache->count;
    }
    return result;
}

class IMapEvaluator {
public:
    virtual ~IMapEvaluator() = default;
    virtual RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const = 0;
    virtual MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const = 0;
    virtual Dir evalBump(const IShadeContext&, MapCache*) const { return Dir(); }
    virtual NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const { return {}; }
};

/// The mean of red, green and blue, each weighted by the float 0.33333334.
inline float monoOf(float r, float g, float b) {
    constexpr float kThird = 0.33333334f;
    return r * kThird + g * kThird + b * kThird;
}

/// The constant answers of a map whose result does not depend on the point.
struct MapConstant {
    RgbAlpha color;
    MonoAlpha mono;
};

/// A map's evaluator and its optional constant part; when the constant is
/// present, callers use it instead of the evaluator.
struct OptimizedEvaluation {
    SharedPtr<const IMapEvaluator> evaluator;
    Optional<MapConstant> constant;
};

/// A colour-or-map input as a map's settings hold it: "color", "mapOn" and
/// the connected map's evaluator (null without a map). The default is black
/// with the switch on and no map.
struct ColorOrMapSettings {
    Rgb color;
    bool mapOn = true;
    SharedPtr<const IMapEvaluator> map;
};

/// One colour-or-map slot ready for evaluation: the colour's constants
/// (alpha 1) and, when the slot's map is switched on and not constant, that
/// map's evaluator. A map whose result is constant is folded into the
/// constants by whoever builds the slot.
class ColorOrMapEvaluator {
public:
    /// A plain colour.
    explicit ColorOrMapEvaluator(const Rgb& color = Rgb{})
        : m_color{color.r, color.g, color.b, 1.0f}, m_mono{monoOf(color.r, color.g, color.b), 1.0f} {}
    /// A colour with an input map's evaluator (null: the colour alone).
    ColorOrMapEvaluator(const Rgb& color, SharedPtr<const IMapEvaluator> map)
        : ColorOrMapEvaluator(color) {
        m_map = std::move(map);
    }
    /// A slot's settings: the map is kept only while "mapOn" is set.
    explicit ColorOrMapEvaluator(const ColorOrMapSettings& settings)
        : ColorOrMapEvaluator(settings.color, settings.mapOn ? settings.map : SharedPtr<const IMapEvaluator>()) {}
    /// A map that reported constant answers.
    explicit ColorOrMapEvaluator(const MapConstant& constant) : m_color(constant.color), m_mono(constant.mono) {}

    const IMapEvaluator* map() const { return m_map.get(); }
    const SharedPtr<const IMapEvaluator>& sharedMap() const { return m_map; }
    const RgbAlpha& constantColor() const { return m_color; }
    const MonoAlpha& constantMono() const { return m_mono; }

    RgbAlpha color(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalColor(context, cache) : m_color;
    }
    MonoAlpha mono(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalMono(context, cache) : m_mono;
    }
    Dir bump(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalBump(context, cache) : Dir();
    }
    NormalFilteringData slopeMoments(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalSlopeMoments(context, cache) : NormalFilteringData{};
    }

private:
    RgbAlpha m_color;
    MonoAlpha m_mono;
    SharedPtr<const IMapEvaluator> m_map;
};

/// (1 - w) a + w b on all four channels.
inline RgbAlpha lerp(const RgbAlpha& a, const RgbAlpha& b, float w) {
    const float k = 1.0f - w;
    return RgbAlpha{k * a.r + w * b.r, k * a.g + w * b.g, k * a.b + w * b.b, k * a.a + w * b.a};
}
/// (1 - w) a + w b on value and alpha.
inline MonoAlpha lerp(const MonoAlpha& a, const MonoAlpha& b, float w) {
    const float k = 1.0f - w;
    return MonoAlpha{k * a.value + w * b.value, k * a.alpha + w * b.alpha};
}

} // namespace Norix
