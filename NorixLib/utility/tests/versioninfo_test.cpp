/*
 * Checks the texts that version records and content types produce, with GoogleTest. The version
 * cases start from a shared helper and compare descriptive text, numeric text, date conversion and
 * integer order. The content type cases assemble a type from parts or parse it from a string, then
 * read text, parts and validity back. Expected strings are written out in full, so a change in
 * formatting fails here.
 */
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/utility/ContentType.h"
#include "NorixLib/utility/VersionInfo.h"

using namespace Norix;

namespace Norix::Io {
struct ContentTypeTestAccess {
    static ContentType fromName(StringView name) { return ContentType::getFromCanonicalTypeName(name); }
};
} // namespace Norix::Io

namespace {
// Major 4 and build 21826 are fixed here, so the expected texts below vary with the arguments
// alone.
VersionInfo version(uint8_t kind, uint8_t minor, const char16_t* date = u"Nov 22 2023") {
    VersionInfo v;
    v.major = 4;
    v.minor = minor;
    v.buildKind = kind;
    v.buildNumber = 21826;
    v.buildDate = date;
    return v;
}
std::string text(const VersionInfo& v, VersionInfo::Format f) { return v.toString(f).toStdString(); }
} // namespace

TEST(VersionInfo, Texts) {
    using F = VersionInfo::Format;
    const VersionInfo lib = getLibVersion();
    EXPECT_EQ(text(lib, F::Descriptive), "4 (Release Candidate 1)");
    EXPECT_EQ(text(lib, F::Numeric), "4.0.21826-rc.1");
    EXPECT_EQ(text(version(VersionInfo::Release, 0), F::Descriptive), "4");
    EXPECT_EQ(text(version(VersionInfo::Release, 0), F::Numeric), "4.0.21826");
    // In a release, a non-zero minor reads as a hotfix in the descriptive text and as the second
    // number in the numeric one.
    EXPECT_EQ(text(version(VersionInfo::Release, 2), F::Descriptive), "4 (Hotfix 2)");
    EXPECT_EQ(text(version(VersionInfo::Release, 2), F::Numeric), "4.2.21826");
    EXPECT_EQ(text(version(VersionInfo::Daily, 0), F::Numeric), "4.0.21826+daily-2023-11-22");
    // A one-digit day is padded with a space, as in __DATE__. The descriptive text keeps both
    // spaces, while the ISO form below turns the padding into a zero.
    EXPECT_EQ(text(version(VersionInfo::Daily, 0, u"Feb  3 2024"), F::Descriptive), "4 (Daily Build Feb  3 2024)");
    EXPECT_EQ(Detail::toIso8601(u"Feb  3 2024").toStdString(), "2024-02-03");
    VersionInfo rc = version(VersionInfo::ReleaseCandidate, 9);
    rc.buildNumber = 65535;
    // Minor 9 and build 65535 still sort below a release with minor 0 and build 21826, so the
    // build kind must outweigh both in the integer form.
    EXPECT_LT(int64_t(rc), int64_t(version(VersionInfo::Release, 0)));
    EXPECT_ANY_THROW(Detail::toIso8601(u"Foo 22 2023"));
    EXPECT_ANY_THROW(text(version(0x40, 0), F::Numeric));
}

TEST(ContentType, PartsAndValidity) {
    using Io::ContentType;
    const ContentType png(ContentType::MediaType::Image, u"png");
    EXPECT_EQ(png.text().toStdString(), "image/png");
    EXPECT_TRUE(png.isValid());
    EXPECT_EQ(String(png.getMediaSubtype()).toStdString(), "png");
    EXPECT_EQ(*ContentType(String(u"IMAGE/png")).getMediaType(), ContentType::MediaType::Image);
    // Validity needs a known media type, one slash and a non-empty subtype without spaces. Braces
    // are allowed, and a parameter after a semicolon does no harm.
    const struct {
        const char16_t* text;
        bool valid;
    } cases[] = {{u"example/anything", true}, {u"imagepng", false},        {u"image/", false},
                 {u"image/a b", false},       {u"image/a/b", false},       {u"model/{x}", true},
                 {u"text/plain;charset=UTF-8", true}, {u"nothing/x", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ContentType(String(c.text)).isValid(), c.valid) << String(c.text).toStdString();
    }
    EXPECT_FALSE(ContentType(String(u"imagepng")).getMediaType().hasValue());
    EXPECT_EQ(String(ContentType(String(u"text/plain;charset=UTF-8")).getMediaSubtype()).toStdString(), "plain");
    // A capital inside a word starts a hyphenated part, but the next case shows that a run of
    // capitals such as XMLData gets no hyphens.
    EXPECT_EQ(Io::ContentTypeTestAccess::fromName(u"Pellam.ColorCurve").text().toStdString(),
              "application/vnd.pellam.color-curve");
    EXPECT_EQ(Io::ContentTypeTestAccess::fromName(u"XMLData").text().toStdString(), "application/vnd.xmldata");
    // Angle brackets become braces and the comma becomes a dot, which keeps generic names within
    // the valid characters.
    EXPECT_EQ(Io::ContentTypeTestAccess::fromName(u"List<A,B>").text().toStdString(), "application/vnd.list{a.b}");
}

TEST(ContentType, MediaTypeTable) {
    using Io::ContentType;
    const std::pair<int, const char*> rows[] = {{0, "application"}, {1, "audio"}, {2, "font"},  {3, "image"},
                                                {4, "model"},       {5, "text"},  {6, "video"}};
    for (const auto& [value, text] : rows) {
        const ContentType type(ContentType::MediaType(value), u"x");
        EXPECT_EQ(type.text().toStdString(), std::string(text) + "/x");
        // This asserts instead of expecting because the next line dereferences the result.
        ASSERT_TRUE(type.getMediaType().hasValue()) << text;
        EXPECT_EQ(int(*type.getMediaType()), value);
    }
    // A value outside the table has an empty item text.
    EXPECT_EQ(ContentType(ContentType::MediaType(7), u"x").text().toStdString(), "/x");
}
