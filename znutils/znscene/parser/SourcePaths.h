#pragma once
// Path text rules of scene sources. Both '/' and '\' separate; joined paths
// use '/'.

#include "znutils/core/CharString.h"

namespace ZnUtils::SourcePaths {

/// False when the second character is ':' or the text starts with two equal
/// separators, or (on this platform) with one '/'; true for empty text.
bool isRelative(const char *path);
/// The path itself when the base is empty or the path is absolute, else
/// base + "/" + path.
CharString join(const CharString &base, const CharString &path);
/// The text before the last separator; empty when there is none.
CharString directoryOf(const CharString &path);
/// The text after the last separator; the whole path when there is none.
CharString fileNameOf(const CharString &path);

} // namespace ZnUtils::SourcePaths
