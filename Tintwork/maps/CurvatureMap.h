#pragma once
// The curvature map's evaluator: a base input tinted towards a convex or a
// concave input where the surface bends. From two points offset along the
// normal, one outside and one inside, it casts short rays back towards the
// surface through the host; where a ray meets the shaded node again, the
// angle between the normal there and here, and the side it leans to, tell
// how much and which way the surface bends.

#include <cstdint>

#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

struct CurvatureMapSettings {
    int32_t maxSamplesCount = 16;
    float rayDirectionality = 0.6f;
    float distanceMultiplier = 1.0f;
    float colorSpread = 0.0f;
};

class TINTWORK_API CurvatureMapEvaluator final : public IMapEvaluator {
public:
    struct Inputs {
        ColorOrMapEvaluator base;
        ColorOrMapEvaluator convex;
        ColorOrMapEvaluator concave;
        ColorOrMapEvaluator distanceMap;
    };
    /// The most rays of one pass, whatever the stored sample count asks.
    static constexpr int32_t kMaxSamples = 100;

    CurvatureMapEvaluator(const CurvatureMapSettings& settings, Inputs inputs);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;

    /// The convex and concave weights at the point (at most one non-zero).
    struct Weights {
        float convex = 0.0f;
        float concave = 0.0f;
    };
    Weights weights(const IShadeContext& context, MapCache* cache) const;

    int32_t samples() const { return m_samples; }
    float lobeExponent() const { return m_lobe; }
    float spreadExponent() const { return m_spread; }

private:
    struct Accumulators;
    void samplePass(const IShadeContext& context, const PrecisePos& origin, const Dir& axis, bool side, float d,
                    Accumulators& into) const;

    Inputs m_inputs;
    int32_t m_samples;
    float m_lobe;
    float m_multiplier;
    float m_spread;
};

} // namespace Norix
