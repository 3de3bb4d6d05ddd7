#include "NorixLib/common/Environment.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/string/UserLocale.h"

namespace Norix {

bool isDevelopmentEnviro() noexcept {
    static const bool development = [] {
        const char* kind = std::getenv("NORIX_ENVIRONMENT_KIND");
        return kind != nullptr && std::strcmp(kind, "2") == 0;
    }();
    return development;
}

bool isDebuggerAttached() noexcept {
    return Platform::isTracerAttached();
}

double getFontScale() noexcept {
    return 1.0;
}

char16_t decimalPointCharacter() {
    return Detail::userDecimalPoint();
}

String digitsGroupingString() {
    const std::string& grouping = Detail::userDigitGrouping();
    return String::fromAscii(grouping.data(), static_cast<int>(grouping.size()));
}

char16_t thousandsSeparatorCharacter() {
    return Detail::userThousandsSeparator();
}

} // namespace Norix
