#include "NorixLib/common/Environment.h"

#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

#include "NorixLib/common/EnvironmentInternal.h"

namespace Norix {

namespace Detail {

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

} // namespace Detail

namespace {

const std::numpunct<wchar_t>& userPunctuation() {
    return std::use_facet<std::numpunct<wchar_t>>(Detail::userLocaleOrClassic());
}

char16_t toUnit(wchar_t character) {
    return static_cast<uint32_t>(character) < 0x10000 ? static_cast<char16_t>(character) : u'?';
}

} // namespace

bool isDevelopmentEnviro() noexcept {
    static const bool development = [] {
        const char* kind = std::getenv("NORIX_ENVIRONMENT_KIND");
        return kind != nullptr && std::strcmp(kind, "2") == 0;
    }();
    return development;
}

double getFontScale() noexcept {
    return 1.0;
}

char16_t decimalPointCharacter() {
    static const char16_t point = toUnit(userPunctuation().decimal_point());
    return point;
}

String digitsGroupingString() {
    static const std::string grouping = userPunctuation().grouping();
    return String::fromAscii(grouping.data(), static_cast<int>(grouping.size()));
}

char16_t thousandsSeparatorCharacter() {
    static const char16_t separator = toUnit(userPunctuation().thousands_sep());
    return separator;
}

} // namespace Norix
