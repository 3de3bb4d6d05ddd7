#pragma once
// Incremental parser of HTTP/1.1 responses as the client reads them:
// status line, headers, then a body framed by Content-Length, chunked
// transfer coding or the end of the connection. Interim 1xx responses are
// skipped, at most kMaxInterimHeads of them (kMaxHeaderBytes together)
// before the response. Every line and the header block are bounded, so a hostile peer
// gets an error rather than unbounded memory; NUL bytes and bare CRs in the
// head, conflicting lengths and codings other than chunked are errors, each
// with a text that names the line or the limit.

#include <cstdint>
#include <string>

#include "pellam_headers.h"

struct evbuffer;

namespace Pellam::Networking {

class ResponseParser {
public:
  static constexpr size_t kMaxLine = 8192;
  static constexpr int kMaxHeaders = 100;
  static constexpr size_t kMaxHeaderBytes = 65536;
  /// Interim (1xx) heads before one response; each is bounded as a head.
  static constexpr int kMaxInterimHeads = 16;

  enum class Result { kNeedMore, kHeaders, kBody, kComplete, kError, kChunkBegin, kChunkEnd };

  /// With this set, step also returns at the start of each non-empty HTTP
  /// chunk (kChunkBegin) and after each chunk's closing CRLF (kChunkEnd);
  /// reset leaves it as it is.
  bool reportChunks = false;

  /// Starts a new response; a HEAD request has no body.
  void reset(bool headRequest = false);
  /// Consumes what it can from in, moving body bytes to bodyOut; returns at
  /// every event (headers done, some body, complete) or when it needs more.
  Result step(evbuffer *in, evbuffer *bodyOut);
  /// The connection ended: completes a body framed by the end, else error.
  Result atEof();

  int status = -1;
  Headers headers;
  bool hasContentLength = false;
  uint64_t contentLength = 0;
  bool connectionClose = false;
  bool headersDone = false;
  /// After kError: what failed, naming the line or the limit.
  std::string error;

private:
  enum class State { kStatus, kHeaders, kLength, kChunkSize, kChunkData, kChunkEnd, kTrailers, kUntilClose, kDone, kError };
  Result fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
  /// The line being read, for messages: "status line", "header line 3".
  std::string lineName() const;
  bool readLine(evbuffer *in, char *&line, size_t &length, Result &r);
  Result headersComplete();
  State state_ = State::kStatus;
  bool head_ = false;
  bool chunked_ = false;
  uint64_t remaining_ = 0;
  size_t headerBytes_ = 0;
  int headerLines_ = 0;
  int interimHeads_ = 0;    ///< interim heads before this response
  size_t interimBytes_ = 0; ///< their bytes together
};

} // namespace Pellam::Networking
