// Hostile HTTP requests fed to the server's request reader in pieces of
// varying size (the first byte picks the split and the limits), as a
// connection would deliver them; complete requests are taken as the server
// takes them and the next pipelined one follows.
#include <cstddef>
#include <cstdint>
#include <event2/buffer.h>

#include "pellam_networking_private/RequestReader.h"

using Pellam::Networking::RequestLimits;
using Pellam::Networking::RequestReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  RequestLimits limits;
  if (data[0] & 0x80) { // small limits reach every refusal quickly
    limits.maxLine = 64;
    limits.maxHeaders = 4;
    limits.maxHeadBytes = 256;
    limits.maxBody = 512;
  }
  ++data;
  --size;
  evbuffer *in = evbuffer_new();
  RequestReader reader(limits);
  size_t offset = 0;
  bool refused = false;
  int requests = 0;
  while (offset < size && !refused && requests < 64) {
    const size_t n = size - offset < piece ? size - offset : piece;
    evbuffer_add(in, data + offset, n);
    offset += n;
    for (int steps = 0; steps < 10000; ++steps) {
      const RequestReader::Result r = reader.step(in);
      if (r == RequestReader::Result::kNeedMore) break;
      if (r == RequestReader::Result::kReject) {
        if (reader.status() < 400 || reader.status() > 505) __builtin_trap();
        refused = true;
        break;
      }
      if (r == RequestReader::Result::kRequest) {
        // The plain form never exceeds the head limit plus the body limit.
        const size_t plain = evbuffer_get_length(reader.request());
        if (plain > limits.maxHeadBytes + 64 + limits.maxBody) __builtin_trap();
        ++requests;
        reader.reset();
      }
    }
    // Nothing piles up beyond the reader's bounds: a head it is still
    // waiting for stays below the head limit.
    if (!refused && !reader.inBody() && evbuffer_get_length(in) > limits.maxHeadBytes + 2 + piece) __builtin_trap();
  }
  evbuffer_free(in);
  return 0;
}
