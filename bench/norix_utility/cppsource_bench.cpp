// The preprocessor and the source parser (no formatter) over every header of
// /usr/include/c++/12: lines per second, and how many files each accepted.
// Skips when the tree is missing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NorixLib/io/TextStream.h"
#include "NorixLib/utility/parsers/CppParser.h"

namespace {

// One header, decoded before any timing starts, so the benchmark loops measure only the parser and
// not file reading or text conversion.
struct Header {
    Norix::String text;
    int64_t lines;
};

// The tree is read once, on the first call, and later calls return the same vector. Both
// benchmarks make that first call in their empty() check, ahead of the timed loop.
const std::vector<Header>& headers() {
    static const std::vector<Header> all = [] {
        std::vector<Header> out;
        std::error_code error;
        // With an error_code, a directory that cannot be opened gives an end iterator instead of
        // an exception. The list then stays empty, which is what the benchmarks test before they
        // skip.
        for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/include/c++/12", error)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The line count starts at 1 and grows with each newline byte, so "a\nb" counts as 2
            // and an empty file as 1.
            Header h{Norix::Detail::decodeText(bytes.data(), int64_t(bytes.size())), 1};
            for (char c : bytes) {
                h.lines += c == '\n';
            }
            out.push_back(std::move(h));
        }
        return out;
    }();
    return all;
}

void BM_PreprocessStandardHeaders(benchmark::State& state) {
    if (headers().empty()) {
        state.SkipWithError("/usr/include/c++/12 is missing");
        return;
    }
    const Norix::CppParser parser({});
    int64_t lines = 0, accepted = 0;
    for (auto _ : state) {
        for (const Header& h : headers()) {
            // hasValue() adds 0 or 1, so a rejected header does not stop the pass, and its lines
            // still count towards the rate.
            accepted += parser.preprocessFile(h.text, u"h").hasValue();
            lines += h.lines;
        }
    }
    state.counters["lines_per_second"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["files"] = double(headers().size());
    // The sum runs over all iterations; dividing by their number makes it comparable with "files".
    state.counters["accepted"] = double(accepted) / double(state.iterations());
}

void BM_ParseStandardHeaders(benchmark::State& state) {
    if (headers().empty()) {
        state.SkipWithError("/usr/include/c++/12 is missing");
        return;
    }
    const Norix::CppParser parser({});
    int64_t lines = 0, accepted = 0;
    for (auto _ : state) {
        for (const Header& h : headers()) {
            accepted += parser.parseFile(h.text, u"h").hasValue();
            lines += h.lines;
        }
    }
    state.counters["lines_per_second"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["files"] = double(headers().size());
    state.counters["accepted"] = double(accepted) / double(state.iterations());
}

} // namespace

// One iteration is one pass over the whole tree.
BENCHMARK(BM_PreprocessStandardHeaders)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseStandardHeaders)->Unit(benchmark::kMillisecond)->Iterations(1);
