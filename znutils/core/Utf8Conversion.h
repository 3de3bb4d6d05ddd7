#pragma once
// UTF-8 <-> UTF-16 conversion that carries invalid UTF-8 through unchanged:
// a byte that is not part of a valid sequence becomes the code point
// 0x100000 + byte (pair 0xDBC0, 0xDC00 + byte) and converts back to itself.
// The converters never fail; output that does not fit ends the conversion.

#include <cstdint>
#include <cstdio>

namespace ZnUtils {

/// Units produced without the terminator; a null destination only counts.
/// A terminator is written when room remains.
int32_t utf8ToUtf16(const char *source, char16_t *destination, int32_t capacity);
/// Bytes produced without the terminator; a null destination only counts.
int32_t utf16ToUtf8(const char16_t *source, char *destination, int32_t capacity);
/// fopen of a UTF-8 name (separators as in all path text).
FILE *fopenUtf8(const char *name, const char *mode);

} // namespace ZnUtils
