#pragma once
// File identity queries of the operating system.

namespace ZnUtils {

/// True when both names exist and denote the same file (links included).
bool isSameFile(const char *a, const char *b);
/// True when the name exists and is something else than a regular file
/// (a device, a pipe): such targets are written in place.
bool isSpecialFile(const char *name);

} // namespace ZnUtils
