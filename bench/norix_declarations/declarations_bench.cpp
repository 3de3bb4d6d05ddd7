// Declared data objects: constructing (and destroying) a declared structure
// of 20 properties against copying one prebuilt GenericObject of its type, 10^6
// times each in one run; both report the library allocations per object
// ("allocs/op", from the allocator's statistics). The ratio of the two
// times is the figure to watch.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Sets the cost of building a declared object against that of copying a GenericObject of the same
// type. Fixture starts the library and registers Twenty, which must happen before either benchmark
// uses the type. Both benchmarks build their object in a stack buffer and destroy it by hand, so
// the object's own storage does not come from the heap. Each reads the allocation count just
// before its loop, and reportAllocations turns the growth into a figure per object.
struct Twenty : ObjectDeclaration<Twenty> {
    PropertyDeclaration<int32_t> p00{"p00", 0};
    PropertyDeclaration<int32_t> p01{"p01", 1};
    PropertyDeclaration<int32_t> p02{"p02", 2};
    PropertyDeclaration<int32_t> p03{"p03", 3};
    PropertyDeclaration<int32_t> p04{"p04", 4};
    PropertyDeclaration<float> p05{"p05", 0.5f};
    PropertyDeclaration<float> p06{"p06", 0.6f};
    PropertyDeclaration<float> p07{"p07", 0.7f};
    PropertyDeclaration<float> p08{"p08", 0.8f};
    PropertyDeclaration<float> p09{"p09", 0.9f};
    PropertyDeclaration<double> p10{"p10", 1.0};
    PropertyDeclaration<double> p11{"p11", 1.1};
    PropertyDeclaration<double> p12{"p12", 1.2};
    PropertyDeclaration<double> p13{"p13", 1.3};
    PropertyDeclaration<double> p14{"p14", 1.4};
    PropertyDeclaration<bool> p15{"p15", true};
    PropertyDeclaration<bool> p16{"p16", false};
    PropertyDeclaration<uint32_t> p17{"p17", 17u};
    PropertyDeclaration<uint32_t> p18{"p18", 18u};
    PropertyDeclaration<String> p19{"p19"};
};

// A fixed count gives both benchmarks the same number of objects.
constexpr int64_t kObjects = 1000000;

struct Fixture {
    Fixture() {
        Lib::startup();
        if (!DataObjects::Detail::registerObjectType<Twenty>()) {
            std::abort();
        }
    }
    ~Fixture() { Lib::shutdown(); }
};

Fixture& fixture() {
    // A local static is destroyed at process exit, and its destructor is what shuts the library
    // down.
    static Fixture instance;
    return instance;
}

// Must run after the loop, when the iteration count is final: a growth of 3000000 over 1000000
// iterations reports 3.
void reportAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocs/op"] =
        benchmark::Counter(double(getNorixMemoryStats().allocationCount - before) / double(state.iterations()));
}

void BM_ConstructDeclaredStruct(benchmark::State& state) {
    fixture();
    alignas(Twenty) unsigned char room[sizeof(Twenty)];
    const int64_t before = getNorixMemoryStats().allocationCount;
    for (auto _ : state) {
        Twenty* object = new (room) Twenty();
        benchmark::DoNotOptimize(object);
        // Placement new needs an explicit destructor call, and it must come before the next
        // iteration reuses the buffer.
        object->~Twenty();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ConstructDeclaredStruct)->Iterations(kObjects);

void BM_CopyPrebuiltGenericObject(benchmark::State& state) {
    fixture();
    // Built before the count is read, so its own allocations stay out of the result.
    const GenericObject prebuilt = GenericObject::construct(Twenty::getDefinition());
    alignas(GenericObject) unsigned char room[sizeof(GenericObject)];
    const int64_t before = getNorixMemoryStats().allocationCount;
    for (auto _ : state) {
        GenericObject* copy = new (room) GenericObject(prebuilt);
        benchmark::DoNotOptimize(copy);
        copy->~GenericObject();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_CopyPrebuiltGenericObject)->Iterations(kObjects);

} // namespace
