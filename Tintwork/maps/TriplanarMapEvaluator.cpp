/*
 * Evaluates up to three input maps as seen along three projection planes and adds the results,
 * weighted by how far the normal points along each axis. The four eval methods share one template,
 * evaluate, and differ in the operation they hand it and in the kind under which the result is
 * memoised. For a surface hit, evaluate reads the blending value, project computes weights and
 * coordinates, and each plane with enough weight is evaluated under its own overriding context.
 * The members are set in the constructor and only read afterwards.
 */
#include "Tintwork/maps/TriplanarMapEvaluator.h"

#include <cmath>
#include <string>

#include "NorixLib/base/StopException.h"
#include "Tintwork/UvOverridingShadeContexts.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/SlotOperations.h"

namespace Norix {
namespace {

// The limit below which a normal, a blending value or a plane's weight counts as zero.
constexpr float kEpsilon = 1e-6f;

// Values 0 to 2 are the positive axes and 3 to 5 the negative ones in the same order: 4 gives sign
// -1 and k = 1, so (0, -1, 0).
Dir axisDirection(uint8_t axis) {
    const float sign = axis < 3 ? 1.0f : -1.0f;
    const int32_t k = axis % 3;
    return Dir(k == 0 ? sign : 0.0f, k == 1 ? sign : 0.0f, k == 2 ? sign : 0.0f);
}

float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

Dir absolute(const Dir& d) { return Dir(std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2]), 0.0f); }

/// What contexts that are neither a preview nor a surface hit get.
template <class Result>
Result outsideResult() {
    return Result{};
}
// Colour gives opaque red and mono gives zero with full alpha; bump and slope moments have no
// specialisation and get a value-initialised result.
template <>
RgbAlpha outsideResult<RgbAlpha>() {
    return RgbAlpha{1.0f, 0.0f, 0.0f, 1.0f};
}
template <>
MonoAlpha outsideResult<MonoAlpha>() {
    return MonoAlpha{0.0f, 1.0f};
}

} // namespace

// The two checks fail differently: an unknown space comes back as an error text, while an axis
// above 5 raises the stop exception. The axis is unsigned, so it needs no lower bound.
Expected<SharedPtr<TriplanarMapEvaluator>, String> TriplanarMapEvaluator::create(const TriplanarMapSettings& settings,
                                                                                 ColorOrMapEvaluator x,
                                                                                 ColorOrMapEvaluator y,
                                                                                 ColorOrMapEvaluator z,
                                                                                 ColorOrMapEvaluator blending) {
    const int32_t space = int32_t(settings.space);
    if (space < 0 || space > 2) {
        return refuseEnumValue("triplanar map", "space", space, "TriplanarMap.Space");
    }
    for (const auto& plane : settings.planes) {
        for (const uint8_t axis : plane) {
            if (axis > 5) {
                Detail::throwStopException("Tintwork/maps/TriplanarMap", 330);
            }
        }
    }
    return makeSharedPtr<TriplanarMapEvaluator>(settings, std::move(x), std::move(y), std::move(z),
                                                std::move(blending));
}

TriplanarMapEvaluator::TriplanarMapEvaluator(const TriplanarMapSettings& settings, ColorOrMapEvaluator x,
                                             ColorOrMapEvaluator y, ColorOrMapEvaluator z,
                                             ColorOrMapEvaluator blending)
    : m_blending(std::move(blending)),
      m_projection(settings.space, settings.flipMappingOnBackside, settings.uvwRotation) {
    // x is copied here and moved from only in its last use two lines below; moving it earlier
    // would leave the other planes without their map when useOnlyMap0 is set.
    m_maps[0] = x;
    m_maps[1] = settings.useOnlyMap0 ? x : std::move(y);
    m_maps[2] = settings.useOnlyMap0 ? std::move(x) : std::move(z);
    m_projection.setupProjectionTransform(settings.uvwScale, settings.uvwOffset, settings.customTransform);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            m_planeAxes[k][i] = axisDirection(settings.planes[k][i]);
        }
    }
}

// The weights add up to 1. For the normal (0.6, 0, 0.8) and blending 0.5, the threshold t is about
// 0.4, the remainders are 0.2, 0 and 0.4, and the weights become 1/3, 0 and 2/3. With blending 1
// the threshold is 0 and the weights are proportional to the normal's absolute components.
void TriplanarMapEvaluator::planeWeights(const Dir& normal, float blending, float weights[3]) {
    const float a[3] = {std::fabs(normal[0]), std::fabs(normal[1]), std::fabs(normal[2])};
    const float m = std::fmax(a[0], std::fmax(a[1], a[2]));
    weights[0] = weights[1] = weights[2] = 0.0f;
    if (m < kEpsilon) {
        // A normal with no usable direction gives everything to the first plane, which also avoids
        // dividing by a zero total.
        weights[0] = 1.0f;
    } else if (blending >= kEpsilon) {
        // Taking kEpsilon off the maximum keeps t below the largest component for blending values
        // up to 1, so at least one weight is positive and the division below is valid.
        const float t = (m - kEpsilon) * (1.0f - blending);
        float total = 0.0f;
        for (int i = 0; i < 3; ++i) {
            weights[i] = std::fmax(a[i] - t, 0.0f);
            total += weights[i];
        }
        for (int i = 0; i < 3; ++i) {
            weights[i] /= total;
        }
    } else if (a[0] <= a[1]) {
        // Without blending one plane takes all. On a tie the later plane wins: three equal
        // components select plane 2.
        weights[a[1] <= a[2] ? 2 : 1] = 1.0f;
    } else {
        weights[a[2] < a[0] ? 0 : 2] = 1.0f;
    }
}

TriplanarPoint TriplanarMapEvaluator::project(const IShadeContext& context, float blending) const {
    const TriplanarProjection::Frame frame = m_projection.computeProjectionFrame(context);
    const Pos p = frame.positionTransform.transformPoint(context.getPosition(false).toPos());
    const Dir n = frame.normalTransform.transform(context.getNormal(2));
    // The unit diagonal carried into projection space; its dot products with a plane's axes give
    // that plane's uvw footprint, still signed at this stage.
    const Dir d = frame.positionTransform.transformDir(Dir(1, 1, 1));
    TriplanarPoint point;
    if (const Optional<StaticArray<PrecisePos, 3>> vertices = context.getTriangleVertices()) {
        for (int i = 0; i < 3; ++i) {
            point.triangle[i] = frame.positionTransform.transformPoint((*vertices)[i].toPos());
        }
        point.hasTriangle = true;
    }
    planeWeights(n, blending, point.weights);
    // The 0.5 puts the projection origin at the middle of the unit square, and sigma mirrors u
    // around it for normals facing the other way. With axes (y, z, x) and q = (0.2, 0.1, -0.3),
    // sigma 1 gives (0.6, 0.2, 0.7) and sigma -1 changes u to 0.4.
    const auto planeUvw = [](const Dir* axes, float sigma, const Pos& q) {
        return Pos(withW(Float4(sigma * dot3(axes[0], q) + 0.5f, dot3(axes[1], q) + 0.5f, dot3(axes[2], q) + 0.5f,
                                0.0f),
                         0.5f));
    };
    for (int k = 0; k < 3; ++k) {
        const Dir* axes = m_planeAxes[k];
        const float sigma = signOf(n[k]);
        point.uvw[k] = planeUvw(axes, sigma, p);
        point.duvw[k] = Dir(sigma * dot3(axes[0], d), dot3(axes[1], d), dot3(axes[2], d), 0.0f);
        if (point.hasTriangle) {
            for (int i = 0; i < 3; ++i) {
                // The vertices use the sign of the shading normal, as the point itself does, so
                // the triangle and the point stay in the same mapping.
                point.triangleUvw[k][i] = planeUvw(axes, sigma, point.triangle[i]);
            }
        }
    }
    return point;
}

template <class Result, class Operation>
Result TriplanarMapEvaluator::evaluate(const IShadeContext& context, MapCache* cache, Operation operation) const {
    const float blending = m_blending.mono(context, cache).value;
    Result result{};
    if (context.isUvwOnly()) {
        float weights[3];
        // No projection takes place in a uvw-only context: the weights come from the context's own
        // normal, and the maps see the unchanged context, so the caller's cache can be passed on.
        planeWeights(context.getNormal(1), blending, weights);
        for (int k = 0; k < 3; ++k) {
            if (weights[k] >= kEpsilon) {
                const Result plane = operation(m_maps[k], context, cache);
                result = SlotOperations::sum(result, SlotOperations::scaled(plane, weights[k]));
            }
        }
        return result;
    }
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return outsideResult<Result>();
    }
    const TriplanarPoint point = project(context, blending);
    for (int k = 0; k < 3; ++k) {
        if (point.weights[k] < kEpsilon) {
            continue;
        }
        OverridableUvwShadeContext plane(context);
        plane.uvw = point.uvw[k];
        // A negative axis or a mirrored u makes a component negative, but a footprint is a size,
        // so the signs are dropped here.
        plane.dUvw = absolute(point.duvw[k]);
        if (point.hasTriangle) {
            for (int i = 0; i < 3; ++i) {
                plane.trianglePositions[i] = point.triangle[i];
                plane.triangleUvws[i] = point.triangleUvw[k][i];
            }
            plane.overrideBumpBase = true;
        }
        // Each plane needs an empty cache because results are memoised per map and kind, not per
        // uvw. With useOnlyMap0 the same map is evaluated for several planes, and a shared cache
        // would hand the first plane's result to the others.
        MapCache fresh{};
        const Result planeResult = operation(m_maps[k], plane, &fresh);
        result = SlotOperations::sum(result, SlotOperations::scaled(planeResult, point.weights[k]));
    }
    return result;
}

RgbAlpha TriplanarMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        RgbAlpha c = evaluate<RgbAlpha>(context, cache, SlotOperations::Color());
        // Alpha is fixed at 1, whatever the input maps returned and however the weighted sum came
        // out.
        c.a = 1.0f;
        return c;
    });
}

MonoAlpha TriplanarMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        return MonoAlpha{evaluate<MonoAlpha>(context, cache, SlotOperations::Mono()).value, 1.0f};
    });
}

// The weighted sum is returned as it is, without normalising the blended vector.
Dir TriplanarMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<Dir>(cache, this, MapResultKind::Bump,
                                 [&] { return evaluate<Dir>(context, cache, SlotOperations::Bump()); });
}

NormalFilteringData TriplanarMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<NormalFilteringData>(cache, this, MapResultKind::SlopeMoments, [&] {
        return evaluate<NormalFilteringData>(context, cache, SlotOperations::SlopeMoments());
    });
}

} // namespace Norix
