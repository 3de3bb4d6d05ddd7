/*
 * Keeps a media type as plain text and parses it again on each query. The type is what precedes
 * the first slash and the subtype what follows it up to a semicolon; isValid builds on both
 * readings. A private conversion turns a type name into a vendor subtype, replacing characters
 * that isValid would refuse.
 */
#include "NorixLib/utility/ContentType.h"

namespace Norix::Io {

namespace {

// The order must match the MediaType enumerators, since the constructor indexes by enum value and
// getMediaType casts the index back.
const char16_t* const kTypes[] = {u"application", u"audio", u"font", u"image", u"model", u"text", u"video"};

// Folds only A to Z, so other letters must match exactly and the result doesn't depend on a
// locale.
bool equalsCi(StringView a, StringView b) {
    if (a.length() != b.length()) {
        return false;
    }
    for (int32_t i = 0; i < a.length(); ++i) {
        char16_t x = a[i], y = b[i];
        x = (x >= u'A' && x <= u'Z') ? char16_t(x + 32) : x;
        y = (y >= u'A' && y <= u'Z') ? char16_t(y + 32) : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

ContentType::ContentType(MediaType type, StringView subtype) {
    const int32_t index = int32_t(type);
    // A value outside the enum writes no type, and the text then starts with the slash.
    if (index >= 0 && index < 7) {
        m_text << kTypes[index];
    }
    m_text << u"/" << subtype;
}

Optional<ContentType::MediaType> ContentType::getMediaType() const {
    const StringView text = m_text.view();
    const Optional<int32_t> slash = text.find(u"/", 0);
    // Without a slash the whole text is taken as the type, so "image" alone still gives Image
    // although isValid refuses it.
    const StringView type = slash.hasValue() ? text.getSubstr(0, *slash) : text;
    for (int32_t i = 0; i < 7; ++i) {
        if (equalsCi(type, kTypes[i])) {
            return MediaType(i);
        }
    }
    return NONE;
}

StringView ContentType::getMediaSubtype() const {
    const StringView text = m_text.view();
    const Optional<int32_t> slash = text.find(u"/", 0);
    if (!slash.hasValue()) {
        return StringView();
    }
    const Optional<int32_t> semicolon = text.find(u";", *slash + 1);
    // In "text/html;charset=utf-8" the slash is at 4 and the semicolon at 9, which leaves 9 - 4 -
    // 1 = 4 characters, "html".
    const int32_t end = semicolon.hasValue() ? *semicolon : text.length();
    return text.getSubstr(*slash + 1, end - *slash - 1);
}

bool ContentType::isValid() const {
    const StringView text = m_text.view();
    const Optional<int32_t> slash = text.find(u"/", 0);
    if (!slash.hasValue()) {
        return false;
    }
    // "example" is accepted as a type although it has no MediaType, so a valid text may still give
    // NONE from getMediaType.
    if (!getMediaType().hasValue() && !equalsCi(text.getSubstr(0, *slash), u"example")) {
        return false;
    }
    const StringView subtype = getMediaSubtype();
    if (subtype.length() == 0) {
        return false;
    }
    static const char16_t kAllowed[] = u"._+-!#$%^&*{}|'";
    for (int32_t i = 0; i < subtype.length(); ++i) {
        const char16_t c = subtype[i];
        const bool alphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        bool allowed = alphanumeric;
        for (const char16_t* a = kAllowed; !allowed && *a != 0; ++a) {
            allowed = c == *a;
        }
        if (!allowed) {
            return false;
        }
    }
    return true;
}

ContentType ContentType::getFromCanonicalTypeName(StringView name) {
    String subtype(u"vnd.");
    for (int32_t i = 0; i < name.length(); ++i) {
        const char16_t c = name[i];
        if (c == u'<') {
            subtype << u'{';
        } else if (c == u'>') {
            subtype << u'}';
        } else if (c == u',') {
            subtype << u'.';
        } else if (c >= u'A' && c <= u'Z') {
            // The hyphen goes only between a lower-case and an upper-case letter of the original
            // name: "FooBar<Baz>" gives "vnd.foo-bar{baz}", while "HTTPServer" gives
            // "vnd.httpserver" without any.
            if (i > 0 && name[i - 1] >= u'a' && name[i - 1] <= u'z') {
                subtype << u'-';
            }
            subtype << char16_t(c + 32);
        } else {
            subtype << c;
        }
    }
    return ContentType(MediaType::Application, subtype.view());
}

} // namespace Norix::Io
