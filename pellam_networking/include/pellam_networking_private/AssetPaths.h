#pragma once
// The paths of an asset file: composing the file's path on this machine
// from a folder and the name both ends share, and the checks that keep a
// name that came from the wire inside its folder.

#include <cstddef>

#include "znutils/core/CharString.h"

namespace Pellam::Networking {

/// Longest specific path (its length travels in one byte).
constexpr size_t kMaxSpecificPathLength = 255;

/// True for a name that stays inside any folder it is joined to: not
/// empty, no NUL within length, no ".." component, not absolute once one
/// leading separator is dropped, no drive. An ephemeral name (leading ':')
/// must leave a plain file name once its first two characters are dropped.
bool isSafeSpecificPath(const char *name, size_t length);

/// basePath + specificPath as composeAssetPath defines it (ephemeral names
/// become "<name without its first two characters>.tmp"). With a base, the
/// name must be safe and the result must lie below the normalised base.
/// False (out untouched) when that fails or the result is empty.
bool composeAssetPath(const ZnUtils::CharString &basePath, const ZnUtils::CharString &specificPath,
                      ZnUtils::CharString &out);

} // namespace Pellam::Networking
