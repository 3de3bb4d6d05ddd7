// Feeds arbitrary bytes to the HTTP server's request reader, in chunks whose
// sizes come from the first byte, with small limits so they are reached.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "NorixLib/net/HttpRequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int64_t step = 1 + data[0] % 97;
    size_t position = 1;
    Norix::HttpServer::Limits limits;
    limits.maxLineLength = 256;
    limits.maxHeaderCount = 16;
    limits.maxBodySize = 1024;
    Norix::Detail::HttpRequestReader reader(
        [&](uint8_t* buffer, int64_t length) -> Norix::Expected<int64_t, Norix::String> {
            int64_t n = std::min<int64_t>({step, length, int64_t(size - position)});
            std::memcpy(buffer, data + position, size_t(n));
            position += size_t(n);
            return n;
        },
        limits);
    Norix::Detail::HttpRequestReader::Result result = reader.read();
    if (auto* request = std::get_if<Norix::HttpServer::Request>(&result)) {
        if (request->body && request->body->size() > limits.maxBodySize) {
            __builtin_trap();
        }
    } else {
        Norix::HttpServer::Response response = std::get<Norix::HttpServer::Response>(std::move(result));
        (void)Norix::Detail::serializeHttpResponse(response);
    }
    return 0;
}
