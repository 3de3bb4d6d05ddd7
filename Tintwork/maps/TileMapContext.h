#pragma once
// The shade context through which the tile map evaluates its tile colour and
// distortion inputs: it forwards every query to the wrapped context except
// uvw, default uvw, uvw footprint, position and the tile identifier (kind
// 9), which it answers from the tile. In override mode it stands for a
// point on the tile border (the distortion's look-ups). Lives on the
// evaluating thread's stack for one input call.

#include <cstdint>

#include "Tintwork/Export.h"
#include "Tintwork/OverridableShadeContext.h"
#include "Tintwork/maps/TileMapEvaluator.h"

namespace Norix {

class TINTWORK_API TileMapContext final : public OverridableShadeContext {
public:
    TileMapContext(const IShadeContext& wrapped, const TileMapEvaluator& evaluator, const TileShape& tile,
                   const Vector2& patternScale)
        : OverridableShadeContext(wrapped), tileId(tile.tileId), point(tile.point), tileRect(tile.rect),
          patternScale(patternScale), m_evaluator(&evaluator) {}

    Pos getUvw(int32_t channel) const override;
    Pos getContextUvw() const override;
    Dir getDUvw(int32_t channel) const override;
    PrecisePos getPosition(bool objectSpace) const override;
    Optional<uint64_t> getIdentifier(int32_t kind) const override;

    uint64_t tileId;
    /// The shading point in the tile's frame (u, v, w, 0).
    Pos point;
    TileRect tileRect;
    /// What uv was multiplied by in uvw mode, else (1, 1).
    Vector2 patternScale;
    Vector2 overridePoint;
    bool useOverridePoint = false;

private:
    /// uv inverse-mapped from pattern space into the mapper's uvw.
    Pos mappedBack(float u, float v) const;
    /// The tile-local uvw of PerTile mapping, by placement.
    Pos tileUvw() const;
    /// Divided by the object's box size, per component.
    Pos perObjectSize(const Pos& uvw) const;
    /// The position of a pattern-space point (the tile centre rule).
    PrecisePos centrePosition(float u, float v) const;

    const TileMapEvaluator* m_evaluator;
};

} // namespace Norix
