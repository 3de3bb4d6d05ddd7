// Building a short record of text and numbers: StringBuilder and String
// appends against std::string and a string stream; a String made from
// well-formed UTF-16 (the surrogate check, then one exact copy).

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"

namespace {

// Times several ways of assembling the same kind of text, each building its result from nothing in
// every iteration. The four record benchmarks write kFields lines of an index and a quarter of it,
// from 0 to 3.75, so formatting numbers is part of their cost. The two literal benchmarks append
// fixed pieces only, which leaves buffer growth and copying. The last one converts a ready UTF-16
// buffer and also reports allocations per call.
constexpr int kFields = 16;

void builderRecord(benchmark::State& state) {
    for (auto _ : state) {
        Norix::StringBuilder builder;
        for (int i = 0; i < kFields; ++i) {
            builder.append(u"field ").append(i).append(u" = ").append(i * 0.25).append(u'\n');
        }
        benchmark::DoNotOptimize(builder.str());
    }
}

void stringAppendRecord(benchmark::State& state) {
    for (auto _ : state) {
        Norix::String text;
        for (int i = 0; i < kFields; ++i) {
            // Each number is formatted by a temporary StringBuilder whose text is then appended,
            // so a record of 16 fields creates 32 builders on top of the appends.
            text << u"field " << Norix::StringBuilder().append(i).str() << u" = "
                 << Norix::StringBuilder().append(i * 0.25).str() << u'\n';
        }
        benchmark::DoNotOptimize(text);
    }
}

void stdStringRecord(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < kFields; ++i) {
            text += "field ";
            text += std::to_string(i);
            text += " = ";
            // std::to_string writes a double with six decimals, so 0.25 becomes 0.250000 and this
            // record is longer than the one from the string stream, which writes 0.25.
            text += std::to_string(i * 0.25);
            text += '\n';
        }
        benchmark::DoNotOptimize(text);
    }
}

void stringStreamRecord(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream stream;
        for (int i = 0; i < kFields; ++i) {
            stream << "field " << i << " = " << i * 0.25 << '\n';
        }
        benchmark::DoNotOptimize(stream.str());
    }
}

void builderLiterals(benchmark::State& state) {
    for (auto _ : state) {
        Norix::StringBuilder builder;
        // 64 pieces of 24 characters give a text of 1536 characters.
        for (int i = 0; i < 64; ++i) {
            builder.append(u"a literal piece of text ");
        }
        benchmark::DoNotOptimize(builder.str());
    }
}

void stdStringLiterals(benchmark::State& state) {
    for (auto _ : state) {
        // A u16string, so that both literal benchmarks append the same 16-bit characters.
        std::u16string text;
        for (int i = 0; i < 64; ++i) {
            text += u"a literal piece of text ";
        }
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

void stringFromUtf16(benchmark::State& state) {
    const std::u16string text(size_t(state.range(0)), u'x');
    // Read after the source text exists, so its own allocation is not counted. The counter is per
    // thread, and the difference divided by the iterations gives allocations per call: 1000 over
    // 1000 iterations reports 1.
    const int64_t before = Norix::getThreadAllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Norix::String::fromUtf16(text.data(), int(text.size()), '?'));
    }
    state.counters["allocations"] = benchmark::Counter(
        double(Norix::getThreadAllocationCount() - before) / double(state.iterations()));
}

BENCHMARK(builderRecord);
BENCHMARK(stringAppendRecord);
BENCHMARK(stdStringRecord);
BENCHMARK(stringStreamRecord);
BENCHMARK(builderLiterals);
BENCHMARK(stdStringLiterals);
BENCHMARK(stringFromUtf16)->Arg(64)->Arg(4096);
