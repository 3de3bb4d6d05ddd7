// Building a short record of text and numbers: StringBuilder and String
// appends against std::string and a string stream.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"

namespace {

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
        for (int i = 0; i < 64; ++i) {
            builder.append(u"a literal piece of text ");
        }
        benchmark::DoNotOptimize(builder.str());
    }
}

void stdStringLiterals(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string text;
        for (int i = 0; i < 64; ++i) {
            text += u"a literal piece of text ";
        }
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(builderRecord);
BENCHMARK(stringAppendRecord);
BENCHMARK(stdStringRecord);
BENCHMARK(stringStreamRecord);
BENCHMARK(builderLiterals);
BENCHMARK(stdStringLiterals);
