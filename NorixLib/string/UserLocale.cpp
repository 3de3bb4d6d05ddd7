/*
 * Reads the numeric punctuation of the user's locale and keeps it in function-local statics as
 * UTF-16 units. The first call to an accessor builds the locale through userPunctuation;
 * environment changes after that have no effect.
 */
#include "NorixLib/string/UserLocale.h"

#include <cstdint>
#include <exception>

namespace Norix::Detail {
namespace {

// The reference stays usable because the facet belongs to the static locale, which is kept until
// program exit.
const std::numpunct<wchar_t>& userPunctuation() {
    return std::use_facet<std::numpunct<wchar_t>>(userLocaleOrClassic());
}

char16_t toUnit(wchar_t character) {
    return static_cast<uint32_t>(character) < 0x10000 ? static_cast<char16_t>(character) : u'?';
}

} // namespace

const std::locale& userLocaleOrClassic() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            // A broken locale setting must not make formatting (or building an
            // out-of-memory message) fail.
            return std::locale::classic();
        }
    }();
    return locale;
}

char16_t userDecimalPoint() {
    static const char16_t point = toUnit(userPunctuation().decimal_point());
    return point;
}

char16_t userThousandsSeparator() {
    static const char16_t separator = toUnit(userPunctuation().thousands_sep());
    return separator;
}

const std::string& userDigitGrouping() {
    static const std::string grouping = userPunctuation().grouping();
    return grouping;
}

} // namespace Norix::Detail
