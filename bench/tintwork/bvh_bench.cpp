// The triangle hierarchy: the build of 1M triangles, serial and on four
// workers, and nearest-point queries against a scan of every triangle and,
// when the build found it, against Embree's build (one thread and four) and
// its point query over the same triangles. The distance is the nearest
// vertex's, the same for every side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#if ZN_BENCH_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/maps/Bvh.h"

namespace {

using namespace Norix;
using Tree = Bvh<Pos>;

// The cache holds one size at a time. Asking for another count empties and refills the same stack,
// so a reference from an earlier call then shows the new triangles; each benchmark here sticks to
// one size while it runs.
const Stack<TriangleGeometry>& triangles(int32_t n) {
    static Stack<TriangleGeometry> cache;
    if (cache.size() != n) {
        cache.clear();
        // The fixed seed gives the same triangles whenever the cache is refilled for the same
        // count.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> at(-100.0f, 100.0f), edge(-0.3f, 0.3f);
        for (int32_t i = 0; i < n; ++i) {
            // A triangle is a corner and two edge vectors, not three corners. Edge components stay
            // within 0.3 while corners spread over 200 units per axis, so the triangles are tiny
            // and scattered.
            cache.add(TriangleGeometry{Pos(at(random), at(random), at(random)),
                                       Dir(edge(random), edge(random), edge(random)),
                                       Dir(edge(random), edge(random), edge(random))});
        }
    }
    return cache;
}

Stack<Tree::Record> records(const Stack<TriangleGeometry>& t) {
    Stack<Tree::Record> out;
    // The record carries the triangle's position in the stack, the same number by which
    // VertexDistance looks a triangle up.
    for (int32_t i = 0; i < t.size(); ++i)
        out.add(Tree::Record{uint32_t(i), boundingBoxOf(t[i])});
    return out;
}

struct VertexDistance {
    const Stack<TriangleGeometry>* t;
    // Returns the squared distance, which orders triangles just as the distance does and saves a
    // root: corners 3, 4 and 5 away give 9.
    float operator()(int32_t i, const Pos& p) const {
        const TriangleGeometry& g = (*t)[i];
        const Float4 a = g.point - p, b = (g.point + g.dir1) - p, c = (g.point + g.dir2) - p;
        return std::min(std::min(dot3(a, a), dot3(b, b)), dot3(c, c));
    }
};

// The same 256 query points for every side.
const Stack<Pos>& queryPoints() {
    static const Stack<Pos> points = [] {
        // A seed other than the triangles' keeps the queries from repeating their random sequence.
        std::mt19937 random(2);
        std::uniform_real_distribution<float> at(-100.0f, 100.0f);
        Stack<Pos> p;
        for (int32_t i = 0; i < 256; ++i)
            p.add(Pos(at(random), at(random), at(random)));
        return p;
    }();
    return points;
}

Scheduler& workers() {
    // Made on the first call and kept until exit, so the parallel builds share one set of four
    // workers.
    static Scheduler scheduler(String(u"bvh bench"), SchedulerWorkerThreadPriority::Normal, 4);
    return scheduler;
}

void BM_BuildSerial(benchmark::State& state) {
    // The records are prepared before timing and are const, so every build starts from the same
    // input. The tree lives inside the loop, so freeing it is timed as well.
    const Stack<Tree::Record> r = records(triangles(int32_t(state.range(0))));
    for (auto _ : state) {
        Tree tree;
        tree.buildSerial(r, 1);
        benchmark::DoNotOptimize(tree.nodes().data());
    }
}
BENCHMARK(BM_BuildSerial)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_BuildParallel4(benchmark::State& state) {
    const Stack<Tree::Record> r = records(triangles(int32_t(state.range(0))));
    for (auto _ : state) {
        Tree tree;
        // Same records and same second argument as the serial build, so the two timings differ by
        // the use of the workers.
        tree.buildParallel(r, 1, workers());
        benchmark::DoNotOptimize(tree.nodes().data());
    }
}
BENCHMARK(BM_BuildParallel4)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

template <bool kScan>
void nearest(benchmark::State& state) {
    const Stack<TriangleGeometry>& t = triangles(int32_t(state.range(0)));
    Tree tree;
    // The scan leaves the tree empty; the tree build happens before the loop and stays out of the
    // query time.
    if (!kScan)
        tree.buildSerial(records(t), 1);
    const VertexDistance distance{&t};
    const Stack<Pos>& points = queryPoints();
    uint32_t i = 0;
    for (auto _ : state) {
        // The mask needs the number of points to be a power of two: query 256 returns to point 0,
        // and the counter's own wrap at 2^32 keeps the sequence unbroken.
        const Pos& p = points[int32_t(i++ & 255)];
        if (kScan) {
            // Larger than any squared distance here, which stays near 120,000 at most, so the
            // first triangle always replaces it.
            float best = 1e30f;
            for (int32_t k = 0; k < t.size(); ++k)
                best = std::min(best, distance(k, p));
            benchmark::DoNotOptimize(best);
        } else {
            benchmark::DoNotOptimize(tree.findNearestRecord(p, distance, 0.0f, 1e30f));
        }
    }
}

void BM_NearestTree(benchmark::State& state) { nearest<false>(state); }
void BM_NearestScan(benchmark::State& state) { nearest<true>(state); }
BENCHMARK(BM_NearestTree)->Arg(1 << 14)->Arg(1 << 20);
// A scan computes one distance per triangle, 16,384 for each query at this size, so its cost grows
// in step with the count.
BENCHMARK(BM_NearestScan)->Arg(1 << 14);

#if ZN_BENCH_HAVE_EMBREE

// The same triangles as three unshared vertices each, padded as Embree's
// shared buffers ask.
struct EmbreeMesh {
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    explicit EmbreeMesh(const Stack<TriangleGeometry>& t) {
        // Nine floats per triangle and one spare: Embree may load the last vertex as four floats,
        // and the spare keeps that load inside the buffer.
        vertices.resize(size_t(t.size()) * 9 + 1);
        indices.resize(size_t(t.size()) * 3);
        for (int32_t i = 0; i < t.size(); ++i) {
            const Float4 corners[3] = {t[i].point, t[i].point + t[i].dir1, t[i].point + t[i].dir2};
            for (int32_t k = 0; k < 3; ++k) {
                for (int32_t axis = 0; axis < 3; ++axis)
                    vertices[size_t(i) * 9 + size_t(k) * 3 + size_t(axis)] = corners[k][axis];
                // Indices simply count up, so triangle 5 uses 15, 16 and 17, and Embree's
                // primitive number equals the position in the stack.
                indices[size_t(i) * 3 + size_t(k)] = unsigned(i * 3 + k);
            }
        }
    }
};

// Embree reads the mesh's vectors in place, so the mesh must outlive the scene and must not be
// resized meanwhile. The caller releases the returned scene.
RTCScene commitEmbreeScene(RTCDevice device, const EmbreeMesh& mesh) {
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // The vertex count leaves out the spare float: two triangles store 19 floats, and (19 - 1) / 3
    // gives 6 vertices.
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh.vertices.data(), 0,
                               3 * sizeof(float), (mesh.vertices.size() - 1) / 3);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.indices.data(), 0,
                               3 * sizeof(unsigned), mesh.indices.size() / 3);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene holds its own reference once the geometry is attached, so dropping this one leaves
    // the geometry alive until the scene goes.
    rtcReleaseGeometry(geometry);
    // The hierarchy is built here; the calls before it only describe the input.
    rtcCommitScene(scene);
    return scene;
}

void embreeBuild(benchmark::State& state, const char* config) {
    // Copying the triangles and opening the device stay outside the timing; setting up the
    // geometry, building and releasing the scene are inside.
    const EmbreeMesh mesh(triangles(int32_t(state.range(0))));
    RTCDevice device = rtcNewDevice(config);
    for (auto _ : state) {
        RTCScene scene = commitEmbreeScene(device, mesh);
        benchmark::DoNotOptimize(scene);
        rtcReleaseScene(scene);
    }
    rtcReleaseDevice(device);
}
void BM_EmbreeBuildSerial(benchmark::State& state) { embreeBuild(state, "threads=1"); }
void BM_EmbreeBuildParallel4(benchmark::State& state) { embreeBuild(state, "threads=4"); }
BENCHMARK(BM_EmbreeBuildSerial)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeBuildParallel4)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The nearest vertex of one triangle, shrinking the query's radius.
struct EmbreeNearest {
    const Stack<TriangleGeometry>* t;
    VertexDistance distance;
    // A squared distance, unlike the query's radius, which is a plain one.
    float best2;
};

bool embreeVisit(RTCPointQueryFunctionArguments* args) {
    EmbreeNearest& nearest = *static_cast<EmbreeNearest*>(args->userPtr);
    // The primitive number alone identifies the triangle because the scene has a single geometry.
    const float d2 = nearest.distance(int32_t(args->primID), Pos(args->query->x, args->query->y, args->query->z));
    if (d2 < nearest.best2) {
        nearest.best2 = d2;
        // The root turns the square back into a length: a best of 9 sets the radius to 3.
        // Returning true tells Embree that the radius changed, so it can skip boxes farther away;
        // without that the search would not narrow.
        args->query->radius = std::sqrt(d2);
        return true;
    }
    return false;
}

void BM_NearestEmbree(benchmark::State& state) {
    const Stack<TriangleGeometry>& t = triangles(int32_t(state.range(0)));
    const EmbreeMesh mesh(t);
    RTCDevice device = rtcNewDevice("threads=4");
    RTCScene scene = commitEmbreeScene(device, mesh);
    const Stack<Pos>& points = queryPoints();
    uint32_t i = 0;
    for (auto _ : state) {
        const Pos& p = points[int32_t(i++ & 255)];
        RTCPointQuery query;
        query.x = p[0];
        query.y = p[1];
        query.z = p[2];
        query.time = 0.0f;
        // Radius and best start infinite together, so the first triangle visited is accepted. Both
        // are set anew for each query, since the callback shrinks them.
        query.radius = std::numeric_limits<float>::infinity();
        RTCPointQueryContext context;
        rtcInitPointQueryContext(&context);
        EmbreeNearest nearest{&t, VertexDistance{&t}, std::numeric_limits<float>::infinity()};
        rtcPointQuery(scene, &query, &context, &embreeVisit, &nearest);
        benchmark::DoNotOptimize(nearest.best2);
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_NearestEmbree)->Arg(1 << 14)->Arg(1 << 20);

#endif

} // namespace
