#pragma once
// The multi map's evaluator: one of several slots per shading point, chosen
// by the point's randomisation hash (or, on a preview swatch, by u), with
// optional weights, a pull toward the slots' average, and hue, saturation
// and gamma varied per hash; all inputs may be blurred by widening their
// uvw footprint. Read-only once built; nothing is allocated per point.

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/Export.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

struct MultiMapSettings {
    RandomizationEvaluator randomization;
    float mixAmount = 0.0f;
    float hueRandomization = 0.0f;
    float saturationRandomization = 0.0f;
    float gammaRandomization = 0.0f;
    float blurMultiplier = 1.0f;
};

/// A number in [0, 1) with 23 random bits from three words (the 96-bit mix
/// of the lookup2 hash; the top 23 bits of its third word).
TINTWORK_API float multiMapUnitRandom(uint32_t a, uint32_t b, uint32_t c);

/// A float as the preview hash: truncated toward zero into 64 bits, a value
/// of 2^63 or more as its unsigned form, a negative one as its signed form;
/// NaN is 0 and values past either end are held at that end.
TINTWORK_API uint64_t multiMapPreviewHash(float value);

class TINTWORK_API MultiMapEvaluator final : public IMapEvaluator {
public:
    /// One slot ready for evaluation, and its frequency.
    struct Slot {
        ColorOrMapEvaluator map;
        float frequency = 1.0f;
    };

    MultiMapEvaluator(const MultiMapSettings& settings, Array<Slot> slots);

    /// The slot index of the hash (0 without slots).
    int32_t chooseSlot(uint64_t hash) const;
    /// The point's hash: by u of uvw channel 0 on a preview, else the
    /// randomisation hash (0 when it has none).
    uint64_t hashAt(const IShadeContext& context) const;
    /// Whether the choice follows the frequencies (else hash mod count).
    bool isWeighted() const { return m_weighted; }

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    template <class Result, class Ask, class Vary>
    Result evaluate(const IShadeContext& context, MapCache* cache, Ask ask, Vary vary) const;

    RandomizationEvaluator m_randomization;
    Array<ColorOrMapEvaluator> m_slots;
    // The weighted chooser's frequencies and running sums (empty when uniform).
    Array<float> m_frequencies;
    Array<float> m_runningSums;
    bool m_weighted = false;
    float m_mixLow;
    float m_mixHigh;
    float m_hueRandomization;
    float m_saturationRandomization;
    float m_gammaRandomization;
    float m_blurMultiplier;
};

} // namespace Norix
