/*
 * Sends an HTTP request and hands the response back as a stream over a body already held in
 * memory. makeRequest checks the URL and headers, builds the transfer request, and lets two hooks
 * judge the head and store the body while performHttpTransfer runs; the result and the buffer then
 * move into HttpInputStreamImpl. makeHttpRequest returns that stream and lets failures out as
 * exceptions. makeHttpRequestPOST takes the same path, but reads the stream into a text and turns
 * an Exception into an error value.
 */
#include "NorixLib/net/HttpClient.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/net/HttpBodyBuffer.h"
#include "NorixLib/net/HttpResponseHead.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/net/Url.h"
#include "NorixLib/platform/HttpTransfer.h"

namespace Norix {

namespace {

class HttpInputStreamImpl final : public IHttpInputStream {
public:
    HttpInputStreamImpl(Platform::HttpTransferResult&& result, Detail::HttpBodyBuffer&& body)
        : m_result(std::move(result)), m_body(std::move(body)) {}

    // Copies from the buffer and advances m_position. The end shows only once a read yields
    // nothing: after the last byte is handed out, eofImpl stays false until one more read returns
    // 0.
    int64_t readImpl(void* buffer, int64_t length) override {
        int64_t count = length > 0 ? m_body.read(m_position, buffer, length) : 0;
        m_position += count;
        if (count == 0) {
            m_ended = true;
        }
        return count;
    }
    bool eofImpl() const override { return m_ended; }

    Optional<int64_t> getContentLength() const override {
        const std::string* text = header("content-length");
        if (!text) {
            return NONE;
        }
        // A value that cannot be parsed counts as no length, the same as a missing header, so it
        // does not fail the caller.
        try {
            SimpleTextDeserializer deserializer(String::fromUtf8(text->data(), int(text->size()), '?'));
            return deserializer.deserializeInt(8);
        } catch (...) {
            return NONE;
        }
    }
    Optional<String> getETag() const override {
        const std::string* text = header("etag");
        if (!text) {
            return NONE;
        }
        return String::fromUtf8(text->data(), int(text->size()), '?');
    }
    uint16_t getStatusCode() const override { return m_result.status; }

private:
    // Finds the first header of this name, whatever its case. Only the received name is lowered,
    // so lowerName has to be passed in lower case. Comparing the lengths first keeps std::equal
    // within lowerName.
    const std::string* header(const char* lowerName) const {
        for (const auto& [name, value] : m_result.headers) {
            if (name.size() == std::strlen(lowerName) &&
                std::equal(name.begin(), name.end(), lowerName,
                           [](char a, char b) { return char(std::tolower((unsigned char)a)) == b; })) {
                return &value;
            }
        }
        return nullptr;
    }

    Platform::HttpTransferResult m_result;
    Detail::HttpBodyBuffer m_body;
    int64_t m_position = 0;
    bool m_ended = false;
};

/// The request target: each path part percent-encoded, the query unchanged.
std::string targetUrl(const ParsedUrl& url) {
    // Every request speaks HTTP: the protocol only chooses TLS ("https") and
    // the default port, so "ftp://host/x" is an HTTP request to port 21.
    String target;
    target << (url.protocol == StringView(u"https") ? u"https" : u"http") << u"://" << url.host << u":"
           << Net::Detail::formatUInt16(url.port) << u"/";
    // Splitting before encoding keeps the slashes as separators, since urlEncode is given one part
    // at a time.
    Stack<StringView> parts = url.path.view().explode(u"/");
    for (int32_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            target << u"/";
        }
        target << urlEncode(parts[i], {});
    }
    std::string text = target.toStdString();
    if (!url.query.isEmpty()) {
        // The query goes out as given, except bytes no request target may hold.
        static const char kDigits[] = "0123456789ABCDEF";
        text += '?';
        for (unsigned char byte : url.query.toStdString()) {
            // Blanks, control bytes and non-ASCII bytes are escaped: 0x20 becomes %20 and 0xC3
            // becomes %C3. A percent sign passes through, so a query that is already encoded is
            // not encoded twice.
            if (byte <= 0x20 || byte >= 0x7f) {
                text += '%';
                text += kDigits[byte >> 4];
                text += kDigits[byte & 15];
            } else {
                text += char(byte);
            }
        }
    }
    return text;
}

/// The URL as errors show it: a password in its user part becomes "***".
String withoutPassword(const String& url) {
    const StringView text = url.view();
    const Optional<int> scheme = text.find(StringView(u"://"));
    if (!scheme) {
        return url;
    }
    const int32_t start = *scheme + 3;
    int32_t end = start;
    while (end < text.length() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') {
        ++end;
    }
    // The last @ ends the user part and the first colon before it starts the password, so both
    // characters may occur inside the password: u:a@b@h becomes u:***@h. Without an @ the colon
    // loop does not run, and a colon before a port is left alone.
    int32_t at = -1;
    for (int32_t i = start; i < end; ++i) {
        if (text[i] == u'@') at = i;
    }
    int32_t colon = -1;
    for (int32_t i = start; i < at; ++i) {
        if (text[i] == u':') {
            colon = i;
            break;
        }
    }
    if (colon < 0) {
        return url;
    }
    return String(text.getSubstr(0, colon + 1)) << u"***" << text.getSubstr(at);
}

AutoPtr<IHttpInputStream> makeRequest(const String& url, HttpMethod method, const HttpHeaderPack& headers,
                                      std::string body, int64_t timeoutMs) {
    Expected<ParsedUrl, String> parsed = parseUrl(url);
    if (!parsed) {
        throw Exception(String(u"URL malformed: ") + withoutPassword(url));
    }
    // The merged headers must hold a User-Agent; a request without one is refused before anything
    // is sent.
    if (!headers.find(u"User-Agent")) {
        throw Exception(String(u"bad_optional_access"));
    }
    Platform::HttpTransferRequest request;
    request.url = targetUrl(*parsed);
    request.method = String(toString(method)).toStdString();
    for (const HttpHeaderPack::Pair& header : headers.headers()) {
        std::string line = header.first.toStdString() + ": " + header.second.toStdString();
        // A CR or LF inside a name or value would end the line early and turn the rest into a
        // further header.
        if (line.find_first_of("\r\n") != std::string::npos) {
            throw Exception(String(u"Header ") + header.first + u" holds a line break");
        }
        request.headerLines.push_back(std::move(line));
    }
    request.body = std::move(body);
    // 60000 ms gives 30000 ms to connect and 30 low-speed seconds. 500 ms gives 500 ms and, since
    // 500 / 1000 is 0, the lower bound of 1 second. Zero or less keeps the request's own defaults.
    if (timeoutMs > 0) {
        request.timeoutMs = timeoutMs;
        request.connectTimeoutMs = std::min<int64_t>(timeoutMs, 30000);
        request.lowSpeedSeconds = std::clamp<int64_t>(timeoutMs / 1000, 1, 30);
    }
    // The head is checked line by line and the body kept within its cap as
    // they arrive; the first fault stops the transfer and is what is reported.
    const Detail::HttpResponseLimits limits;
    Detail::HttpResponseHead head(limits);
    Detail::HttpBodyBuffer received(limits.maxBodySize);
    String bodyFault;
    // The hooks run inside the transfer's C callbacks: nothing may be thrown there.
    request.onHeadLine = [&head, &bodyFault](const char* data, size_t length) noexcept {
        try {
            return head.addLine(data, length);
        } catch (const std::bad_alloc&) {
            // bodyFault carries this fault of the head as well, so that it is reported below. Only
            // bad_alloc is caught; another exception would run into noexcept and end the program.
            bodyFault = String(u"Out of memory for the response head");
            return false;
        }
    };
    request.onBodyPart = [&](const char* data, size_t length) noexcept {
        try {
            // The capacity is 0 until a block exists, so the announced length takes effect at the
            // first part, before append would choose a block size of its own.
            if (received.capacity() == 0 && head.contentLength()) {
                received.expect(*head.contentLength());
            }
            // An announced length over the cap is refused at the first part, before a byte is
            // stored. A body without one is stopped by append at the part that would cross the
            // cap.
            if ((head.contentLength() && *head.contentLength() > limits.maxBodySize) || !received.append(data, length)) {
                bodyFault = String(u"Response too large (limit ") +
                            String::fromAscii(std::to_string(limits.maxBodySize).c_str()) + u" bytes)";
                return false;
            }
            return true;
        } catch (const std::bad_alloc&) {
            bodyFault = String(u"Out of memory for the response body");
            return false;
        }
    };
    Platform::HttpTransferResult result = Platform::performHttpTransfer(request);
    String failure;
    if (!result.error.empty()) {
        // When a hook stopped the transfer, the reason it recorded is more exact than the
        // transfer's own error text, so it comes first.
        failure = !bodyFault.isEmpty() ? bodyFault
                                       : head.describeFailure(String::fromUtf8(result.error.data(), int(result.error.size()), '?'),
                                                              result.outOfRoom);
    } else {
        // A transfer that reports no error can still have left a head that fails this last check.
        failure = head.checkEnded();
    }
    // connectFailed only picks the wording; whether the request failed is decided by failure
    // alone.
    if (!failure.isEmpty() && result.connectFailed) {
        throw Exception(String(u"Failed to connect to server '") + parsed->host + u"' on port " +
                        Net::Detail::formatUInt16(parsed->port) + u"\nError: " + failure);
    }
    if (!failure.isEmpty()) {
        throw Exception(String(u"Failed to send ") + toString(method) + u" request to " + withoutPassword(url) +
                        u"\nError: " + failure);
    }
    // The hooks refer to received, so it may be moved out only now that the transfer is over.
    return AutoPtr<IHttpInputStream>(new HttpInputStreamImpl(std::move(result), std::move(received)));
}

} // namespace

AutoPtr<IHttpInputStream> makeHttpRequest(const String& url, HttpMethod method, const HttpHeaderPack& headers,
                                          int64_t timeoutMs) {
    return makeRequest(url, method, getDefaultHttpHeaders().merge(headers), std::string(), timeoutMs);
}

Expected<String, String> makeHttpRequestPOST(const String& url, const HttpBody& body, const HttpHeaderPack& headers,
                                             int64_t timeoutMs) {
    HttpHeaderPack merged = getDefaultHttpHeaders().merge(headers);
    // Set after the merge, so the body's own content type replaces one from the headers. An empty
    // one leaves theirs in place.
    if (!body.contentType.isEmpty()) {
        merged[u"Content-Type"] = body.contentType;
    }
    try {
        AutoPtr<IHttpInputStream> stream =
            makeRequest(url, HttpMethod::Post, merged,
                        std::string(reinterpret_cast<const char*>(body.data.data()), size_t(body.data.size())),
                        timeoutMs);
        // The answer is UTF-8 text: its byte-order mark goes (one of UTF-16
        // is refused), CR LF and a lone CR become LF, straight from the
        // stream's pieces. A NUL is kept, with all that follows it.
        Io::Detail::takeByteOrderMark(*stream, Io::TextEncoding::Utf8);
        std::string text;
        if (Optional<int64_t> length = stream->getContentLength()) {
            // Saves regrowing the text. The hint is held to 1 GiB (1 << 30), so a large announced
            // number does not reserve more by itself.
            text.reserve(size_t(std::min<int64_t>(*length, int64_t(1) << 30)));
        }
        char chunk[16384];
        // Declared outside the read loop because a CR LF pair may be split between two chunks.
        bool afterCr = false;
        for (int64_t n; (n = stream->read(chunk, sizeof chunk)) > 0;) {
            for (int64_t i = 0; i < n; ++i) {
                char c = chunk[i];
                // The CR has already put out an LF, so the LF right after it is dropped: a CR LF b
                // CR c becomes a LF b LF c. Working byte by byte is sound because multi-byte UTF-8
                // sequences hold no byte below 0x80.
                if (c == '\n' && afterCr) {
                    afterCr = false;
                    continue;
                }
                afterCr = c == '\r';
                text += afterCr ? '\n' : c;
            }
        }
        // Any status is an answer: the caller reads it from the text.
        return String::fromUtf8(text.data(), int(text.size()), '?');
    } catch (const Exception& error) {
        // Exceptions of other types, such as std::bad_alloc, are not caught here and reach the
        // caller.
        return Unexpected(exceptionToString(error));
    }
}

} // namespace Norix
