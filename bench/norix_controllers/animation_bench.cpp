// Animation reads: 10^6 reads at random times of a flt32 animated by 1000
// keys, through the value object and its controller, against
// std::upper_bound plus a lerp over a std::vector of the same keys. The
// controller side reads in a time context that the caller keeps and moves
// (its usual shape: one context per playhead), and once more with a fresh
// makeTimeContext per read. Compare the pairs within one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

// Compares two ways of reading an animated number at a given time. The Fixture holds the same keys
// twice, as a vector sorted by time and as values set on a ValueObject at those times. It also
// draws the read times beforehand, so random number generation stays out of the timing. The timed
// benchmarks walk the same times and sum the results to keep the reads alive. BM_Agreement then
// compares the two sides read by read.
constexpr int kKeys = 1000;
constexpr int kReads = 1000000;
constexpr int64_t kSpacing = 10;

struct Key {
    int64_t time;
    float value;
};

// A playhead: the caller's animation context, moved between reads.
class Playhead final : public IAnimationContext {
public:
    // Reads the public field, so writing time moves the playhead for a context that already holds
    // it.
    int64_t getTime() const override { return time; }
    int64_t time = 0;
};

struct Fixture {
    Fixture() {
        Lib::startup();
        flt32 = TypeDatabase::lookupTypeDefinition(String(u"flt32"));
        // The fixed seed gives the same keys and read times in each run.
        std::mt19937_64 random(42);
        std::uniform_real_distribution<float> number(-100.0f, 100.0f);
        for (int i = 0; i < kKeys; ++i) {
            keys.push_back({i * kSpacing, number(random)});
        }
        // Keys lie at 0 to 9990 and times are drawn from -10 to 10000 inclusive, so some reads
        // fall before the first key and some after the last.
        std::uniform_int_distribution<int64_t> when(-kSpacing, kKeys * kSpacing);
        for (int i = 0; i < kReads; ++i) {
            times.push_back(when(random));
        }
        value = ValueObject(flt32);
        for (const Key& key : keys) {
            const ControllerContext at = makeTimeContext(key.time);
            // Only the first key has time 0, so the controller is installed once, before any value
            // is set.
            if (key.time == 0) {
                value.mutate([](ValueSetterContext& context) { setAnimationController(context); }, {}, &at);
            }
            value.setValue(ValueObject(SourceVariableReference{flt32.get(), &key.value}), {}, &at);
        }
        // The fixture keeps its own pointer to the playhead, because the benchmarks move it
        // through that pointer after the context has received it.
        playhead = makeSharedPtr<Playhead>();
        context = ValueObject::getDefaultControllerContext().makeDerivedContext();
        context.addDecorator(playhead);
    }
    SharedPtr<TypeDefinition> flt32;
    std::vector<Key> keys;
    std::vector<int64_t> times;
    ValueObject value;
    SharedPtr<Playhead> playhead;
    ControllerContext context;
};

Fixture& fixture() {
    static Fixture* instance = new Fixture; // kept until the process ends
    return *instance;
}

// Finds the first key later than the time and blends it with the key before. Times outside the
// keys take the nearest end value. The keys must be sorted by time and not empty, since the first
// branch reads the first key unchecked.
float plainRead(const std::vector<Key>& keys, int64_t time) {
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), time, [](int64_t t, const Key& key) { return t < key.time; });
    if (after == keys.begin()) {
        return after->value;
    }
    if (after == keys.end()) {
        return keys.back().value;
    }
    const Key& before = *(after - 1);
    // An exact hit returns the key's value untouched: time 20 finds 30 as the later key and 20 as
    // the one before.
    if (before.time == time) {
        return before.value;
    }
    // Here the time lies strictly between two keys, so both differences are positive. Time 23
    // between 20 and 30 gives f = 0.3, that is 0.7 of the earlier value plus 0.3 of the later.
    const float f = float(uint64_t(time - before.time)) / float(uint64_t(after->time - before.time));
    // The blend runs in double and rounds to float once. The order of operations matters, because
    // BM_Agreement compares the results exactly.
    return float((1.0 - double(f)) * double(before.value) + double(after->value) * double(f));
}

void BM_PlainUpperBoundLerp(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        float sum = 0;
        for (const int64_t time : f.times) {
            sum += plainRead(f.keys, time);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_PlainUpperBoundLerp)->Unit(benchmark::kMillisecond);

void BM_ControllerRead(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        float sum = 0;
        for (const int64_t time : f.times) {
            // Only the time changes between reads; the context object is reused.
            f.playhead->time = time;
            float result = 0;
            f.value.storeValue({f.flt32.get(), &result}, {}, &f.context);
            sum += result;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_ControllerRead)->Unit(benchmark::kMillisecond);

void BM_ControllerReadFreshTimeContext(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        float sum = 0;
        for (const int64_t time : f.times) {
            // Building the context is inside the timed loop, so the gap to BM_ControllerRead shows
            // its cost.
            const ControllerContext at = makeTimeContext(time);
            float result = 0;
            f.value.storeValue({f.flt32.get(), &result}, {}, &at);
            sum += result;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_ControllerReadFreshTimeContext)->Unit(benchmark::kMillisecond);

// The two sides give the same values.
void BM_Agreement(benchmark::State& state) {
    Fixture& f = fixture();
    int64_t differences = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            f.playhead->time = f.times[size_t(i)];
            float result = 0;
            f.value.storeValue({f.flt32.get(), &result}, {}, &f.context);
            // The comparison is exact, so even a difference in the last bit counts.
            differences += result != plainRead(f.keys, f.times[size_t(i)]) ? 1 : 0;
        }
    }
    state.counters["differences"] = double(differences);
}
// One iteration keeps the counter to a single pass over 10000 reads; further iterations would add
// to the same total.
BENCHMARK(BM_Agreement)->Iterations(1);

} // namespace
