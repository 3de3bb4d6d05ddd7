#pragma once
// The library's version: numbers, build kind, build date and tag, as a
// sortable 64-bit value and as text.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct NORIX_API VersionInfo {
    enum BuildKind : uint8_t { Daily = 0x10, ReleaseCandidate = 0x20, Release = 0x30 };
    enum class Format { Descriptive = 0, Numeric = 1 };

    uint8_t major = 0;
    /// Release-candidate number, hotfix number of a release, 0 for a daily build.
    uint8_t minor = 0;
    uint8_t buildKind = Daily;
    uint16_t buildNumber = 0;
    /// "Mmm dd yyyy", the day padded with a space.
    String buildDate;
    String tag;

    /// major, build kind, minor, build number from the top down.
    explicit operator int64_t() const;
    String toString(Format format) const;
    uint8_t determineMinorNumber() const;
};

NORIX_API VersionInfo getLibVersion();

namespace Detail {
/// "Nov  2 2023" -> "2023-11-02"; a text without a month name stops.
NORIX_API String toIso8601(StringView buildDate);
} // namespace Detail

} // namespace Norix
