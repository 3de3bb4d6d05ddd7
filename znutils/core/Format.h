#pragma once
// Bounded formatting helpers shared by the error, path and text code.

#include <cstdarg>
#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

/// 0 for size <= 0; else characters written, or -1 on error or truncation.
int snprintfChecked(char *buffer, int64_t size, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);
/// vsnprintf semantics; full text length, or -1 on a formatting error.
int vsnprintfChecked(char *buffer, int64_t size, const char *format, va_list args);
/// Legacy semantics: -1 when longer than the buffer; an exact fit is not terminated.
int snprintfTruncate(char *buffer, int64_t size, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);
/// Appends text within size bytes; characters appended + 1, 0 when already full.
int strcatBounded(char *buffer, int64_t size, const char *text);
/// Decimal with "," between groups of three; buffer must hold 27 bytes.
char *formatThousands(int64_t value, char *buffer);
/// Base 2..16, upper-case digits, sign only in base 10.
char *intToString(int64_t value, char *buffer, int base, int size);
/// "(" code ") " + the system's text for the error number; empty for 0.
CharString getSystemErrorText(uint32_t code);
/// The utility layer's pattern for a failed system call: the error number as code, text
/// from getSystemErrorText.
ErrorCode makeSystemError(const char *context, int32_t code);

} // namespace ZnUtils
