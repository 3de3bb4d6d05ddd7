#pragma once
// Extraction of a stored "SHA-1=" hash text, shared by the attribute readers.

#include <cstdint>

namespace ZnUtils {

/// Copies what follows the last "SHA-1=" in source (at most 40 characters)
/// into destination, NUL-terminated, and returns 1; 0 when source is null or
/// holds no "SHA-1=". REQUIRES: destination has room for 41 bytes.
int32_t extractHashText(const char *source, char *destination);

/// Minimum buffer size the attribute readers accept: sizes up to this are
/// refused without touching the file.
inline constexpr int32_t kHashTextMinSize = 40;

} // namespace ZnUtils
