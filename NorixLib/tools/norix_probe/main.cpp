// norix_probe VERB ARGS...: runs one verb of the table below.

#include <cstdio>
#include <cstring>

#include "Verbs.h"

namespace {

// One line per verb group.
const NorixProbe::VerbGroup kGroups[] = {
    NorixProbe::kUtilityVerbs,
    NorixProbe::kNetVerbs,
    NorixProbe::kCrashVerbs,
    NorixProbe::kSystemVerbs,
    NorixProbe::kIoVerbs,
    NorixProbe::kTypesVerbs,
    NorixProbe::kValuesVerbs,
};

int usage() {
    std::fprintf(stderr, "usage: norix_probe VERB ARGS...\nverbs:\n");
    for (NorixProbe::VerbGroup group : kGroups) {
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            std::fprintf(stderr, "  %s %s\n", verb->name, verb->usage);
        }
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    for (NorixProbe::VerbGroup group : kGroups) {
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            if (std::strcmp(verb->name, argv[1]) == 0) {
                return verb->run(std::span<char* const>(argv + 2, size_t(argc - 2)));
            }
        }
    }
    std::fprintf(stderr, "norix_probe: unknown verb '%s'\n", argv[1]);
    return usage();
}
