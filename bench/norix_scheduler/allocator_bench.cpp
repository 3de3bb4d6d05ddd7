// The library allocator on many threads at once against the C heap it sits
// on: the difference is the cost of the allocator's own bookkeeping.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "NorixLib/base/Allocator.h"

namespace {

constexpr int kBlocksPerRound = 64;

void BM_NorixMallocFree(benchmark::State& state) {
    void* blocks[kBlocksPerRound];
    for (auto _ : state) {
        for (int i = 0; i < kBlocksPerRound; ++i)
            blocks[i] = Norix::norixMalloc(uint64_t(16 + 8 * i), 16);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            Norix::Detail::norixFreeNonNull(block);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerRound);
}

void BM_MallocFree(benchmark::State& state) {
    void* blocks[kBlocksPerRound];
    for (auto _ : state) {
        for (int i = 0; i < kBlocksPerRound; ++i)
            blocks[i] = std::malloc(size_t(16 + 8 * i + 24));
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerRound);
}

BENCHMARK(BM_NorixMallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
