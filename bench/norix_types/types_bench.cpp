// Data-object types: lookups of native types on 1 and 8 threads against an
// unordered_map under a shared_mutex; ListObject append, insert and copy of
// 10^6 flt32 against std::vector<float>; canonical names of 10^5 template
// names. Compare each pair within one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Measures type lookup, list operations and type naming, the first two beside standard library
// counterparts doing the same work. setup() starts the library once and registers kTypes native
// types, then fills a plain map with the very definitions the database returns, so both lookup
// benchmarks find the same objects. The list benchmarks get their element type through flt32(),
// which runs setup() first. Element counts are shared by each pair, so items per second compare
// directly.
constexpr int kTypes = 64;
constexpr int64_t kElements = 1000000;
constexpr int kNames = 100000;

// An empty template whose only use is identity: each N is a distinct C++ type, which gives kTypes
// different keys without writing them out.
template <int N>
struct Registered {};

// Filled by registerAll() during setup() and only read afterwards, which is why the lookup
// benchmark indexes it without a lock.
std::vector<TypeIndex> g_indices;
std::unordered_map<std::type_index, SharedPtr<TypeDefinition>> g_baseline;
std::shared_mutex g_baselineMutex;

// The folds over the comma operator run left to right, so g_indices[N] belongs to Registered of N.
// The order of the three statements matters: the map is filled from database lookups, which need
// the registrations before them. Each type is registered under its own name, registered_0 to
// registered_63.
template <int... N>
void registerAll(std::integer_sequence<int, N...>) {
    (g_indices.push_back(TypeIndex::of<Registered<N>>()), ...);
    (TypeDatabase::registerNativeType(DataObjects::Detail::makeValueTypeDefinition<int32_t>(String(
                                          String::fromAscii(("registered_" + std::to_string(N)).c_str()).text())),
                                      TypeIndex::of<Registered<N>>()),
     ...);
    (g_baseline.emplace(std::type_index(typeid(Registered<N>)),
                        TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Registered<N>>())),
     ...);
}

struct Setup {
    Setup() {
        Lib::startup();
        registerAll(std::make_integer_sequence<int, kTypes>());
    }
};
// Initialization of a static local runs once even when several threads arrive together; the others
// wait until it is done. Each benchmark thread can therefore call this first, and the globals are
// complete when it returns.
const Setup& setup() {
    static const Setup instance;
    return instance;
}

void BM_LookupNativeType(benchmark::State& state) {
    setup();
    // Spreads the starting points: threads 0 to 7 begin at 0, 7, 14 and so on up to 49, then each
    // walks through all 64 types, wrapping by the modulo.
    size_t i = size_t(state.thread_index()) * 7;
    for (auto _ : state) {
        SharedPtr<TypeDefinition> found = TypeDatabase::lookupNativeTypeDefinition(g_indices[i++ % kTypes]);
        benchmark::DoNotOptimize(found.get());
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time makes the 8-thread rate the combined throughput of the threads.
BENCHMARK(BM_LookupNativeType)->Threads(1)->Threads(8)->UseRealTime();

// Lists the keys in the order of N, the same order as g_indices, so both lookup benchmarks visit
// the types in the same sequence.
template <int... N>
std::vector<std::type_index> baselineKeys(std::integer_sequence<int, N...>) {
    return {std::type_index(typeid(Registered<N>))...};
}

void BM_LookupUnorderedMapSharedMutex(benchmark::State& state) {
    setup();
    static const std::vector<std::type_index> keys = baselineKeys(std::make_integer_sequence<int, kTypes>());
    size_t i = size_t(state.thread_index()) * 7;
    for (auto _ : state) {
        // Declared outside the locked block: the pointer is copied under the shared lock, but it
        // is used and released after the lock is gone, which keeps the locked section to the find
        // and the copy.
        SharedPtr<TypeDefinition> found;
        {
            std::shared_lock lock(g_baselineMutex);
            auto it = g_baseline.find(keys[i++ % kTypes]);
            if (it != g_baseline.end()) {
                found = it->second;
            }
        }
        benchmark::DoNotOptimize(found.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupUnorderedMapSharedMutex)->Threads(1)->Threads(8)->UseRealTime();

// Runs setup() first because the lookup by name needs the library started.
SharedPtr<TypeDefinition> flt32() {
    setup();
    return TypeDatabase::lookupTypeDefinition(String(u"flt32"));
}

void BM_ListAppend(benchmark::State& state) {
    const SharedPtr<TypeDefinition> type = flt32();
    for (auto _ : state) {
        ListObject list(type, true);
        // Inserting one element at getCount() appends it. The call returns the address of the new
        // slot, and the value is written straight through it, so the element type must be a float.
        for (int64_t i = 0; i < kElements; ++i) {
            *static_cast<float*>(list.insert(list.getCount(), 1)) = float(i);
        }
        benchmark::DoNotOptimize(list.getData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListAppend)->Unit(benchmark::kMillisecond);

void BM_VectorAppend(benchmark::State& state) {
    for (auto _ : state) {
        // No reserve, so the vector's regrowth is part of the measured time.
        std::vector<float> list;
        for (int64_t i = 0; i < kElements; ++i) {
            list.push_back(float(i));
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond);

// 10^6 elements inserted in the middle, 1000 at a time.
constexpr int64_t kBatch = 1000;

void BM_ListInsert(benchmark::State& state) {
    const SharedPtr<TypeDefinition> type = flt32();
    for (auto _ : state) {
        ListObject list(type, true);
        for (int64_t done = 0; done < kElements; done += kBatch) {
            // Returns the first of kBatch new slots. With 3000 elements present they start at
            // index 1500, so the upper half has to make room; the first batch goes in at 0.
            auto* inserted = static_cast<float*>(list.insert(list.getCount() / 2, kBatch));
            for (int64_t i = 0; i < kBatch; ++i) {
                inserted[i] = float(i);
            }
        }
        benchmark::DoNotOptimize(list.getData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListInsert)->Unit(benchmark::kMillisecond);

void BM_VectorInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<float> list;
        for (int64_t done = 0; done < kElements; done += kBatch) {
            // The vector fills the new elements with 0.0f before the loop overwrites them. The
            // returned iterator points at the first of them and stays valid here because nothing
            // is inserted until the next round.
            auto at = list.insert(list.begin() + int64_t(list.size() / 2), size_t(kBatch), 0.0f);
            for (int64_t i = 0; i < kBatch; ++i) {
                at[i] = float(i);
            }
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorInsert)->Unit(benchmark::kMillisecond);

void BM_ListCopy(benchmark::State& state) {
    const SharedPtr<TypeDefinition> type = flt32();
    ListObject source(type, true);
    // Sized before the loop, so only the copies are timed.
    source.resize(kElements);
    for (auto _ : state) {
        // A new target in each iteration puts its creation and destruction into the time, as with
        // the vector copy below.
        ListObject copy(type, true);
        copy = source;
        benchmark::DoNotOptimize(copy.getData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListCopy)->Unit(benchmark::kMicrosecond);

void BM_VectorCopy(benchmark::State& state) {
    const std::vector<float> source(size_t(kElements), 0.0f);
    for (auto _ : state) {
        std::vector<float> copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorCopy)->Unit(benchmark::kMicrosecond);

void BM_CanonicalNames(benchmark::State& state) {
    setup();
    std::vector<String> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        // The number goes into the inner class name, so no two of the 100000 names are equal
        // within one pass. They are built before the loop to keep formatting out of the time.
        const std::string n = std::to_string(i);
        const std::string text = "class Norix::Array<class Norix::FlatMap<int,class Norix::Space" + n +
                                 "::Item,struct Norix::Less,struct Norix::HeapAllocator>,struct Norix::HeapAllocator>";
        names.push_back(String::fromAscii(text.c_str()));
    }
    for (auto _ : state) {
        for (const String& name : names) {
            benchmark::DoNotOptimize(getCanonicalTypeNameFromNativeTypeName(name).length());
        }
    }
    // Counts names, so the rate reads as names per second although one iteration handles all
    // 100000.
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_CanonicalNames)->Unit(benchmark::kMillisecond);

} // namespace
