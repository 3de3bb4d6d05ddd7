/*
 * Evaluates an input map through a randomly offset, rotated and scaled mapping, optionally blended
 * across neighbouring cells. The four eval methods share one template, evaluate, which takes a
 * hash from the randomization settings, mixes in the cell's hash when stochastic, and lets draw
 * turn the result into nine parameters. RandomizedMappingContext holds that draw and answers the
 * input's coordinate queries under it. The evaluator is only read during evaluation; the changing
 * state, the context and the input's memo, lives on the stack of each call.
 */
#include "Tintwork/maps/MappingRandomizerMap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "NorixLib/geometry/Float4.h"
#include "Tintwork/OverridableShadeContext.h"
#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "Tintwork/TraceRecords.h"

namespace Norix {
namespace {

// The eight cells around a cell, in the order the reach test and the blend walk them.
constexpr float kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The float truncated to 32 bits as the processor does it: a value outside
// the range, or not a number, gives the lowest value.
int32_t truncateTo32(float x) {
    // Written as a negated range test so that NaN, which fails both comparisons, also lands here.
    // The cast below would be undefined for such values.
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(x);
}

float fraction(float a) { return a - std::floor(a); }

// Mirrored repetition into [0, 1].
float foldMirrored(float a) {
    // Odd periods run backwards: 1.25 has k = 1 and f = 0.25 and gives 0.75. For -0.25, k is -1
    // and f is 0.75, which gives 0.25, so the fold is symmetric about 0.
    const float k = std::floor(a);
    const float f = a - k;
    return std::fmod(k, 2.0f) == 0.0f ? f : 1.0f - f;
}

// The distance from (x, y) to the unit square (0 inside it).
float distanceToUnitSquare(float x, float y) {
    // At most one of the two differences is positive on each axis; for (1.5, 0.5) dx is 0.5 and dy
    // is 0, so the distance is 0.5.
    const float dx = std::max(std::max(-x, x - 1.0f), 0.0f);
    const float dy = std::max(std::max(-y, y - 1.0f), 0.0f);
    return std::sqrt(dx * dx + dy * dy);
}

// The 3 x 3 rotations about u, v and w for a sine and cosine, as rows.
Matrix33 rotationU(float s, float c) { return Matrix33(Float4(1, 0, 0, 0), Float4(0, c, s, 0), Float4(0, -s, c, 0)); }
Matrix33 rotationV(float s, float c) { return Matrix33(Float4(c, 0, -s, 0), Float4(0, 1, 0, 0), Float4(s, 0, c, 0)); }
Matrix33 rotationW(float s, float c) { return Matrix33(Float4(c, s, 0, 0), Float4(-s, c, 0, 0), Float4(0, 0, 1, 0)); }

// The shade context the input is evaluated through: the coordinate queries
// answered under one draw's transform (and, with more than one cell per
// tile, in cell-local coordinates of the home cell or a neighbour), every
// other query the wrapped context's. Lives on the stack for one evaluation.
class RandomizedMappingContext final : public OverridableShadeContext {
public:
    // Call setHash before the first query, since it is what fills the rotations. The cell offset
    // starts at 0, which stands for the home cell.
    RandomizedMappingContext(const IShadeContext& wrapped, const MappingRandomizerEvaluator& evaluator)
        : OverridableShadeContext(wrapped), m_evaluator(evaluator) {}

    void setHash(uint64_t hash) {
        // Without stochastic tiling every cell has the same hash, so the draw and its sines are
        // computed once for all nine evaluations. The flag is needed because a first hash of 0
        // would equal the initial m_hash.
        if (m_hasDraw && hash == m_hash)
            return;
        m_hash = hash;
        m_hasDraw = true;
        const MappingRandomizerEvaluator::Draw d = m_evaluator.draw(hash);
        m_offset = Float4(d.offset[0], d.offset[1], d.offset[2], 0.0f);
        m_scale = Float4(d.scale[0], d.scale[1], d.scale[2], 0.0f);
        const std::pair<Float4, Float4> sc = sincos(Float4(d.angle[0], d.angle[1], d.angle[2], 0.0f));
        m_ru = rotationU(sc.first[0], sc.second[0]);
        m_rv = rotationV(sc.first[1], sc.second[1]);
        m_rw = rotationW(sc.first[2], sc.second[2]);
    }
    void setCellOffset(float ox, float oy) {
        m_ox = ox;
        m_oy = oy;
    }

    /// s (Rw Rv Ru (p + o - 0.5) + 0.5), component by component.
    Float4 transform(const Float4& p) const {
        // Subtracting 0.5 makes the rotation turn about the middle of the cell. The scale comes
        // last and multiplies the restored 0.5 too, so it acts about the origin: with no offset or
        // rotation and scale 2, 0.5 becomes 1.
        const Float4 centred = p + m_offset - Float4(0.5f);
        const Float4 rotated = m_rw.transform(m_rv.transform(m_ru.transform(centred)));
        return withW(m_scale * (rotated + Float4(0.5f)), 0.0f);
    }

    PrecisePos getPosition(bool objectSpace) const override {
        const PrecisePos p = wrapped().getPosition(objectSpace);
        const Float4 t = transform(Float4(float(p.x), float(p.y), float(p.z), 0.0f));
        return PrecisePos{double(t[0]), double(t[1]), double(t[2])};
    }

    Pos getContextUvw() const override {
        const Float4 t = transform(wrapped().getContextUvw());
        return Pos(foldMirrored(t[0]), foldMirrored(t[1]), foldMirrored(t[2]));
    }

    Matrix33 getBumpBase(int32_t channel) const override {
        const Matrix33 base = wrapped().getBumpBase(channel);
        const float n = m_evaluator.tilingCount();
        // Columns: u tangent, v tangent, normal; the tangents shrink with the cells.
        Matrix33 b(base.rows[0] / Float4(n, n, 1, 1), base.rows[1] / Float4(n, n, 1, 1),
                   base.rows[2] / Float4(n, n, 1, 1));
        // A rotation's transpose is its inverse, and this order multiplies the base by the
        // transpose of the whole product Rw Rv Ru used in transform.
        b = b * m_ru.transposed();
        b = b * m_rv.transposed();
        b = b * m_rw.transposed();
        // Only the two tangent columns are divided by the draw's scale; the normal's column keeps
        // the length it has after the rotations.
        const Float4 unscale(m_scale[0], m_scale[1], 1.0f, 1.0f);
        return Matrix33(b.rows[0] / unscale, b.rows[1] / unscale, b.rows[2] / unscale);
    }

    Pos getUvw(int32_t channel) const override {
        const Pos uvw = wrapped().getUvw(channel);
        const Vector2& tile = m_evaluator.tileSize();
        const float n = m_evaluator.tilingCount();
        float u = uvw[0] / tile.x;
        float v = uvw[1] / tile.y;
        // Makes the coordinate local to one cell. With tile size 2 and 4 cells, 0.7 becomes 0.35,
        // then 1.4, then 0.4; seen from the neighbour at +1 it is -0.6, so that neighbour's
        // content continues past its own edge.
        if (n > 1.0f) {
            u = fraction(u * n) - m_ox;
            v = fraction(v * n) - m_oy;
        }
        const Float4 t = transform(Float4(u, v, uvw[2], 0.0f));
        // Going back to the caller's units undoes the division by the tile size, so the input sees
        // coordinates of the usual magnitude.
        return Pos(t[0] * tile.x, t[1] * tile.y, t[2]);
    }

    Dir getDUvw(int32_t channel) const override {
        const float n = m_evaluator.tilingCount();
        // The tile size does not appear because getUvw divides by it and multiplies it back, which
        // cancels in a derivative.
        return Dir(wrapped().getDUvw(channel) * Float4(n * m_scale[0], n * m_scale[1], m_scale[2], 0.0f));
    }

    // The ray starts where the transform moves the point back to, and its
    // hits are moved along with the point; nothing else of the records changes.
    HostValue traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const override {
        // The input builds its ray from the transformed position, which the wrapped scene does not
        // know. If x = 2 is shown to the input as 5, the shift is 3: a ray from 5 is traced from
        // 2, and a hit at 2.4 is reported as 5.4.
        const PrecisePos p = wrapped().getPosition(false);
        const Float4 at(float(p.x), float(p.y), float(p.z), 0.0f);
        const Float4 shift = transform(at) - at;
        TraceRayRecord moved = ray;
        moved.origin.x -= double(shift[0]);
        moved.origin.y -= double(shift[1]);
        moved.origin.z -= double(shift[2]);
        const HostValue answer = wrapped().traceRay(moved, result);
        // The count comes from the wrapped context, so it is clamped to keep the loop inside the
        // hits array.
        const int32_t count = std::clamp(result.count, 0, TraceResultRecord::kCapacity);
        for (int32_t i = 0; i < count; ++i) {
            result.hits[i].position.x += double(shift[0]);
            result.hits[i].position.y += double(shift[1]);
            result.hits[i].position.z += double(shift[2]);
        }
        return answer;
    }

private:
    // Not owned: the evaluator must outlive this context, which holds because evaluate creates it
    // as a local and passes itself.
    const MappingRandomizerEvaluator& m_evaluator;
    bool m_hasDraw = false;
    uint64_t m_hash = 0;
    Float4 m_offset;
    Float4 m_scale{1, 1, 1, 0};
    Matrix33 m_ru, m_rv, m_rw;
    float m_ox = 0.0f;
    float m_oy = 0.0f;
};

// One evaluator operation over its value as a row of floats: the input's
// answer, the lanes that the high-quality correction keeps non-negative
// (colour channels, the mono value), and the final clamp.
struct ColorOp {
    using Value = RgbAlpha;
    static constexpr int kLanes = 4;
    // The floored lanes are the leading ones, so alpha has to stay last in toLanes and fromLanes.
    static constexpr int kFloored = 3;
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.color(c, m); }
    static void toLanes(const Value& v, float* l) {
        l[0] = v.r;
        l[1] = v.g;
        l[2] = v.b;
        l[3] = v.a;
    }
    static Value fromLanes(const float* l) { return {l[0], l[1], l[2], l[3]}; }
    // Only alpha is clamped; colour channels may stay above 1 or below 0.
    static Value finish(Value v) {
        v.a = std::clamp(v.a, 0.0f, 1.0f);
        return v;
    }
};

struct MonoOp {
    using Value = MonoAlpha;
    static constexpr int kLanes = 2;
    static constexpr int kFloored = 1;
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.mono(c, m); }
    static void toLanes(const Value& v, float* l) {
        l[0] = v.value;
        l[1] = v.alpha;
    }
    static Value fromLanes(const float* l) { return {l[0], l[1]}; }
    static Value finish(Value v) {
        v.alpha = std::clamp(v.alpha, 0.0f, 1.0f);
        return v;
    }
};

struct BumpOp {
    using Value = Dir;
    static constexpr int kLanes = 3;
    // Bump and slope components are signed, so no lane may be floored at 0.
    static constexpr int kFloored = 0;
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.bump(c, m); }
    static void toLanes(const Value& v, float* l) {
        l[0] = v[0];
        l[1] = v[1];
        l[2] = v[2];
    }
    static Value fromLanes(const float* l) { return Dir(l[0], l[1], l[2]); }
    static Value finish(const Value& v) { return v; }
};

struct SlopeOp {
    using Value = NormalFilteringData;
    static constexpr int kLanes = 8;
    static constexpr int kFloored = 0;
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) {
        return e.slopeMoments(c, m);
    }
    static void toLanes(const Value& v, float* l) {
        for (int i = 0; i < 4; ++i) {
            l[i] = v.slopes[i];
            l[4 + i] = v.moments[i];
        }
    }
    static Value fromLanes(const float* l) {
        return {Float4(l[0], l[1], l[2], l[3]), Float4(l[4], l[5], l[6], l[7])};
    }
    static Value finish(const Value& v) { return v; }
};

// The input evaluated with a memo of its own: the caller's cannot serve,
// since the same input answers differently under each transform.
template <class Op>
typename Op::Value evaluateAlone(const ColorOrMapEvaluator& input, const IShadeContext& context) {
    MapCache own;
    // Zeroing the count is enough: memoiseMapResult reads tags and entries only below it, and
    // clearing the rest would be wasted work for each cell.
    own.count = 0;
    return Op::of(input, context, &own);
}

} // namespace

// One tag per parameter, in the order offset, rotation, scale, each as U, V, W. The constructor's
// ranges and the indices in draw rely on the same order. Hashing one cell with a different tag
// gives each parameter its own random word, and changing a tag changes that parameter's draws.
const uint32_t MappingRandomizerEvaluator::PARAMETER_TAGS[9] = {0xBADDCAFEu, 0xBA5EBA11u, 0xCABAFA17u,
                                                                0x1AFF1337u, 0xAC46346Bu, 0xB01DFACEu,
                                                                0xDECEA5E5u, 0x0FF1C1A1u, 0x137FCA7Du};

// Maps a random word to a value of the range: evenly spread when the step is 0, otherwise one of
// the stepped values starting at `from`.
float drawRandomizedParam(const RandomizedParam& param, uint32_t r) {
    const float step = std::fabs(param.step);
    if (!(step > 0.0f)) {
        // The top 23 bits become the mantissa of a float in [1, 2), so t lies in [0, 1). The word
        // 0x80000000 gives 1.5 and therefore t = 0.5.
        const float t = std::bit_cast<float>((r >> 9) | 0x3F800000u) - 1.0f;
        return (1.0f - t) * param.from + t * param.to;
    }
    // The largest float below 2^32; counts beyond it saturate.
    constexpr float kMaxSteps = 4294967040.0f;
    // From 0 to 1 in steps of 0.25 there are 4 steps and 5 values, so r % 5 picks 0, 0.25, 0.5,
    // 0.75 or 1.
    const float steps = std::fabs(param.to - param.from) / step;
    uint32_t count;
    if (steps < kMaxSteps)
        count = uint32_t(steps) + 1u;
    else
        count = steps == steps ? std::numeric_limits<uint32_t>::max() : 1u;
    // One value only: from (also for an infinite step, where 0 x step is no number).
    if (count == 1u)
        return param.from;
    return float(r % count) * step + param.from;
}

uint32_t MappingRandomizerEvaluator::mixSeed(int32_t seed) {
    // Seed 0 bypasses the mix, so cellHash then gets a plain 0 as its third word.
    return seed == 0 ? 0u : jenkinsMix(uint32_t(seed), 0xDECAFu, 0x9E3779B9u);
}

MappingRandomizerEvaluator::MappingRandomizerEvaluator(const MappingRandomizerSettings& settings,
                                                       ColorOrMapEvaluator input)
    : m_scaleLock(settings.scaleLock), m_reach(settings.tilingBlending),
      m_highQuality(settings.tilingHighQualityBlending), m_count(settings.tilingCount),
      m_stochastic(settings.tilingStochastic), m_channel(settings.tilingMapChannel),
      m_tileSize{settings.tilingTileSize.x, settings.tilingTileSize.y},
      m_legacy(settings.tilingLegacyRandomization), m_mixedSeed(mixSeed(settings.randomization.seed)),
      m_randomization(settings.randomization), m_input(std::move(input)) {
    const RandomizedParam* ranges[9] = {&settings.offsetU,   &settings.offsetV,   &settings.offsetW,
                                        &settings.rotationU, &settings.rotationV, &settings.rotationW,
                                        &settings.scaleU,    &settings.scaleV,    &settings.scaleW};
    for (int i = 0; i < 9; ++i)
        m_parameters[i] = Parameter{PARAMETER_TAGS[i], *ranges[i]};
}

uint32_t MappingRandomizerEvaluator::cellHash(int32_t i, int32_t j) const {
    // The conversion to unsigned wraps, so negative cells are well defined: i = -1 gives the word
    // 0x1336.
    return jenkinsMix(uint32_t(i) + 0x1337u, uint32_t(j) + 0xDEADu, m_mixedSeed);
}

uint32_t MappingRandomizerEvaluator::hashOfCellAt(float x, float y) const {
    // Truncation goes towards zero, so in legacy mode 0.5 and -0.5 both fall in cell 0 and share a
    // draw; floor puts them in cells 0 and -1.
    if (m_legacy)
        return cellHash(truncateTo32(x), truncateTo32(y));
    return cellHash(truncateTo32(std::floor(x)), truncateTo32(std::floor(y)));
}

// Depends on nothing but the hash and the settings, so a cell gets the same transform at every
// point inside it that has the same base hash.
MappingRandomizerEvaluator::Draw MappingRandomizerEvaluator::draw(uint64_t hash) const {
    const uint32_t low = uint32_t(hash);
    const uint32_t high = uint32_t(hash >> 32);
    float values[9];
    for (int i = 0; i < 9; ++i) {
        // With the scales locked, V and W copy U's value. Index 6 has already been drawn by then
        // because the loop runs upwards.
        if (m_scaleLock && i > 6) {
            values[i] = values[6];
            continue;
        }
        values[i] = drawRandomizedParam(m_parameters[i].range, jenkinsMix(low, high, m_parameters[i].tag));
    }
    return Draw{{values[0], values[1], values[2]}, {values[3], values[4], values[5]}, {values[6], values[7], values[8]}};
}

// Evaluates the home cell, then blends in the neighbours when tilingBlending reaches them. The
// caller's memo is used only when there is no hash; otherwise each cell gets a fresh one.
template <class Op>
typename Op::Value MappingRandomizerEvaluator::evaluate(const IShadeContext& context, MapCache* cache) const {
    using Value = typename Op::Value;
    const Optional<uint64_t> hash = m_randomization.getHash(context);
    // Without a hash the input runs in the caller's own context, untransformed, so sharing the
    // caller's memo is correct here.
    if (!hash)
        return Op::finish(Op::of(m_input, context, cache));

    const uint64_t h = *hash;
    const Pos uvw = context.getUvw(m_channel);
    // Position counted in cells, on the same scale as in getUvw: 0.7 with tile size 2 and count 4
    // gives 1.4, which lies in cell 1.
    const float x = uvw[0] / m_tileSize.x * m_count;
    const float y = uvw[1] / m_tileSize.y * m_count;
    RandomizedMappingContext randomized(context, *this);
    // The cell hash is 32 bits wide, so it changes only the low half of h; draw feeds both halves
    // to the mix.
    randomized.setHash(m_stochastic ? h ^ uint64_t(hashOfCellAt(x, y)) : h);
    const Value home = evaluateAlone<Op>(m_input, randomized);
    // Leaving here for a reach of 0 also keeps the divisions by m_reach below from dividing by
    // zero.
    if (!(m_reach > 0.0f))
        return Op::finish(home);

    // Whether any neighbour cell lies within reach (always by floor).
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    float distance[8];
    bool inReach = false;
    for (int k = 0; k < 8; ++k) {
        // Shifts the point into the neighbour's frame. At x = 1.9 the neighbour at +1 sees -0.1, a
        // distance of 0.1 if y is inside; with a reach of 0.2 its weight is 0.5.
        distance[k] = distanceToUnitSquare(x - fx - kNeighbours[k][0], y - fy - kNeighbours[k][1]);
        inReach = inReach || distance[k] / m_reach < 1.0f;
    }
    if (!inReach)
        return Op::finish(home);

    constexpr int N = Op::kLanes;
    float weighted[N], plain[N], sample[N];
    Op::toLanes(home, weighted);
    Op::toLanes(home, plain);
    // The home cell counts with weight 1, so both sums start at 1 and the division by weights
    // below cannot be by zero.
    float weights = 1.0f;
    float squares = 1.0f;
    for (int k = 0; k < 8; ++k) {
        const float w = std::max(0.0f, 1.0f - distance[k] / m_reach);
        // Ordinary blending skips neighbours without weight to save their evaluation. High quality
        // needs all eight, because its plain mean is taken over nine cells.
        if (!m_highQuality && !(w > 0.0f))
            continue;
        const float ox = kNeighbours[k][0];
        const float oy = kNeighbours[k][1];
        // The hash and the offset must both be set before evaluating, or the input would see one
        // cell's transform at another cell's coordinates.
        randomized.setHash(m_stochastic ? h ^ uint64_t(hashOfCellAt(x + ox, y + oy)) : h);
        randomized.setCellOffset(ox, oy);
        Op::toLanes(evaluateAlone<Op>(m_input, randomized), sample);
        for (int i = 0; i < N; ++i) {
            weighted[i] += w * sample[i];
            plain[i] += sample[i];
        }
        weights += w;
        squares += w * w;
    }
    float out[N];
    for (int i = 0; i < N; ++i)
        out[i] = weighted[i] / weights;
    if (m_highQuality) {
        // Averaging differing samples flattens contrast, so deviations from the mean are stretched
        // again. With one neighbour at weight 0.5, weights is 1.5 and squares 1.25, giving a
        // spread of about 1.34; with no weighted neighbour it is 1.
        const float spread = weights / std::sqrt(squares);
        for (int i = 0; i < N; ++i) {
            const float mean = plain[i] / 9.0f;
            const float corrected = (out[i] - mean) * spread + mean;
            // Stretching can push a dark value below 0: 0.1 with mean 0.5 and spread 1.34 gives
            // about -0.04, which becomes 0. A blend that was already negative is left negative,
            // since the input itself supplied it.
            out[i] = i < Op::kFloored && out[i] >= 0.0f ? std::max(0.0f, corrected) : corrected;
        }
    }
    return Op::finish(Op::fromLanes(out));
}

RgbAlpha MappingRandomizerEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return evaluate<ColorOp>(context, cache);
}

MonoAlpha MappingRandomizerEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return evaluate<MonoOp>(context, cache);
}

Dir MappingRandomizerEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return evaluate<BumpOp>(context, cache);
}

NormalFilteringData MappingRandomizerEvaluator::evalSlopeMoments(const IShadeContext& context,
                                                                 MapCache* cache) const {
    return evaluate<SlopeOp>(context, cache);
}

} // namespace Norix
