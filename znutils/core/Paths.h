#pragma once
// Path text: UTF-8; '\' and '/' both separate on input, normalised paths use
// '/' only, the separator the system is given. Absolute: a drive letter
// ("c:"), two leading equal separators, or a leading '/' or '\'.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils {

/// Separators unified and doubled ones dropped, dot segments resolved, a
/// final separator removed. Null or empty gives an empty string.
CharString getNormalizedPath(const char *text);
/// The dot-segment step of getNormalizedPath, in place (expects '/').
void normalizePath(CharString &path);
/// Normalised path before its last '/'; empty when it has none.
CharString getFileDirectory(const char *path);
/// Normalised path after its last '/' (all of it when there is none).
CharString getFileName(const char *path);
/// The file name's text after its last '.'; empty without a '.'.
CharString getFileExtension(const char *path);
/// base + '/' + relative, normalised; an absolute relative path wins.
CharString joinPaths(const char *base, const char *relative);
bool isAbsolutePath(const char *text);
/// True for the empty string.
bool isRelativePath(const CharString &path);
/// Every separator becomes `separator` ('/' for 0) and runs collapse, the
/// first character left alone. Returns characters changed + removed.
int32_t normalizeSlashes(char *text, char separator);
/// Removes trailing separators, never the first character.
void stripTrailingSeparators(char *buffer, int64_t size);
/// Appends '/' when needed, then name without its leading separator;
/// bounded by size.
void appendPathComponent(char *buffer, const char *name, int64_t size);

} // namespace ZnUtils
