/*
 * Estimates how a surface bends at a point and uses the result to mix three inputs. Colour and
 * mono queries ask for the weights, which run two ray passes, one from each side of the surface,
 * into one shared set of sums. Each accepted hit adds to a convex or a concave tally, and the
 * difference of the tallies becomes the weights. The base input fills whatever the weights leave
 * over.
 */
#include "Tintwork/maps/CurvatureMap.h"

#include <algorithm>
#include <cmath>

#include "Tintwork/maps/GeometricMaps.h"
#include "Tintwork/maps/RayHits.h"

namespace Norix {

using GeometricMaps::HitAction;
using GeometricMaps::normalized;

// Totals shared by both passes of one query. The counts are the divisors of the averages, so flat
// hits enter them too.
struct CurvatureMapEvaluator::Accumulators {
    int32_t convexCount = 0;
    float convexSum = 0.0f;
    int32_t concaveCount = 0;
    float concaveSum = 0.0f;
};

namespace {

PrecisePos offset(const PrecisePos& p, const Dir& direction, double distance) {
    return PrecisePos{p.x + double(direction[0]) * distance, p.y + double(direction[1]) * distance,
                      p.z + double(direction[2]) * distance};
}

Dir difference(const PrecisePos& a, const PrecisePos& b) {
    return Dir(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

// Averages the surplus of one sum over the other, caps it at 1 and shapes it by the exponent. With
// sums 3 and 1, a count of 4 and exponent 1 the weight is (3 - 1) / 4 = 0.5. A count of 0 divides
// by 1 instead.
float weightOf(float sum, float otherSum, int32_t count, float exponent) {
    return std::pow(std::min(1.0f, std::max(0.0f, sum - otherSum) / float(std::max(count, int32_t(1)))), exponent);
}

} // namespace

CurvatureMapEvaluator::CurvatureMapEvaluator(const CurvatureMapSettings& settings, Inputs inputs)
    : m_inputs(std::move(inputs)), m_samples(std::min(settings.maxSamplesCount, kMaxSamples)),
      m_lobe(GeometricMaps::lobeExponent(settings.rayDirectionality)), m_multiplier(settings.distanceMultiplier),
      m_spread(GeometricMaps::spreadExponent(settings.colorSpread)) {}

// Casts the pass's rays in a lobe around the axis and adds what they find to the sums. The side
// argument is the hit side this pass accepts, which differs between the two passes.
void CurvatureMapEvaluator::samplePass(const IShadeContext& context, const PrecisePos& origin, const Dir& axis,
                                       bool side, float d, Accumulators& into) const {
    const GeometricMaps::TangentFrame frame = GeometricMaps::tangentFrame(axis);
    const float reach = 5.0f * d;
    const Dir normal = GeometricMaps::shadingNormal(context);
    // Negated on a backside hit, as the hit normals are below, so that the two can be compared
    // whichever pass found the hit.
    const Dir n = context.isBacksideHit() ? Dir(-normal) : normal;
    const PrecisePos p = context.getPosition(false);
    IShadeContext::TraceRayRecord ray;
    ray.origin = origin;
    ray.end = reach;
    ray.bias = 0.001f;
    ray.flag = false;
    for (int32_t sample = 0; sample < m_samples; ++sample) {
        const Vector2 u = context.generateRandom2();
        const GeometricMaps::Polar polar = GeometricMaps::lobePolar(u.x, m_lobe);
        const float phi = GeometricMaps::kTwoPi * u.y;
        ray.direction = Dir(frame.t1 * Float4(std::sin(phi) * polar.sinTheta) +
                            frame.t2 * Float4(std::cos(phi) * polar.sinTheta) + axis * Float4(polar.cosTheta));
        const IShadeContext::NodeId node = context.getSourceNode();
        // All samples share one ray record, so the start is set back to 0 before each walk.
        ray.start = 0.0f;
        GeometricMaps::walkRayHits(context, ray, true, [&](const TraceHit& hit) {
            // Only the shaded node counts, and only on the side this pass looks at; other hits are
            // passed over.
            if (!GeometricMaps::sameNode(hit.node.words[0], hit.node.words[1], node.words[0], node.words[1]) ||
                hit.backside != side)
                return HitAction::Advance;
            const Dir v = difference(hit.position, p);
            const float v2 = dot3(v, v);
            // The ray starts d off the surface and is 5d long, so a hit can lie up to 6d from the
            // point. Beyond 5d the falloff below would turn negative.
            if (v2 > 25.0f * d * d)
                return HitAction::Stop;
            const Dir tangent = normalized(v - n * Float4(dot3(v, n)));
            const Dir hitNormal = normalized(hit.shadingNormal);
            const Dir facing = hit.backside ? Dir(-hitNormal) : hitNormal;
            // The sign tells the bend: a hit normal leaning away from the shaded point means
            // convex, one leaning back towards it concave.
            const float c = dot3(facing, tangent);
            if (c > 1e-6f || c < -1e-6f) {
                const float alpha = std::acos(std::clamp(dot3(facing, n), -1.0f, 1.0f));
                // Nearer hits weigh more, and 2 sin(alpha / 2) is the distance between the tips of
                // the two unit normals. At a distance of d and an angle of 90 degrees this gives
                // (1 - 0.2) * 1.414 = 1.131.
                const float contribution = (1.0f - std::sqrt(v2) / reach) * 2.0f * std::sin(alpha * 0.5f);
                if (c > 1e-6f) {
                    ++into.convexCount;
                    into.convexSum += contribution;
                } else {
                    ++into.concaveCount;
                    into.concaveSum += contribution;
                }
            } else {
                // A flat hit raises both counts and neither sum, which pulls both averages down.
                ++into.convexCount;
                ++into.concaveCount;
            }
            return HitAction::Stop;
        });
    }
}

CurvatureMapEvaluator::Weights CurvatureMapEvaluator::weights(const IShadeContext& context, MapCache* cache) const {
    if (context.getContextType() != IShadeContext::kSurfaceHit || !GeometricMaps::samplesRay(context))
        return {};
    const float d = m_inputs.distanceMap.mono(context, cache).value * m_multiplier;
    // Written as a negation so that a NaN distance is turned away along with zero and negative
    // ones; the zero weights then leave the base alone.
    if (!(d > 0.0f))
        return {};
    const PrecisePos p = context.getPosition(false);
    const Dir n = GeometricMaps::shadingNormal(context);
    const bool backside = context.isBacksideHit();
    Accumulators sums;
    samplePass(context, offset(p, n, d), Dir(-n), backside, d, sums);
    // The second pass starts behind the surface and looks outwards, so it meets the opposite side.
    samplePass(context, offset(p, n, -d), n, !backside, d, sums);
    return {weightOf(sums.convexSum, sums.concaveSum, sums.convexCount, m_spread),
            weightOf(sums.concaveSum, sums.convexSum, sums.concaveCount, m_spread)};
}

RgbAlpha CurvatureMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        const RgbAlpha b = m_inputs.base.color(context, cache);
        const Weights w = weights(context, cache);
        // An input without weight is not evaluated, which spares its map's cost.
        const RgbAlpha x = w.convex > 0.0f ? m_inputs.convex.color(context, cache) : RgbAlpha{};
        const RgbAlpha c = w.concave > 0.0f ? m_inputs.concave.color(context, cache) : RgbAlpha{};
        const float k = 1.0f - w.convex - w.concave;
        return RgbAlpha{k * b.r + w.convex * x.r + w.concave * c.r, k * b.g + w.convex * x.g + w.concave * c.g,
                        k * b.b + w.convex * x.b + w.concave * c.b, 1.0f};
    });
}

MonoAlpha CurvatureMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        const float b = m_inputs.base.mono(context, cache).value;
        // Mono traces rays of its own, so its random samples are not those of the colour query.
        const Weights w = weights(context, cache);
        const float x = w.convex > 0.0f ? m_inputs.convex.mono(context, cache).value : 0.0f;
        const float c = w.concave > 0.0f ? m_inputs.concave.mono(context, cache).value : 0.0f;
        return MonoAlpha{(1.0f - w.convex - w.concave) * b + w.convex * x + w.concave * c, 1.0f};
    });
}

} // namespace Norix
