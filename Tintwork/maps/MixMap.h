#pragma once
// The mix map: a top layer blended over a bottom layer by one of 21 modes
// (some of them on values in a gamma-2.2 space), then mixed back with the
// bottom by the amount of a third slot, optionally through a smoothstep
// curve. Each layer is scaled by a multiplier and shifted by a contrast
// offset first. The result's alpha is the bottom's.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

enum class MixMode : int32_t {
    Add = 0,
    Subtract,
    Multiply,
    Divide,
    Minimum,
    Maximum,
    Mix,
    Gamma,
    Difference,
    Screen,
    Overlay,
    ColorDodge,
    ColorBurn,
    LinearBurn,
    LinearLight,
    SoftLight,
    HardLight,
    VividLight,
    PinLight,
    HardMix,
    Exclusion,
};
inline constexpr int32_t kMixModeCount = 21;

/// The item names of MixMode, in value order ("add" ... "exclusion").
TINTWORK_API const char* mixModeName(MixMode mode);
/// Whether "mixInSRgb" moves the blend of the mode into the gamma-2.2 space.
TINTWORK_API bool blendsInGammaSpace(MixMode mode);
/// The blend of one channel of the adjusted bottom and top.
TINTWORK_API float blendChannel(MixMode mode, float bottom, float top);

/// The mix map's properties; "uvwChannel" already resolved (-1 replaced by
/// the channel its input graph uses).
struct MixMapSettings {
    int32_t uvwChannel = 0;
    MixMode mode = MixMode::Add;
    bool mixInSRgb = true;
    float topMultiplier = 1.0f;
    float topContrast = 0.0f;
    float bottomMultiplier = 1.0f;
    float bottomContrast = 0.0f;
    bool mixingCurveEnable = false;
    float mixingCurveTopSaturationPosition = 0.7f;
    float mixingCurveBottomSaturationPosition = 0.3f;
};

class TINTWORK_API MixMapEvaluator : public IMapEvaluator {
public:
    /// The evaluator of the settings, specialised for its mode and whether
    /// it blends in the gamma-2.2 space: the per-point colour and mono paths
    /// call no blend function and test neither. Refuses a mode outside its
    /// 21 items.
    static Expected<SharedPtr<MixMapEvaluator>, String> create(const MixMapSettings& settings, ColorOrMapEvaluator mix,
                                                               ColorOrMapEvaluator top, ColorOrMapEvaluator bottom);

    /// The evaluator that blends through a function chosen here; the same
    /// results as create()'s.
    MixMapEvaluator(const MixMapSettings& settings, ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                    ColorOrMapEvaluator bottom);

    /// The mix amount x in [0, 1] from a mono value, through the curve.
    float shapeMixAmount(float value) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

protected:
    // The colour and mono through a blend of the adjusted layers' lanes
    // (bottom, top); defined and instantiated in the library only.
    template <class Blend>
    RgbAlpha colorBy(const Blend& blend, const IShadeContext& context, MapCache* cache) const;
    template <class Blend>
    MonoAlpha monoBy(const Blend& blend, const IShadeContext& context, MapCache* cache) const;

private:
    struct Curve {
        float top;
        float bottom;
    };

    using BlendFunction = Float4 (*)(Float4 bottom, Float4 top);

    /// The shaped mix amount: of the mix slot's map, or the constant one.
    float mixAmount(const IShadeContext& context, MapCache* cache) const;
    /// (1 - x) bottom + x blend, as the mean of red, green and blue.
    template <class Blend>
    float mixedMono(const Blend& blend, const Float4& bottom, const Float4& top, const IShadeContext& context,
                    MapCache* cache) const;

    int32_t m_uvwChannel;
    // The mode's blend of all four lanes, in the gamma-2.2 space when
    // "mixInSRgb" moves it there; null for a mode outside its items.
    BlendFunction m_blend;
    ColorOrMapEvaluator m_mix;
    ColorOrMapEvaluator m_top;
    float m_topMultiplier;
    float m_topContrast;
    ColorOrMapEvaluator m_bottom;
    float m_bottomMultiplier;
    float m_bottomContrast;
    Optional<Curve> m_mixingCurve;
    // The shaped mix amount of the mix slot's constant, used when the slot
    // has no map.
    float m_constantMixAmount;
};

} // namespace Norix
