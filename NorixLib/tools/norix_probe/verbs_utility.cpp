// Verbs of the general utilities: preprocess, regex, acv-dump, sequence.

#include <cstdio>

#include "NorixLib/utility/RegExp.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

Norix::String fromUtf8(const char* text) { return Norix::String::fromUtf8(text, '?'); }

int regexVerb(std::span<char* const> args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: norix_probe regex PATTERN TEXT\n");
        return 2;
    }
    try {
        const Norix::RegExp re(fromUtf8(args[0]));
        const Norix::String text = fromUtf8(args[1]);
        // Every non-overlapping match, found as replaceAll finds them.
        re.replaceAll(text, [&](const Norix::RegExpMatch& m) {
            for (int i = 0; i < m.size(); ++i) {
                std::printf(i == 0 ? "%lld %lld" : " %lld %lld", (long long)m[i].first(), (long long)m[i].length());
            }
            std::printf("\n");
            return Norix::String();
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norix_probe regex: %s\n", e.what());
        return 1;
    }
}

} // namespace

const Verb kUtilityVerbs[] = {
    {"regex", "PATTERN TEXT", regexVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
