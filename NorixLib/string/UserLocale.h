#pragma once
// Library-internal: the user's default locale and its numeric punctuation,
// for display formatting (Str::getFormatted) and for the Environment queries.

#include <locale>
#include <string>

namespace Norix::Detail {

/// The locale named by the empty name, or the classic one when the
/// environment names a locale that cannot be made. Made once.
const std::locale& userLocaleOrClassic();

/// The locale's decimal point and thousands separator as code units ('?'
/// beyond the 16-bit range), and its digit grouping. Worked out once.
char16_t userDecimalPoint();
char16_t userThousandsSeparator();
const std::string& userDigitGrouping();

} // namespace Norix::Detail
