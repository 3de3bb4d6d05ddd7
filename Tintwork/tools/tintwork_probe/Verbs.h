#pragma once
// One verb of tintwork_probe: its name, a usage line and the function that
// runs it with the arguments after the verb; it returns the exit status
// (0 done, 1 refused by the library, 2 a usage error).

#include <span>

namespace TintworkProbe {

struct Verb {
    const char* name;
    const char* usage;
    int (*run)(std::span<char* const> args);
};

/// The verbs of one group, ending with an entry whose name is null.
using VerbGroup = const Verb*;

extern const Verb kStartupVerbs[];
extern const Verb kHashVerbs[];
extern const Verb kUvVerbs[];
extern const Verb kSkyVerbs[];
extern const Verb kColourVerbs[];
extern const Verb kTextureVerbs[];
extern const Verb kColorMapVerbs[];
extern const Verb kMapVerbs[];
extern const Verb kDescribeVerbs[];

} // namespace TintworkProbe
