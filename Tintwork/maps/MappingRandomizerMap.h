#pragma once
// The mapping randomizer's settings and evaluator. Per object, material or
// primitive (as the Randomization chooses) it draws an offset, a rotation
// and a scale per uvw axis and evaluates its input under the transformed
// coordinates, through a shade context that answers the coordinate queries
// (uvw, footprint, bump base, position, fallback uvw, traced rays) with
// transformed values. Optionally the uvw plane is cut into cells, each
// drawing its own transform (stochastic tiling), and a point near a cell
// border blends its cell with the eight around it, plainly or with a
// contrast-keeping correction. The draws are the 96-bit integer mix of the
// lookup2 hash (jenkinsMix, shared with the clouds) of the point's 64-bit
// hash and a tag per parameter, so a scene's look depends only on its
// settings. The evaluator is read-only
// once built; each evaluation keeps its context and the inner memos on the
// stack and allocates nothing.

#include <cstdint>

#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/RandomizedParam.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// The value a parameter draws for random bits r: between from and to, or
/// from + k step for k in 0 to |to - from| / step. A step that is not a
/// number or 0 means no stepping, a negative one counts as its size; the
/// count of steps saturates instead of wrapping.
TINTWORK_API float drawRandomizedParam(const RandomizedParam& param, uint32_t r);

/// "input" as its evaluator, the "randomization" flags and seed, the nine
/// ranges, "scale_lock" and the tiling settings, with their declared
/// defaults. Float settings that are not numbers count as 0.
struct MappingRandomizerSettings {
    RandomizationEvaluator randomization;
    RandomizedParam offsetU, offsetV, offsetW;
    RandomizedParam rotationU, rotationV, rotationW; ///< radians
    RandomizedParam scaleU{1.0f, 1.0f, 0.0f}, scaleV{1.0f, 1.0f, 0.0f}, scaleW{1.0f, 1.0f, 0.0f};
    bool scaleLock = false;
    float tilingCount = 1.0f;    ///< cells per tile, 1 to 10000
    bool tilingStochastic = false;
    float tilingBlending = 0.25f; ///< blend reach in cell widths, 0 to 1
    bool tilingHighQualityBlending = true;
    int32_t tilingMapChannel = 0;
    Vector2 tilingTileSize{1.0f, 1.0f};
    bool tilingLegacyRandomization = false;
};

class TINTWORK_API MappingRandomizerEvaluator final : public IMapEvaluator {
public:
    MappingRandomizerEvaluator(const MappingRandomizerSettings& settings, ColorOrMapEvaluator input);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The tags of the nine parameters, in settings order.
    static const uint32_t PARAMETER_TAGS[9];
    /// 0 for seed 0, else mix(seed, 0xDECAF, 0x9E3779B9).
    static uint32_t mixSeed(int32_t seed);
    /// The hash of cell (i, j) under the mixed seed.
    uint32_t cellHash(int32_t i, int32_t j) const;

    /// What one 64-bit hash draws: offsets, angles and scales per axis.
    struct Draw {
        float offset[3];
        float angle[3];
        float scale[3];
    };
    Draw draw(uint64_t hash) const;

    struct Parameter {
        uint32_t tag;
        RandomizedParam range;
    };
    const Parameter* parameters() const { return m_parameters; }
    float tilingCount() const { return m_count; }
    const Vector2& tileSize() const { return m_tileSize; }

private:
    template <class Op>
    typename Op::Value evaluate(const IShadeContext& context, MapCache* cache) const;
    /// The cell of grid coordinate (x, y) for hashing: floor, or truncation in legacy mode.
    uint32_t hashOfCellAt(float x, float y) const;

    Parameter m_parameters[9];
    bool m_scaleLock;
    float m_reach;
    bool m_highQuality;
    float m_count;
    bool m_stochastic;
    int32_t m_channel;
    Vector2 m_tileSize;
    bool m_legacy;
    uint32_t m_mixedSeed;
    RandomizationEvaluator m_randomization;
    ColorOrMapEvaluator m_input;
};

} // namespace Norix
