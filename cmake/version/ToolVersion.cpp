/*
 * Hands out two linked-in string constants, so this source itself stays the same when the version
 * or revision changes.
 */
#include "ToolVersion.h"

#include <cstdio>

namespace ZnVersion {

// Defined in the generated ToolVersionInfo.cpp.
extern const char *const kVersion;
extern const char *const kRevision;

const char *version() { return kVersion; }

const char *revision() { return kRevision; }

void printToolVersion(const char *name) { std::printf("%s %s (build %s)\n", name, kVersion, kRevision); }

} // namespace ZnVersion
