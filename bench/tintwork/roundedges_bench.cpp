// The round edges map on a 100k-triangle mesh: a bumpy height field of
// 224 x 224 quads shaded flat (a normal per triangle), so that every edge
// between two triangles is a hard one. Timed: the geometry cache's first
// build of the mesh (with the first point), the rounded normal per point
// from a built cache (radius half a cell), and the map's geometry bump per
// point through its evaluator.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Tintwork/Startup.h"
#include "Tintwork/maps/RoundEdgesMap.h"
#include "zuno/shade/HostMesh.h"
#include "zuno/shade/HostShadeContext.h"

namespace {

using namespace Norix;

// Three timings share one Scene, built on first use from fixed seeds, so every run sees the same
// mesh and the same sample points. scene() starts the library before it builds anything, which is
// why each benchmark calls it first. The first-build timing makes a new cache per iteration, while
// the other two make one call with points[0] before their loops and then walk the 4096 prepared
// contexts with a wrapping index.
constexpr int32_t kCells = 224; // 2 * 224 * 224 = 100352 triangles
constexpr float kRadius = 0.5f;
constexpr int32_t kPoints = 4096;

struct Library {
    Library() { Tintwork::startup(); }
    ~Library() { Tintwork::shutdown(); }
};
// The static is complete before scene() begins to build its own, so at exit the Scene, with the
// geometry object it holds, is destroyed before shutdown runs.
void library() { static Library started; }

Zuno::HostMesh heightField() {
    Zuno::HostMesh mesh;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(-0.2f, 0.2f);
    for (int32_t y = 0; y <= kCells; ++y) {
        for (int32_t x = 0; x <= kCells; ++x) {
            mesh.vertices.emplace_back(float(x), float(y), height(random));
        }
    }
    // Vertices lie row by row with kCells + 1 = 225 to a row, so corner(1, 1) is 225 + 1 = 226.
    const auto corner = [](int32_t x, int32_t y) { return y * (kCells + 1) + x; };
    const auto addTriangle = [&](int32_t a, int32_t b, int32_t c) {
        // Both triangles of a quad run counter-clockwise seen from above, so the normal points to
        // +z. On this unit grid its z is 1 before scaling whatever the heights are, so the length
        // is never zero.
        const Float4 n = cross3(mesh.vertices[size_t(b)] - mesh.vertices[size_t(a)],
                                mesh.vertices[size_t(c)] - mesh.vertices[size_t(a)]);
        mesh.normals.emplace_back(Dir(n / Float4(length3(n))));
        const int32_t normal = int32_t(mesh.normals.size() - 1);
        // Neighbours share vertex indices but never a normal index; that is what makes the edge
        // between them hard.
        mesh.triangles.push_back(Irrin::TriangleRecord{{a, b, c}, {normal, normal, normal}});
    };
    for (int32_t y = 0; y < kCells; ++y) {
        for (int32_t x = 0; x < kCells; ++x) {
            addTriangle(corner(x, y), corner(x + 1, y), corner(x + 1, y + 1));
            addTriangle(corner(x, y), corner(x + 1, y + 1), corner(x, y + 1));
        }
    }
    return mesh;
}

// Members are initialised in declaration order, so the mesh must stay above the object that is
// made from it.
struct Scene {
    Zuno::HostMesh mesh = heightField();
    EntityHolder<Irrin::IGeometryObject> object{Zuno::makeTriangleObject(mesh)};
    std::vector<Zuno::HostShadeContext> points;

    Scene() {
        std::mt19937 random(11);
        std::uniform_int_distribution<int32_t> triangle(0, int32_t(mesh.triangles.size()) - 1);
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        for (int32_t i = 0; i < kPoints; ++i) {
            float w1 = weight(random), w2 = weight(random);
            // Folds the far half of the unit square back onto the triangle, which keeps the points
            // uniform without rejecting any: (0.75, 0.5) becomes (0.25, 0.5), leaving w0 = 0.25.
            if (w1 + w2 > 1.0f) {
                w1 = 1.0f - w1, w2 = 1.0f - w2;
            }
            const int32_t t = triangle(random);
            const Irrin::TriangleRecord& record = mesh.triangles[size_t(t)];
            const float w0 = 1.0f - w1 - w2;
            const Float4 p = Float4(w0) * mesh.vertices[size_t(record.vertices[0])] +
                             Float4(w1) * mesh.vertices[size_t(record.vertices[1])] +
                             Float4(w2) * mesh.vertices[size_t(record.vertices[2])];
            Zuno::HostShadeContext& context = points.emplace_back();
            context.setContextType(IShadeContext::kSurfaceHit);
            context.setGeometryObject(object);
            // The identifier, the barycentrics and the position must all describe triangle t, with
            // the weights in the order of record.vertices.
            context.setIdentifier(0, uint64_t(t));
            context.setBarycentricCoords({w0, w1, w2});
            context.setPosition(PrecisePos{p[0], p[1], p[2]}, PrecisePos{p[0], p[1], p[2]});
            // All three normal indices of a record are equal, so the first one serves for the
            // whole triangle.
            context.setNormal(mesh.normals[size_t(record.normals[0])]);
        }
    }
};

const Scene& scene() {
    library();
    static const Scene built;
    return built;
}

void BM_RoundEdgesFirstBuild(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state) {
        // Made inside the loop so that each iteration starts from an empty cache; destroying it is
        // timed as well.
        const RoundEdgesMap::GeometryCache cache;
        benchmark::DoNotOptimize(cache.getOrCreate(s.points[0], kRadius));
    }
    state.counters["triangles"] = double(s.mesh.triangles.size());
}
BENCHMARK(BM_RoundEdgesFirstBuild)->Unit(benchmark::kMillisecond);

void BM_RoundEdgesNormalPerPoint(benchmark::State& state) {
    const Scene& s = scene();
    const RoundEdgesMap::GeometryCache cache;
    benchmark::DoNotOptimize(cache.getOrCreate(s.points[0], kRadius));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.getOrCreate(s.points[i], kRadius));
        i = (i + 1) % s.points.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundEdgesNormalPerPoint);

void BM_RoundEdgesMapBumpPerPoint(benchmark::State& state) {
    const Scene& s = scene();
    const EntityHolder<RoundEdgesMap> map = RoundEdgesMap::makeNew();
    // The parameters are written before getEvaluator is called, so that the evaluator is made from
    // these values.
    MapEntity::write(*map->getData(), u"algorithm", RoundEdgesMap::Algorithm::Geometry);
    MapEntity::write(*map->getData(), u"radius", kRadius);
    const SharedPtr<const IMapEvaluator> evaluator = map->getEvaluator().evaluator;
    // One untimed call, so that work done on first use stays out of the per-point figure.
    benchmark::DoNotOptimize(evaluator->evalBump(s.points[0], nullptr));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluator->evalBump(s.points[i], nullptr));
        i = (i + 1) % s.points.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundEdgesMapBumpPerPoint);

} // namespace
