// The triangle hierarchy: the build of 1M triangles, serial and on four
// workers, and nearest-point queries against a scan of every triangle.
// The distance is the nearest vertex's, the same for both sides.

#include <benchmark/benchmark.h>

#include <random>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/maps/Bvh.h"

namespace {

using namespace Norix;
using Tree = Bvh<Pos>;

const Stack<TriangleGeometry>& triangles(int32_t n) {
    static Stack<TriangleGeometry> cache;
    if (cache.size() != n) {
        cache.clear();
        std::mt19937 random(1);
        std::uniform_real_distribution<float> at(-100.0f, 100.0f), edge(-0.3f, 0.3f);
        for (int32_t i = 0; i < n; ++i) {
            cache.add(TriangleGeometry{Pos(at(random), at(random), at(random)),
                                       Dir(edge(random), edge(random), edge(random)),
                                       Dir(edge(random), edge(random), edge(random))});
        }
    }
    return cache;
}

Stack<Tree::Record> records(const Stack<TriangleGeometry>& t) {
    Stack<Tree::Record> out;
    for (int32_t i = 0; i < t.size(); ++i)
        out.add(Tree::Record{uint32_t(i), boundingBoxOf(t[i])});
    return out;
}

struct VertexDistance {
    const Stack<TriangleGeometry>* t;
    float operator()(int32_t i, const Pos& p) const {
        const TriangleGeometry& g = (*t)[i];
        const Float4 a = g.point - p, b = (g.point + g.dir1) - p, c = (g.point + g.dir2) - p;
        return std::min(std::min(dot3(a, a), dot3(b, b)), dot3(c, c));
    }
};

Scheduler& workers() {
    static Scheduler scheduler(String(u"bvh bench"), SchedulerWorkerThreadPriority::Normal, 4);
    return scheduler;
}

void BM_BuildSerial(benchmark::State& state) {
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
        tree.buildParallel(r, 1, workers());
        benchmark::DoNotOptimize(tree.nodes().data());
    }
}
BENCHMARK(BM_BuildParallel4)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

template <bool kScan>
void nearest(benchmark::State& state) {
    const Stack<TriangleGeometry>& t = triangles(int32_t(state.range(0)));
    Tree tree;
    if (!kScan)
        tree.buildSerial(records(t), 1);
    const VertexDistance distance{&t};
    std::mt19937 random(2);
    std::uniform_real_distribution<float> at(-100.0f, 100.0f);
    Pos points[256];
    for (Pos& p : points)
        p = Pos(at(random), at(random), at(random));
    uint32_t i = 0;
    for (auto _ : state) {
        const Pos& p = points[i++ & 255];
        if (kScan) {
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
BENCHMARK(BM_NearestScan)->Arg(1 << 14);

} // namespace
