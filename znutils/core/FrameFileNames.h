#pragma once
// Per-frame output file names: "out.znmesh" becomes "out.0007.znmesh" for
// frame 7 with padding 4.

#include <cstdint>

namespace ZnUtils {

/// Inserts text before the name's extension (after a '.' when dot is set);
/// without an extension the text is appended. Bounded by size.
void insertBeforeExtension(const char *name, const char *text, char *result, int64_t size,
                           bool dot);
/// Copies source, replacing every occurrence of pattern in the file-name
/// part by text ('.'-prefixed when dot is set and the occurrence is not at
/// the start and not after a '.'). 1 when replaced or cut at size, else 0.
int32_t replacePattern(char *result, int64_t size, const char *source, const char *pattern,
                       const char *text, bool dot);
/// Replaces every '#' of the file-name part by frame padded to padding
/// digits (inserted before the extension when there is no '#'); padding <= 0
/// removes the '#'s. Paddings above 30 digits are clamped to 30.
void makeFrameFileName(const char *pattern, int32_t padding, int32_t frame, char *result,
                       int64_t size, bool dot);

} // namespace ZnUtils
