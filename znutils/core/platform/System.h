#pragma once
// The process-level operating-system services of the tool's libraries: the
// environment, the last system error and caseless comparison of ASCII text.
// Files and folders (the working folder included) are in FileSystem.h;
// threads, the monotonic clock and sleeping in ThreadPrimitives.h.

#include <cstddef>
#include <cstdint>

namespace ZnUtils::Platform {

/// Value of an environment variable; null when it is not set. The text
/// stays valid until the variable is changed.
const char *environmentValue(const char *name);
/// Sets the variable; a null value removes it. False when the name is
/// not valid for the environment.
bool setEnvironmentValue(const char *name, const char *value);
/// True when the variable is set to exactly "1".
bool environmentFlag(const char *name);

/// The system's error number of the last failed call on this thread (the
/// one error number of Linux), and setting it, for code that reports
/// through it.
int32_t lastSystemError();
void setLastSystemError(int32_t value);
/// The error number of an invalid argument.
int32_t invalidArgumentError();
/// True for open failures that a later attempt can mend (the file is busy
/// or the call was interrupted). A name that cannot be opened (missing,
/// invalid, refused) is never retried.
bool isTransientOpenError(int32_t errorValue, int32_t systemError);

/// ASCII comparison ignoring case: <0, 0 or >0 like strcmp.
int compareNoCase(const char *a, const char *b);
/// The same over at most n bytes.
int compareNoCase(const char *a, const char *b, size_t n);

} // namespace ZnUtils::Platform
