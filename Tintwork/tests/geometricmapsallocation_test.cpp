// Per-point evaluation of the distance, colour-edge, curvature and occlusion
// maps allocates nothing from the library's heap once a mesh's edges are
// cached: every operation over a sweep of points, with hits to trace,
// leaves the allocation count unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/base/Allocator.h"
#include "Tintwork/maps/AoMap.h"
#include "Tintwork/maps/ColorEdgeMap.h"
#include "Tintwork/maps/CurvatureMap.h"
#include "Tintwork/maps/DistanceMap.h"
#include "zuno/shade/HostEdgeOwners.h"
#include "zuno/shade/HostMesh.h"

namespace Norix {
namespace {

using namespace MapTest;

// Lets the test choose the geometry instance that the evaluators see. The pointer is not owned and
// starts as null, so the instance must outlive the context; the test declares it first for that
// reason.
class MeshContext : public Context {
public:
    const void* instance = nullptr;
    const void* getGeometryInstance() const override { return instance; }
};

TEST(GeometricMapEvaluation, AllocatesNothingPerPoint) {
    Zuno::HostMesh mesh;
    std::string error;
    // A closed pyramid: two triangles form the unit square at z = 0 and four sides meet at (0.5,
    // 0.5, 1). Each edge is shared by two triangles.
    ASSERT_TRUE(Zuno::parseMeshText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n"
                                    "t 0 1 2\nt 0 2 3\nt 0 1 4\nt 1 2 4\nt 2 3 4\nt 3 0 4\n",
                                    mesh, error))
        << error;
    const Zuno::HostGeometryInstance instance(mesh);
    // The distance map takes a triangle as one corner and two edge vectors, not as three corners.
    // Triangle 0 1 4 becomes (0, 0, 0), (1, 0, 0) and (0.5, 0.5, 1).
    Stack<TriangleGeometry> triangles;
    for (const Irrin::TriangleRecord& t : mesh.triangles) {
        const Pos& a = mesh.vertices[size_t(t.vertices[0])];
        triangles.add({a, Dir(mesh.vertices[size_t(t.vertices[1])] - a), Dir(mesh.vertices[size_t(t.vertices[2])] - a)});
    }
    const ColorOrMapEvaluator mapped = slotOf(fixed(RgbAlpha{0.2f, 0.4f, 0.6f, 0.8f}, Dir(1, 0, 0)));

    std::vector<SharedPtr<const IMapEvaluator>> evaluators;
    DistanceMapSettings inside;
    // Two distance maps are made, one with the inside colour on and its slot filled, one with
    // default settings and that slot left empty, so that both set-ups are measured.
    inside.useColorInside = true;
    evaluators.push_back(
        DistanceMapEvaluator::create(triangles, inside, {grey(1), mapped, grey(0), grey(0.5f), {}}).value());
    evaluators.push_back(DistanceMapEvaluator::create(triangles, DistanceMapSettings{}, {grey(1), mapped, grey(0), {}, {}})
                             .value());
    // This must stay the third evaluator: the warm-up below picks it as evaluators[2]. An entry
    // inserted before it would make the warm-up run another map, and the edge hierarchy could then
    // be built inside the measured loop.
    evaluators.push_back(makeSharedPtr<ColorEdgeMapEvaluator>(ColorEdgeMapSettings{}, mapped, grey(1)));
    evaluators.push_back(makeSharedPtr<CurvatureMapEvaluator>(CurvatureMapSettings{},
                                                              CurvatureMapEvaluator::Inputs{mapped, grey(1), grey(0), grey(1)}));
    AoMapSettings ao;
    ao.normalMode = AoNormalMode::Both;
    ao.occlusionSource = AoOcclusionSource::OnlyOtherObjects;
    evaluators.push_back(AoMapEvaluator::create(ao, {grey(0), mapped, grey(1)}).value());

    MeshContext context;
    context.setGeometryObject(Zuno::makeTriangleObject(mesh));
    context.instance = &instance;
    // Two hits in order of distance. The near one has a tilted unit normal (0.36 + 0.64 = 1) and
    // is half transparent; the far one carries a node id of its own, which matters to an occlusion
    // source that looks only at other objects.
    Zuno::HostShadeContext::ScriptedHit near, far;
    near.distance = 0.2f;
    near.shadingNormal = Dir(0.6f, 0, 0.8f);
    near.transparency = Rgb{0.5f, 0.5f, 0.5f};
    far.distance = 0.9f;
    far.node = IShadeContext::NodeId{{3, 1}};
    context.setScriptedHits({near, far});
    // The first point builds the mesh's edge hierarchy, before the count.
    (void)evaluators[2]->evalColor(context, nullptr);

    float sink = 0.0f;
    {
        // Opened only after the set-up and the warm-up, which may allocate, and closed before the
        // sum is used, so it covers just the sweep.
        const NoAllocationScope noAllocation;
        for (int i = 0; i < 50; ++i) {
            // x runs from -0.3 to about 1.22 and y from 0 to 0.78 at height 0.2, where the pyramid
            // spans 0.1 to 0.9. The sweep therefore visits both outside points, such as (-0.3, 0),
            // and inside ones, such as (0.32, 0.78) at i = 20.
            const double x = double(i) * 0.031 - 0.3, y = double(i % 7) * 0.13;
            context.setPosition(PrecisePos{x, y, 0.2}, PrecisePos{x, y, 0.2});
            context.setNormal(Dir(0.1f * float(i % 5), 0, 1));
            sink += evalAllOutputs(evaluators, context);
        }
    }
    // The volatile store makes the sum count as used, so the compiler cannot drop the evaluations
    // as dead code.
    volatile float keep = sink;
    (void)keep;
}

} // namespace
} // namespace Norix
