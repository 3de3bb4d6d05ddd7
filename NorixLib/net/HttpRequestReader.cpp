#include "NorixLib/net/HttpRequestReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Norix::Detail {

namespace {

/// Bytes asked of the source at once for the head and for a body without a
/// length.
constexpr int64_t kChunk = 64;
/// Body bytes asked of the source at once for a body of a known length.
constexpr int64_t kBodyChunk = 65536;
const char16_t* const kTooLong = u"Line too long";

HttpServer::Response textResponse(HttpStatus status, const String& text) {
    HttpServer::Response response;
    response.status = status;
    response.body = HttpBody::fromTextPlain(text);
    return response;
}

HttpServer::Response emptyResponse(HttpStatus status) {
    HttpServer::Response response;
    response.status = status;
    return response;
}

String fromBytes(const std::string& bytes) { return String::fromAscii(bytes.data(), int(bytes.size())); }

/// A non-empty run of decimal digits that fits in 63 bits.
Optional<int64_t> parseLength(StringView text) {
    if (text.isEmpty() || text.length() > 18) {
        return NONE;
    }
    int64_t value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9') {
            return NONE;
        }
        value = value * 10 + (unit - u'0');
    }
    return value;
}

/// NUL, CR and LF end or hide lines for some readers and not for others.
bool holdsLineBreakOrNul(const std::string& line) { return line.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos; }

/// The token characters a header name is made of.
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return true;
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
        return true;
    }
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

/// The reason a header line cannot be taken as "name: value", or null.
const char16_t* headerLineFault(const std::string& line, size_t& colon) {
    if (holdsLineBreakOrNul(line)) {
        return u"Invalid character in a header line";
    }
    if (line[0] == ' ' || line[0] == '\t') {
        return u"Obsolete line folding in a header";
    }
    colon = line.find(':');
    if (colon == std::string::npos) {
        return u"Header line without a colon";
    }
    if (colon > 0 && (line[colon - 1] == ' ' || line[colon - 1] == '\t')) {
        return u"White space before the colon of a header";
    }
    if (colon == 0 || !std::all_of(line.begin(), line.begin() + std::ptrdiff_t(colon),
                                   [](char c) { return isTokenChar((unsigned char)c); })) {
        return u"Invalid header name";
    }
    return nullptr;
}

} // namespace

Optional<HttpMethod> parseRequestMethod(const char* line, int64_t length, int64_t& restStart) {
    // The line begins with the method's text; one byte after it (the space,
    // whatever byte it is) separates it from the rest.
    static const std::pair<const char*, HttpMethod> kMethods[] = {
        {"HEAD", HttpMethod::Head}, {"GET", HttpMethod::Get}, {"POST", HttpMethod::Post}};
    for (const auto& [text, method] : kMethods) {
        int64_t size = int64_t(std::strlen(text));
        if (length >= size && std::memcmp(line, text, size_t(size)) == 0) {
            restStart = size + 1;
            return method;
        }
    }
    return NONE;
}

HttpRequestReader::HttpRequestReader(Source source, const HttpServer::Limits& limits, RequestComplete requestComplete,
                                     HeadRead headRead)
    : m_source(std::move(source)), m_limits(limits), m_requestComplete(std::move(requestComplete)),
      m_headRead(std::move(headRead)) {}

Expected<int64_t, String> HttpRequestReader::fill() {
    if (m_consumed > 0) {
        m_buffer.erase(0, m_consumed);
        m_consumed = 0;
    }
    size_t old = m_buffer.size();
    m_buffer.resize(old + size_t(kChunk));
    Expected<int64_t, String> got = m_source(reinterpret_cast<uint8_t*>(m_buffer.data() + old), kChunk);
    m_buffer.resize(old + size_t(got ? std::max<int64_t>(0, std::min(*got, kChunk)) : 0));
    return got;
}

Expected<Net::Done, String> HttpRequestReader::readLine(std::string& line) {
    size_t searchFrom = m_consumed;
    for (;;) {
        // A line ends at CR LF (a CR may have come last in the bytes before);
        // a lone LF stays inside the line.
        const size_t end = m_buffer.find("\r\n", searchFrom > m_consumed ? searchFrom - 1 : searchFrom);
        if (end != std::string::npos) {
            if (int64_t(end - m_consumed) > m_limits.maxLineLength) {
                return Unexpected(String(kTooLong));
            }
            line.assign(m_buffer, m_consumed, end - m_consumed);
            m_consumed = end + 2;
            return Net::Done{};
        }
        if (int64_t(m_buffer.size() - m_consumed) > m_limits.maxLineLength + 1) {
            return Unexpected(String(kTooLong));
        }
        size_t pending = m_buffer.size() - m_consumed;
        Expected<int64_t, String> got = fill();
        if (!got) {
            return Unexpected(got.error());
        }
        if (*got == 0) {
            return Unexpected(String(u"Nothing remains to be read on the client socket"));
        }
        searchFrom = pending;
    }
}

void HttpRequestReader::takeBuffered(Stack<uint8_t>& body, int64_t length) {
    const size_t count = size_t(std::min<int64_t>(length, int64_t(m_buffer.size() - m_consumed)));
    body.resize(int32_t(count));
    if (count > 0) {
        std::memcpy(body.data(), m_buffer.data() + m_consumed, count);
    }
    std::string().swap(m_buffer); // the body holds what was read after the head
    m_consumed = 0;
}

Expected<int64_t, String> HttpRequestReader::readInto(Stack<uint8_t>& body, int64_t length) {
    const int32_t had = body.size();
    body.resize(had + int32_t(length));
    Expected<int64_t, String> got = m_source(body.data() + had, length);
    body.resize(had + int32_t(got ? std::max<int64_t>(0, std::min(*got, length)) : 0));
    return got;
}

Expected<Net::Done, String> HttpRequestReader::readBody(int64_t length, Stack<uint8_t>& body) {
    body.reserve(int32_t(length));
    takeBuffered(body, length);
    while (body.size() < length) {
        Expected<int64_t, String> got = readInto(body, std::min<int64_t>(length - body.size(), kBodyChunk));
        if (!got) {
            return Unexpected(got.error());
        }
        if (*got == 0) {
            return Unexpected(String(u"Client closed the connection"));
        }
    }
    return Net::Done{};
}

Expected<Net::Done, String> HttpRequestReader::readToEnd(Stack<uint8_t>& body) {
    takeBuffered(body, m_limits.maxBodySize + 1);
    for (;;) {
        if (body.size() > m_limits.maxBodySize) {
            return Unexpected(String(u"Request body too large"));
        }
        Expected<int64_t, String> got = readInto(body, kChunk);
        if (!got) {
            // A pause is no end: a body cut short must not pass as whole.
            return Unexpected(got.error());
        }
        if (*got == 0) {
            return Net::Done{}; // the client shut its sending side
        }
    }
}

HttpRequestReader::Result HttpRequestReader::read() {
    std::string line;
    Expected<Net::Done, String> lineRead = readLine(line);
    if (!lineRead) {
        if (lineRead.error() == StringView(kTooLong)) {
            return textResponse(HttpStatus::BadRequest, String(u"Request line too long"));
        }
        return textResponse(HttpStatus::InternalServerError,
                            String(u"Cannot read the first request line: ") + lineRead.error());
    }
    if (holdsLineBreakOrNul(line)) {
        return textResponse(HttpStatus::BadRequest, String(u"Invalid character in the request line"));
    }
    int64_t restStart = 0;
    Optional<HttpMethod> method = parseRequestMethod(line.data(), int64_t(line.size()), restStart);
    if (!method) {
        return emptyResponse(HttpStatus::MethodNotAllowed);
    }
    // target SP "HTTP/1.x"
    std::string rest = restStart < int64_t(line.size()) ? line.substr(size_t(restStart)) : std::string();
    size_t space = rest.rfind(' ');
    if (space == std::string::npos || (rest.compare(space + 1, std::string::npos, "HTTP/1.1") != 0 &&
                                       rest.compare(space + 1, std::string::npos, "HTTP/1.0") != 0)) {
        return textResponse(HttpStatus::BadRequest, String(u"Malformed request line"));
    }
    const bool http11 = rest.compare(space + 1, std::string::npos, "HTTP/1.1") == 0;
    HttpServer::Request request;
    request.method = *method;
    request.path = fromBytes(rest.substr(0, space));

    // Nothing came after the request line yet: the headers' first bytes are
    // awaited here, and a wait that fails is told apart from a broken line.
    if (m_consumed >= m_buffer.size()) {
        if (Expected<int64_t, String> got = fill(); !got) {
            return textResponse(HttpStatus::InternalServerError,
                                String(u"Error while reading request headers: ") + got.error());
        }
    }
    for (int32_t count = 0;; ++count) {
        std::string header;
        Expected<Net::Done, String> headerRead = readLine(header);
        if (!headerRead) {
            if (headerRead.error() == StringView(kTooLong)) {
                return textResponse(HttpStatus::BadRequest, String(u"Header line too long"));
            }
            return textResponse(HttpStatus::InternalServerError,
                                String(u"Unknown error while reading request headers: ") + headerRead.error());
        }
        if (header.empty()) {
            break;
        }
        if (count >= m_limits.maxHeaderCount) {
            return textResponse(HttpStatus::BadRequest, String(u"Too many header lines"));
        }
        // Lines that readers in front of us may split differently are refused,
        // as HTTP/1.1 requires of a server, so a request means the same to
        // every hop.
        size_t colon = 0;
        if (const char16_t* fault = headerLineFault(header, colon)) {
            return textResponse(HttpStatus::BadRequest, String(fault));
        }
        String name = fromBytes(header.substr(0, colon));
        String value(fromBytes(header.substr(colon + 1)).view().getTrimmed());
        if (const String* earlier = request.headers.find(name)) {
            if (StringView::equalsCi(name, u"Host")) {
                return textResponse(HttpStatus::BadRequest, String(u"Duplicate Host header"));
            }
            if (StringView::equalsCi(name, u"Content-Length") && !(*earlier == value)) {
                return textResponse(HttpStatus::BadRequest, String(u"Conflicting Content-Length values"));
            }
            // The last of two would frame the body for us, the first for a
            // proxy before us.
            if (StringView::equalsCi(name, u"Transfer-Encoding")) {
                return textResponse(HttpStatus::BadRequest, String(u"Duplicate Transfer-Encoding header"));
            }
        }
        request.headers.insertOrAssign({std::move(name), std::move(value)});
    }
    if (http11 && !request.headers.find(u"Host")) {
        return textResponse(HttpStatus::BadRequest, String(u"Missing Host header"));
    }
    if (m_headRead) {
        m_headRead();
    }

    if (request.method == HttpMethod::Post) {
        if (const String* coding = request.headers.find(u"Transfer-Encoding");
            coding && !StringView::equalsCi(*coding, u"identity")) {
            return textResponse(HttpStatus::BadRequest, String(u"Transfer-Encoding is not supported"));
        }
        // The body is read straight into the request, after the bytes that
        // came with the head.
        Stack<uint8_t> bytes;
        Expected<Net::Done, String> bodyRead;
        if (const String* lengthText = request.headers.find(u"Content-Length")) {
            Optional<int64_t> length = parseLength(*lengthText);
            if (!length) {
                return textResponse(HttpStatus::BadRequest, String(u"Invalid Content-Length"));
            }
            if (*length > m_limits.maxBodySize) {
                return textResponse(HttpStatus::BadRequest, String(u"Request body too large"));
            }
            bodyRead = readBody(*length, bytes);
        } else {
            bodyRead = readToEnd(bytes);
        }
        if (!bodyRead) {
            if (bodyRead.error() == StringView(u"Request body too large")) {
                return textResponse(HttpStatus::BadRequest, bodyRead.error());
            }
            return textResponse(HttpStatus::InternalServerError,
                                String(u"Error while reading the request body: ") + bodyRead.error());
        }
        request.body = std::move(bytes);
    }
    if (m_requestComplete) {
        if (Optional<HttpServer::Response> instead = m_requestComplete()) {
            return std::move(*instead);
        }
    }
    return request;
}

} // namespace Norix::Detail
