// norix_probe VERB ARGS...: runs one verb of the table below.
//   norix_probe --help | -h   the verbs and their arguments, on standard output
//   norix_probe --version     the program's name and build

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
    NorixProbe::kArchiveVerbs,
    NorixProbe::kValuesVerbs,
    NorixProbe::kBuiltInVerbs,
    NorixProbe::kAnimationVerbs,
    NorixProbe::kEntitiesVerbs,
    NorixProbe::kEvalnetVerbs,
    NorixProbe::kAccessorVerbs,
    NorixProbe::kModelVerbs,
    NorixProbe::kResourcesVerbs,
    NorixProbe::kCommandLineVerbs,
};

void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: norix_probe VERB ARGS...\n       norix_probe --help | --version\nverbs:\n");
    for (NorixProbe::VerbGroup group : kGroups) {
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            std::fprintf(to, "  %s %s\n", verb->name, verb->usage);
        }
    }
}

int usageError(const char* what, const char* given) {
    std::fprintf(stderr, "norix_probe: %s '%s'\nTry 'norix_probe --help'.\n", what, given);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("norix_probe build %s\n", NORIX_PROBE_BUILD_DATE);
        return 0;
    }
    if (first[0] == '-') {
        return usageError("unknown option", first);
    }
    for (NorixProbe::VerbGroup group : kGroups) {
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            if (std::strcmp(verb->name, first) == 0) {
                return verb->run(std::span<char* const>(argv + 2, size_t(argc - 2)));
            }
        }
    }
    return usageError("unknown verb", first);
}
