// Built-in value types: lerp, minimum and maximum over 10^7 "pos4" values
// through the registered type's operator table against a plain loop over
// Pos. Compare each pair within one run (target: the table within 1.5x).

#include <benchmark/benchmark.h>

#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Measures the cost per value of calling an operation through a type definition with operand
// addresses, against the same arithmetic written directly on Pos. All benchmarks share one Fixture
// holding the operands, the pos4 definition and a result array that each of them overwrites. Every
// timed iteration walks all kValues elements, and finish converts iterations to items. At 10^7 the
// indices stay below 2^24, so each is exact as a float.
constexpr int kValues = 10'000'000;

struct Fixture {
    Fixture() : a(kValues), b(kValues), result(kValues) {
        Lib::startup();
        pos4 = TypeDatabase::lookupTypeDefinition(String(u"pos4"));
        for (int i = 0; i < kValues; ++i) {
            // The operands cross between components, so neither side wins outright. At i = 10, a
            // is (10, 3, -10) and b is (0, 10, 1): the minimum is (0, 3, -10) and the maximum (10,
            // 10, 1).
            a[i] = Pos(float(i), float(i % 7), -float(i % 13));
            b[i] = Pos(float(i % 5), float(i), float(i % 3));
        }
    }
    SharedPtr<TypeDefinition> pos4;
    std::vector<Pos> a, b, result;
};

Fixture& fixture() {
    // Built on the first call, which each benchmark makes before its loop, so the setup is not
    // timed.
    static Fixture* instance = new Fixture; // kept to the process end
    return *instance;
}

void finish(benchmark::State& state) {
    // Makes the compiler treat the stored results as observed, so the writes cannot be dropped.
    benchmark::ClobberMemory();
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_TableLerp(benchmark::State& state) {
    Fixture& f = fixture();
    const float t = 0.3f;
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            f.pos4->performTernaryOperation(TypeDefinition::Operation::Lerp, &f.result[i], &f.a[i], &f.b[i], &t);
        benchmark::DoNotOptimize(f.result.data());
    }
    finish(state);
}

void BM_PlainLerp(benchmark::State& state) {
    Fixture& f = fixture();
    const float t = 0.3f;
    // The weights are computed once outside the loop: each result is 0.7 * a + 0.3 * b.
    const Float4 ta(1.0f - t), tb(t);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            f.result[i] = Pos(ta * f.a[i] + tb * f.b[i]);
        benchmark::DoNotOptimize(f.result.data());
    }
    finish(state);
}

template <TypeDefinition::Operation Op>
void BM_TableMinMax(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            f.pos4->performBinaryOperation(Op, &f.result[i], &f.a[i], &f.b[i]);
        benchmark::DoNotOptimize(f.result.data());
    }
    finish(state);
}

// Op is a compile-time constant, so the choice between min and max can be settled before the loop
// runs.
template <TypeDefinition::Operation Op>
void BM_PlainMinMax(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            f.result[i] = Pos(Op == TypeDefinition::Operation::Min ? min(f.a[i], f.b[i]) : max(f.a[i], f.b[i]));
        benchmark::DoNotOptimize(f.result.data());
    }
    finish(state);
}

} // namespace

BENCHMARK(BM_TableLerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableMinMax<TypeDefinition::Operation::Min>)->Name("BM_TableMin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMinMax<TypeDefinition::Operation::Min>)->Name("BM_PlainMin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableMinMax<TypeDefinition::Operation::Max>)->Name("BM_TableMax")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMinMax<TypeDefinition::Operation::Max>)->Name("BM_PlainMax")->Unit(benchmark::kMillisecond);
