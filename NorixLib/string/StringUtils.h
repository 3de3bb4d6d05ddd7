#pragma once
// Free text functions of namespace Norix::Str: escaping, shortening, case
// styles, display formatting of numbers, sizes, dates and durations (these
// follow the user's locale), hexadecimal and padding (fixed form), edit
// distance, wildcards and bracket-aware splitting. All work on code units.

#include <cstdint>
#include <ctime>
#include <utility>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/Utf.h"

namespace Norix {

enum class EllipsisPosition : int32_t { Middle = 0, End = 1 };
enum class TimestampFormat : uint32_t { Date = 1, Time = 2 };
NORIX_DECLARE_FLAGS_OPERATORS(TimestampFormat)

namespace Str {

NORIX_API char16_t toLower(char16_t unit) noexcept;
NORIX_API char16_t toUpper(char16_t unit) noexcept;
NORIX_API String toTitleCase(String text);
NORIX_API String camelCaseToTitleCase(StringView text);
NORIX_API String escapeXmlCharacters(const String& text);
NORIX_API String escapeFilename(const String& text);
NORIX_API String surroundWithCharacter(const String& text, char character, int width);
NORIX_API String toHexadecimal(uint64_t value, bool prefix);
NORIX_API String leftPad(int64_t value, int width, char16_t fill);
NORIX_API String getIsoDate(const std::tm& date);
NORIX_API String getCurrentTimestamp(Flags<TimestampFormat> format);
/// The text, or when it holds a space, TAB or double quote: backslashes
/// doubled, quotes escaped, enclosed in double quotes.
NORIX_API String getExportString(const String& text);
NORIX_API String getExportStringArray(ArrayView<const String> items);
[[noreturn]] NORIX_API void throwReadExportedStringException(const String& text);
NORIX_API String ellipsize(String text, int maxLength, EllipsisPosition position);
/// Fixed notation in the user's locale (grouping and decimal point).
NORIX_API String getFormatted(double value, int decimals);
/// Grouped by three with the user's separator; from 10^8 up in millions (" M").
NORIX_API String getFormatted(uint64_t value);
NORIX_API String getFormattedWithoutTrailingZeros(double value, int decimals);
NORIX_API String getFormattedMemorySize(uint64_t bytes);
NORIX_API String getFormattedMemorySize(const Expected<uint64_t, String>& bytes);
NORIX_API String getTime(int64_t milliseconds, char separator, int decimals);
NORIX_API int levenshteinDistance(const String& a, const String& b);
/// `?` one unit, `*` any run; case-sensitive, no escapes.
NORIX_API bool matchWildcard(StringView text, StringView pattern);
NORIX_API Stack<String> splitStringWithSubParts(const String& text, char16_t separator,
                                                ArrayView<const std::pair<char16_t, char16_t>> brackets,
                                                ArrayView<const char16_t> quotes);

} // namespace Str

namespace Detail {
[[noreturn]] NORIX_API void throwUnexpected(const String& text);
} // namespace Detail

} // namespace Norix
