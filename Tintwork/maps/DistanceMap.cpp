/*
 * Shades a point by its distance to a set of triangles. A query scales the near and far distances
 * by a map and finds the nearest triangle through a hierarchy built once at construction. If an
 * inside colour is in use and the point lies within the mesh, that colour wins; otherwise the
 * distance blends the near and far inputs. Colour and mono share one template and differ only in
 * how they read an input, while bump derives a direction from the nearest point. The triangles
 * must stay unchanged after construction, because the hierarchy refers to them by index.
 */
#include "Tintwork/maps/DistanceMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tintwork/maps/GeometricMaps.h"

namespace Norix {
namespace {

using GeometricMaps::normalized;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// An absolute limit in the geometry's own units, tested per component.
constexpr float kZeroComponent = 1e-6f;
// Applies to the two edge coordinates of a crossing, which run from 0 to 1, and not to lengths.
constexpr float kBorderTolerance = 1e-6f;
/// Crossings on triangle borders one parity ray remembers to tell a shared
/// edge or corner met twice from a new crossing; past this they all count.
constexpr int32_t kBorderCrossings = 64;

bool isZero(const Float4& v) {
    const Float4 a = abs(v);
    return a[0] <= kZeroComponent && a[1] <= kZeroComponent && a[2] <= kZeroComponent;
}

// Projects the point onto the line and clamps to the ends. For a segment from the origin along (4,
// 0, 0) and the point (1, 3, 0), t is 4 / 16 = 0.25 and the result (1, 0, 0). A zero-length
// segment gives its start.
Pos closestOnSegment(const Pos& a, const Dir& e, const Pos& p) {
    const float ee = dot3(e, e);
    const float t = ee > 0.0f ? std::clamp(dot3(p - a, e) / ee, 0.0f, 1.0f) : 0.0f;
    return Pos(a + e * Float4(t));
}

float distance2To(const TriangleGeometry& triangle, const Pos& p) {
    const Float4 d = closestPointOnTriangle(triangle, p) - p;
    return dot3(d, d);
}

} // namespace

// Handles collapsed triangles as segments or points first, then tests the corners and edges in
// turn and leaves the interior for last. The order matters: each region relies on the earlier ones
// having returned.
Pos closestPointOnTriangle(const TriangleGeometry& triangle, const Pos& p) {
    const Pos& a = triangle.point;
    const Dir& ab = triangle.dir1;
    const Dir& ac = triangle.dir2;
    const bool zero1 = isZero(ab);
    const bool zero2 = isZero(ac);
    if (zero1 && zero2)
        return a;
    if (zero1)
        return closestOnSegment(a, ac, p);
    if (zero2)
        return closestOnSegment(a, ab, p);
    // Equal edge vectors mean the second and third corners coincide, so the triangle is a segment.
    if (isZero(ab - ac))
        return closestOnSegment(a, ac, p);

    const Float4 ap = p - a;
    const float d1 = dot3(ab, ap);
    const float d2 = dot3(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Float4 b = a + ab;
    const Float4 bp = p - b;
    const float d3 = dot3(ab, bp);
    const float d4 = dot3(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return Pos(b);
    // Proportional to the weight of the third corner. Zero or less puts the projected point on or
    // beyond the edge ab, and the two sign tests keep it between that edge's ends.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return Pos(a + ab * Float4(d1 / (d1 - d3)));
    const Float4 c = a + ac;
    const Float4 cp = p - c;
    const float d5 = dot3(ab, cp);
    const float d6 = dot3(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return Pos(c);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return Pos(a + ac * Float4(d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    // The two differences measure how far the point lies along the edge from b to c, and their
    // ratio places the result on it.
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return Pos(b + (c - b) * Float4((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // The three products become weights that add up to 1. With edges (4, 0, 0) and (0, 4, 0) from
    // the origin and the point (1, 1, 5) they are 128, 64 and 64, so the result is (1, 1, 0).
    const float denominator = 1.0f / (va + vb + vc);
    return Pos(a + ab * Float4(vb * denominator) + ac * Float4(vc * denominator));
}

// Solves for the two edge coordinates and the distance together. For the same triangle, a ray from
// (1, 1, 5) along (0, 0, -1) gives u = v = 0.25 and distance 5. The distance counts in lengths of
// the direction vector.
Optional<TriangleCrossing> crossTriangle(const TriangleGeometry& triangle, const Pos& origin, const Dir& direction) {
    const Float4 r = cross3(triangle.dir2, triangle.dir1);
    const float rj = dot3(r, direction);
    // Zero means that the ray runs parallel to the plane or that the triangle has no area.
    if (!(rj != 0.0f))
        return {};
    const float k = 1.0f / rj;
    const Float4 u0 = triangle.point - origin;
    const Float4 y = cross3(u0, direction);
    const float u = -k * dot3(y, triangle.dir2);
    const float v = k * dot3(y, triangle.dir1);
    const float distance = k * dot3(u0, r);
    // The negated form also rejects NaN. Crossings at or behind the origin do not count.
    if (!(u >= -kBorderTolerance && v >= -kBorderTolerance && u + v <= 1.0f + kBorderTolerance && distance > 0.0f))
        return {};
    const bool onBorder = u <= kBorderTolerance || v <= kBorderTolerance || u + v >= 1.0f - kBorderTolerance;
    return TriangleCrossing{distance, onBorder};
}

Expected<SharedPtr<DistanceMapEvaluator>, String> DistanceMapEvaluator::create(Stack<TriangleGeometry> triangles,
                                                                             const DistanceMapSettings& settings,
                                                                             Inputs inputs) {
    // Only "fast" picks the fast test; any other stored value is precise.
    return makeSharedPtr<DistanceMapEvaluator>(std::move(triangles), settings, std::move(inputs));
}

// A far distance below the near one is raised to it, so near 5 and far 2 act as a step at 5.
DistanceMapEvaluator::DistanceMapEvaluator(Stack<TriangleGeometry> triangles, const DistanceMapSettings& settings,
                                           Inputs inputs)
    : m_triangles(std::move(triangles)), m_inputs(std::move(inputs)), m_near(settings.distanceNear),
      m_far(std::max(settings.distanceNear, settings.distanceFar)), m_useInside(settings.useColorInside),
      m_fast(settings.normalInsideDetection == DistanceInsideDetection::Fast) {
    // Dropping the input here lets later code test its presence alone instead of the switch as
    // well.
    if (!m_useInside)
        m_inputs.colorInside.reset();
    if (!m_triangles.isEmpty())
        m_bvh.build(m_triangles, 1);
}

DistanceMapEvaluator::Query DistanceMapEvaluator::query(const IShadeContext& context, MapCache* cache) const {
    Query q;
    q.p = context.getPosition(false).toPos();
    const float scale = m_inputs.distanceScale.mono(context, cache).value;
    q.nearS = scale * m_near;
    q.farS = scale * m_far;
    const auto distance2 = [this](int32_t i, const Pos& p) { return distance2To(m_triangles[i], p); };
    // The inside test needs the nearest triangle at whatever distance, so the search is unbounded
    // then. Otherwise the scaled distances bound it, since the blend clamps to that range anyway.
    // Both bounds are squared, like the distances compared.
    q.nearest = m_useInside ? m_bvh.findNearestRecord(q.p, distance2, 0.0f, kInfinity)
                            : m_bvh.findNearestRecord(q.p, distance2, q.nearS * q.nearS, q.farS * q.farS);
    return q;
}

// Gives the far input's share: with near 2 and far 6, a distance of 3 gives 0.25 and one of 9
// gives 1. When the range is empty or NaN it returns nothing and sets pickFar, which is left
// untouched otherwise.
Optional<float> DistanceMapEvaluator::farWeight(const Query& q, bool& pickFar) const {
    if (!std::isnan(q.nearS) && !std::isnan(q.farS) && q.nearS != q.farS) {
        const float d = std::sqrt(q.nearest.distance2);
        return (std::max(q.nearS, std::min(q.farS, d)) - q.nearS) / (q.farS - q.nearS);
    }
    // A hard step at the far distance: with near and far both 5, a squared distance of 36 picks
    // far and 25 picks near.
    pickFar = q.nearest.index < 0 || q.nearest.distance2 > q.farS * q.farS || q.farS == 0.0f || std::isnan(q.farS);
    return {};
}

bool DistanceMapEvaluator::showsInside(const Query& q) const {
    // The cheap tests come first, because the inside test may cast three rays and needs a valid
    // index.
    return m_inputs.colorInside && q.nearest.index >= 0 && isInside(q.nearest.index, q.p);
}

// Counts the surfaces a ray from the point passes through. An odd count means the ray started
// inside a closed mesh.
int32_t DistanceMapEvaluator::crossingParity(const Pos& p, const Dir& direction) const {
    float border[kBorderCrossings];
    int32_t borderCount = 0;
    int32_t crossings = 0;
    Bvh<Pos>::Intersections leaves = m_bvh.getIntersectingRecords(LimitedRay{p, direction, 0.0f, kInfinity});
    while (const uint32_t* word = leaves.next()) {
        for (;; ++word) {
            // Each word holds a triangle index plus a flag bit that marks the last one of its
            // leaf. The flag must be masked off before indexing and is tested only after the
            // triangle has been handled.
            const int32_t index = int32_t(*word & ~Bvh<Pos>::kLastInLeaf);
            if (const Optional<TriangleCrossing> crossing = crossTriangle(m_triangles[index], p, direction)) {
                // A crossing on an edge or corner that neighbouring triangles
                // share is met once per triangle there; it counts once.
                bool seen = false;
                if (crossing->onBorder) {
                    // Rounding grows with distance, so the tolerance does too: 0.00001 up to
                    // distance 1, 0.002 at distance 200.
                    const float tolerance = 1e-5f * std::max(1.0f, crossing->distance);
                    for (int32_t i = 0; i < borderCount && !seen; ++i)
                        seen = std::fabs(border[i] - crossing->distance) <= tolerance;
                    if (!seen && borderCount < kBorderCrossings)
                        border[borderCount++] = crossing->distance;
                }
                if (!seen)
                    ++crossings;
            }
            if (*word & Bvh<Pos>::kLastInLeaf)
                break;
        }
    }
    return crossings & 1;
}

// The fast test asks only whether the point lies behind the nearest triangle's plane, so it
// depends on the winding. The precise one takes a majority of three rays at right angles to each
// other, so one ray that miscounts cannot decide alone.
bool DistanceMapEvaluator::isInside(int32_t nearest, const Pos& p) const {
    const TriangleGeometry& t = m_triangles[nearest];
    const Float4 normal = cross3(t.dir1, t.dir2);
    if (m_fast)
        return dot3(normalized(normal), normalized(t.point - p)) > 0.001f;
    const float e11 = dot3(t.dir1, t.dir1), e22 = dot3(t.dir2, t.dir2), e12 = dot3(t.dir1, t.dir2);
    // The expression is the squared length of the cross product; a triangle with almost no area
    // has no usable normal and gets the z axis.
    const Dir n = e11 * e22 - e12 * e12 < 1e-12f ? Dir(0, 0, 1) : normalized(normal);
    // The helper axis must not be parallel to n, or the cross product below would vanish.
    const Dir h = std::fabs(n[2]) > 0.999f ? Dir(1, 0, 0) : Dir(0, 0, 1);
    const Float4 nh = cross3(n, h);
    const Dir d = normalized(nh);
    const Dir f = normalized(cross3(nh, n));
    return crossingParity(p, f) + crossingParity(p, d) + crossingParity(p, n) >= 2;
}

// Settles the cases that need no distance first, then the inside colour, then the blend. The read
// callback chooses between colour and mono, and noObjects handles the map shown when there are no
// triangles.
template <class Result, class Read, class NoObjects>
Result DistanceMapEvaluator::evaluate(const IShadeContext& context, MapCache* cache, const Read& read,
                                      const NoObjects& noObjects) const {
    if (context.isUvwOnly()) {
        // Without a real point the blend runs outwards from the middle of the uv square: 0 at
        // (0.5, 0.5), about 0.707 at a corner.
        const Float4 offset = context.getUvw(0) - Float4(0.5f, 0.5f, 0.0f, 0.0f);
        const float t = std::min(1.0f, std::max(0.0f, length3(offset)));
        return lerp(read(m_inputs.colorNear), read(m_inputs.colorFar), t);
    }
    if (context.getContextType() == IShadeContext::kEnvironmentLookup)
        return read(m_inputs.colorFar);
    if (m_triangles.isEmpty() && m_inputs.noObjects)
        return noObjects(*m_inputs.noObjects);
    const Query q = query(context, cache);
    if (showsInside(q))
        return read(*m_inputs.colorInside);
    bool pickFar = false;
    if (const Optional<float> t = farWeight(q, pickFar))
        return lerp(read(m_inputs.colorNear), read(m_inputs.colorFar), *t);
    return pickFar ? read(m_inputs.colorFar) : read(m_inputs.colorNear);
}

RgbAlpha DistanceMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        return evaluate<RgbAlpha>(
            context, cache, [&](const ColorOrMapEvaluator& slot) { return slot.color(context, cache); },
            [&](const IMapEvaluator& shown) {
                RgbAlpha c = shown.evalColor(context, cache);
                // Only this substitute map is clamped to the range 0 to 1; its alpha and the
                // regular inputs pass through unchanged.
                c.r = std::clamp(c.r, 0.0f, 1.0f);
                c.g = std::clamp(c.g, 0.0f, 1.0f);
                c.b = std::clamp(c.b, 0.0f, 1.0f);
                return c;
            });
    });
}

MonoAlpha DistanceMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        return evaluate<MonoAlpha>(
            context, cache, [&](const ColorOrMapEvaluator& slot) { return slot.mono(context, cache); },
            [&](const IMapEvaluator& shown) {
                MonoAlpha m = shown.evalMono(context, cache);
                m.value = std::clamp(m.value, 0.0f, 1.0f);
                return m;
            });
    });
}

// Treats the blend as a height that changes with distance, so a bump arises only strictly between
// near and far and outside the mesh. The bumps of the near and far inputs take no part there.
Dir DistanceMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<Dir>(cache, this, MapResultKind::Bump, [&]() -> Dir {
        if (context.isUvwOnly())
            return Dir();
        if (context.getContextType() == IShadeContext::kEnvironmentLookup)
            return m_inputs.colorFar.bump(context, cache);
        if (m_triangles.isEmpty())
            return m_inputs.noObjects ? m_inputs.noObjects->evalBump(context, cache) : Dir();
        const Query q = query(context, cache);
        const float d2 = q.nearest.distance2;
        // The inside test stands last because it is the costliest; the index check also guards the
        // lookup below.
        if (!(q.nearS * q.nearS < d2 && d2 < q.farS * q.farS) || q.nearest.index < 0 || showsInside(q))
            return Dir();
        const float nv = m_inputs.colorNear.mono(context, cache).value;
        const float fv = m_inputs.colorFar.mono(context, cache).value;
        const Pos closest = closestPointOnTriangle(m_triangles[q.nearest.index], q.p);
        // The direction points to the mesh when the far value is the greater, and away from it
        // otherwise.
        const float sign = fv > nv ? 1.0f : -1.0f;
        const Dir toward = normalized((closest - q.p) * Float4(sign));
        // The strength is the difference of the two values: 0.2 near and 0.8 far give 0.6, and
        // equal values give no bump.
        return Dir((toward - GeometricMaps::shadingNormal(context)) * Float4(std::fabs(nv - fv)));
    });
}

} // namespace Norix
