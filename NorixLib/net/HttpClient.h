#pragma once
// The library's HTTP client: a request with a method and headers whose
// response is read as a stream, and a POST of an HttpBody whose response comes
// back as text. Both start from the default header pack; "https" uses TLS.
// The time-out argument bounds the whole request (0: no total limit); connect
// and stalled transfers are always bounded.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/net/HttpTypes.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// The response: its body as a byte stream, its status and two headers.
class NORIX_API IHttpInputStream {
public:
    virtual ~IHttpInputStream() = default;
    /// Up to `length` bytes; 0 at the end.
    virtual int64_t readImpl(void* buffer, int64_t length) = 0;
    virtual bool eofImpl() = 0;
    virtual Optional<int64_t> getContentLength() const = 0;
    virtual Optional<String> getETag() const = 0;
    virtual uint16_t getStatusCode() const = 0;
};

/// Throws Norix::Exception when the request cannot be made; any HTTP status
/// is a response.
NORIX_API AutoPtr<IHttpInputStream> makeHttpRequest(const String& url, HttpMethod method,
                                                    const HttpHeaderPack& headers, int64_t timeoutMs);
/// The response text (CR LF and lone CR become LF); a status of 400 or more
/// is an error carrying the status and the response text.
NORIX_API Expected<String, String> makeHttpRequestPOST(const String& url, const HttpBody& body,
                                                       const HttpHeaderPack& headers, int64_t timeoutMs);

} // namespace Norix
