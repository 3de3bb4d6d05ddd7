#pragma once
// HTTP message types of the client and the server: methods, well-known header
// names, header packs kept sorted by name without regard to case, content
// types and bodies with their factories.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

enum class HttpMethod : int32_t { Head = 0, Get = 1, Post = 2 };
enum class HttpHeader : int32_t {
    ContentType = 0,
    ContentSize = 1,
    UserAgent = 2,
    Authorization = 3,
    Connection = 4,
    Accept = 5,
    Location = 6,
};
enum class HttpMimeType : int32_t { FormUrlEncoded = 0, Json = 1, OctetStream = 2, TextPlain = 3 };
enum class HttpCharset : int32_t { UsAscii = 0, Utf8 = 1 };

NORIX_API StringView toString(HttpMethod method);
/// A value outside the table throws "bad_optional_access".
NORIX_API StringView toString(HttpHeader header);
NORIX_API StringView toString(HttpMimeType type);
NORIX_API StringView toString(HttpCharset charset);

class NORIX_API HttpHeaderPack {
public:
    using Name = std::variant<HttpHeader, String>;
    using Pair = std::pair<String, String>;

    HttpHeaderPack() = default;
    HttpHeaderPack(std::initializer_list<std::pair<Name, String>> headers);

    String& insertOrAssign(const Pair& header);
    String& insertOrAssign(Pair&& header);
    /// Null when a header of that name exists (nothing changes then).
    String* tryInsert(Pair header);
    String& operator[](StringView name);
    String* find(StringView name);
    const String* find(StringView name) const;
    HttpHeaderPack merge(const HttpHeaderPack& other) const;
    /// "name: value\r\n" per header in sorted order.
    String toString() const;

    const Stack<Pair>& headers() const noexcept { return m_headers; }
    int32_t size() const noexcept { return m_headers.size(); }

private:
    /// First position whose name is not less than `name`, and whether it is equal.
    std::pair<int32_t, bool> locate(StringView name) const;
    Stack<Pair> m_headers;
};

/// The pack every client request starts from ("User-Agent").
NORIX_API const HttpHeaderPack& getDefaultHttpHeaders();

struct NORIX_API HttpContentType {
    HttpMimeType mimeType{};
    Optional<HttpCharset> charset;
    String toString() const;
};

class NORIX_API HttpBody {
public:
    HttpBody() = default;
    HttpBody(Stack<uint8_t>&& data, const HttpContentType& contentType);
    HttpBody(Stack<uint8_t>&& data, const String& contentType);

    static HttpBody fromBinaryData(Stack<uint8_t> data);
    static HttpBody fromHtmlForm(ArrayView<const std::pair<String, String>> fields);
    static HttpBody fromJsonList(ArrayView<const std::pair<String, String>> fields);
    static HttpBody fromTextPlain(StringView text);

    Stack<uint8_t> data;
    String contentType;
};

} // namespace Norix
