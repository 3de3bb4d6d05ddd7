#pragma once
// One HTTP(S) request through libcurl, response read whole into memory. A
// connect time-out and a low-speed time-out are always set, so a transfer can
// never hang; TLS peers are verified; only http and https are spoken.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norix::Platform {

struct HttpTransferRequest {
    std::string url;
    std::string method; ///< "HEAD", "GET" or "POST"
    std::vector<std::string> headerLines; ///< "Name: value"
    std::string body;
    int64_t timeoutMs = 0;        ///< whole transfer; 0 for no total limit
    int64_t connectTimeoutMs = 30000;
    int64_t lowSpeedSeconds = 30; ///< abort below 1 byte/s for this long
    int64_t maxResponseBytes = int64_t(1) << 30;
    /// When set: each raw line of every response head (line end included);
    /// false aborts the transfer.
    std::function<bool(const char* data, size_t length)> onHeadLine;
    /// When set: each piece of the final body, which the result then does not
    /// hold (nor does maxResponseBytes apply); false aborts the transfer.
    std::function<bool(const char* data, size_t length)> onBodyPart;
};

struct HttpTransferResult {
    std::string error; ///< empty on success
    uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers; ///< of the final response
    std::string body;
    bool outOfRoom = false; ///< the transport had no room left (an over-long head line, too)
    bool connectFailed = false; ///< the server named by the URL could not be reached
};

HttpTransferResult performHttpTransfer(const HttpTransferRequest& request);

} // namespace Norix::Platform
