/*
 * Mixes a near and a far map by the distance from the shaded point to the closest listed edge of
 * its mesh. Each evaluation method asks farWeight for the mix, which goes through edgeDistance to
 * edgesOf, where the edges and their BVH are built on first use and kept per geometry object. A
 * reader-writer lock guards that cache, since it is filled during evaluation. Where no weight can
 * be found, the far map is used alone.
 */
#include "Tintwork/maps/ColorEdgeMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NorixLib/model/Entity.h"
#include "Tintwork/GeometryInstance.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"
#include "Tintwork/geometryObjects/TriangleObject.h"
#include "Tintwork/maps/Bvh.h"
#include "Tintwork/maps/GeometricMaps.h"

namespace Norix {

using GeometricMaps::normalized;

// The tree's records are indices into edges, so the list must not change once the tree is built.
struct ColorEdgeMapEvaluator::MeshEdges {
    Stack<EdgeGeometry> edges;
    Bvh<Pos> bvh;
};

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;
constexpr int32_t kEdgesPerLeaf = 3;

using MeshEdges = ColorEdgeMapEvaluator::MeshEdges;

// Each edge listed by the triangle its owner entry names: b to a, b to c,
// c to a. Triangles whose vertex indices leave the mesh are passed over;
// normals are not read.
SharedPtr<const MeshEdges> buildMeshEdges(const Irrin::TriangleMesh& mesh, const Irrin::IEdgeOwners* owners) {
    const SharedPtr<MeshEdges> built = makeSharedPtr<MeshEdges>();
    // Without owner data no edge is listed, and the tree is built over an empty list.
    if (owners != nullptr) {
        // Triangles are addressed with 32-bit indices, so a larger count is cut to what the loop
        // variable can hold.
        const int64_t count = std::min<int64_t>(mesh.getTriangleCount(), INT32_MAX);
        for (int32_t i = 0; i < int32_t(count); ++i) {
            if (!mesh.hasVertices(i))
                continue;
            const Irrin::IndexTriple& v = mesh.getTriangle(i).vertices;
            const StaticArray<int32_t, 3> owner = owners->getTriangleEdgeOwners(i);
            const Pos a = mesh.getVertex(v[0]), b = mesh.getVertex(v[1]), c = mesh.getVertex(v[2]);
            // The owner test keeps shared edges from being listed twice: if triangles 4 and 7 both
            // name 4 as the owner of their common edge, only triangle 4 adds it.
            if (owner[0] == i)
                built->edges.add(EdgeGeometry{b, a});
            if (owner[1] == i)
                built->edges.add(EdgeGeometry{b, c});
            if (owner[2] == i)
                built->edges.add(EdgeGeometry{c, a});
        }
    }
    built->bvh.build(built->edges, kEdgesPerLeaf);
    return built;
}

NormalFilteringData lerp(const NormalFilteringData& a, const NormalFilteringData& b, float t) {
    const Float4 k(1.0f - t), w(t);
    return {k * a.slopes + w * b.slopes, k * a.moments + w * b.moments};
}

RgbAlpha opaque(RgbAlpha c) {
    c.a = 1.0f;
    return c;
}

} // namespace

// Returns the squared distance. For an edge from (0,0,0) to (2,0,0) and the point (1,3,0), s is
// 0.5, so the foot lies on the edge and the cross product gives 36 / 4 = 9. Otherwise the nearer
// end point counts. An edge of zero length makes s NaN, fails both comparisons and is thus
// measured as a point.
float segmentDistance2(const EdgeGeometry& edge, const Pos& p) {
    const Float4 e = edge.p1 - edge.p0;
    const float ee = dot3(e, e);
    const float s = dot3(p - edge.p0, e) / ee;
    if (s > 0.0f && s < 1.0f) {
        const Float4 c = cross3(edge.p0 - p, e);
        return dot3(c, c) / ee;
    }
    const Float4 d0 = p - edge.p0, d1 = p - edge.p1;
    return std::min(dot3(d0, d0), dot3(d1, d1));
}

// Bumps are offsets from the normal and cannot be mixed as directions by themselves. The normal is
// added to each, the blend turns from one perturbed normal to the other along the arc between
// them, and the normal is taken off again.
Dir blendBumps(const Dir& nearBump, const Dir& farBump, const Dir& normal, float t) {
    if (std::fabs(t - 1.0f) <= 1e-4f)
        return farBump;
    if (std::fabs(t) <= 1e-4f)
        return nearBump;
    const Dir a = normalized(nearBump + normal);
    const Dir b = normalized(farBump + normal);
    const float c = dot3(a, b);
    Dir r;
    // Rounding can push the cosine of equal directions to 1 or above, where acos fails or the
    // division below is by zero.
    if (c >= 1.0f) {
        r = a;
    } else if (std::fabs(c + 1.0f) > 1e-4f) {
        const float theta = std::acos(c);
        // The square root is the sine of the angle between a and b. At 90 degrees and t = 0.5 both
        // weights are 0.707, which lands halfway.
        r = normalized((Float4(std::sin((1.0f - t) * theta)) * a + Float4(std::sin(t * theta)) * b) /
                       Float4(std::sqrt(1.0f - c * c)));
    } else {
        // Opposite directions have no single arc between them, so the turn is led through q, whose
        // dot product with a is zero. The first half goes from a to q and the second from q to b,
        // and both give q at t = 0.5.
        const Dir q = a[0] > a[1] ? Dir(a[2], 0, -a[0]) : Dir(0, a[2], -a[1]);
        if (t < 0.5f)
            r = normalized(Float4(std::cos(t * kPi)) * a + Float4(std::sin(t * kPi)) * q);
        else
            r = normalized(Float4(std::sin((t - 0.5f) * kPi)) * b + Float4(std::cos((t - 0.5f) * kPi)) * q);
    }
    return normalized(r - normal);
}

ColorEdgeMapEvaluator::ColorEdgeMapEvaluator(const ColorEdgeMapSettings& settings, ColorOrMapEvaluator nearColor,
                                             ColorOrMapEvaluator farColor)
    : m_settings(settings), m_curveOn(settings.mixingCurveOn && !settings.mixingCurve.controlPoints().isEmpty()),
      m_near(std::move(nearColor)), m_far(std::move(farColor)) {}

// Defined here, where MeshEdges is a complete type.
ColorEdgeMapEvaluator::~ColorEdgeMapEvaluator() = default;

int32_t ColorEdgeMapEvaluator::cachedMeshCount() const {
    ReaderWriterLock::ReadGuard guard(m_lock);
    return m_cache.size();
}

SharedPtr<const ColorEdgeMapEvaluator::MeshEdges> ColorEdgeMapEvaluator::edgesOf(const IShadeContext& context) const {
    const Irrin::IGeometryObject* object = context.getGeometryObject();
    const Irrin::IGeometryInstance* instance = Irrin::geometryInstanceOf(context.getGeometryInstance());
    // An empty result makes the callers fall back to the far map.
    if (object == nullptr || instance == nullptr || object->getGeometryType() != 0)
        return {};
    const void* key = object;
    // The cache is sorted by address, so the same search finds an entry or the place to insert it.
    // std::less is used because a plain comparison of unrelated pointers has no guaranteed order.
    const auto place = [&] {
        return std::lower_bound(m_cache.begin(), m_cache.end(), key,
                                [](const CacheEntry& e, const void* k) { return std::less<const void*>()(e.key, k); });
    };
    {
        ReaderWriterLock::ReadGuard guard(m_lock);
        const CacheEntry* found = place();
        // The shared pointer is copied while the lock is held, because an insertion by another
        // thread can move the entries.
        if (found != m_cache.end() && found->key == key)
            return found->edges;
    }
    const auto* triangles = dynamic_cast<const Irrin::TriangleObject*>(object);
    if (triangles == nullptr)
        return {};
    EntityHolder<const Entity> strong = triangles->getHolder();
    ReaderWriterLock::WriteGuard guard(m_lock);
    // The search is repeated because another thread may have added this object, or shifted the
    // positions, between the two locks. Building under the write lock makes threads that want the
    // same mesh wait instead of building it again.
    const CacheEntry* found = place();
    if (found != m_cache.end() && found->key == key)
        return found->edges;
    const SharedPtr<const Irrin::TriangleMesh> mesh = triangles->getMesh();
    SharedPtr<const MeshEdges> edges = buildMeshEdges(*mesh, instance->getEdgeOwners());
    // Only an object the cache keeps alive may be remembered by its address.
    if (strong)
        m_cache.insert(int32_t(found - m_cache.begin()), CacheEntry{key, std::move(strong), edges});
    return edges;
}

Optional<float> ColorEdgeMapEvaluator::edgeDistance(const IShadeContext& context) const {
    const SharedPtr<const MeshEdges> edges = edgesOf(context);
    if (!edges)
        return {};
    const Pos p = context.getPosition(true).toPos();
    // The tree compares squared distances, so the callback returns them squared and one root is
    // taken at the end.
    const Bvh<Pos>::Nearest nearest = edges->bvh.findNearestRecord(
        p, [&](int32_t i, const Pos& q) { return segmentDistance2(edges->edges[i], q); }, 0.0f, kInfinity);
    return std::sqrt(nearest.distance2);
}

Optional<float> ColorEdgeMapEvaluator::farWeight(const IShadeContext& context) const {
    const float nearD = m_settings.nearDistance, farD = m_settings.farDistance;
    // Written as a negation so that equal distances, which would divide by zero below, and NaN are
    // both turned away.
    if (!(nearD < farD))
        return {};
    const Optional<float> x = edgeDistance(context);
    if (!x)
        return {};
    // With near 1 and far 3, a distance of 1.5 gives 0.25; points nearer than 1 get 0 and those
    // beyond 3 get 1.
    float t = std::min(1.0f, std::max(0.0f, (*x - nearD) / (farD - nearD)));
    if (m_curveOn)
        t = std::min(1.0f, std::max(0.0f, m_settings.mixingCurve(t)));
    return t;
}

RgbAlpha ColorEdgeMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
        const Optional<float> t = farWeight(context);
        // The alpha of both maps is ignored: the result is opaque with or without a weight.
        if (!t)
            return opaque(m_far.color(context, cache));
        return opaque(lerp(m_near.color(context, cache), m_far.color(context, cache), *t));
    });
}

MonoAlpha ColorEdgeMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
        const Optional<float> t = farWeight(context);
        // Evaluated before the test because both outcomes need it; the near map is evaluated only
        // when there is a weight.
        const float far = m_far.mono(context, cache).value;
        if (!t)
            return MonoAlpha{far, 1.0f};
        return MonoAlpha{(1.0f - *t) * m_near.mono(context, cache).value + *t * far, 1.0f};
    });
}

Dir ColorEdgeMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<Dir>(cache, this, MapResultKind::Bump, [&] {
        const Optional<float> t = farWeight(context);
        if (!t)
            return m_far.bump(context, cache);
        return blendBumps(m_near.bump(context, cache), m_far.bump(context, cache),
                          GeometricMaps::shadingNormal(context), *t);
    });
}

NormalFilteringData ColorEdgeMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return memoiseMapResult<NormalFilteringData>(cache, this, MapResultKind::SlopeMoments, [&] {
        const Optional<float> t = farWeight(context);
        if (!t)
            return m_far.slopeMoments(context, cache);
        // Slopes and moments are averages and mix linearly, unlike the directions in evalBump.
        return lerp(m_near.slopeMoments(context, cache), m_far.slopeMoments(context, cache), *t);
    });
}

} // namespace Norix
