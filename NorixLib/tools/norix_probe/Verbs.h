#pragma once
// One verb of norix_probe: its name, a usage line and the function that runs
// it with the arguments after the verb. The function returns the exit status.

#include <span>

namespace NorixProbe {

struct Verb {
    const char* name;
    const char* usage;
    int (*run)(std::span<char* const> args);
};

/// The verbs of one group, ending with an entry whose name is null.
using VerbGroup = const Verb*;

// Each group defines its list in its own verbs_<group>.cpp.
extern const Verb kUtilityVerbs[];
extern const Verb kNetVerbs[];
extern const Verb kCrashVerbs[];
extern const Verb kSystemVerbs[];
extern const Verb kIoVerbs[];
extern const Verb kTypesVerbs[];
extern const Verb kArchiveVerbs[];
extern const Verb kValuesVerbs[];
extern const Verb kBuiltInVerbs[];
extern const Verb kAnimationVerbs[];
extern const Verb kEntitiesVerbs[];
extern const Verb kEvalnetVerbs[];
extern const Verb kAccessorVerbs[];
extern const Verb kModelVerbs[];
extern const Verb kResourcesVerbs[];
extern const Verb kCommandLineVerbs[];

} // namespace NorixProbe
