/*
 * Splits an absolute URL with one regular expression and percent-encodes text byte by byte.
 * Parsing settles the port before path and query, because a protocol without a known port fails
 * the whole call.
 */
#include "NorixLib/net/Url.h"

#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/utility/RegExp.h"

namespace Norix {

Expected<ParsedUrl, String> parseUrl(const String& url) {
    // A path may also be a lone "/" (the root: an empty path).
    const RegExp pattern(String(
        u"([a-zA-Z0-9\\.\\-]+)://([a-zA-Z0-9\\.\\-]+)(:[0-9]+)?((?:/[^/?#]+)+/?|/)?(\\?[^#]*)?"));
    RegExpMatch match = pattern.match(url);
    if (!match) {
        return Unexpected(String(u"Malformed URL"));
    }
    ParsedUrl parsed;
    parsed.protocol = match[1].string().getLowerCase();
    parsed.host = match[2].string().getLowerCase();
    Optional<uint16_t> port;
    // Optional groups may be missing from the match or be empty, hence both checks here and below.
    // The substring drops the leading ":".
    if (match.size() > 3 && !match[3].isEmpty()) {
        port = Net::Detail::parseUInt16(String(match[3].string().getSubstr(1)));
    }
    if (port) {
        parsed.port = *port;
    } else if (parsed.protocol == StringView(u"ftp")) {
        parsed.port = 21;
    } else if (parsed.protocol == StringView(u"http")) {
        parsed.port = 80;
    } else if (parsed.protocol == StringView(u"https")) {
        parsed.port = 443;
    } else {
        return Unexpected(String(u"Cannot determine port number for protocol '") + parsed.protocol + u"'");
    }
    if (match.size() > 4 && !match[4].isEmpty()) {
        parsed.path = String(match[4].string().getSubstr(1));
    }
    if (match.size() > 5 && !match[5].isEmpty()) {
        parsed.query = String(match[5].string().getSubstr(1));
    }
    return parsed;
}

String urlEncode(StringView text, Flags<UrlEncode> flags) {
    static const char kDigits[] = "0123456789abcdef";
    std::string utf8 = String(text).toStdString();
    std::string out;
    // Worst case: each byte becomes three characters.
    out.reserve(utf8.size() * 3);
    // The byte must be unsigned: the shift below then gives an index of 0 to 15. "é" is C3 A9 in
    // UTF-8 and becomes "%c3%a9".
    for (unsigned char byte : utf8) {
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += char(byte);
        } else if (byte == ' ' && flags.has(UrlEncode::SpaceAsPlus)) {
            out += '+';
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return String::fromAscii(out.c_str(), int(out.size()));
}

} // namespace Norix
