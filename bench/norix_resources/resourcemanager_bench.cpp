// A cached getResource (the result table's hit: key, lock, weak lock, the
// shared load task) against a lookup in a std::shared_mutex-guarded
// std::unordered_map of shared pointers, the plainest shared cache.

#include <benchmark/benchmark.h>

#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/io/ResourceManager.h"

namespace {

using namespace Norix;

struct Blob : IResource {
    int64_t getMemoryUsage() const override { return 1; }
};

struct Request : IResourceRequest {
    explicit Request(uint64_t key) : key(key) {}
    // Depends on the key alone, so separate request objects made with 7 address the same cache
    // entry.
    Io::FileId getCacheKey() const override { return Io::FileId::createPseudoId(key); }
    Optional<Io::TimeStamp> getTimeStamp() const override { return NONE; }
    Optional<String> getName() const override { return NONE; }
    EntityHolder<const Entity> getRequester() const override { return {}; }
    ResourceResult load(TaskProgress) override { return SharedPtr<IResource>(makeSharedPtr<Blob>()); }
    uint64_t key;
};

void BM_CachedGetResource(benchmark::State& state) {
    Lib::startup();
    {
        // Declared before the manager that uses it, and so destroyed after it.
        Scheduler scheduler(String(u"bench"), SchedulerWorkerThreadPriority::Normal, 1);
        ResourceManager manager(scheduler);
        const SharedFuture<ResourceResult> first = manager.getResource(AutoPtr<IResourceRequest>(new Request(7)));
        // Waiting here finishes the load before timing starts. The strong reference then keeps the
        // blob alive through the loop, so the weak lock of a hit can succeed.
        const SharedPtr<IResource> held = first.get().value();
        for (auto _ : state) {
            // A new request is allocated for each lookup, and that cost is part of the measured
            // time.
            SharedFuture<ResourceResult> future = manager.getResource(AutoPtr<IResourceRequest>(new Request(7)));
            benchmark::DoNotOptimize(future.get().value().get());
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
    Lib::shutdown();
}

void BM_SharedMutexMap(benchmark::State& state) {
    std::shared_mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<int>> map;
    for (uint64_t i = 0; i < 64; ++i) map.emplace(i, std::make_shared<int>(int(i)));
    for (auto _ : state) {
        // Declared outside the lock's scope, so the copied pointer outlives the lock and its
        // reference is dropped after unlocking.
        std::shared_ptr<int> found;
        {
            std::shared_lock lock(mutex);
            const auto it = map.find(7);
            if (it != map.end()) found = it->second;
        }
        benchmark::DoNotOptimize(found.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Both cases run the same fixed number of iterations instead of a count the library picks for
// each.
BENCHMARK(BM_CachedGetResource)->Iterations(100000);
BENCHMARK(BM_SharedMutexMap)->Iterations(100000);

} // namespace
