/*
 * Computes a tile map's colour, mono, bump and slope results through one shared path. The shading
 * point is carried into pattern space, a row and then a column are searched for its cell, and the
 * cell is narrowed to a varied tile. The distance to that tile's border then decides between gap,
 * tile and a blend of both. Random variation is drawn from the tile's identifier or the joint's
 * position, so different points of one tile agree on its shape without shared mutable state. The
 * constructor prepares the row widths and the inverse transform, which evaluation only reads.
 */
#include "Tintwork/maps/TileMapEvaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>

#include "NorixLib/base/StopException.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/SlotOperations.h"
#include "Tintwork/maps/TileMapContext.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/TileMap";
constexpr float kEpsilon = 1e-6f;

/// A whole float as a 64-bit index; beyond the range (or NaN) saturated, so
/// that far-away points still get an identifier.
int64_t toIndex(float k) {
    constexpr float kLimit = 9.2233715e18f; // the largest float below 2^63
    // The negated comparison is also true for NaN, which is not below 0 and so gives index 0. The
    // limits are tested before the cast because converting an out-of-range float to an integer is
    // undefined behaviour.
    if (!(k > -kLimit)) {
        return k < 0.0f ? std::numeric_limits<int64_t>::min() : 0;
    }
    return k < kLimit ? int64_t(k) : std::numeric_limits<int64_t>::max();
}

// A mix for seeding random values, not a unique key: row 0, column 65 and row 1, column 2 give the
// same value. Unsigned arithmetic lets negative indices wrap without harm.
uint64_t tileIdentifier(uint64_t row, uint64_t column) {
    return ((row >> 2) + column + row * 64u + 0x9E3779B9ull) ^ row;
}

float sumOf(const Stack<float>& values) {
    float sum = 0.0f;
    for (const float v : values) {
        sum += v;
    }
    return sum;
}

// "%g" with a "." whatever the C library's numeric locale.
struct ShortNumber {
    explicit ShortNumber(double value) {
        // One byte is held back for the terminator, since to_chars writes none. If the conversion
        // fails, the text is empty.
        const auto result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 6);
        *(result.ec == std::errc() ? result.ptr : text) = 0;
    }
    char text[32];
};

// snprintf, not std::to_string: the latter's digit table is a unique
// symbol, which would keep the library from unloading.
Unexpected<String> refuseRowSize(int32_t row, const char* what, float value) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The tile map's pattern row %d has the %s %s; heights and widths must be 0 or above.", int(row), what,
                  ShortNumber(value).text);
    return Unexpected(String::fromAscii(text));
}

Unexpected<String> refuseTileSize(const Vector2& size) {
    char text[160];
    std::snprintf(text, sizeof text, "The tile map's \"tileSize\" must be 0 or above on both axes, not (%s, %s).",
                  ShortNumber(size.x).text, ShortNumber(size.y).text);
    return Unexpected(String::fromAscii(text));
}

// A size of 0 is legal (the data's minimum): such a tile or row is all gap.
bool isLegalSize(float v) { return v >= 0.0f && std::isfinite(v); }

Expected<bool, String> checkPattern(const TilePattern& pattern) {
    for (int32_t i = 0; i < int32_t(pattern.rows.size()); ++i) {
        const PatternRow& row = pattern.rows[i];
        if (!isLegalSize(row.height)) {
            // Rows are counted from 1 in the message, while i starts at 0.
            return refuseRowSize(i + 1, "height", row.height);
        }
        for (const float w : row.widths) {
            if (!isLegalSize(w)) {
                return refuseRowSize(i + 1, "width", w);
            }
        }
    }
    return true;
}

} // namespace

Expected<SharedPtr<TileMapEvaluator>, String> TileMapEvaluator::create(UvMapperEvaluation mapper,
                                                                        const TileMapSettings& settings,
                                                                        ColorOrMapEvaluator tileColor,
                                                                        ColorOrMapEvaluator gapColor,
                                                                        ColorOrMapEvaluator distortionMap) {
    // The enums are compared as integers because a stored setting can hold a value outside the
    // named items. Refusing it here keeps the switches in TileMapContext off their throwing
    // defaults.
    const int32_t mapping = int32_t(settings.tileColorMapping);
    if (mapping < 0 || mapping > 2) {
        return refuseEnumValue("tile map", "tileColorMapping", mapping, "TileColorMapping");
    }
    const int32_t placement = int32_t(settings.placement);
    if (placement < 0 || placement > 1) {
        return refuseEnumValue("tile map", "placement", placement, "TexturePlacement");
    }
    const Vector2 size = settings.tileSize;
    if (!isLegalSize(size.x) || !isLegalSize(size.y)) {
        return refuseTileSize(size);
    }
    // The pattern is checked after it is resolved, so built-in and custom patterns pass the same
    // test.
    TilePattern pattern = resolvePattern(settings.patternType, settings.customPattern);
    const Expected<bool, String> checked = checkPattern(pattern);
    if (!checked) {
        return Unexpected(checked.error());
    }
    return makeSharedPtr<TileMapEvaluator>(std::move(mapper), settings, std::move(pattern), std::move(tileColor),
                                           std::move(gapColor), std::move(distortionMap));
}

// The extent is computed from m_pattern, not from the moved-from parameter. This relies on
// m_pattern being declared before m_extent, since members are initialised in declaration order.
TileMapEvaluator::TileMapEvaluator(UvMapperEvaluation mapper, const TileMapSettings& settings, TilePattern pattern,
                                   ColorOrMapEvaluator tileColor, ColorOrMapEvaluator gapColor,
                                   ColorOrMapEvaluator distortionMap)
    : m_mapper(std::move(mapper)), m_settings(settings), m_pattern(std::move(pattern)),
      m_extent(patternExtent(m_pattern)), m_tileColor(std::move(tileColor)), m_gapColor(std::move(gapColor)),
      m_distortionMap(std::move(distortionMap)) {
    for (const PatternRow& row : m_pattern.rows) {
        // Kept parallel to the pattern's rows: findTile uses the same index for both, and the sum
        // is the row's repeat length in pitches.
        m_rowWidths.add(sumOf(row.widths));
    }
    // The inverse is the adjugate divided by the determinant. A uniform scale of 2 has determinant
    // 8 and adjugate entries of 4, giving 0.5.
    const AffineTm adj = adjugate(m_mapper.uvwTransform);
    const Float4 inverseDet(1.0f / determinant(m_mapper.uvwTransform));
    for (int i = 0; i < 3; ++i) {
        m_inverseUvwTransform.rows[i] = adj.rows[i] * inverseDet;
    }
}

Pos TileMapEvaluator::patternPoint(const IShadeContext& context, Vector2& patternScale) const {
    const Pos uvw = m_mapper.computeUvw(context);
    patternScale = Vector2{1.0f, 1.0f};
    switch (m_mapper.mode) {
    case UvMapperMode::Uvw: {
        const float g = m_settings.gapThickness;
        // One unit of uv covers one full repeat of the pattern, so the gap counts towards the
        // pitch. An extent of 2 by 2 with 4 by 2 tiles and a gap of 0.1 gives (8.2, 4.2), and uv
        // (0.5, 0.5) lands at (4.1, 2.1).
        patternScale = Vector2{m_extent.x * (m_settings.tileSize.x + g), m_extent.y * (m_settings.tileSize.y + g)};
        return Pos(uvw[0] * patternScale.x, uvw[1] * patternScale.y, uvw[2]);
    }
    case UvMapperMode::World:
        return uvw;
    case UvMapperMode::Local: {
        const BoundingBox<Pos> box = context.getObjectBbox(IShadeContext::BoundingBoxType(0));
        // Measured from the box's minimum corner, so the pattern starts there and not at the
        // object's origin.
        return Pos(withW(uvw - box.min, 0.0f));
    }
    default:
        Detail::throwStopException(kSource, 820);
    }
}

// Reduces x to one repeat, then walks the running sum of sizes. With sizes {1, 1}, pitch 4.1 and
// period 8.2, x = 10 gives k = 1 and local 1.8, hence the span 8.2 to 12.3 with index 2; x = -1
// gives the span -4.1 to 0 with index -1, wrapped. Entries of size 0 are passed over. A period of
// 0 makes local NaN, every comparison fails and the result is empty.
Optional<TileMapEvaluator::Span> TileMapEvaluator::findSpan(float x, const Stack<float>& sizes, float pitch,
                                                            float period) {
    const float k = std::floor(x / period);
    const float local = std::clamp(x - k * period, 0.0f, period);
    float accumulated = 0.0f;
    const int32_t count = int32_t(sizes.size());
    for (int32_t i = 0; i < count; ++i) {
        if (local < (accumulated + sizes[i]) * pitch) {
            Span span;
            span.start = accumulated * pitch + k * period;
            span.end = span.start + sizes[i] * pitch;
            span.index = uint64_t(toIndex(k)) * uint64_t(count) + uint64_t(i);
            span.local = i;
            return span;
        }
        accumulated += sizes[i];
    }
    return {};
}

// Two tiles sharing a joint must move it equally, or they would overlap or leave a hole. The
// smaller of the two neighbouring sizes is therefore used, which is the same seen from either
// side, and the hash takes the joint's unmoved position, not the tile's index. With sizes of 4,
// variance 0.5 and r = -1, the joint moves by -1.
float TileMapEvaluator::moveJoint(float joint, float x, int32_t index, const Stack<float>& sizes, float pitch,
                                  float variance, float hashOffset, const TileRandom::Stream& stream) const {
    const int32_t count = int32_t(sizes.size());
    // A joint below x is the tile's start, so its other neighbour is the previous tile; otherwise
    // it is the next one. Adding count keeps the remainder from going negative at index 0.
    const int32_t neighbour = x > joint ? (index - 1 + count) % count : (index + 1) % count;
    const float g = m_settings.gapThickness;
    const float size = std::min(pitch * sizes[index] - g, pitch * sizes[neighbour] - g);
    const float quantum = (std::max(m_settings.tileSize.x, m_settings.tileSize.y) + g) * 0.001f;
    const float r = stream.at(TileRandom::jointHash(joint, hashOffset, quantum, stream.seed));
    return joint + size * r * variance * 0.5f;
}

TileMapEvaluator::Span TileMapEvaluator::moveJoints(Span span, float x, const Stack<float>& sizes, float pitch,
                                                    float variance, float hashOffset,
                                                    const TileRandom::Stream& stream) const {
    const int32_t count = int32_t(sizes.size());
    const float start = moveJoint(span.start, x, span.local, sizes, pitch, variance, hashOffset, stream);
    const float end = moveJoint(span.end, x, span.local, sizes, pitch, variance, hashOffset, stream);
    // x lies before the moved start, so it belongs to the previous tile, whose end is this moved
    // joint. Its own start is found from the unmoved span.start, which must be read before it is
    // overwritten. The index steps by one even across a repeat: with two sizes, index 2 (local 0)
    // becomes index 1 (local 1). One step suffices while variance is at most 1, as a joint then
    // moves no more than half the smaller tile.
    if (start > x) {
        const int32_t previous = (span.local - 1 + count) % count;
        span.end = start;
        span.start = moveJoint(span.start - pitch * sizes[previous], x, previous, sizes, pitch, variance, hashOffset,
                               stream);
        span.index -= 1;
        span.local = previous;
    } else if (end < x) {
        const int32_t next = (span.local + 1) % count;
        span.start = end;
        span.end = moveJoint(span.end + pitch * sizes[next], x, next, sizes, pitch, variance, hashOffset, stream);
        span.index += 1;
        span.local = next;
    } else {
        span.start = start;
        span.end = end;
    }
    return span;
}

Optional<TileCell> TileMapEvaluator::findTile(float u, float v) const {
    const float g = m_settings.gapThickness;
    const float pitchU = m_settings.tileSize.x + g;
    const float pitchV = m_settings.tileSize.y + g;
    if (m_pattern.rows.isEmpty()) {
        return {};
    }
    // The row comes first because the column search depends on its widths, offset and repeat
    // length.
    Optional<Span> row = findSpan(v, m_pattern.rowHeights, pitchV, m_extent.y * pitchV);
    if (!row) {
        return {};
    }
    if (m_settings.tileSizeVariance.y > kEpsilon) {
        row = moveJoints(*row, v, m_pattern.rowHeights, pitchV, m_settings.tileSizeVariance.y, 0.0f, kRowJoints);
    }
    const PatternRow& pattern = m_pattern.rows[row->local];
    const float shift = pattern.offset * pitchU;
    // Columns are searched in the row's shifted coordinates: offset 0.5 with pitch 4.1 moves u by
    // 2.05. The shift is returned in the cell because the caller must add it to the point before
    // calling shapeTile.
    const float shifted = u + shift;
    Optional<Span> column = findSpan(shifted, pattern.widths, pitchU, m_rowWidths[row->local] * pitchU);
    if (!column) {
        return {};
    }
    if (m_settings.tileSizeVariance.x > kEpsilon) {
        // The row's start goes into the hash so that joints at the same u can move differently
        // from row to row. It is constant along a row, which keeps the joints consistent there.
        column = moveJoints(*column, shifted, pattern.widths, pitchU, m_settings.tileSizeVariance.x, row->start,
                            kColumnJoints);
    }
    TileCell cell;
    cell.rect = TileRect{column->start, row->start, column->end, row->end};
    cell.shift = shift;
    cell.tileId = tileIdentifier(row->index, column->index);
    return cell;
}

TileShape TileMapEvaluator::shapeTile(const TileCell& cell, const Pos& p) const {
    const TileMapSettings& s = m_settings;
    TileShape tile;
    tile.tileId = cell.tileId;
    const float half = s.gapThickness * 0.5f;
    float* insets = tile.insets; // left, bottom, right, top
    for (int i = 0; i < 4; ++i) {
        insets[i] = half;
    }
    float lo[2] = {cell.rect.minU + half, cell.rect.minV + half};
    float hi[2] = {cell.rect.maxU - half, cell.rect.maxV - half};
    for (int axis = 0; axis < 2; ++axis) {
        // A cell narrower than the gap turns its rectangle inside out: a cell from 0 to 0.05 with
        // gap 0.1 gives lo = 0.05 and hi = 0. Swapping keeps the widths below from being negative.
        if (lo[axis] > hi[axis]) {
            std::swap(lo[axis], hi[axis]);
        }
    }
    const float shrinking[2] = {s.tileShrinking.x, s.tileShrinking.y};
    const TileRandom::Stream* shrinkStreams[2] = {&kShrinkU, &kShrinkV};
    for (int axis = 0; axis < 2; ++axis) {
        if (shrinking[axis] > kEpsilon) {
            const float r = shrinkStreams[axis]->ofTile(cell.tileId);
            // Half of the loss goes to either side, so the centre stays put. Width 4 with
            // shrinking 0.5 and r = 1 loses 1 per side and becomes 2 wide. The insets grow to
            // match; index axis is the low side and axis + 2 the high side.
            const float a = r * shrinking[axis] * (hi[axis] - lo[axis]) * 0.5f;
            lo[axis] += a;
            hi[axis] -= a;
            insets[axis] += a;
            insets[axis + 2] += a;
        }
    }
    const float offsets[2] = {s.tileOffset.x, s.tileOffset.y};
    const TileRandom::Stream* offsetStreams[2] = {&kOffsetU, &kOffsetV};
    for (int axis = 0; axis < 2; ++axis) {
        if (offsets[axis] > kEpsilon) {
            const float r = offsetStreams[axis]->ofTile(cell.tileId);
            // The tile slides into the room on the side it moves towards, so an offset of at most
            // 1 keeps it inside its cell. This follows shrinking so that the freed room counts.
            // With insets of 0.05, offset 1 and r = -1, the insets become 0 and 0.1.
            const float room = r <= 0.0f ? insets[axis] : insets[axis + 2];
            const float shift = offsets[axis] * r * room;
            lo[axis] += shift;
            hi[axis] += shift;
            insets[axis] += shift;
            insets[axis + 2] -= shift;
        }
    }
    tile.rect = TileRect{lo[0], lo[1], hi[0], hi[1]};
    const float centre[2] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f};
    const float dx = p[0] - centre[0], dy = p[1] - centre[1];
    if (s.tileRotation > kEpsilon) {
        // The turn is capped at 45 degrees and further by the gap: the end of a side may rise only
        // into the inset on the other axis. A half size of 2 with inset 0.05 and no corner radius
        // allows atan(0.025), about 0.025 radians.
        float limit = 0.7853982f;
        for (int axis = 0; axis < 2; ++axis) {
            const int other = 1 - axis;
            const float halfSize = (hi[axis] - lo[axis]) * 0.5f;
            limit = std::min(limit, std::atan(std::min(insets[other], insets[other + 2]) /
                                              std::max(halfSize - s.cornerRadius, kEpsilon)));
        }
        const float angle = s.tileRotation * kRotation.ofTile(cell.tileId) * limit;
        const float c = std::cos(angle), sn = std::sin(angle);
        // The point is turned about the centre instead of the rectangle, which stays axis-aligned
        // for the border and uvw computations.
        tile.point = Pos(c * dx - sn * dy + centre[0], sn * dx + c * dy + centre[1], p[2]);
    } else {
        tile.point = Pos(dx + centre[0], dy + centre[1], p[2]);
    }
    return tile;
}

// Returns nothing for a point outside the rounded, distorted tile, and otherwise its distance to
// the border, which evaluate turns into the blend.
Optional<float> TileMapEvaluator::borderDistance(const TileShape& tile, const IShadeContext& context,
                                                 const Vector2& patternScale) const {
    const TileMapSettings& s = m_settings;
    const TileRect& r = tile.rect;
    const float halfW = (r.maxU - r.minU) * 0.5f, halfH = (r.maxV - r.minV) * 0.5f;
    const float cU = (r.minU + r.maxU) * 0.5f, cV = (r.minV + r.maxV) * 0.5f;
    // A radius above half the smaller side would make opposite corners overlap.
    const float rad = std::min({halfW, halfH, s.cornerRadius});
    const float qu = tile.point[0], qv = tile.point[1];

    float du = 0.0f, dv = 0.0f;
    if (s.distortionEnable && m_distortionMap.map() != nullptr && s.distortionScale >= 0.0f) {
        TileMapContext border(context, *this, tile, patternScale);
        border.useOverridePoint = true;
        const float nearU = std::fabs(qu - r.minU) <= std::fabs(qu - r.maxU) ? r.minU : r.maxU;
        const float nearV = std::fabs(qv - r.minV) <= std::fabs(qv - r.maxV) ? r.minV : r.maxV;
        // Both look-ups get their own empty cache, since the override point differs between them
        // and a result memoised for the first must not answer the second.
        MapCache cacheU{};
        border.overridePoint = Vector2{nearU, qv};
        const float mu = m_distortionMap.map()->evalMono(border, &cacheU).value;
        MapCache cacheV{};
        border.overridePoint = Vector2{qu, nearV};
        const float mv = m_distortionMap.map()->evalMono(border, &cacheV).value;
        // The sign points towards the centre, so a map value above 0.5 pulls the near border
        // inwards, one below pushes it outwards, and 0.5 leaves it. Value 1 with scale 0.5 gives a
        // shift of 0.5.
        const float signU = qu > cU ? -1.0f : 1.0f;
        const float signV = qv > cV ? -1.0f : 1.0f;
        du = (2.0f * mu - 1.0f) * signU * s.distortionScale;
        dv = (2.0f * mv - 1.0f) * signV * s.distortionScale;
        du = std::max(du, -(qu >= cU ? tile.insets[2] : tile.insets[0]));
        dv = std::max(dv, -(qv >= cV ? tile.insets[3] : tile.insets[1]));
        du = std::min(du, halfW);
        dv = std::min(dv, halfH);
    }

    // The small slack keeps points exactly on the border inside despite rounding, even with a
    // radius of 0, where dx and dy must both be 0 to pass.
    const float inset = rad - 0.0001f;
    float innerMinU = r.minU + inset, innerMaxU = r.maxU - inset;
    float innerMinV = r.minV + inset, innerMaxV = r.maxV - inset;
    if (innerMinU > innerMaxU) {
        std::swap(innerMinU, innerMaxU);
    }
    if (innerMinV > innerMaxV) {
        std::swap(innerMinV, innerMaxV);
    }
    const float dx = std::max({innerMinU + du - qu, qu - innerMaxU - du, 0.0f});
    const float dy = std::max({innerMinV + dv - qv, qv - innerMaxV - dv, 0.0f});
    // Negated so that a NaN, for instance from the distortion map, counts as outside.
    if (!(dx * dx + dy * dy <= rad * rad)) {
        return {};
    }
    // Signed distance to a rounded rectangle: outside measures past a corner's centre, and the
    // larger of eu and ev measures depth elsewhere. At the centre of a 4 by 2 tile with radius 0,
    // eu = -2 and ev = -1, so the result is 1, the way to the nearest side.
    const float eu = std::fabs(qu - (cU + du)) - halfW + rad;
    const float ev = std::fabs(qv - (cV + dv)) - halfH + rad;
    const float outside = std::sqrt(std::max(eu, 0.0f) * std::max(eu, 0.0f) + std::max(ev, 0.0f) * std::max(ev, 0.0f));
    return std::fabs(outside + std::min(std::max(eu, ev), 0.0f) - rad);
}

// The gap colour sees the caller's context and cache unchanged, because its input is looked up at
// the original shading point.
template <class Result, class Operation>
Result TileMapEvaluator::evaluate(const IShadeContext& context, MapCache* cache, Operation operation) const {
    Vector2 patternScale;
    const Pos p = patternPoint(context, patternScale);
    const Optional<TileCell> cell = findTile(p[0], p[1]);
    if (!cell) {
        return operation(m_gapColor, context, cache);
    }
    const TileShape tile = shapeTile(*cell, Pos(p[0] + cell->shift, p[1], p[2]));
    const Optional<float> distance = borderDistance(tile, context, patternScale);
    if (!distance) {
        return operation(m_gapColor, context, cache);
    }
    Result tileResult;
    if (m_tileColor.map() != nullptr) {
        const TileMapContext inner(context, *this, tile, patternScale);
        // The tile's map is evaluated at altered coordinates, so it needs a cache apart from the
        // caller's, which belongs to the unaltered point.
        MapCache fresh{};
        tileResult = operation(m_tileColor, inner, &fresh);
    } else {
        tileResult = operation(m_tileColor, context, nullptr);
    }
    // With gapBlur 0.2, a point 0.05 inside the border gets 0.25 tile and 0.75 gap. A blur of 0 is
    // raised to kEpsilon, giving a practically hard edge.
    const float blend = std::clamp(*distance / std::max(m_settings.gapBlur, kEpsilon), 0.0f, 1.0f);
    // Deeper inside the tile the gap's input need not be evaluated.
    if (1.0f - blend <= 0.0f) {
        return tileResult;
    }
    return SlotOperations::sum(SlotOperations::scaled(tileResult, blend),
                               SlotOperations::scaled(operation(m_gapColor, context, cache), 1.0f - blend));
}

RgbAlpha TileMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        RgbAlpha c = evaluate<RgbAlpha>(context, cache, SlotOperations::Color());
        // The result is opaque whatever alpha the inputs delivered; evalMono does the same.
        c.a = 1.0f;
        return c;
    });
}

MonoAlpha TileMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        return MonoAlpha{evaluate<MonoAlpha>(context, cache, SlotOperations::Mono()).value, 1.0f};
    });
}

// Blends the bumps of the two inputs by the same weights; the blend across the border adds no
// slope of its own.
Dir TileMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<Dir>(cache, this, MapResultKind::Bump,
                                 [&] { return evaluate<Dir>(context, cache, SlotOperations::Bump()); });
}

// Not memoised, unlike the other three: each call walks the whole path again, and the cache goes
// only to the gap's input.
NormalFilteringData TileMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return evaluate<NormalFilteringData>(context, cache, SlotOperations::SlopeMoments());
}

} // namespace Norix
