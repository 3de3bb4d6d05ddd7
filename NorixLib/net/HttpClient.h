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
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/net/HttpTypes.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// The response: its body as a binary input stream of the io layer, its
/// status and two headers.
class NORIX_API IHttpInputStream : public Io::BinaryInputStream {
public:
    virtual Optional<int64_t> getContentLength() const = 0;
    virtual Optional<String> getETag() const = 0;
    virtual uint16_t getStatusCode() const = 0;
};

/// Throws Norix::Exception when the request cannot be made ("Failed to connect
/// to server ..." when the server cannot be reached); any HTTP status is a
/// response.
NORIX_API AutoPtr<IHttpInputStream> makeHttpRequest(const String& url, HttpMethod method,
                                                    const HttpHeaderPack& headers, int64_t timeoutMs);
/// The response text, whatever the status: a 4xx or 5xx answer is a response
/// too. The bytes are UTF-8 without their byte-order mark (a UTF-16 mark is
/// the text stream's mismatch error), CR LF and lone CR become LF, and a NUL
/// is kept with what follows it. Errors are the failures of makeHttpRequest.
NORIX_API Expected<String, String> makeHttpRequestPOST(const String& url, const HttpBody& body,
                                                       const HttpHeaderPack& headers, int64_t timeoutMs);

} // namespace Norix
