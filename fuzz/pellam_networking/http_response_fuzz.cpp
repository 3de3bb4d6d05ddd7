// Hostile HTTP responses fed to the client's response parser in pieces of
// varying size (the first byte picks the split), as a connection would
// deliver them; the end of input is the end of the connection.
#include <cstddef>
#include <cstdint>
#include <event2/buffer.h>

#include "pellam_networking_private/ResponseParser.h"

using Pellam::Networking::ResponseParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  const bool head = data[0] & 0x80;
  ++data;
  --size;
  evbuffer *in = evbuffer_new();
  evbuffer *body = evbuffer_new();
  ResponseParser parser;
  parser.reset(head);
  size_t offset = 0;
  bool failed = false;
  int responses = 0;
  while (offset < size && !failed && responses < 64) {
    const size_t n = size - offset < piece ? size - offset : piece;
    evbuffer_add(in, data + offset, n);
    offset += n;
    for (int steps = 0; steps < 10000; ++steps) {
      const ResponseParser::Result r = parser.step(in, body);
      if (r == ResponseParser::Result::kNeedMore) break;
      if (r == ResponseParser::Result::kError) {
        failed = true;
        break;
      }
      if (r == ResponseParser::Result::kComplete) {
        ++responses; // pipelined: the next response follows
        parser.reset(head);
      }
      evbuffer_drain(body, evbuffer_get_length(body));
    }
    // Nothing may pile up beyond the parser's own bounds.
    if (evbuffer_get_length(in) > ResponseParser::kMaxLine + 64 * 1024 && !failed) __builtin_trap();
  }
  if (!failed) parser.atEof();
  evbuffer_free(in);
  evbuffer_free(body);
  return 0;
}
