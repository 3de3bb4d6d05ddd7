#pragma once
// The server's reader of HTTP/1.x requests. It sits in front of libevhtp's
// parser: every request is read, checked and framed here first, and only a
// complete request in one plain form (request line with HTTP/1.0 or 1.1, the
// headers as received minus the framing ones, "Content-Length" and the
// de-chunked body) is handed on. libevhtp therefore never sees ambiguous
// framing, and the server knows where each pipelined request ends.
//
// Framing rules (RFC 9112): a header line without a colon, white space before
// the colon, obs-fold, NUL, a bare CR or another control byte, conflicting
// Content-Length values, "chunked" not last, or Transfer-Encoding on HTTP/1.0
// are 400; so are more than one Host header, or none on HTTP/1.1; a coding
// other than chunked is 501; a major version other than 1
// is 505; an over-long request line 414; an over-long header line, too many
// headers or a too large head 431; a body over the limit 413 (refused from
// its declared length before it is read). Content-Length together with
// Transfer-Encoding is read as chunked and the connection closes after the
// answer.
//
// The reader is a pure function of the bytes given; it does no I/O, so the
// fuzz target drives it directly.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct evbuffer;

namespace Pellam::Networking {

/// Limits of one server's connections against slow or hostile peers.
struct RequestLimits {
  size_t maxLine = 8192;           ///< request line and each header line, bytes
  int maxHeaders = 100;            ///< header lines per request
  size_t maxHeadBytes = 65536;     ///< request line plus headers
  uint64_t maxBody = 64ull << 20;  ///< de-chunked body bytes
  int headTimeoutMs = 30000;       ///< from waiting for a request to its complete head
  int bodyWindowMs = 10000;        ///< the body rate is checked over windows this long
  uint64_t minBodyBytesPerSecond = 1024; ///< below this (over a whole window) the request ends
  /// Body bytes the readers of all of a server's connections hold together
  /// (read, the request not yet handed on); a body that would pass it is
  /// refused (503). Counted in *bodiesHeld, none: not bounded.
  uint64_t maxBodiesHeld = 256ull << 20;
  std::atomic<uint64_t> *bodiesHeld = nullptr;
};

class RequestReader {
public:
  enum class Result {
    kNeedMore,  ///< everything given was consumed
    kContinue,  ///< head complete, the client waits for "100 Continue" before the body
    kRequest,   ///< a complete request is in request()
    kReject,    ///< answer status() with reason() and close the connection
  };

  explicit RequestReader(const RequestLimits &limits) : limits_(limits) {}
  RequestReader(const RequestReader &) = delete;
  RequestReader &operator=(const RequestReader &) = delete;
  ~RequestReader();

  /// Forgets the current request (after kRequest was taken, or to start over).
  void reset();
  /// Consumes bytes from in (only those of the current request).
  Result step(evbuffer *in);

  /// After kRequest: the request in its plain form; the caller moves it out.
  evbuffer *request() { return request_; }
  /// After kRequest: the connection must close after this request's answer.
  bool closeAfter() const { return closeAfter_; }
  /// After kReject.
  int status() const { return status_; }
  const char *reason() const { return reason_; }

  /// Some byte of the current request has been consumed.
  bool started() const { return state_ != State::kHead || sawLeadingLine_; }
  bool inBody() const { return state_ != State::kHead && state_ != State::kDone && state_ != State::kRejected; }
  /// Body bytes consumed so far (framing included), for the body rate.
  uint64_t bodyBytesRead() const { return bodyRead_; }
  /// Body bytes still expected, or UINT64_MAX when chunked.
  uint64_t bodyBytesLeft() const { return chunked_ ? UINT64_MAX : remaining_; }

private:
  enum class State { kHead, kLength, kChunkSize, kChunkData, kChunkDataEnd, kTrailers, kDone, kRejected };
  Result reject(int status, const char *reason);
  Result readHead(evbuffer *in);
  Result parseHead(const char *head, size_t length);
  Result parseRequestLine(const char *line, size_t length);
  Result parseHeader(const char *line, size_t length);
  Result headComplete();
  Result finish();
  bool readLine(evbuffer *in, std::string &line, bool &tooLong);
  /// The length of the line end readLine took last: 2 for CRLF, 1 for a bare LF.
  size_t lastEolLength_ = 0;
  /// Counts n more body bytes against the server's bodies held; false
  /// (nothing counted) when they would pass the limit.
  bool chargeBody(uint64_t n);
  void releaseBody();

  const RequestLimits &limits_;
  State state_ = State::kHead;
  bool sawLeadingLine_ = false;
  std::string head_; ///< request line and kept headers, plain form
  evbuffer *body_ = nullptr;
  evbuffer *request_ = nullptr;
  size_t scanned_ = 0; ///< head bytes already searched for the empty line
  int lines_ = 0;       ///< complete head lines among them
  int headers_ = 0;
  int hosts_ = 0; ///< Host header lines
  bool badHost_ = false; ///< a Host value that is not one authority
  int minor_ = 1;
  bool hasLength_ = false;
  uint64_t length_ = 0;
  bool chunked_ = false;
  bool framed_ = false; ///< the request declared a body (length or chunked)
  bool sawTransferEncoding_ = false;
  bool unknownCoding_ = false;
  bool chunkedNotLast_ = false;
  bool closeAfter_ = false;
  bool keepAlive10_ = false;
  bool expectContinue_ = false;
  uint64_t remaining_ = 0;
  uint64_t bodyRead_ = 0;
  uint64_t trailerBytes_ = 0;
  uint64_t charged_ = 0; ///< body bytes counted in limits_.bodiesHeld
  int status_ = 0;
  const char *reason_ = "";
};

/// The reason phrase of the statuses the reader and the connection give.
const char *rejectStatusText(int status);

/// True when the comma list (a Connection value) holds option, letters
/// compared without regard to case and white space around elements ignored.
bool listsOption(const char *list, const char *option);

} // namespace Pellam::Networking
