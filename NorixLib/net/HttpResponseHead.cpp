/*
 * Checks an HTTP response head one line at a time and keeps what later decisions need: the status,
 * the content length and the redirect target. Lines go to addLine in the order they arrive; it
 * tells status line, header, closing empty line and trailer apart by the line count and the
 * complete flag. The first fault is stored and makes every later addLine return false. One object
 * can take several heads in a row, each new status line clearing the values of the head before.
 * describeFailure and checkEnded turn the state reached into error text.
 */
#include "NorixLib/net/HttpResponseHead.h"

#include <cstring>

namespace Norix::Detail {

namespace {

String number(int64_t value) { return String::fromAscii(std::to_string(value).c_str()); }

// Makes bytes from the peer fit for an error message: it cuts to 200 bytes, then turns each byte
// outside 0x20 to 0x7e into '?'. A NUL is replaced too, so c_str() below does not end the text
// early.
String printable(const std::string& text) {
    constexpr size_t kShown = 200;
    std::string shown = text.substr(0, kShown);
    for (char& c : shown) {
        if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7f) {
            c = '?';
        }
    }
    return String::fromAscii(shown.c_str()) + (text.size() > kShown ? u"..." : u"");
}

bool equalsCi(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    // Text of blanks alone ends here, so the substr below never starts from npos.
    if (start == std::string::npos) {
        return std::string();
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

/// A non-empty run of decimal digits that fits in 63 bits.
Optional<int64_t> parseLength(const std::string& text) {
    // Eighteen digits stay below 2^63 (about 9.2e18), so stoll cannot throw. Signs, inner blanks
    // and lists such as "5, 5" fail the digit test.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return NONE;
    }
    return int64_t(std::stoll(text));
}

} // namespace

namespace {

/// The length of the location's scheme (letters, digits, "+", "-", "." after
/// a first letter, then ":"); 0 when it has none.
size_t schemeLength(const std::string& target) {
    size_t end = 0;
    // strchr also finds the terminating NUL of its string, so a NUL byte in the target has to be
    // ruled out first.
    while (end < target.size() && (std::isalnum((unsigned char)target[end]) ||
                                   (target[end] != '\0' && std::strchr("+-.", target[end])))) {
        ++end;
    }
    return end > 0 && end < target.size() && target[end] == ':' && std::isalpha((unsigned char)target[0]) ? end : 0;
}

bool isHttpScheme(const std::string& target, size_t length) {
    const std::string scheme = target.substr(0, length);
    return equalsCi(scheme, "http") || equalsCi(scheme, "https");
}

} // namespace

bool isFollowableRedirect(const std::string& location) {
    std::string target = trimmed(location);
    const size_t scheme = schemeLength(target);
    if (scheme == 0) {
        return true; // relative to the current URL
    }
    // An absolute location names its host after "//": "http:/etc/passwd"
    // must not be read as the host "etc".
    return isHttpScheme(target, scheme) && target.compare(scheme, 3, "://") == 0 && scheme + 3 < target.size() &&
           target[scheme + 3] != '/' && target[scheme + 3] != '\\';
}

// Keeps only the first fault, the one nearest the cause, and returns false so that callers can
// return its result directly.
bool HttpResponseHead::refuse(String text) {
    if (m_fault.isEmpty()) {
        m_fault = std::move(text);
    }
    return false;
}

bool HttpResponseHead::addLine(const char* data, size_t length) {
    if (!m_fault.isEmpty()) {
        return false;
    }
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // Once a head is complete, only a line starting with "HTTP/" opens another one.
    if (m_complete && line.compare(0, 5, "HTTP/") != 0) {
        // A trailer line after a chunked body: kept within the same bounds.
        if (int64_t(line.size()) > m_limits.maxLineLength) {
            return refuse(String(u"Response trailer line too long (limit ") + number(m_limits.maxLineLength) + u" bytes)");
        }
        if (line.find('\0') != std::string::npos) {
            return refuse(String(u"Response trailer line holds a NUL byte"));
        }
        if (++m_trailers > m_limits.maxHeaderCount) {
            return refuse(String(u"Too many response trailer lines (limit ") + number(m_limits.maxHeaderCount) + u")");
        }
        return true;
    }
    if (m_complete || m_lines == 0) {
        if (line.empty() && m_lines == 0) {
            return true; // stray line end before a head
        }
        // The status line of the next head.
        m_lines = 0;
        // Everything learned from the previous head goes, so its Location or length cannot be
        // mixed with the next head's.
        m_trailers = 0;
        m_status = 0;
        m_complete = false;
        m_contentLength = NONE;
        m_location.clear();
    }
    ++m_lines;
    const bool statusLine = m_lines == 1;
    const String which = statusLine ? String(u"Response status line") : String(u"Response header line ") + number(m_lines);
    if (int64_t(line.size()) > m_limits.maxLineLength) {
        return refuse(which + u" too long (limit " + number(m_limits.maxLineLength) + u" bytes)");
    }
    if (line.find('\0') != std::string::npos) {
        return refuse(which + u" holds a NUL byte");
    }
    if (line.find('\r') != std::string::npos) {
        // A CR inside a line is read as a line end by some and not by others.
        return refuse(which + u" holds a bare CR");
    }
    if (statusLine) {
        // "HTTP/x.y NNN reason" ("HTTP/2 NNN" over HTTP/2)
        if (line.compare(0, 5, "HTTP/") != 0) {
            return refuse(which + u" is not HTTP: " + printable(line));
        }
        size_t space = line.find(' ');
        // The length test comes before the three digits are indexed: "HTTP/2 200" has its space at
        // 6 and size 10, which just passes, while "HTTP/2 20" is refused.
        if (space == std::string::npos || space + 4 > line.size() || !std::isdigit((unsigned char)line[space + 1]) ||
            !std::isdigit((unsigned char)line[space + 2]) || !std::isdigit((unsigned char)line[space + 3])) {
            return refuse(which + u" has no status code: " + printable(line));
        }
        m_status = std::stoi(line.substr(space + 1, 3));
        return true;
    }
    if (line.empty()) {
        m_complete = true;
        // The redirect is judged only at the empty line, when status and Location are both known;
        // a Location outside 3xx is ignored.
        if (m_status >= 300 && m_status < 400 && !m_location.empty() && !isFollowableRedirect(m_location)) {
            const std::string target = trimmed(m_location);
            const size_t scheme = schemeLength(target);
            if (scheme > 0 && isHttpScheme(target, scheme)) {
                return refuse(String(u"Malformed redirect to \"") + printable(m_location) +
                              u"\": an absolute location names its host after \"//\"");
            }
            return refuse(String(u"Unsupported redirect to \"") + printable(m_location) +
                          u"\": only http and https locations are followed");
        }
        return true;
    }
    if (m_lines - 1 > m_limits.maxHeaderCount) {
        return refuse(String(u"Too many response header lines (limit ") + number(m_limits.maxHeaderCount) + u")");
    }
    return takeHeader(line);
}

bool HttpResponseHead::takeHeader(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return true; // the transport decides about such lines
    }
    std::string name = line.substr(0, colon);
    std::string value = trimmed(line.substr(colon + 1));
    const String which = String(u"Response header line ") + number(m_lines);
    if (equalsCi(name, "Content-Length")) {
        Optional<int64_t> length = parseLength(value);
        if (!length) {
            return refuse(which + u": invalid Content-Length \"" + printable(value) + u"\"");
        }
        // Repeats are compared as numbers, so "5" and "05" agree, while 5 followed by 7 is
        // refused.
        if (m_contentLength && *m_contentLength != *length) {
            return refuse(which + u": conflicting Content-Length values " + number(*m_contentLength) + u" and " +
                          number(*length));
        }
        m_contentLength = *length;
    } else if (equalsCi(name, "Location")) {
        m_location = value;
    }
    return true;
}

// A stored fault wins over the transport's reason, being the more exact one. After a complete head
// the reason stands alone, as no head line is to blame.
String HttpResponseHead::describeFailure(const String& reason, bool outOfRoom) const {
    if (!m_fault.isEmpty()) {
        return m_fault;
    }
    if (m_complete) {
        return reason;
    }
    const int32_t failing = m_lines + 1;
    if (outOfRoom) {
        // The transport's own line buffer (larger than our limit) overflowed.
        return (failing == 1 ? String(u"Response status line") : String(u"Response header line ") + number(failing)) +
               u" too long (limit " + number(m_limits.maxLineLength) + u" bytes)";
    }
    if (m_lines == 0) {
        return reason;
    }
    return String(u"Response header line ") + number(failing) + u": " + reason;
}

// An empty result means that the head ended properly; otherwise the text tells a missing head from
// one cut short.
String HttpResponseHead::checkEnded() const {
    if (!m_fault.isEmpty()) {
        return m_fault;
    }
    if (m_complete) {
        return String();
    }
    if (m_lines == 0) {
        return String(u"No response head received");
    }
    return String(u"Response head cut short after line ") + number(m_lines);
}

} // namespace Norix::Detail
