#pragma once
// Shared inputs of the files-layer benchmarks: a compressible sample, files
// in a scratch folder, and a timed run of an outside command.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace NorixBench {

/// Text-like bytes that compress about as well as scene files do.
inline const std::string& sample(size_t size) {
    static std::string text;
    if (text.size() != size) {
        std::mt19937 random(11);
        const char* words[] = {"vertex ", "normal ", "0.125 ", "-3.5 ", "face\n", "texture ", "42 "};
        text.clear();
        while (text.size() < size) text += words[random() % 7];
        text.resize(size);
    }
    return text;
}

inline std::string scratch(const std::string& name) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/norix_io_bench_XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder + "/" + name;
}

inline const std::string& fileWith(const std::string& name, size_t size) {
    static std::string last;
    last = scratch(name);
    std::ifstream probe(last, std::ios::binary | std::ios::ate);
    if (!probe || size_t(probe.tellg()) != size) std::ofstream(last, std::ios::binary) << sample(size);
    return last;
}

inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs the shell command once per iteration, timing it by the wall clock.
inline void timeCommand(benchmark::State& state, const std::string& command, int64_t bytes) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("command failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace NorixBench
