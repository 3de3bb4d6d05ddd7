#pragma once
// The solid-noise map: classic three-dimensional Perlin gradient noise at the
// point its UV mapper gives, as one octave or a sum of octaves (a fractional
// count adds a last, partial octave), windowed by two thresholds into the
// blend of two colour slots. The tables are static; nothing allocates.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// Classic Perlin noise of the first three lanes; 0 at every lattice point,
/// roughly within [-1, 1].
TINTWORK_API float classicPerlinNoise(const Float4& point);

/// The permutation of 0 to 255, stored twice; and the twelve gradients.
TINTWORK_API extern const StaticArray<int32_t, 512> perlinPermutation;
TINTWORK_API extern const StaticArray<Float4, 12> perlinGradients;

enum class NoiseType : int32_t { Regular = 0, Fractal = 1 };

/// "type", "size", "levels", "minThreshold", "maxThreshold" ("phase" is
/// stored with the map but not read by the evaluation).
struct NoiseMapSettings {
    NoiseType type = NoiseType::Regular;
    float size = 0.1f;
    float levels = 6.0f;
    float minThreshold = 0.0f;
    float maxThreshold = 1.0f;
};

class TINTWORK_API NoiseMapEvaluator final : public IMapEvaluator {
public:
    static constexpr float kBumpStrength = 15.0f;
    /// The declared maximum of "levels"; larger stored counts are summed as
    /// this many octaves, so no stored value makes the octave loop unbounded.
    static constexpr float kMaxLevels = 20.0f;

    /// Never refuses: a stored type other than FRACTAL sums one octave, as
    /// REGULAR does.
    static Expected<SharedPtr<NoiseMapEvaluator>, String> create(UvMapperEvaluation uvMapper,
                                                                 const NoiseMapSettings& settings,
                                                                 ColorOrMapEvaluator color1,
                                                                 ColorOrMapEvaluator color2);

    NoiseMapEvaluator(UvMapperEvaluation uvMapper, const NoiseMapSettings& settings, ColorOrMapEvaluator color1,
                      ColorOrMapEvaluator color2);

    /// The octave sum at the point, mapped to (sum + 1) / 2.
    float computeNoiseValue(const IShadeContext& context) const;
    /// The weight of "color2": the noise value windowed by the thresholds.
    float blendFactor(const IShadeContext& context) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

private:
    UvMapperEvaluation m_uvMapper;
    ColorOrMapEvaluator m_color1;
    ColorOrMapEvaluator m_color2;
    float m_size;
    float m_levels;
    float m_minThreshold;
    float m_maxThreshold;
    float m_bumpStrength = kBumpStrength;
};

} // namespace Norix
