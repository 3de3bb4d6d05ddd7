#include "NorixLib/common/Environment.h"

#include <cstddef>
#include <cstdint>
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

namespace {

// Where the kind's code lives is kept scrambled in the library: each byte of
// the key path and of the value name is XORed with a keystream, and the
// texts are restored only just before the read.
constexpr uint32_t kSettingsKeystreamSeed = 0x2545f491u;

constexpr unsigned char nextKeystreamByte(uint32_t& state) noexcept {
    state = state * 1664525u + 1013904223u;
    return static_cast<unsigned char>(state >> 24);
}

template <size_t N>
struct ScrambledText {
    unsigned char bytes[N] = {};
    constexpr explicit ScrambledText(const char (&text)[N]) noexcept {
        uint32_t state = kSettingsKeystreamSeed;
        for (size_t i = 0; i < N; ++i) {
            bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ nextKeystreamByte(state));
        }
    }
};

constexpr ScrambledText kKindKeyPath(NORIX_ENVIRONMENT_KIND_KEY);
constexpr ScrambledText kKindValueName(NORIX_ENVIRONMENT_KIND_VALUE);

/// The text without its terminator; the bytes are read through a volatile
/// view so that the restored text is never worked out at build time.
template <size_t N>
std::string restore(const ScrambledText<N>& scrambled) {
    const volatile unsigned char* bytes = scrambled.bytes;
    std::string text(N - 1, '\0');
    uint32_t state = kSettingsKeystreamSeed;
    for (size_t i = 0; i + 1 < N; ++i) {
        text[i] = static_cast<char>(bytes[i] ^ nextKeystreamByte(state));
    }
    return text;
}

} // namespace

namespace Detail {

EnvironmentKindSettings readEnvironmentKindSettings() {
    EnvironmentKindSettings settings;
    settings.keyPath = String::fromUtf8(restore(kKindKeyPath).c_str(), '?');
    settings.valueName = String::fromUtf8(restore(kKindValueName).c_str(), '?');
    settings.expertCode = NORIX_EXPERT_ACCESS_CODE;
    settings.developmentCode = NORIX_DEVELOPMENT_ACCESS_CODE;
    return settings;
}

int32_t queryEnvironmentKind() noexcept {
    try {
        const EnvironmentKindSettings settings = readEnvironmentKindSettings();
        const std::optional<int32_t> code =
            Platform::RegistryStore::readInt32(settings.keyPath.toStdString(), settings.valueName.toStdString());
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
