// Hostile settings, geometry and host answers for the evaluators of the
// maps that read the geometry around a point: the distance map over
// triangles from the input (degenerate, huge, not a number), the colour-edge
// map over a mesh whose indices and edge owners come from the input, and
// the curvature and occlusion maps over traceRay batches and random numbers
// from the input (any counts, distances that repeat or run backwards). The
// input is read as little-endian 32-bit fields, missing bytes as 0. No
// crash, hang, undefined behaviour or unbounded tracing may follow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFields.h"
#include "Tintwork/GeometryInstance.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/maps/AoMap.h"
#include "Tintwork/maps/ColorEdgeMap.h"
#include "Tintwork/maps/CurvatureMap.h"
#include "Tintwork/maps/DistanceMap.h"
#include "zuno/shade/HostMesh.h"

namespace {

using namespace Norix;
using TintworkFuzz::Fields;
using TintworkFuzz::slot;

// Counts are taken modulo this plus one, so both an empty list and a full 256 triangles are
// reachable.
constexpr int32_t kMaxTriangles = 256;
// Bounds the vertex count only. The triangles' indices are read as raw 32-bit values and may point
// far outside the mesh.
constexpr int32_t kMaxVertices = 64;
/// Far more than a point may ever ask of the host.
constexpr int32_t kTraceBudget = 2 * 100 * 64 + 167 * 6 * 64;

// Plays both the geometry instance and its edge-owner table: getEdgeOwners hands back the object
// itself, or null when the input switches the table off.
class Owners final : public Irrin::IGeometryInstance, public Irrin::IEdgeOwners {
public:
    // Entry t belongs to triangle t of the mesh, so the two lists must be filled in step.
    std::vector<StaticArray<int32_t, 3>> owners;
    bool table = true;
    const Irrin::IEdgeOwners* getEdgeOwners() const override { return table ? this : nullptr; }
    const Irrin::IVertexSource* getVertexOverride() const override { return nullptr; }
    StaticArray<int32_t, 3> getTriangleEdgeOwners(int32_t t) const override {
        // A triangle number outside the list, negative ones included, gets three owners of -1
        // instead of a read past the end.
        return t >= 0 && size_t(t) < owners.size() ? owners[size_t(t)] : StaticArray<int32_t, 3>{-1, -1, -1};
    }
};

// Host answers come from public fields that the entry point fills before evaluating. The query
// methods are const, so the two running counters are mutable.
class FuzzContext : public NullShadeContext {
public:
    uint8_t getContextType() const override { return contextType; }
    bool isUvwOnly() const override { return uvwOnly; }
    bool isBacksideHit() const override { return backside; }
    int32_t hostReserved3() const override { return level; }
    Float3 getRayWeight() const override { return weight; }
    PrecisePos getPosition(bool) const override { return position; }
    // Selector 0 gets its own direction, read separately from the other, so the two normals may
    // disagree completely.
    Dir getNormal(int32_t selector) const override { return selector == 0 ? geometric : normal; }
    Pos getUvw(int32_t) const override { return uvw; }
    NodeId getSourceNode() const override { return node; }
    const Irrin::IGeometryObject* getGeometryObject() const override { return object.get(); }
    const void* getGeometryInstance() const override { return instance; }
    Vector2 generateRandom2() const override {
        // Cycles through the list: three entries are served as 0, 1, 2, 0. The empty test must
        // come first, because a remainder by zero is undefined.
        const Vector2 v = randoms.empty() ? Vector2{0.5f, 0.5f} : randoms[nextRandom % randoms.size()];
        ++nextRandom;
        return v;
    }
    HostValue traceRay(const TraceRayRecord&, TraceResultRecord& result) const override {
        // The budget works out at 12800 + 64128 = 76928 traces. The counter is never reset, so the
        // four calls made by evaluate() share it, and the next trace beyond it aborts, which the
        // fuzzer reports as a crash.
        if (++traces > kTraceBudget)
            std::abort(); // tracing without bound
        // The counter has already been raised here, so with three batches the order is 1, 2, 0, 1.
        // With no batches the caller gets a default record.
        result = batches.empty() ? TraceResultRecord{} : batches[size_t(traces) % batches.size()];
        return HostValue(0);
    }

    uint8_t contextType = 38;
    bool uvwOnly = false, backside = false;
    int32_t level = 0;
    Float3 weight{1, 1, 1};
    PrecisePos position;
    Dir normal, geometric;
    Pos uvw;
    NodeId node;
    // Stays empty except in the colour-edge branch, so getGeometryObject answers null for the
    // other maps.
    EntityHolder<Irrin::IGeometryObject> object;
    // Borrowed, not owned. It points at a local of the colour-edge branch, so the context must not
    // be evaluated once that branch has ended.
    const Owners* instance = nullptr;
    std::vector<Vector2> randoms;
    std::vector<TraceResultRecord> batches;
    mutable size_t nextRandom = 0;
    mutable int32_t traces = 0;
};

// Named locals fix the reading order as x, y, z. Calls placed directly in the constructor's
// parentheses could run in any order and change what an input means.
Pos pos(Fields& f) {
    const float x = f.f32(), y = f.f32(), z = f.f32();
    return Pos(x, y, z);
}

IShadeContext::TraceResultRecord batch(Fields& f) {
    IShadeContext::TraceResultRecord b;
    // The count is independent of the hits filled below, so it may be negative or larger than the
    // array.
    b.count = f.i32();
    for (TraceHit& hit : b.hits) {
        hit.shadingNormal = f.dir();
        hit.position = PrecisePos{f.f32(), f.f32(), f.f32()};
        hit.transparency = f.rgb();
        // Keeping two bits leaves each word in 0 to 3, so hits often share a node with the shading
        // point or with an excluded node. Full 32-bit words would almost never match.
        hit.node.words[0] = f.u32() & 3u;
        hit.node.words[1] = f.u32() & 3u;
        // Read without sorting, so a later hit may be nearer than an earlier one.
        hit.distance = f.f32();
        hit.backside = f.flag();
    }
    return b;
}

void evaluate(const IMapEvaluator& e, FuzzContext& context) {
    // Colour and mono share this cache, while bump and slope moments are called with a null one,
    // so both ways of calling are exercised.
    MapCache cache{};
    volatile float sink = e.evalColor(context, &cache).r + e.evalMono(context, &cache).value +
                          e.evalBump(context, nullptr)[0] + e.evalSlopeMoments(context, nullptr).moments[0];
    (void)sink;
}

} // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tintwork::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fields f(data, size);
    // 0 picks the distance map, 1 the colour-edge map, 2 curvature and 3 occlusion. The context
    // fields that follow are laid out alike for all four.
    const uint32_t which = f.u32() % 4u;
    FuzzContext context;
    // The second word is read only when the flag is clear, which moves all later fields by four
    // bytes.
    context.contextType = f.flag() ? 38 : uint8_t(f.u32());
    // True for one value in eight, and also when the input has run out, since missing bytes read
    // as 0.
    context.uvwOnly = (f.u32() & 7u) == 0;
    context.backside = f.flag();
    context.level = f.i32();
    context.weight = {f.f32(), f.f32(), f.f32()};
    const Pos p = pos(f);
    context.position = PrecisePos{p[0], p[1], p[2]};
    context.normal = f.dir();
    context.geometric = f.dir();
    context.uvw = pos(f);
    context.node.words[0] = f.u32() & 3u;
    context.node.words[1] = f.u32() & 3u;

    if (which == 0) {
        // The detection mode is cast from a raw integer, so values outside the enumeration reach
        // create().
        DistanceMapSettings settings{f.f32(), f.f32(), f.flag(), DistanceInsideDetection(f.i32())};
        DistanceMapEvaluator::Inputs inputs{slot(f), slot(f), slot(f), {}, {}};
        // With the switch off no bytes are consumed and the inside colour keeps its empty default.
        if (settings.useColorInside)
            inputs.colorInside = slot(f);
        const int32_t count = int32_t(f.u32() % uint32_t(kMaxTriangles + 1));
        Stack<TriangleGeometry> triangles;
        for (int32_t i = 0; i < count; ++i) {
            // A corner and two edge vectors, all unconstrained, so zero-length, parallel and
            // non-finite edges occur.
            const Pos a = pos(f);
            const Dir e1 = f.dir(), e2 = f.dir();
            triangles.add(TriangleGeometry{a, e1, e2});
        }
        // The triangles and inputs are moved from here and must not be used afterwards. A refused
        // build is simply not evaluated.
        const Expected<SharedPtr<DistanceMapEvaluator>, String> made =
            DistanceMapEvaluator::create(std::move(triangles), settings, std::move(inputs));
        if (made)
            evaluate(**made, context);
    } else if (which == 1) {
        ColorEdgeMapSettings settings;
        settings.nearDistance = f.f32();
        settings.farDistance = f.f32();
        settings.mixingCurveOn = f.flag();
        const ColorEdgeMapEvaluator map(settings, slot(f), slot(f));
        Zuno::HostMesh mesh;
        const int32_t vertices = int32_t(f.u32() % uint32_t(kMaxVertices + 1));
        for (int32_t i = 0; i < vertices; ++i)
            mesh.vertices.push_back(pos(f));
        Owners owners;
        owners.table = f.flag();
        const int32_t count = int32_t(f.u32() % uint32_t(kMaxTriangles + 1));
        for (int32_t i = 0; i < count; ++i) {
            Irrin::TriangleRecord t;
            // No range check: negative indices and ones beyond the vertex list are part of the
            // test.
            t.vertices = {f.i32(), f.i32(), f.i32()};
            // No normals are added to the mesh in this function, yet the indices are still
            // arbitrary.
            t.normals = {f.i32(), f.i32(), f.i32()};
            mesh.triangles.push_back(t);
            owners.owners.push_back({f.i32(), f.i32(), f.i32()});
        }
        context.object = EntityHolder<Irrin::IGeometryObject>(Zuno::makeTriangleObject(mesh));
        context.instance = &owners;
        evaluate(map, context);
        evaluate(map, context); // now from the cache
    } else {
        // The count is read once, ahead of its entries, and gives 0 to 7 batches. Zero leads to
        // the default record in traceRay.
        for (int32_t i = 0, n = int32_t(f.u32() % 8u); i < n; ++i)
            context.batches.push_back(batch(f));
        for (int32_t i = 0, n = int32_t(f.u32() % 8u); i < n; ++i)
            context.randoms.push_back(Vector2{f.f32(), f.f32()});
        if (which == 2) {
            CurvatureMapSettings settings{f.i32(), f.f32(), f.f32(), f.f32()};
            const CurvatureMapEvaluator map(settings, {slot(f), slot(f), slot(f), slot(f)});
            evaluate(map, context);
        } else {
            AoMapSettings settings;
            settings.quality = f.i32();
            settings.rayDirectionality = f.f32();
            settings.colorSpread = f.f32();
            settings.normalMode = AoNormalMode(f.i32());
            settings.offset = f.dir();
            settings.distanceMultiplier = f.f32();
            settings.occlusionSource = AoOcclusionSource(f.i32());
            settings.excludeList.include = f.flag();
            // Up to three nodes with words in 0 to 3, the same range as the hits' nodes, so the
            // list does match some hits. A hit on node 1, 2 meets an excluded 1, 2.
            for (int32_t i = 0, n = int32_t(f.u32() % 4u); i < n; ++i)
                settings.excludeList.nodes.add(ExcludedNodes::Node{f.u32() & 3u, f.u32() & 3u});
            settings.useLegacyColorSpread = f.flag();
            const Expected<SharedPtr<AoMapEvaluator>, String> made =
                AoMapEvaluator::create(std::move(settings), {slot(f), slot(f), slot(f)});
            if (made)
                evaluate(**made, context);
        }
    }
    return 0;
}
