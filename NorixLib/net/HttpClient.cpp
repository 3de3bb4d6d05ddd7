#include "NorixLib/net/HttpClient.h"

#include <algorithm>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/net/Url.h"
#include "NorixLib/platform/HttpTransfer.h"

namespace Norix {

namespace {

class HttpInputStreamImpl final : public IHttpInputStream {
public:
    explicit HttpInputStreamImpl(Platform::HttpTransferResult&& result) : m_result(std::move(result)) {}

    int64_t readImpl(void* buffer, int64_t length) override {
        int64_t left = int64_t(m_result.body.size()) - m_position;
        int64_t count = std::max<int64_t>(0, std::min(left, length));
        if (count > 0) {
            std::memcpy(buffer, m_result.body.data() + m_position, size_t(count));
            m_position += count;
        } else {
            m_ended = true;
        }
        return count;
    }
    bool eofImpl() override { return m_ended; }

    Optional<int64_t> getContentLength() const override {
        const std::string* text = header("content-length");
        if (!text || text->empty() || text->size() > 18 ||
            text->find_first_not_of("0123456789") != std::string::npos) {
            return NONE;
        }
        return int64_t(std::stoll(*text));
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
    int64_t m_position = 0;
    bool m_ended = false;
};

/// The request target: each path part percent-encoded, the query unchanged.
std::string targetUrl(const ParsedUrl& url) {
    String target;
    target << url.protocol << u"://" << url.host << u":" << Net::Detail::formatUInt16(url.port) << u"/";
    Stack<StringView> parts = url.path.view().explode(u"/");
    for (int32_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            target << u"/";
        }
        target << urlEncode(parts[i]);
    }
    std::string text = target.toStdString();
    if (!url.query.isEmpty()) {
        // The query goes out as given, except bytes no request target may hold.
        static const char kDigits[] = "0123456789ABCDEF";
        text += '?';
        for (unsigned char byte : url.query.toStdString()) {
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

AutoPtr<IHttpInputStream> makeRequest(const String& url, HttpMethod method, const HttpHeaderPack& headers,
                                      std::string body, int64_t timeoutMs) {
    Expected<ParsedUrl, String> parsed = parseUrl(url);
    if (!parsed) {
        throw Exception(String(u"URL malformed: ") + url);
    }
    if (!headers.find(u"User-Agent")) {
        throw Exception(String(u"bad_optional_access"));
    }
    Platform::HttpTransferRequest request;
    request.url = targetUrl(*parsed);
    request.method = String(toString(method)).toStdString();
    for (const HttpHeaderPack::Pair& header : headers.headers()) {
        std::string line = header.first.toStdString() + ": " + header.second.toStdString();
        if (line.find_first_of("\r\n") != std::string::npos) {
            throw Exception(String(u"Header ") + header.first + u" holds a line break");
        }
        request.headerLines.push_back(std::move(line));
    }
    request.body = std::move(body);
    if (timeoutMs > 0) {
        request.timeoutMs = timeoutMs;
        request.connectTimeoutMs = std::min<int64_t>(timeoutMs, 30000);
        request.lowSpeedSeconds = std::clamp<int64_t>(timeoutMs / 1000, 1, 30);
    }
    Platform::HttpTransferResult result = Platform::performHttpTransfer(request);
    if (!result.error.empty()) {
        throw Exception(String(u"Failed to send ") + toString(method) + u" request to " + url + u"\nError: " +
                        String::fromUtf8(result.error.data(), int(result.error.size()), '?'));
    }
    return AutoPtr<IHttpInputStream>(new HttpInputStreamImpl(std::move(result)));
}

} // namespace

AutoPtr<IHttpInputStream> makeHttpRequest(const String& url, HttpMethod method, const HttpHeaderPack& headers,
                                          int64_t timeoutMs) {
    return makeRequest(url, method, getDefaultHttpHeaders().merge(headers), std::string(), timeoutMs);
}

Expected<String, String> makeHttpRequestPOST(const String& url, const HttpBody& body, const HttpHeaderPack& headers,
                                             int64_t timeoutMs) {
    HttpHeaderPack merged = getDefaultHttpHeaders().merge(headers);
    if (!body.contentType.isEmpty()) {
        merged[u"Content-Type"] = body.contentType;
    }
    try {
        AutoPtr<IHttpInputStream> stream =
            makeRequest(url, HttpMethod::Post, merged,
                        std::string(reinterpret_cast<const char*>(body.data.data()), size_t(body.data.size())),
                        timeoutMs);
        std::string bytes;
        char chunk[4096];
        for (int64_t n; (n = stream->readImpl(chunk, sizeof chunk)) > 0;) {
            bytes.append(chunk, size_t(n));
        }
        // CR LF and a lone CR become LF.
        std::string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                text += '\n';
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                    ++i;
                }
            } else {
                text += bytes[i];
            }
        }
        String response = String::fromUtf8(text.data(), int(text.size()), '?');
        if (stream->getStatusCode() >= 400) {
            return Unexpected(String(u"HTTP status ") + Net::Detail::formatUInt16(stream->getStatusCode()) + u": " +
                              response);
        }
        return response;
    } catch (const Exception& error) {
        return Unexpected(exceptionToString(error));
    }
}

} // namespace Norix
