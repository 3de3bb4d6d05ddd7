#include "NorixLib/common/Environment.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/base/platform/RegistryStore.h"
#include "NorixLib/string/UserLocale.h"

#ifndef NORIX_ENVIRONMENT_KIND_KEY
#define NORIX_ENVIRONMENT_KIND_KEY "HKEY_CURRENT_USER/Software/NorixLib"
#endif
#ifndef NORIX_ENVIRONMENT_KIND_VALUE
#define NORIX_ENVIRONMENT_KIND_VALUE "EnvironmentKind"
#endif
#ifndef NORIX_EXPERT_ACCESS_CODE
#define NORIX_EXPERT_ACCESS_CODE 7306
#endif
#ifndef NORIX_DEVELOPMENT_ACCESS_CODE
#define NORIX_DEVELOPMENT_ACCESS_CODE 58
#endif

namespace Norix {

namespace Detail {

EnvironmentKindSettings readEnvironmentKindSettings() {
    namespace Store = Platform::RegistryStore;
    const std::string key = NORIX_ENVIRONMENT_KIND_KEY;
    EnvironmentKindSettings settings;
    settings.keyPath = String::fromUtf8(key.c_str(), '?');
    settings.valueName = String::fromUtf8(NORIX_ENVIRONMENT_KIND_VALUE, '?');
    settings.expertCode = Store::readInt32(key, "ExpertAccessCode").value_or(NORIX_EXPERT_ACCESS_CODE);
    settings.developmentCode =
        Store::readInt32(key, "DevelopmentAccessCode").value_or(NORIX_DEVELOPMENT_ACCESS_CODE);
    return settings;
}

int32_t queryEnvironmentKind() noexcept {
    try {
        const EnvironmentKindSettings settings = readEnvironmentKindSettings();
        std::optional<int32_t> code;
        if (const char* text = std::getenv("NORIX_ENVIRONMENT_KIND"); text != nullptr && text[0] != '\0') {
            char* end = nullptr;
            const long number = std::strtol(text, &end, 10);
            if (*end == '\0') {
                code = int32_t(number);
            }
        } else {
            code = Platform::RegistryStore::readInt32(settings.keyPath.toStdString(), settings.valueName.toStdString());
        }
        if (code == settings.developmentCode) {
            return 2;
        }
        if (code == settings.expertCode) {
            return 1;
        }
    } catch (...) {
        // An unreadable store is the normal kind.
    }
    return 0;
}

int32_t getEnvironmentKind() noexcept {
    static const int32_t kind = queryEnvironmentKind();
    return kind;
}

} // namespace Detail

bool isDevelopmentEnviro() noexcept { return Detail::getEnvironmentKind() == 2; }

bool isExpertOrDevelopmentEnviro() noexcept { return Detail::getEnvironmentKind() != 0; }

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
