#pragma once
// The temporary file a replaced output is written to: a name of its own per
// process beside the output, removed when the process is interrupted, and
// moved over the output (keeping its permission bits) when complete.

#include <string>

namespace ZnUtils::Platform {

/// "<path>.<process id>.tmp": in the output's folder (so the final rename
/// stays on one file system) and never shared with another running process.
std::string temporaryNameFor(const std::string &path);

/// The file that replacing `path` writes: `path` with its symbolic links
/// resolved, so that a link stays a link and the file it names is replaced
/// (also a link to a file that does not exist yet). `path` itself when it
/// is no link, and when it is the first of more than 40 links in a row.
std::string replacementTarget(const std::string &path);

/// Renames `temporary` over `target`. When `target` exists its read, write
/// and execute bits go to the new file first (set-id bits do not: the new
/// file may have another owner); a new file keeps the temporary's (what
/// the umask gives). 0 or the errno value.
int replaceFile(const std::string &temporary, const std::string &target);

/// Removes `name` if the process gets SIGINT, SIGTERM, SIGHUP or SIGPIPE,
/// then ends it the way the signal would have. One file at a time; a name
/// too long to hold is not watched.
void removeOnInterrupt(const std::string &name);
/// The file was renamed or removed: the handlers leave it alone.
void forgetOnInterrupt();

} // namespace ZnUtils::Platform
