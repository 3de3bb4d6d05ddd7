#pragma once
// Checks the heads of the responses an HTTP client receives, one raw line at
// a time as the transfer delivers them (line end included): the status line,
// header lines within their limits, no NUL byte, one Content-Length value, and
// redirects only to http or https. A new status line after a finished head
// starts the next head (interim responses and followed redirects); other
// lines after a finished head are trailers, bounded as header lines are
// (each line's length, and their count). The first
// fault is kept with a text naming the line and the limit; the transfer is
// then stopped.

#include <cstddef>
#include <cstdint>
#include <string>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix::Detail {

struct HttpResponseLimits {
    int64_t maxLineLength = 16384;          ///< status line or one header line, bytes without the line end
    int32_t maxHeaderCount = 256;           ///< header lines of one head, and trailer lines after it
    int64_t maxBodySize = int64_t(1) << 30; ///< bytes
};

class NORIX_API HttpResponseHead {
public:
    explicit HttpResponseHead(const HttpResponseLimits& limits) : m_limits(limits) {}

    /// False (with `fault()` set) when the line is refused.
    bool addLine(const char* data, size_t length);

    /// The current head ended with its empty line.
    bool complete() const noexcept { return m_complete; }
    /// The first refusal, empty while there is none.
    const String& fault() const noexcept { return m_fault; }
    /// Content-Length of the current head, when it has one.
    const Optional<int64_t>& contentLength() const noexcept { return m_contentLength; }
    int32_t status() const noexcept { return m_status; }

    /// The text for a transfer that failed with `reason` (the transport's own
    /// text); `outOfRoom` when the transport ran out of room for a line.
    String describeFailure(const String& reason, bool outOfRoom) const;
    /// The text for a transfer that ended without a whole head, or empty.
    String checkEnded() const;

private:
    bool refuse(String text);
    bool takeHeader(const std::string& line);

    HttpResponseLimits m_limits;
    int32_t m_lines = 0; ///< lines of the current head so far, status line included
    int32_t m_trailers = 0; ///< trailer lines after the current head
    int32_t m_status = 0;
    bool m_complete = false;
    Optional<int64_t> m_contentLength;
    std::string m_location;
    String m_fault;
};

/// Whether a redirect to this Location is followed: a relative reference
/// (a scheme-less "//host/..." keeps the request's http or https), or an
/// absolute URL of http or https.
NORIX_API bool isFollowableRedirect(const std::string& location);

} // namespace Norix::Detail
