/*
 * Estimates how much of the surroundings of a shaded point is blocked, by tracing random rays in
 * groups of six, and blends two inputs by the result. evalColor and evalMono both go through
 * shade, which asks occlusion for the blend factor. occlusion picks each direction, lets
 * visibility follow the ray and collect the light that gets through, and shapes the blocked share
 * with the spread exponent. The settings are fixed at construction and the evaluation methods are
 * const, so results depend on the context, its random numbers and the inputs.
 */
#include "Tintwork/maps/AoMap.h"

#include <algorithm>
#include <cmath>

#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/GeometricMaps.h"
#include "Tintwork/maps/RayHits.h"

namespace Norix {
namespace {

using GeometricMaps::HitAction;
using GeometricMaps::normalized;

/// The lowest elevation a ray keeps above the surface, about 0.45 degrees.
constexpr float kSinMinElevation = 0.007853860f;
// The cosine that belongs to kSinMinElevation. The squares of the two add up to 1, so a direction
// put together from a unit tangent and the unit normal with these factors has unit length again.
constexpr float kCosMinElevation = 0.9999691843986511f;
constexpr int32_t kRaysPerGroup = 6;

bool isOpaque(const Rgb& t) { return t.r <= 0.0f && t.g <= 0.0f && t.b <= 0.0f; }

// The tangents of the frame around a: t0 along E projected onto the plane,
// t1 = normalised(a x E).
struct Frame {
    Dir t0;
    Dir t1;
    Dir axis;
};
// The helper's second tangent becomes t0 and its first becomes t1; swapping them would change
// which direction a given random angle stands for.
Frame frameAround(const Dir& axis) {
    const GeometricMaps::TangentFrame f = GeometricMaps::tangentFrame(axis);
    return {f.t2, f.t1, axis};
}

} // namespace

// The enums come from stored integers and may hold numbers that name no item, so both are checked
// before an evaluator is made. ignores relies on this for its switch.
Expected<SharedPtr<AoMapEvaluator>, String> AoMapEvaluator::create(AoMapSettings settings, Inputs inputs) {
    const int32_t mode = int32_t(settings.normalMode);
    if (mode < 0 || mode > 2)
        return refuseEnumValue("ambient occlusion map", "normalMode", mode, "AoMap.NormalMode");
    const int32_t source = int32_t(settings.occlusionSource);
    if (source < 0 || source > 3)
        return refuseEnumValue("ambient occlusion map", "occlusionSource", source, "AoMap.OcclusionSource");
    return makeSharedPtr<AoMapEvaluator>(std::move(settings), std::move(inputs));
}

// The derived members read m_settings, not the parameter, which has been moved from by then. This
// works because m_settings is declared before them in the class and so is initialised first.
// Quality is clamped to 1..kMaxQuality here, whatever the data holds.
AoMapEvaluator::AoMapEvaluator(AoMapSettings settings, Inputs inputs)
    : m_settings(std::move(settings)), m_inputs(std::move(inputs)),
      m_quality(std::clamp(m_settings.quality, int32_t(1), kMaxQuality)),
      m_lobe(GeometricMaps::lobeExponent(m_settings.rayDirectionality)),
      m_spread(GeometricMaps::spreadExponent(m_settings.colorSpread)) {}

// Scales the full budget of 6 x quality rays by the mean weight and rounds up to whole groups,
// with at least one. At quality 2, a mean of 0.5 gives 6 rays and (6 + 5) / 6 = 1 group; a mean of
// 0.6 gives 7 rays and 2 groups.
int32_t AoMapEvaluator::groupCount(const IShadeContext::Float3& weight) const {
    float mean = (weight.x + weight.y + weight.z) / 3.0f;
    // Written as a negated comparison so that a NaN mean also becomes 0 before the conversion to
    // an integer.
    if (!(mean > 0.0f))
        mean = 0.0f;
    const int32_t scaled = int32_t(std::min(mean, 1.0f) * float(6 * m_quality));
    return std::max(int32_t(1), (scaled + 5) / 6);
}

bool AoMapEvaluator::ignores(uint64_t id, uint64_t kind, const IShadeContext::NodeId& shaded) const {
    switch (m_settings.occlusionSource) {
    case AoOcclusionSource::Everything:
        return false;
    case AoOcclusionSource::ExcludeList: {
        const bool listed = m_settings.excludeList.find(id, kind) != nullptr;
        // In include mode the list names the nodes that count, so a node is ignored when it is not
        // listed; otherwise the listed nodes are the ignored ones.
        return m_settings.excludeList.include ? !listed : listed;
    }
    case AoOcclusionSource::OnlyOtherObjects:
        return GeometricMaps::sameNode(id, kind, shaded.words[0], shaded.words[1]);
    case AoOcclusionSource::OnlyTheSameObject:
        return !GeometricMaps::sameNode(id, kind, shaded.words[0], shaded.words[1]);
    }
    return false; // refused when the evaluator was made
}

float AoMapEvaluator::visibility(const IShadeContext& context, const PrecisePos& origin, const Dir& direction,
                                 float reach, const IShadeContext::NodeId& shaded) const {
    IShadeContext::TraceRayRecord ray;
    ray.origin = origin;
    ray.direction = direction;
    ray.start = 0.0f;
    ray.end = reach;
    ray.bias = 0.001f;
    ray.flag = false;
    Float4 transmission(1.0f);
    // Transmission starts at 1 and each counted hit multiplies it by that hit's transparency, so a
    // ray that meets nothing returns 1. Ignored hits leave it untouched, and opaque ones among
    // them answer Restart instead of Pass.
    GeometricMaps::walkRayHits(context, ray, false, [&](const TraceHit& hit) {
        if (!ignores(hit.node.words[0], hit.node.words[1], shaded)) {
            transmission *= Float4(hit.transparency.r, hit.transparency.g, hit.transparency.b, 1.0f);
            return HitAction::Pass;
        }
        return isOpaque(hit.transparency) ? HitAction::Restart : HitAction::Pass;
    });
    return (transmission[0] + transmission[1] + transmission[2]) / 3.0f;
}

float AoMapEvaluator::occlusion(const IShadeContext& context, MapCache* cache) const {
    // With only uvw coordinates there is nothing to trace, so a square pattern stands in: edge is
    // 0 at the middle of the unit tile and 1 on its border. For uv (0.75, 0.5) it is max(0.5, 0) =
    // 0.5, before the spread exponent.
    if (context.isUvwOnly()) {
        const Pos uv = context.getUvw(0);
        const float edge = std::max(std::fabs(2.0f * uv[0] - 1.0f), std::fabs(2.0f * uv[1] - 1.0f));
        return std::clamp(std::pow(edge, m_spread), 0.0f, 1.0f);
    }
    if (context.getContextType() != IShadeContext::kSurfaceHit)
        return 0.0f;
    // Weak or deep and faint rays: the half-way blend, without tracing.
    if (!GeometricMaps::samplesRay(context))
        return 0.5f;
    const float reach = m_inputs.distanceMap.mono(context, cache).value * m_settings.distanceMultiplier;
    // A zero, negative or NaN reach counts as unoccluded, and no ray is traced.
    if (!(reach > 0.0f))
        return 0.0f;
    const PrecisePos origin = context.getPosition(false);
    const int32_t groups = groupCount(context.getRayWeight());
    const IShadeContext::NodeId shaded = context.getSourceNode();
    const Dir n = GeometricMaps::shadingNormal(context);
    const Dir ng = GeometricMaps::geometricNormal(context);
    // The sampling lobe is centred on the shading normal, while the geometric normal decides
    // further down whether a direction clears the real surface.
    const Frame outside = frameAround(n);
    const Frame inside = frameAround(Dir(-n));

    float contributions = 0.0f;
    float visibleSum = 0.0f;
    for (int32_t group = 0; group < groups; ++group) {
        float visible = 0.0f;
        for (int32_t r = 0; r < kRaysPerGroup; ++r) {
            Vector2 u = context.generateRandom2();
            bool inner = m_settings.normalMode == AoNormalMode::Inside;
            // One random number both picks the side and serves as the sample: the chosen half is
            // stretched back to 0..1. So 0.3 goes inside as 0.6, and 0.8 goes outside as 0.6. The
            // cap keeps the result below 1.
            if (m_settings.normalMode == AoNormalMode::Both) {
                inner = u.x < 0.5f;
                u.x = std::min(inner ? 2.0f * u.x : 2.0f * (u.x - 0.5f), 0.9999999f);
            }
            const Frame& frame = inner ? inside : outside;
            const Dir g = inner ? Dir(-ng) : ng;
            const GeometricMaps::Polar polar = GeometricMaps::lobePolar(u.x, m_lobe);
            const float phi = GeometricMaps::kTwoPi * u.y;
            const Float4 sampled = frame.t0 * Float4(polar.sinTheta * std::cos(phi)) +
                                   frame.t1 * Float4(polar.sinTheta * std::sin(phi)) +
                                   frame.axis * Float4(polar.cosTheta) + m_settings.offset;
            // The offset can cancel the sampled direction exactly. A zero vector cannot be
            // normalised, so the geometric normal is used instead.
            Dir d = sampled[0] == 0.0f && sampled[1] == 0.0f && sampled[2] == 0.0f ? g : normalized(sampled);
            const float elevation = dot3(g, d);
            // Directions below the minimum elevation are lifted to it: the part along g is
            // removed, the rest is normalised and then tilted up slightly. An elevation of -0.5
            // thus keeps its heading but ends at about 0.00785. Close to -g almost no tangent part
            // remains to normalise, so g itself is taken.
            if (elevation < kSinMinElevation) {
                d = elevation <= -0.999f
                        ? g
                        : Dir(normalized(d - g * Float4(elevation)) * Float4(kCosMinElevation) +
                              g * Float4(kSinMinElevation));
            }
            visible += visibility(context, origin, d, reach, shaded);
        }
        contributions += std::pow(1.0f - visible / float(kRaysPerGroup), m_spread);
        visibleSum += visible;
    }
    // The legacy form applies the exponent once to the overall mean, the other form to each group
    // before averaging. With an exponent of 2, one fully blocked and one open group give 0.25
    // here, but (1 + 0) / 2 = 0.5 below.
    if (m_settings.useLegacyColorSpread)
        return std::pow(1.0f - visibleSum / float(kRaysPerGroup * groups), m_spread);
    return contributions / float(groups);
}

template <class Result, class Read>
Result AoMapEvaluator::shade(const IShadeContext& context, MapCache* cache, const Read& read) const {
    const float o = occlusion(context, cache);
    // Near either end only one input is read, which saves evaluating a map whose share would not
    // show.
    if (o < 1e-6f)
        return read(m_inputs.colorUnoccluded);
    if (o > 0.999999f)
        return read(m_inputs.colorOccluded);
    return lerp(read(m_inputs.colorUnoccluded), read(m_inputs.colorOccluded), o);
}

RgbAlpha AoMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    // The result kind goes in with the evaluator, so that colour and mono results for the same map
    // stay apart.
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        return shade<RgbAlpha>(context, cache,
                               [&](const ColorOrMapEvaluator& slot) { return slot.color(context, cache); });
    });
}

MonoAlpha AoMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        return shade<MonoAlpha>(context, cache,
                                [&](const ColorOrMapEvaluator& slot) { return slot.mono(context, cache); });
    });
}

} // namespace Norix
