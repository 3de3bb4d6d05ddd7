// tintwork_probe VERB ARGS...: runs one verb of the table below.
//   tintwork_probe --help | -h   the verbs and their arguments, on standard output
//   tintwork_probe --version     the program's name and build

#include <cstdio>
#include <cstring>

#include "LibraryWarnings.h"
#include "ProbeArgs.h"
#include "ToolVersion.h"
#include "Verbs.h"

namespace {

// The order here is both the order of the usage text and the search order, so the first of two
// equal names would win. The loops carry no count and stop at each group's null name.
const TintworkProbe::VerbGroup kGroups[] = {
    TintworkProbe::kStartupVerbs,
    TintworkProbe::kHashVerbs,
    TintworkProbe::kUvVerbs,
    TintworkProbe::kSkyVerbs,
    TintworkProbe::kColourVerbs,
    TintworkProbe::kTextureVerbs,
    TintworkProbe::kColorMapVerbs,
    TintworkProbe::kMapVerbs,
    TintworkProbe::kDescribeVerbs,
};

void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: tintwork_probe VERB ARGS...\n       tintwork_probe --help | --version\nverbs:\n");
    for (TintworkProbe::VerbGroup group : kGroups) {
        for (const TintworkProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            std::fprintf(to, "  %s %s\n", verb->name, verb->usage);
        }
    }
    std::fprintf(to, "Numbers print as %%.9g; the library's warnings go to standard error.\n"
                     "Exit status: 0 done, 1 refused by the library (or answered by its identity fallback), 2 usage error.\n");
}

} // namespace

int main(int argc, char** argv) {
    // The same text goes to standard error with a failing status here, but to standard output with
    // status 0 when it is asked for.
    if (argc < 2) {
        printUsage(stderr);
        return TintworkProbe::kUsageError;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) {
        ZnVersion::printToolVersion("tintwork_probe");
        return 0;
    }
    // The known options are handled above, so a leading dash here cannot be a verb and is reported
    // as an option.
    if (first[0] == '-') {
        return TintworkProbe::unknownOption(first);
    }
    // Done before the verb runs, because the verbs start the library themselves.
    TintworkProbe::showLibraryWarnings();
    for (TintworkProbe::VerbGroup group : kGroups) {
        for (const TintworkProbe::Verb* verb = group; verb->name != nullptr; ++verb) {
            if (std::strcmp(verb->name, first) == 0) {
                // Drops the program name and the verb: with four words in argv the verb gets two,
                // and with just the verb it gets an empty span.
                return verb->run(std::span<char* const>(argv + 2, size_t(argc - 2)));
            }
        }
    }
    return TintworkProbe::usageError("unknown verb", first);
}
