// Parallel-loop overhead and throughput of the Norix scheduler against
// TBB's parallel_for on the same work and the same grain, on a quiet
// machine and beside a competing load (child processes spinning on half the
// processors: the *Busy cases). Compare the two libraries within one run.

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"
#include "bench/support/CompetingLoad.h"

namespace {

Norix::Scheduler& scheduler() {
    static Norix::Scheduler instance;
    return instance;
}

// Work per index: `work` square roots, so the loop cannot be optimised away.
inline float compute(int index, int work) {
    float value = float(index);
    for (int i = 0; i < work; ++i)
        value = std::sqrt(value + 1.0f);
    return value;
}

void norixLoops(benchmark::State& state) {
    const int count = int(state.range(0));
    const int grain = int(state.range(1));
    const int work = int(state.range(2));
    std::vector<float> out(static_cast<size_t>(count));
    for (auto _ : state) {
        Norix::Detail::parallelFor(0, count, uint64_t(grain), Norix::TaskPriority::Normal, scheduler(),
                                   [&](int i) { out[size_t(i)] = compute(i, work); });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void tbbLoops(benchmark::State& state) {
    const int count = int(state.range(0));
    const int grain = int(state.range(1));
    const int work = int(state.range(2));
    std::vector<float> out(static_cast<size_t>(count));
    for (auto _ : state) {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, size_t(grain)),
            [&](const tbb::blocked_range<int>& range) {
                for (int i = range.begin(); i != range.end(); ++i)
                    out[size_t(i)] = compute(i, work);
            },
            tbb::simple_partitioner());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_NorixParallelFor(benchmark::State& state) { norixLoops(state); }
void BM_TbbParallelFor(benchmark::State& state) { tbbLoops(state); }

void BM_NorixParallelForBusy(benchmark::State& state) {
    const ZnBench::CompetingLoad load(ZnBench::halfTheProcessors());
    norixLoops(state);
}
void BM_TbbParallelForBusy(benchmark::State& state) {
    const ZnBench::CompetingLoad load(ZnBench::halfTheProcessors());
    tbbLoops(state);
}

// {count, grain, work}: overhead (tiny loops, no work) and throughput.
#define LOOP_CASES                                                                                  \
    Args({64, 1, 0})->Args({1024, 16, 0})->Args({100000, 1000, 8})->Args({1000000, 4096, 2})       \
        ->UseRealTime()

// The two throughput cases beside a competing load.
#define BUSY_CASES Args({100000, 1000, 8})->Args({1000000, 4096, 2})->UseRealTime()

BENCHMARK(BM_NorixParallelFor)->LOOP_CASES;
BENCHMARK(BM_TbbParallelFor)->LOOP_CASES;
BENCHMARK(BM_NorixParallelForBusy)->BUSY_CASES;
BENCHMARK(BM_TbbParallelForBusy)->BUSY_CASES;

} // namespace
