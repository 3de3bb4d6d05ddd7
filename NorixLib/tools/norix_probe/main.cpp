// norix_probe VERB ARGS...: runs one verb of the table below.
//   norix_probe --help | -h   the verbs and their arguments, on standard output
//   norix_probe --version     the program's name and build

#include <cstdio>
#include <cstring>

#include "ProbeOutput.h"
#include "ToolVersion.h"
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

// Takes the stream as a parameter because the same text is the answer to --help on standard output
// and the complaint about a missing verb on standard error.
void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: norix_probe VERB ARGS...\n       norix_probe --help | --version\n"
                     "Options of a verb take \"--name value\" or \"--name=value\"; numbers are whole unless the\n"
                     "verb says otherwise, in the ranges given.\nverbs:\n");
    for (NorixProbe::VerbGroup group : kGroups) {
        // Lists carry no length, so a null name is the only stop. A group without that last entry
        // would be read past its end, here and in main's lookup.
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            std::fprintf(to, "  %s %s\n", verb->name, verb->usage);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before argv[1] is used as a string. A call without a verb is a wrong call, hence
    // status 2, while an explicit --help returns 0.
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
        ZnVersion::printToolVersion("norix_probe");
        return 0;
    }
    // Tested after the known options and before the lookup, so a verb whose name starts with '-'
    // could never be reached.
    if (first[0] == '-') {
        return NorixProbe::optionError("unknown option '%s'", first);
    }
    // The first match wins: if two groups used the same name, the one earlier in kGroups would
    // run.
    for (NorixProbe::VerbGroup group : kGroups) {
        for (const NorixProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            if (std::strcmp(verb->name, first) == 0) {
                // Drops the program name and the verb. For "norix_probe value-type X" argc is 3,
                // so the verb gets one argument; for "norix_probe types" it gets an empty span.
                return verb->run(std::span<char* const>(argv + 2, size_t(argc - 2)));
            }
        }
    }
    return NorixProbe::optionError("unknown verb '%s'", first);
}
