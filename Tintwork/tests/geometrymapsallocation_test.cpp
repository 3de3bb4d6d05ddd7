// Per-point evaluation of the wireframe, round edges (both algorithms) and
// internal maps allocates nothing from the library's heap once the round
// edges cache holds the mesh and the falloff curve its table.

#include <gtest/gtest.h>

#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/base/Allocator.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/maps/RoundEdgesMap.h"
#include "Tintwork/maps/WireframeMap.h"
#include "Tintwork/maps/internal/MaxFalloffMap.h"
#include "Tintwork/maps/internal/SlotMultiplyMap.h"
#include "zuno/shade/HostMesh.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

TEST(GeometryMapEvaluation, AllocatesNothingPerPoint) {
    Zuno::HostMesh cube;
    std::string error;
    // The unit cube, with two triangles per face. The points evaluated below lie on its top face,
    // z = 1, made of triangles 4 5 6 and 4 6 7.
    ASSERT_TRUE(Zuno::parseMeshText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                    "t 0 3 2\nt 0 2 1\nt 4 5 6\nt 4 6 7\nt 0 1 5\nt 0 5 4\n"
                                    "t 3 7 6\nt 3 6 2\nt 0 4 7\nt 0 7 3\nt 1 2 6\nt 1 6 5\n",
                                    cube, error));
    std::vector<SharedPtr<const IMapEvaluator>> evaluators;
    for (const auto algorithm : {RoundEdgesMap::Algorithm::Geometry, RoundEdgesMap::Algorithm::Raytraced}) {
        const EntityHolder<RoundEdgesMap> map = RoundEdgesMap::makeNew();
        // The settings are written before the evaluator is requested. The map's holder ends with
        // each turn of the loop, while the evaluator stays in the list and is used later.
        MapEntity::write(*map->getData(), u"algorithm", algorithm);
        MapEntity::write(*map->getData(), u"radius", 0.1f);
        evaluators.push_back(map->getEvaluator().evaluator);
    }
    const EntityHolder<WireframeMap> wireframe = WireframeMap::makeNew();
    MapEntity::write(*wireframe->getData(), u"showVertices", true);
    evaluators.push_back(wireframe->getEvaluator().evaluator);
    evaluators.push_back(MaxFalloffMap::makeNew()->getEvaluator().evaluator);
    // Must stay last: the loop below recognises this evaluator by its position at the back and
    // skips its bump.
    evaluators.push_back(SlotMultiplyMap::makeNew()->getEvaluator().evaluator);

    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    context.setGeometryObject(EntityHolder<Irrin::IGeometryObject>(Zuno::makeTriangleObject(cube)));
    context.setPixelToWorld(0.01f).setRay(PrecisePos{}, Dir(0, 0, -1));
    // Answers each trace with one hit halfway along the ray, so a ray ending at 0.1 hits at 0.05.
    // The normal (-1, 0, 0) is at right angles to that of the top face, so the hit reads as
    // another face.
    context.setTracer([](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord& result) {
        result.count = 1;
        result.hits[0].distance = ray.end * 0.5f;
        result.hits[0].shadingNormal = result.hits[0].geometricNormal = Dir(-1, 0, 0);
    });
    // Shared by the warm-up and the measured run. Both start at i = 0, so the warm-up takes the
    // same path as the first measured point.
    const auto evaluateAll = [&](int points) {
        float sink = 0.0f;
        for (int i = 0; i < points; ++i) {
            // x moves from 0.5 to about 0.98 and repeats after 50 points. Steps 41 to 49 come
            // within the radius 0.1 of the edge at x = 1, so the sweep covers both flat and
            // rounded places.
            const float x = 0.5f + 0.49f * float(i % 50) / 50.0f;
            const Zuno::MeshHit hit = Zuno::findNearestTriangle(cube, Pos(x, 0.5f, 1.0f));
            context.setIdentifier(0, uint64_t(hit.triangle));
            context.setBarycentricCoords({hit.weights[0], hit.weights[1], hit.weights[2]});
            context.setPosition(PrecisePos{x, 0.5, 1}, PrecisePos{x, 0.5, 1});
            // The corners can be fixed because x is never below y = 0.5, which keeps the points in
            // triangle 4 5 6; the first point lies on the diagonal it shares with 4 6 7.
            context.setTriangleVertices({PrecisePos{0, 0, 1}, PrecisePos{1, 0, 1}, PrecisePos{1, 1, 1}});
            context.setNormal(hit.faceNormal);
            for (const SharedPtr<const IMapEvaluator>& e : evaluators) {
                // A zeroed cache for each evaluator at each point: its colour, mono and bump calls
                // share it, and nothing carries over to the next evaluator or point.
                MapCache cache{};
                sink += e->evalColor(context, &cache).r + e->evalMono(context, &cache).value;
                if (e != evaluators.back()) { // slot multiply answers colour and mono only
                    sink += e->evalBump(context, &cache)[0];
                }
            }
        }
        return sink;
    };
    evaluateAll(1); // the cache's mesh and the curve's table are made here
    // Read after the warm-up, so what that allocates is not counted. The counter is per thread,
    // and the evaluations are called on this same thread.
    const int64_t before = getThreadAllocationCount();
    const float sink = evaluateAll(200);
    EXPECT_EQ(getThreadAllocationCount(), before);
    // Uses the sum and also fails if it is NaN, the one float value that does not equal itself.
    EXPECT_EQ(sink, sink);
}

} // namespace
} // namespace Norix
