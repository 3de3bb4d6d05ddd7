// Regular expressions on URL- and path-like lines: the library's RegExp
// against std::regex (over the UTF-8 text) and the PCRE2 engine called
// directly, in one run. Each iteration searches every line once.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <regex>
#include <string>
#include <vector>

#include "NorixLib/utility/RegExp.h"

namespace {

// The same lines in two encodings, in the same order: UTF-8 for std::regex, UTF-16 for the
// library's RegExp and the 16-bit PCRE2 calls.
struct Corpus {
    std::vector<std::string> utf8;
    std::vector<Norix::String> utf16;
};

const Corpus& urls() {
    static const Corpus corpus = [] {
        Corpus c;
        for (int i = 0; i < 2000; ++i) {
            c.utf8.push_back("https://render" + std::to_string(i % 37) + ".farm.example:" + std::to_string(8000 + i % 100) +
                             "/jobs/" + std::to_string(i) + "/frames/shot_" + std::to_string(i % 250) +
                             ".exr?token=abc" + std::to_string(i * 7919) + "&retry=" + std::to_string(i % 3));
        }
        for (const std::string& s : c.utf8) {
            c.utf16.push_back(Norix::String::fromUtf8(s.c_str(), '?'));
        }
        return c;
    }();
    return corpus;
}

const Corpus& paths() {
    static const Corpus corpus = [] {
        Corpus c;
        for (int i = 0; i < 2000; ++i) {
            c.utf8.push_back("/projects/show" + std::to_string(i % 11) + "/seq" + std::to_string(i % 40) + "/shot_" +
                             std::to_string(i % 900) + "/render/beauty/beauty_v" + std::to_string(i % 9) + "." +
                             std::to_string(1000 + i % 240) + ".exr");
        }
        for (const std::string& s : c.utf8) {
            c.utf16.push_back(Norix::String::fromUtf8(s.c_str(), '?'));
        }
        return c;
    }();
    return corpus;
}

// Anchored at both ends, so the whole line must fit. The groups are scheme, host, port, path and
// query; the last three are optional. No class admits '#' after the host, so a line with a
// fragment does not match.
const char* kUrlPattern = R"(^([a-z][a-z0-9+.-]*)://([^/:?#]+)(?::(\d+))?(/[^?#]*)?(?:\?([^#]*))?$)";
const char* kPathPattern = R"(([^/]+?)_v(\d+)\.(\d+)\.(exr|png|tif)$)";

// Must choose by the same rule as patternOf(), so that each pattern runs over the lines it was
// written for.
const Corpus& corpusOf(int which) { return which == 0 ? urls() : paths(); }
const char* patternOf(int which) { return which == 0 ? kUrlPattern : kPathPattern; }

void BM_NorixRegExp(benchmark::State& state) {
    const Corpus& c = corpusOf(int(state.range(0)));
    // Compiled before the loop, as in the other two benchmarks, so only searching is timed.
    const Norix::RegExp re(Norix::String::fromUtf8(patternOf(int(state.range(0))), '?'));
    for (auto _ : state) {
        int found = 0;
        for (const Norix::String& line : c.utf16) {
            found += re.search(line) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(c.utf16.size()));
}

void BM_StdRegex(benchmark::State& state) {
    const Corpus& c = corpusOf(int(state.range(0)));
    const std::regex re(patternOf(int(state.range(0))), std::regex::ECMAScript);
    for (auto _ : state) {
        int found = 0;
        // One match object serves all lines of a pass. Passing it makes std::regex report the
        // groups too, instead of only whether the line matched.
        std::smatch m;
        for (const std::string& line : c.utf8) {
            found += std::regex_search(line, m, re) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(c.utf8.size()));
}

void BM_Pcre2Direct(benchmark::State& state) {
    const Corpus& c = corpusOf(int(state.range(0)));
    const Norix::String pattern = Norix::String::fromUtf8(patternOf(int(state.range(0))), '?');
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is in 16-bit code units, not bytes. PCRE2_DOLLAR_ENDONLY makes $ match only at
    // the very end, not before a final newline; the other two options select JavaScript-like
    // handling of some escapes and of references to unset groups.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.text()), PCRE2_SIZE(pattern.length()),
                                     PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY, &error,
                                     &offset, nullptr);
    // pcre2_match() uses the machine code made here when there is any, and otherwise interprets
    // the pattern.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // Sized for the pattern's groups and reused for every line, so the loop needs no new match
    // block per search.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    for (auto _ : state) {
        int found = 0;
        for (const Norix::String& line : c.utf16) {
            // A negative result means no match or an error, and neither is counted.
            found += pcre2_match(code, reinterpret_cast<PCRE2_SPTR16>(line.text()), PCRE2_SIZE(line.length()), 0, 0,
                                 data, nullptr) >= 0;
        }
        benchmark::DoNotOptimize(found);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.SetItemsProcessed(state.iterations() * int64_t(c.utf16.size()));
}

} // namespace

// Argument 0: URL-like lines, 1: path-like lines.
BENCHMARK(BM_NorixRegExp)->Arg(0)->Arg(1);
BENCHMARK(BM_StdRegex)->Arg(0)->Arg(1);
BENCHMARK(BM_Pcre2Direct)->Arg(0)->Arg(1);
