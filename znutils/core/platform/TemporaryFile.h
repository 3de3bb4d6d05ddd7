#pragma once
// The temporary file a replaced output is written to: a name of its own per
// process beside the output, removed when the process is interrupted.

#include <string>

namespace ZnUtils::Platform {

/// "<path>.<process id>.tmp": in the output's folder (so the final rename
/// stays on one file system) and never shared with another running process.
std::string temporaryNameFor(const std::string &path);

/// Removes `name` if the process gets SIGINT, SIGTERM, SIGHUP or SIGPIPE,
/// then ends it the way the signal would have. One file at a time; a name
/// too long to hold is not watched.
void removeOnInterrupt(const std::string &name);
/// The file was renamed or removed: the handlers leave it alone.
void forgetOnInterrupt();

} // namespace ZnUtils::Platform
