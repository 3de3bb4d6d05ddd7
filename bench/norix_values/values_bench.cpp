// Data-object values: get and set by path on an object of 100 int32
// properties against a member of a plain struct under a std::shared_mutex,
// on 1 and 8 threads; an equal write reports the allocations it made
// ("allocs/op", from the library allocator's statistics). Compare each
// pair within one run.

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

constexpr int kProperties = 100;
// Index of the one member that all benchmarks touch. It is used for the property list and for the
// plain array, so it must stay below kProperties.
constexpr int kProbed = 57;

struct Plain {
    int32_t members[kProperties] = {};
};

// One instance serves every benchmark and thread, so values written by one benchmark remain for
// the next.
struct Fixture {
    Fixture() {
        Lib::startup();
        int32 = TypeDatabase::lookupTypeDefinition(String(u"int32"));
        ObjectLayout layout;
        layout.beginLayout(nullptr);
        for (int i = 0; i < kProperties; ++i) {
            String name(u"p");
            // Two digits, so i = 57 gives "p57". The scheme holds for indices up to 99, which is
            // the last one here.
            name << char16_t(u'0' + i / 10) << char16_t(u'0' + i % 10);
            layout.addProperty(makeSharedPtr<PropertyDefinition>(name, int32));
        }
        layout.endLayout();
        type = makeSharedPtr<ObjectDefinition>(String(u"Hundred"), 1, std::move(layout));
        value = ValueObject(type);
        // A path of a single step. It is given a raw pointer to the property, which belongs to the
        // layout of type, kept alive by this fixture.
        path.add(type->getLayout().getAllProperties()[kProbed].get());
    }
    SharedPtr<TypeDefinition> int32;
    SharedPtr<ObjectDefinition> type;
    ValueObject value;
    PropertyPath path;
    Plain plain;
    std::shared_mutex mutex;
};

// Initialization of a local static is thread-safe: with 8 threads one builds the fixture and the
// others wait for it.
Fixture& fixture() {
    static Fixture* instance = new Fixture;
    return *instance;
}

void BM_GetByPath(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        int32_t out = 0;
        f.value.storeValue({f.int32.get(), &out}, f.path);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetByPath)->Threads(1)->Threads(8);

void BM_GetPlainMember(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Readers share the lock, but each still updates the mutex's state, a cost that shows with
        // 8 threads.
        std::shared_lock lock(f.mutex);
        int32_t out = f.plain.members[kProbed];
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetPlainMember)->Threads(1)->Threads(8);

void BM_SetEqualByPath(benchmark::State& state) {
    Fixture& f = fixture();
    // Read from the same path, so each write below stores what is already there.
    const ValueObject same = f.value.getValue(f.path);
    // Taken after the copy above, so its allocations are not counted. 500 allocations in 1,000
    // iterations would report 0.5.
    const int64_t before = getNorixMemoryStats().allocationCount;
    for (auto _ : state) {
        f.value.setValue(same, f.path);
    }
    state.counters["allocs/op"] =
        benchmark::Counter(double(getNorixMemoryStats().allocationCount - before) / double(state.iterations()));
}
BENCHMARK(BM_SetEqualByPath);

void BM_SetChangingByPath(benchmark::State& state) {
    Fixture& f = fixture();
    int32_t next = 0;
    for (auto _ : state) {
        // Raised before each write, so the value differs from the one written just before and no
        // write is an equal one.
        ++next;
        f.value.loadValue({f.int32.get(), &next}, f.path);
    }
}
BENCHMARK(BM_SetChangingByPath);

void BM_SetPlainMember(benchmark::State& state) {
    Fixture& f = fixture();
    int32_t next = 0;
    for (auto _ : state) {
        std::unique_lock lock(f.mutex);
        f.plain.members[kProbed] = ++next;
        // Makes the compiler treat the store as visible, so it cannot drop it.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetPlainMember);

} // namespace
