#ifndef ZUNO_CORE_DIAGNOSTICS_H
#define ZUNO_CORE_DIAGNOSTICS_H

// Instrumentation of the stand-in core, for hosts and tests: how many
// descriptions and parameter lists are alive, an observer of destroyed
// descriptions, and injected failures. Process-wide; not meant for use from
// several threads at once.

#include <cstdint>
#include <string>

#include "zuno/Export.h"

namespace ZnUtils {

class ZunoParameterListDesc;

ZUNO_API int64_t liveParameterListDescs();
ZUNO_API int64_t liveParameterLists();

/// Called at the start of every `ZunoParameterListDesc` destructor; null
/// removes the observer.
using DescriptionDestroyedHook = void (*)(const ZunoParameterListDesc *desc, void *context);
ZUNO_API void setDescriptionDestroyedHook(DescriptionDestroyedHook hook, void *context);

/// Makes every declaration of a parameter with this name throw
/// `std::runtime_error`; an empty name ends it.
ZUNO_API void failDeclarationsNamed(const std::string &name);

/// Makes `newParameterList` throw `std::bad_alloc` while set.
ZUNO_API void failNewParameterLists(bool fail);

} // namespace ZnUtils

#endif // ZUNO_CORE_DIAGNOSTICS_H
