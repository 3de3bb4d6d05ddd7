/*
 * Packs a version into one sortable integer and writes it as text, with the build kind deciding
 * how the minor number is read. The conversions check the kind first and stop on an unknown one;
 * the library's own version is filled in here too.
 */
#include "NorixLib/utility/VersionInfo.h"

#include <string>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

void checkKind(uint8_t kind) {
    if (kind != VersionInfo::Daily && kind != VersionInfo::ReleaseCandidate && kind != VersionInfo::Release) {
        NORIX_STOP();
    }
}

String decimal(unsigned value) { return String::fromAscii(std::to_string(value).c_str()); }

} // namespace

VersionInfo::operator int64_t() const {
    checkKind(buildKind);
    // The kind lies above the minor number, so within a major version daily builds sort before
    // release candidates and those before releases. Major 4, candidate 1, build 21826 gives
    // 0x0004200100005542.
    return int64_t((uint64_t(major) << 48) | (uint64_t(buildKind) << 40) | (uint64_t(minor) << 32) | buildNumber);
}

uint8_t VersionInfo::determineMinorNumber() const {
    checkKind(buildKind);
    return buildKind == Release ? minor : 0;
}

String VersionInfo::toString(Format format) const {
    checkKind(buildKind);
    String text = decimal(major);
    if (format == Format::Descriptive) {
        if (buildKind == Daily) {
            text << u" (Daily Build " << buildDate << u")";
        } else if (buildKind == ReleaseCandidate) {
            text << u" (Release Candidate " << decimal(minor) << u")";
        } else if (minor != 0) {
            text << u" (Hotfix " << decimal(minor) << u")";
        }
        return text;
    }
    if (format != Format::Numeric) {
        NORIX_STOP();
    }
    // A candidate's number appears in the suffix alone, as its minor number here is 0:
    // 4.0.21826-rc.1.
    text << u"." << decimal(determineMinorNumber()) << u"." << decimal(buildNumber);
    if (buildKind == Daily) {
        text << u"+daily-" << Detail::toIso8601(buildDate);
    } else if (buildKind == ReleaseCandidate) {
        text << u"-rc." << decimal(minor);
    }
    return text;
}

VersionInfo getLibVersion() {
    VersionInfo version;
    version.major = 4;
    version.minor = 1;
    version.buildKind = VersionInfo::ReleaseCandidate;
    version.buildNumber = 21826;
    version.buildDate = String::fromAscii(__DATE__);
    version.tag = u"v11";
    return version;
}

String Detail::toIso8601(StringView buildDate) {
    static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    int month = 0;
    while (month < 12 && !buildDate.startsWith(kMonths[month])) {
        ++month;
    }
    if (month == 12) {
        NORIX_STOP();
    }
    String day(buildDate.getSubstr(4, 2));
    // Positions 4 and 5 hold the day: " 2" becomes "02".
    day.replaceAll(u" ", u"0");
    String text(buildDate.getSubstr(7));
    // The index starts at 0, so September is 8 and gets the zero, while October is 9 and becomes
    // 10.
    text << u"-" << (month < 9 ? u"0" : u"") << decimal(unsigned(month + 1)) << u"-" << day;
    return text;
}

} // namespace Norix
