// Feeds arbitrary bytes to the HTTP client's response checks as the transfer
// would: line by line into the head checker until a head is complete (lines
// end at "\n"; the first byte picks where long lines are cut), the rest into
// the body buffer, with small limits so they are reached.
#include <algorithm>
#include <cstdint>
#include <string>

#include "NorixLib/net/HttpBodyBuffer.h"
#include "NorixLib/net/HttpResponseHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t cut = 1 + data[0] % 131;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    Norix::Detail::HttpResponseLimits limits;
    limits.maxLineLength = 96;
    limits.maxHeaderCount = 8;
    limits.maxBodySize = 512;
    Norix::Detail::HttpResponseHead head(limits);
    Norix::Detail::HttpBodyBuffer body(limits.maxBodySize);
    size_t position = 0;
    bool ok = true;
    while (ok && position < length && !(head.complete() && head.status() >= 200)) {
        const char* start = bytes + position;
        const char* end = std::find(start, std::min(bytes + length, start + cut * 4), '\n');
        size_t line = size_t(end - start) + (end < bytes + length ? 1 : 0);
        ok = head.addLine(start, line);
        position += line;
    }
    if (ok && head.contentLength()) {
        body.expect(*head.contentLength());
    }
    while (ok && position < length) {
        size_t piece = std::min(cut, length - position);
        ok = body.append(bytes + position, piece);
        position += piece;
    }
    if (body.size() > limits.maxBodySize || body.capacity() > limits.maxBodySize + (16 << 10)) {
        __builtin_trap();
    }
    char out[64];
    for (int64_t at = 0; at < body.size(); at += int64_t(sizeof out)) {
        if (body.read(at, out, sizeof out) <= 0) {
            __builtin_trap();
        }
    }
    (void)head.describeFailure(Norix::String(u"reason"), data[0] & 1);
    (void)head.checkEnded();
    (void)Norix::Detail::isFollowableRedirect(std::string(bytes, std::min<size_t>(length, 64)));
    return 0;
}
