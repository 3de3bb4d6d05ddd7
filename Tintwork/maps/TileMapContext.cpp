/*
 * Answers the coordinate queries of a tile map's input maps in terms of the found tile. The uvw
 * and position queries test override mode first, so it wins over the colour mapping; otherwise
 * Original forwards to the wrapped context, Center substitutes the middle of tileRect, and PerTile
 * measures inside the tile. Pattern-space points return to uvw by undoing patternScale and then
 * the uvw transform. The tile's data is copied at construction, but the evaluator is held by
 * pointer and must outlive the context.
 */
#include "Tintwork/maps/TileMapContext.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/base/StopException.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/TileMap";
constexpr float kEpsilon = 1e-6f;

/// x wrapped into [0, period).
float wrapInto(float x, float period) {
    const float w = x - std::floor(x / period) * period;
    // For a tiny negative x, such as -1e-9 with period 4, the subtraction rounds to 4 itself,
    // which lies outside the half-open range and so becomes 0. A period of 0 yields NaN, which
    // fails the comparison and also becomes 0.
    return w < period ? w : 0.0f;
}

float rowLength(const Float4& row) { return length3(row); }

} // namespace

// The division comes first because patternPoint applies patternScale last. With patternScale.x =
// 8.2, u = 4.1 becomes 0.5 before the inverse transform. The third coordinate is not recovered; it
// enters as 0.
Pos TileMapContext::mappedBack(float u, float v) const {
    return m_evaluator->inverseUvwTransform().transformPoint(
        Pos(u / patternScale.x, v / patternScale.y, 0.0f));
}

Pos TileMapContext::perObjectSize(const Pos& uvw) const {
    const BoundingBox<Pos> box = wrapped().getObjectBbox(BoundingBoxType::Standard);
    const Float4 size = box.max - box.min;
    // The floor on the size keeps a flat object, whose box has no extent on one axis, from
    // dividing by zero.
    return Pos(uvw[0] / std::max(size[0], kEpsilon), uvw[1] / std::max(size[1], kEpsilon),
               uvw[2] / std::max(size[2], kEpsilon));
}

PrecisePos TileMapContext::centrePosition(float u, float v) const {
    const Pos p = mappedBack(u, v);
    Dir world = wrapped().getObjectMatrix().transform(p);
    if (m_evaluator->mapper().mode != UvMapperMode::World) {
        const BoundingBox<Pos> box = wrapped().getObjectBbox(BoundingBoxType::Standard);
        // Outside World mode half the box size is taken off, so a box 10 wide shifts the result by
        // 5 on that axis.
        world = Dir(world - (box.max - box.min) * Float4(0.5f));
    }
    return PrecisePos{double(world[0]), double(world[1]), double(world[2])};
}

Pos TileMapContext::tileUvw() const {
    const TileMapSettings& s = m_evaluator->settings();
    const float cU = (tileRect.minU + tileRect.maxU) * 0.5f, cV = (tileRect.minV + tileRect.maxV) * 0.5f;
    const float w = tileRect.maxU - tileRect.minU, h = tileRect.maxV - tileRect.minV;
    switch (s.placement) {
    case TexturePlacement::Stretch:
        // Measured from the tile's centre: in a tile from 2 to 6, point 3 gives (3 - 4) / 4 + 0.5
        // = 0.25. The clamp matters because a distorted border can let points outside the
        // rectangle still count as tile.
        return Pos(std::clamp((point[0] - cU) / std::max(w, kEpsilon) + 0.5f, 0.0f, 1.0f),
                   std::clamp((point[1] - cV) / std::max(h, kEpsilon) + 0.5f, 0.0f, 1.0f), 0.0f);
    case TexturePlacement::Crop: {
        // Crop ignores the tile's actual rectangle except for its centre, so the texture keeps one
        // scale across tiles of varied size. The window is the nominal tile enlarged by the larger
        // variance, then widened or heightened to the requested aspect. A 4 by 2 tile without
        // variance has a = 2; ratio 1 gives sx = 1 and sy = 2, a 4 by 4 window, of which the tile
        // shows v from 0.25 to 0.75.
        const float m = std::max(s.tileSizeVariance.x, s.tileSizeVariance.y) + 1.0f;
        const float a = s.tileSize.x * m / std::max(s.tileSize.y * m, 0.0001f);
        const float ratio = s.tileColorAspectRatio;
        const float sx = ratio < a ? 1.0f : ratio / a;
        const float sy = ratio < a ? a / ratio : 1.0f;
        const float wc = s.tileSize.x * m * sx, hc = s.tileSize.y * m * sy;
        const float u = wrapInto(point[0] - cU + wc * 0.5f, wc);
        const float v = wrapInto(point[1] - cV + hc * 0.5f, hc);
        return Pos(u / std::max(wc, kEpsilon), v / std::max(hc, kEpsilon), 0.0f);
    }
    default:
        Detail::throwStopException(kSource, 370);
    }
}

Pos TileMapContext::getUvw(int32_t channel) const {
    if (useOverridePoint) {
        return mappedBack(overridePoint.x, overridePoint.y);
    }
    switch (m_evaluator->settings().tileColorMapping) {
    case TileColorMapping::Original:
        return wrapped().getUvw(channel);
    case TileColorMapping::PerTile:
        return tileUvw();
    case TileColorMapping::Center:
        return mappedBack((tileRect.minU + tileRect.maxU) * 0.5f, (tileRect.minV + tileRect.maxV) * 0.5f);
    default:
        // Not reached for an evaluator built by create, which refuses mappings outside 0 to 2.
        Detail::throwStopException(kSource, 212);
    }
}

// Follows getUvw, except that the override and Center results are divided by the object's box
// size; PerTile coordinates are already relative to the tile and stay as they are.
Pos TileMapContext::getContextUvw() const {
    if (useOverridePoint) {
        return perObjectSize(mappedBack(overridePoint.x, overridePoint.y));
    }
    switch (m_evaluator->settings().tileColorMapping) {
    case TileColorMapping::Original:
        return wrapped().getContextUvw();
    case TileColorMapping::PerTile:
        return tileUvw();
    case TileColorMapping::Center:
        return perObjectSize(
            mappedBack((tileRect.minU + tileRect.maxU) * 0.5f, (tileRect.minV + tileRect.maxV) * 0.5f));
    default:
        Detail::throwStopException(kSource, 251);
    }
}

Dir TileMapContext::getDUvw(int32_t channel) const {
    const Dir d = wrapped().getDUvw(channel);
    if (useOverridePoint) {
        return d;
    }
    const TileMapSettings& s = m_evaluator->settings();
    const float w = tileRect.maxU - tileRect.minU, h = tileRect.maxV - tileRect.minV;
    switch (s.tileColorMapping) {
    case TileColorMapping::Original:
        return d;
    case TileColorMapping::Center:
        return Dir(d[0] * w, d[1] * h, d[2], 0.0f);
    case TileColorMapping::PerTile:
        break;
    default:
        Detail::throwStopException(kSource, 305);
    }
    float f[3];
    switch (m_evaluator->mapper().mode) {
    case UvMapperMode::Uvw: {
        const AffineTm& t = m_evaluator->mapper().uvwTransform;
        const float m = std::max(s.tileSizeVariance.x, s.tileSizeVariance.y) + 1.0f;
        const bool crop = s.placement == TexturePlacement::Crop;
        // For Crop, w cancels against the division below, leaving 1 / (m * tileSize.x): the
        // footprint follows the nominal tile, not the one hit. Stretch divides by the actual
        // width.
        const float kx = crop ? w / (m * s.tileSize.x) : 1.0f;
        const float ky = crop ? h / (m * s.tileSize.y) : 1.0f;
        f[0] = rowLength(t.rows[0]) * patternScale.x * kx / w;
        f[1] = rowLength(t.rows[1]) * patternScale.y * ky / h;
        f[2] = rowLength(t.rows[2]);
        break;
    }
    case UvMapperMode::World:
        f[0] = 1.0f / w;
        f[1] = 1.0f / h;
        f[2] = 1.0f;
        break;
    case UvMapperMode::Local: {
        const Matrix33 o = wrapped().getObjectMatrix();
        // The length of the object matrix's row divides the footprint in addition to the tile's
        // size.
        f[0] = 1.0f / (rowLength(o.rows[0]) * w);
        f[1] = 1.0f / (rowLength(o.rows[1]) * h);
        f[2] = 1.0f / rowLength(o.rows[2]);
        break;
    }
    default:
        Detail::throwStopException(kSource, 295);
    }
    return Dir(d[0] * f[0], d[1] * f[1], d[2] * f[2], 0.0f);
}

PrecisePos TileMapContext::getPosition(bool objectSpace) const {
    if (useOverridePoint) {
        return centrePosition(overridePoint.x, overridePoint.y);
    }
    switch (m_evaluator->settings().tileColorMapping) {
    case TileColorMapping::Original:
        return wrapped().getPosition(objectSpace);
    case TileColorMapping::PerTile:
        // Relative to the tile's lower corner, whichever space was asked for: objectSpace matters
        // only to the forwarded query.
        return PrecisePos{double(point[0] - tileRect.minU), double(point[1] - tileRect.minV), double(point[2])};
    case TileColorMapping::Center:
        return centrePosition((tileRect.minU + tileRect.maxU) * 0.5f, (tileRect.minV + tileRect.maxV) * 0.5f);
    default:
        Detail::throwStopException(kSource, 233);
    }
}

Optional<uint64_t> TileMapContext::getIdentifier(int32_t kind) const {
    // Holds for all mappings and in override mode too, so the distortion map can also vary by
    // tile.
    if (kind == 9) {
        return tileId;
    }
    return wrapped().getIdentifier(kind);
}

} // namespace Norix
