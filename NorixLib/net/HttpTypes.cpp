/*
 * Turns the HTTP enums into their wire texts, keeps header packs sorted and builds message bodies.
 * The pack operations that look up or place a name go through one binary search, locate, so names
 * that differ just in case share one entry and an insertion at the found position keeps the order.
 * The body factories compose a text, convert it with toStdString and copy the bytes into a Stack
 * together with a matching content type. Enum texts outside the known values end in an exception
 * rather than an empty name.
 */
#include "NorixLib/net/HttpTypes.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/Url.h"

namespace Norix {

namespace {

Stack<uint8_t> bytesOf(const char* data, size_t length) {
    Stack<uint8_t> bytes;
    bytes.resize(int32_t(length));
    for (size_t i = 0; i < length; ++i) {
        bytes[int32_t(i)] = uint8_t(data[i]);
    }
    return bytes;
}

// Backslashes have to be doubled before the quotes are escaped. The text a"b becomes a\"b; in the
// other order the backslash just added for the quote would be doubled too, and the quote would end
// the JSON string early.
String jsonQuoted(const String& text) {
    String escaped(text);
    escaped.replaceAll(u"\\", u"\\\\");
    escaped.replaceAll(u"\"", u"\\\"");
    return String(u"\"") + escaped + u"\"";
}

} // namespace

// The switches of these overloads have no default label, so a compiler can warn when an enumerator
// is added without its text. The throw after each switch is reached by a number cast to the enum
// that matches no case.
StringView toString(HttpMethod method) {
    switch (method) {
    case HttpMethod::Head: return u"HEAD";
    case HttpMethod::Get: return u"GET";
    case HttpMethod::Post: return u"POST";
    }
    throw Exception(String(u"bad_optional_access"));
}

StringView toString(HttpHeader header) {
    switch (header) {
    case HttpHeader::ContentType: return u"Content-Type";
    case HttpHeader::ContentSize: return u"Content-Size";
    case HttpHeader::UserAgent: return u"User-Agent";
    case HttpHeader::Authorization: return u"Authorization";
    case HttpHeader::Connection: return u"Connection";
    case HttpHeader::Accept: return u"Accept";
    case HttpHeader::Location: return u"Location";
    }
    throw Exception(String(u"bad_optional_access"));
}

StringView toString(HttpMimeType type) {
    switch (type) {
    case HttpMimeType::FormUrlEncoded: return u"application/x-www-form-urlencoded";
    case HttpMimeType::Json: return u"application/json";
    case HttpMimeType::OctetStream: return u"application/octet-stream";
    case HttpMimeType::TextPlain: return u"text/plain";
    }
    throw Exception(String(u"bad_optional_access"));
}

StringView toString(HttpCharset charset) {
    switch (charset) {
    case HttpCharset::UsAscii: return u"US-ASCII";
    case HttpCharset::Utf8: return u"UTF-8";
    }
    throw Exception(String(u"bad_optional_access"));
}

// Names may mix enumerators and free texts. Entries are inserted one by one, so the list needs no
// order, and of two entries with the same name the later value stays.
HttpHeaderPack::HttpHeaderPack(std::initializer_list<std::pair<Name, String>> headers) {
    for (const auto& [name, value] : headers) {
        String text = std::holds_alternative<HttpHeader>(name) ? String(Norix::toString(std::get<HttpHeader>(name)))
                                                                : std::get<String>(name);
        insertOrAssign(Pair(std::move(text), value));
    }
}

// Lower-bound search over the half-open range low to high. With Accept, Connection and User-Agent
// stored, looking for content-type tests index 1 (less, low becomes 2), then index 2 (not less,
// high becomes 2) and returns {2, false}: the place where the new name belongs.
std::pair<int32_t, bool> HttpHeaderPack::locate(StringView name) const {
    int32_t low = 0;
    int32_t high = m_headers.size();
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (StringView::compareCi(m_headers[middle].first, name) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // A name greater than those stored, or an empty pack, leaves low at the size, so the bound is
    // tested before the element is read.
    bool equal = low < m_headers.size() && StringView::compareCi(m_headers[low].first, name) == 0;
    return {low, equal};
}

String& HttpHeaderPack::insertOrAssign(const Pair& header) { return insertOrAssign(Pair(header)); }

// On a match just the value is replaced; the stored name keeps the spelling it was first inserted
// with.
String& HttpHeaderPack::insertOrAssign(Pair&& header) {
    auto [position, found] = locate(header.first);
    if (found) {
        m_headers[position].second = std::move(header.second);
        return m_headers[position].second;
    }
    return m_headers.insert(position, std::move(header)).second;
}

String* HttpHeaderPack::tryInsert(Pair header) {
    auto [position, found] = locate(header.first);
    if (found) {
        return nullptr;
    }
    return &m_headers.insert(position, std::move(header)).second;
}

// Looking up an absent name adds it with an empty value, which toString then prints as a header.
// Use find to test for a header without changing the pack.
String& HttpHeaderPack::operator[](StringView name) {
    auto [position, found] = locate(name);
    if (found) {
        return m_headers[position].second;
    }
    return m_headers.insert(position, Pair(String(name), String())).second;
}

String* HttpHeaderPack::find(StringView name) {
    auto [position, found] = locate(name);
    return found ? &m_headers[position].second : nullptr;
}

const String* HttpHeaderPack::find(StringView name) const {
    auto [position, found] = locate(name);
    return found ? &m_headers[position].second : nullptr;
}

// On a name present in both packs the value of other wins; neither source pack changes.
HttpHeaderPack HttpHeaderPack::merge(const HttpHeaderPack& other) const {
    HttpHeaderPack merged(*this);
    for (const Pair& header : other.m_headers) {
        merged.insertOrAssign(header);
    }
    return merged;
}

// The empty line that ends an HTTP head is not part of the result.
String HttpHeaderPack::toString() const {
    String text;
    for (const Pair& header : m_headers) {
        text << header.first << u": " << header.second << u"\r\n";
    }
    return text;
}

const HttpHeaderPack& getDefaultHttpHeaders() {
    static const HttpHeaderPack pack{{HttpHeader::UserAgent, String(u"PellamIrrin")}};
    return pack;
}

// With a charset the result reads like application/json;charset=UTF-8, without a space after the
// semicolon.
String HttpContentType::toString() const {
    String text(Norix::toString(mimeType));
    if (charset) {
        text << u";charset=" << Norix::toString(*charset);
    }
    return text;
}

HttpBody::HttpBody(Stack<uint8_t>&& bytes, const HttpContentType& type)
    : data(std::move(bytes)), contentType(type.toString()) {}

HttpBody::HttpBody(Stack<uint8_t>&& bytes, const String& type) : data(std::move(bytes)), contentType(type) {}

HttpBody HttpBody::fromBinaryData(Stack<uint8_t> bytes) {
    return HttpBody(std::move(bytes), HttpContentType{HttpMimeType::OctetStream, NONE});
}

// Fields keep their order and repeated names stay. The pairs (q, "a b") and (n, "1") give
// q=a+b&n=1.
HttpBody HttpBody::fromHtmlForm(ArrayView<const std::pair<String, String>> fields) {
    String text;
    for (int64_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            text << u"&";
        }
        text << urlEncode(fields[i].first, UrlEncode::SpaceAsPlus) << u"="
             << urlEncode(fields[i].second, UrlEncode::SpaceAsPlus);
    }
    std::string ascii = text.toStdString();
    return HttpBody(bytesOf(ascii.data(), ascii.size()),
                    HttpContentType{HttpMimeType::FormUrlEncoded, HttpCharset::UsAscii});
}

// Builds one flat object whose values are written as JSON strings, numbers included: the pair (n,
// 1) gives "n": "1" on its own indented line. An empty list gives {} without a line break, which
// is why the last newline depends on the size.
HttpBody HttpBody::fromJsonList(ArrayView<const std::pair<String, String>> fields) {
    String text(u"{");
    for (int64_t i = 0; i < fields.size(); ++i) {
        text << (i == 0 ? u"\n  " : u",\n  ") << jsonQuoted(fields[i].first) << u": " << jsonQuoted(fields[i].second);
    }
    if (fields.size() > 0) {
        text << u"\n";
    }
    text << u"}";
    std::string utf8 = text.toStdString();
    return HttpBody(bytesOf(utf8.data(), utf8.size()), HttpContentType{HttpMimeType::Json, HttpCharset::Utf8});
}

HttpBody HttpBody::fromTextPlain(StringView text) {
    std::string utf8 = String(text).toStdString();
    return HttpBody(bytesOf(utf8.data(), utf8.size()), HttpContentType{HttpMimeType::TextPlain, HttpCharset::Utf8});
}

} // namespace Norix
