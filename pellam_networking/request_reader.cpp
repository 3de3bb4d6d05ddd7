// The server's request reader: head limits, framing rules, de-chunking.
#include "pellam_networking_private/RequestReader.h"

#include <cctype>
#include <cstring>
#include <event2/buffer.h>
#include <strings.h>

namespace Pellam::Networking {

namespace {

// Turns an HTTP/1.x request on a libevent buffer into a normalised one in request_, or into a
// status and reason for refusal. step drives the state machine: readHead waits for the whole head,
// parseHead checks its lines and rebuilds them in head_, headComplete judges rules that span
// headers and picks the body state, and finish joins head_ and the de-chunked body. The done and
// rejected states last until reset, which must precede the next request. Body bytes are charged to
// an atomic counter reached through limits_ and given back by reset or the destructor.
bool isTokenChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the string's terminator, so without the test on c a NUL would pass as a
  // token character.
  return c && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isOws(char c) { return c == ' ' || c == '\t'; }

/// The first byte of [text, text + n) a field value may not hold, or null.
const char *badValueByte(const char *text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The cast keeps bytes from 0x80 up above the control range; as a signed char they would
    // compare below 0x20 and be refused.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return text + i;
  }
  return nullptr;
}

const char *badByteReason(char c) {
  if (c == 0) return "NUL byte in a header line";
  if (c == '\r') return "bare CR in a header line";
  return "control byte in a header line";
}

std::string trimmed(const char *begin, const char *end) {
  while (begin < end && isOws(*begin)) ++begin;
  while (end > begin && isOws(end[-1])) --end;
  return std::string(begin, end);
}

/// Calls fn(element) for every non-empty element of a comma list.
template <typename F> void forEachListElement(const std::string &value, F fn) {
  size_t start = 0;
  // The loop ends because a missing comma puts start at size() + 1. "a, ,b" yields "a" and "b"; an
  // empty value yields nothing.
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    const std::string element = trimmed(value.data() + start, value.data() + comma);
    if (!element.empty()) fn(element);
    start = comma + 1;
  }
}

bool parseDecimal(const std::string &text, uint64_t &out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const uint64_t d = static_cast<uint64_t>(ch - '0');
    // Tests for overflow before it happens. With v = 1844674407370955161 a final 5 gives exactly
    // UINT64_MAX and is taken, while a 6 lowers the bound to 1844674407370955160 and is refused.
    // out is left alone on failure.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

/// Methods libevhtp's parser takes: upper-case letters and '_'.
bool isServedMethod(const std::string &method) {
  for (char c : method)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

/// Why an authority ("host[:port]") is refused, or null: a registered
/// name, an IPv4 address or a bracketed IPv6 literal of the characters
/// libevhtp's parser takes, and a port 1-65535 when a colon follows it.
/// A comma is refused, so a list of hosts is never taken for one.
const char *badAuthority(const std::string &authority, const char *malformedHost, const char *malformedPort) {
  // A colon starts a port only after the last ']': in "[::1]:8080" the colon at 5 follows the
  // bracket at 4, whereas in "[::1]" the last colon, at 3, belongs to the address.
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // strchr would match a NUL as its terminator; both callers have refused control bytes before
  // they get here.
  for (char c : authority)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("-._~[]:%", c)) return malformedHost;
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    const std::string port = authority.substr(colon + 1);
    uint64_t value = 0;
    // The size test allows leading zeros up to five digits, so "00080" is port 80 and "000080" is
    // malformed.
    if (port.size() > 5 || !parseDecimal(port, value) || value < 1 || value > 65535) return malformedPort;
  }
  return nullptr;
}

/// Why a request target is refused, or null. Served are the origin form
/// ("/path?query") and the absolute form with http or https and a plain
/// authority (libevhtp's parser drops a connection over anything else).
const char *badTarget(const std::string &target) {
  // The target is not empty here, because parseRequestLine refuses an empty one first.
  if (target[0] == '/') return nullptr;
  size_t at = 0;
  if (target.compare(0, 7, "http://") == 0) at = 7;
  else if (target.compare(0, 8, "https://") == 0) at = 8;
  else return target == "*" ? "asterisk-form target not served" : "request target neither a path nor an http URL";
  const size_t end = target.find_first_of("/?", at);
  const std::string authority = target.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (authority.empty()) return "request target without a host";
  if (const char *why = badAuthority(authority, "malformed host in the request target", "malformed port in the request target"))
    return why;
  if (end != std::string::npos && target[end] == '?') return "request target URL without a path";
  return nullptr;
}

} // namespace

const char *rejectStatusText(int status) {
  switch (status) {
  case 100: return "Continue";
  case 400: return "Bad Request";
  case 408: return "Request Timeout";
  case 413: return "Content Too Large";
  case 414: return "URI Too Long";
  case 431: return "Request Header Fields Too Large";
  case 501: return "Not Implemented";
  case 503: return "Service Unavailable";
  case 505: return "HTTP Version Not Supported";
  default: return "Error";
  }
}

// Compares whole elements without regard to case: "Keep-Alive, close" lists "close", "closed" does
// not. A null list counts as empty.
bool listsOption(const char *list, const char *option) {
  bool found = false;
  forEachListElement(list ? list : "", [&](const std::string &element) {
    if (strcasecmp(element.c_str(), option) == 0) found = true;
  });
  return found;
}

RequestReader::~RequestReader() {
  releaseBody();
  if (body_) evbuffer_free(body_);
  if (request_) evbuffer_free(request_);
}

// Reserves n bytes of the shared allowance, or changes nothing and returns false. Without a
// counter there is no limit.
bool RequestReader::chargeBody(uint64_t n) {
  if (!limits_.bodiesHeld || n == 0) return true;
  uint64_t held = limits_.bodiesHeld->load(std::memory_order_relaxed);
  do {
    // The first test keeps the subtraction from wrapping. With a limit of 100 and 70 held, 30 more
    // fit and 31 do not.
    if (held > limits_.maxBodiesHeld || n > limits_.maxBodiesHeld - held) return false;
  } while (!limits_.bodiesHeld->compare_exchange_weak(held, held + n, std::memory_order_relaxed));
  charged_ += n;
  return true;
}

void RequestReader::releaseBody() {
  if (limits_.bodiesHeld && charged_) limits_.bodiesHeld->fetch_sub(charged_, std::memory_order_relaxed);
  // Zeroed so that a reset followed by the destructor gives the bytes back once.
  charged_ = 0;
}

// Keeps the two evbuffers for reuse but empties them, so a finished request must be taken out of
// request_ before this call.
void RequestReader::reset() {
  releaseBody();
  state_ = State::kHead;
  sawLeadingLine_ = false;
  head_.clear();
  if (body_) evbuffer_drain(body_, evbuffer_get_length(body_));
  if (request_) evbuffer_drain(request_, evbuffer_get_length(request_));
  scanned_ = 0;
  lines_ = 0;
  headers_ = 0;
  hosts_ = 0;
  badHost_ = false;
  minor_ = 1;
  hasLength_ = false;
  length_ = 0;
  chunked_ = false;
  framed_ = false;
  sawTransferEncoding_ = false;
  unknownCoding_ = false;
  chunkedNotLast_ = false;
  closeAfter_ = false;
  keepAlive10_ = false;
  expectContinue_ = false;
  remaining_ = 0;
  bodyRead_ = 0;
  trailerBytes_ = 0;
  status_ = 0;
  reason_ = "";
}

// Sticky: every later step returns kReject until reset, without reading more input.
RequestReader::Result RequestReader::reject(int status, const char *reason) {
  state_ = State::kRejected;
  status_ = status;
  reason_ = reason;
  return Result::kReject;
}

// Returns at the first result the caller must act on. After kContinue, step is called again to
// read the body.
RequestReader::Result RequestReader::step(evbuffer *in) {
  for (;;) {
    const State before = state_;
    const size_t lengthBefore = evbuffer_get_length(in);
    Result r = Result::kNeedMore;
    switch (state_) {
    case State::kHead: r = readHead(in); break;
    case State::kLength:
    case State::kChunkData: {
      const size_t avail = evbuffer_get_length(in);
      if (!avail) return Result::kNeedMore;
      const size_t take = avail < remaining_ ? avail : static_cast<size_t>(remaining_);
      // Charged before the bytes move, so body_ does not grow past what the shared counter
      // granted.
      if (!chargeBody(take)) return reject(503, "request bodies held by the server at their limit");
      evbuffer_remove_buffer(in, body_, take);
      remaining_ -= take;
      bodyRead_ += take;
      if (remaining_ == 0) {
        if (state_ == State::kLength) return finish();
        state_ = State::kChunkDataEnd;
      }
      break;
    }
    case State::kChunkSize:
    case State::kChunkDataEnd:
    case State::kTrailers: {
      std::string line;
      bool tooLong = false;
      if (!readLine(in, line, tooLong)) {
        if (!tooLong) return Result::kNeedMore;
        return state_ == State::kTrailers ? reject(431, "trailer line too long") : reject(400, "chunk line too long");
      }
      // The line ending was an optional CR and an LF, so a CR still in the line is a stray one.
      if (line.find('\r') != std::string::npos) return reject(400, "bare CR in the chunked body");
      // Chunk-size lines and the end of chunk data are CRLF, never a bare LF:
      // another reader on the way that takes the LF alone frames the body
      // otherwise.
      if (state_ != State::kTrailers && lastEolLength_ != 2) return reject(400, "bare LF in the chunked body");
      if (state_ == State::kChunkDataEnd) {
        if (!line.empty()) return reject(400, "chunk data not followed by CRLF");
        state_ = State::kChunkSize;
        break;
      }
      if (state_ == State::kTrailers) {
        if (line.empty()) return finish();
        // The 2 stands for the line ending. The sum bounds the trailer section as a whole, which
        // maxLine alone would not.
        trailerBytes_ += line.size() + 2;
        if (trailerBytes_ > limits_.maxHeadBytes) return reject(431, "trailer section too large");
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return reject(400, "trailer line without a colon");
        if (const char *bad = badValueByte(line.data(), line.size())) return reject(400, badByteReason(*bad));
        break; // trailers are read and dropped
      }
      uint64_t size = 0;
      size_t i = 0;
      for (; i < line.size(); ++i) {
        const char c = line[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) break;
        // Fifteen hex digits are 60 bits, so size cannot overflow. Leading zeros count towards the
        // fifteen.
        if (i >= 15) return reject(413, "chunk size too large");
        size = size * 16 + static_cast<uint64_t>(d);
      }
      size_t rest = i;
      while (rest < line.size() && isOws(line[rest])) ++rest;
      // "1a ;x" passes with size 26: i stops at 2, the blank is skipped and ';' begins an
      // extension, which is ignored. A line without a leading digit fails.
      if (i == 0 || (rest < line.size() && line[rest] != ';')) return reject(400, "bad chunk size");
      if (badValueByte(line.data(), line.size())) return reject(400, "control byte in a chunk extension");
      // size is compared alone first, which keeps the sum in the second test from wrapping. The
      // total matters because a chunked body announces its length only piece by piece.
      if (size > limits_.maxBody || evbuffer_get_length(body_) + size > limits_.maxBody)
        return reject(413, "request body larger than the limit");
      remaining_ = size;
      // A size of 0 is the last chunk; it has no data and no CRLF after data, so the trailers
      // follow directly.
      state_ = size ? State::kChunkData : State::kTrailers;
      break;
    }
    case State::kDone: return Result::kRequest;
    case State::kRejected: return Result::kReject;
    }
    if (r != Result::kNeedMore) return r;
    // kNeedMore from a state handler can also mean "go on". Only when neither the state nor the
    // input length has changed is there nothing left to do.
    if (state_ == before && evbuffer_get_length(in) == lengthBefore) return Result::kNeedMore;
  }
}

// Takes a line off the input only on success. On false, tooLong separates a line over the limit
// from one still incomplete; it is not cleared here, so callers pass it in as false.
bool RequestReader::readLine(evbuffer *in, std::string &line, bool &tooLong) {
  size_t eolLength = 0;
  const evbuffer_ptr eol = evbuffer_search_eol(in, nullptr, &eolLength, EVBUFFER_EOL_CRLF);
  if (eol.pos < 0) {
    // Applies the limit to an unfinished line too; otherwise a line without an end could fill the
    // buffer.
    tooLong = evbuffer_get_length(in) > limits_.maxLine;
    return false;
  }
  const size_t n = static_cast<size_t>(eol.pos);
  if (n > limits_.maxLine) {
    tooLong = true;
    return false;
  }
  line.resize(n);
  if (n) evbuffer_remove(in, line.data(), n);
  evbuffer_drain(in, eolLength);
  // 2 for CRLF and 1 for a bare LF; step uses it to refuse bare LFs in the chunk framing.
  lastEolLength_ = eolLength;
  bodyRead_ += n + eolLength;
  return true;
}

RequestReader::Result RequestReader::readHead(evbuffer *in) {
  // Empty lines before a request line are ignored (RFC 9112, 2.2), a few.
  for (int skipped = 0; skipped < 4 && !scanned_;) {
    unsigned char first[2];
    const ev_ssize_t got = evbuffer_copyout(in, first, 2);
    if (got >= 1 && first[0] == '\n') {
      evbuffer_drain(in, 1);
    } else if (got == 2 && first[0] == '\r' && first[1] == '\n') {
      evbuffer_drain(in, 2);
    } else {
      break;
    }
    sawLeadingLine_ = true;
    ++skipped;
  }
  const size_t available = evbuffer_get_length(in);
  if (!available) return Result::kNeedMore;
  sawLeadingLine_ = true;
  const size_t cap = limits_.maxHeadBytes + 2; // the final empty line
  // Bounds how much pullup has to make contiguous, however much body or pipelined input is already
  // buffered.
  const size_t window = available < cap ? available : cap;
  const char *p = reinterpret_cast<const char *>(evbuffer_pullup(in, static_cast<ev_ssize_t>(window)));
  if (!p) return reject(431, "request head too large");
  if (lines_ == 0) {
    // A request line begins with a method, a token, and a space: a byte that
    // cannot stand there (a TLS handshake's first byte, say) is refused as
    // it arrives, not when the head's time-out ends the wait.
    for (size_t i = 0; i < window && p[i] != ' '; ++i)
      if (!isTokenChar(static_cast<unsigned char>(p[i]))) return reject(400, "bad request line");
  }
  size_t headEnd = 0;
  // scanned_ and lines_ persist between calls, so complete lines are not searched again. Offsets
  // are kept and not pointers, as pullup may move the bytes.
  while (scanned_ < window) {
    const char *nl = static_cast<const char *>(std::memchr(p + scanned_, '\n', window - scanned_));
    if (!nl) break;
    size_t n = static_cast<size_t>(nl - (p + scanned_));
    if (n && p[scanned_ + n - 1] == '\r') --n;
    // With no line counted yet this is the request line, hence 414; later lines are headers and
    // get 431.
    if (n > limits_.maxLine) return reject(lines_ ? 431 : 414, lines_ ? "header line too long" : "request line too long");
    scanned_ = static_cast<size_t>(nl - p) + 1;
    if (n == 0) {
      headEnd = scanned_;
      break;
    }
    // The extra one is the request line, which lines_ counts as well.
    if (++lines_ > limits_.maxHeaders + 1) return reject(431, "too many header lines");
  }
  if (!headEnd) {
    // Still no empty line. More input can only lengthen the open line and the head, so either one
    // past its limit is refused now.
    if (available - scanned_ > limits_.maxLine)
      return reject(lines_ ? 431 : 414, lines_ ? "header line too long" : "request line too long");
    if (available >= cap) return reject(431, "request head too large");
    return Result::kNeedMore;
  }
  // p points into the input, so parsing has to come before the drain. kNeedMore from parseHead
  // means no line was refused.
  const Result r = parseHead(p, headEnd);
  evbuffer_drain(in, headEnd);
  if (r != Result::kNeedMore) return r;
  return headComplete();
}

// Expects a head that ends with its empty line, as readHead found it; the memchr result is used
// without a null check because of that.
RequestReader::Result RequestReader::parseHead(const char *head, size_t length) {
  size_t pos = 0;
  bool first = true;
  while (pos < length) {
    const char *nl = static_cast<const char *>(std::memchr(head + pos, '\n', length - pos));
    size_t n = static_cast<size_t>(nl - (head + pos));
    if (n && head[pos + n - 1] == '\r') --n;
    if (n == 0) break;
    const Result r = first ? parseRequestLine(head + pos, n) : parseHeader(head + pos, n);
    if (r != Result::kNeedMore) return r;
    first = false;
    pos = static_cast<size_t>(nl - head) + 1;
  }
  return Result::kNeedMore;
}

RequestReader::Result RequestReader::parseRequestLine(const char *line, size_t n) {
  const char *end = line + n;
  const char *p = line;
  while (p < end && isTokenChar(static_cast<unsigned char>(*p))) ++p;
  // Exactly one space separates the parts: a second space before the target makes the target empty
  // and fails below.
  if (p == line || p == end || *p != ' ') return reject(400, "bad request line");
  const char *target = ++p;
  while (p < end && *p != ' ') {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) return reject(400, c == 0 ? "NUL byte in the request target" : "control byte in the request target");
    ++p;
  }
  if (p == target || p == end) return reject(400, "bad request line");
  const std::string method(line, static_cast<size_t>(target - 1 - line));
  const std::string path(target, static_cast<size_t>(p - target));
  // Comes after the syntax checks, so a well-formed but unserved method such as "M-SEARCH" gets
  // 501, and garbage gets 400.
  if (!isServedMethod(method)) return reject(501, "method not implemented");
  if (const char *why = badTarget(path)) return reject(path == "*" ? 501 : 400, why);
  const char *version = p + 1;
  const size_t vn = static_cast<size_t>(end - version);
  // Eight bytes exactly, as in "HTTP/1.1", so a trailing space or a fourth word is refused too.
  if (vn != 8 || std::memcmp(version, "HTTP/", 5) != 0 || version[6] != '.' || version[5] < '0' || version[5] > '9' ||
      version[7] < '0' || version[7] > '9')
    return reject(400, "bad HTTP version");
  if (version[5] != '1') return reject(505, "HTTP major version not supported");
  // A later minor version of 1 is answered as the highest one spoken here.
  minor_ = version[7] == '0' ? 0 : 1;
  // Starts the rebuilt head; parseHeader appends to it. Single spaces and CRLF replace whatever
  // line ending came in.
  head_ = method + " " + path + (minor_ ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  return Result::kNeedMore;
}

RequestReader::Result RequestReader::parseHeader(const char *line, size_t n) {
  if (isOws(line[0])) return reject(400, "obsolete line folding");
  if (++headers_ > limits_.maxHeaders) return reject(431, "too many header lines");
  size_t i = 0;
  while (i < n && isTokenChar(static_cast<unsigned char>(line[i]))) ++i;
  if (i == n) return reject(400, "header line without a colon");
  if (line[i] != ':') {
    if (isOws(line[i])) {
      // The name ended at a blank. A colon further on means white space before the colon; with
      // none the line has no name and value at all.
      return std::memchr(line + i, ':', n - i) ? reject(400, "white space before the colon")
                                                : reject(400, "header line without a colon");
    }
    if (line[i] == 0 || line[i] == '\r' || static_cast<unsigned char>(line[i]) < 0x20) return reject(400, badByteReason(line[i]));
    return reject(400, "bad character in a header name");
  }
  if (i == 0) return reject(400, "header line without a name");
  if (const char *bad = badValueByte(line + i + 1, n - i - 1)) return reject(400, badByteReason(*bad));
  const std::string name(line, i);
  const std::string value = trimmed(line + i + 1, line + n);
  const char *key = name.c_str();
  if (strcasecmp(key, "Content-Length") == 0) {
    bool bad = false;
    // hasLength_ and length_ persist, so lists and repeated headers follow one rule: "5, 5" is
    // accepted as 5, "5, 6" is refused.
    forEachListElement(value, [&](const std::string &element) {
      uint64_t v = 0;
      if (!parseDecimal(element, v) || (hasLength_ && v != length_)) bad = true;
      hasLength_ = true;
      length_ = v;
    });
    if (bad || !hasLength_) return reject(400, "conflicting or malformed Content-Length");
    // Returns without appending to head_: the received framing headers are dropped, and finish
    // writes a single length when framed_ is set.
    framed_ = true;
    return Result::kNeedMore;
  }
  if (strcasecmp(key, "Transfer-Encoding") == 0) {
    sawTransferEncoding_ = true;
    framed_ = true;
    forEachListElement(value, [&](const std::string &element) {
      const size_t semicolon = element.find(';');
      const std::string coding =
          trimmed(element.data(), element.data() + (semicolon == std::string::npos ? element.size() : semicolon));
      // Any coding after "chunked" trips this, also one in a later Transfer-Encoding header. The
      // verdict waits for headComplete.
      if (chunked_) chunkedNotLast_ = true;
      if (strcasecmp(coding.c_str(), "chunked") == 0) chunked_ = true;
      else unknownCoding_ = true;
    });
    return Result::kNeedMore;
  }
  if (strcasecmp(key, "Expect") == 0 && strcasecmp(value.c_str(), "100-continue") == 0) {
    // Not passed on, since the reader answers it itself by returning kContinue.
    expectContinue_ = true;
    return Result::kNeedMore;
  }
  if (strcasecmp(key, "Host") == 0) {
    ++hosts_;
    // One authority, or empty; a list of them ("a, b") is malformed too.
    if (!value.empty() && badAuthority(value, "x", "x")) badHost_ = true;
  }
  if (strcasecmp(key, "Connection") == 0) {
    if (listsOption(value.c_str(), "close")) closeAfter_ = true;
    if (listsOption(value.c_str(), "keep-alive")) keepAlive10_ = true;
  }
  head_.append(name).append(": ").append(value).append("\r\n");
  return Result::kNeedMore;
}

// Runs once the whole head is parsed, because these rules depend on headers that may come in
// either order.
RequestReader::Result RequestReader::headComplete() {
  if (hosts_ > 1) return reject(400, "more than one Host header");
  if (badHost_) return reject(400, "malformed Host header");
  if (hosts_ == 0 && minor_ == 1) return reject(400, "no Host header in an HTTP/1.1 request");
  if (unknownCoding_) return reject(501, "transfer coding not implemented");
  if (sawTransferEncoding_ && minor_ == 0) return reject(400, "Transfer-Encoding in an HTTP/1.0 request");
  if (chunkedNotLast_ || (sawTransferEncoding_ && !chunked_)) return reject(400, "chunked is not the final transfer coding");
  if (chunked_ && hasLength_) {
    // Read as chunked; such a request may be an attempt to smuggle one past
    // a proxy, so the connection does not serve another.
    hasLength_ = false;
    closeAfter_ = true;
  }
  // HTTP/1.0 closes unless keep-alive was asked for. closeAfter_ is not cleared here, so "close"
  // wins when both options are listed.
  if (minor_ == 0 && !keepAlive10_) closeAfter_ = true;
  // Refused before a body byte is read. Chunked bodies have no length yet and are checked chunk by
  // chunk in step.
  if (hasLength_ && length_ > limits_.maxBody) return reject(413, "request body larger than the limit");
  if (!body_) body_ = evbuffer_new();
  if (!body_) return reject(400, "out of memory");
  const bool bodyFollows = chunked_ || (hasLength_ && length_ > 0);
  if (chunked_) {
    state_ = State::kChunkSize;
  } else if (bodyFollows) {
    remaining_ = length_;
    state_ = State::kLength;
  } else {
    return finish();
  }
  // Only reached when a body follows, so a request without one is finished above and gets no
  // kContinue.
  return expectContinue_ ? Result::kContinue : Result::kNeedMore;
}

// Expects body_ to exist, which headComplete sees to. The body's charge is kept, because its bytes
// stay in memory within request_.
RequestReader::Result RequestReader::finish() {
  if (!request_) request_ = evbuffer_new();
  if (!request_) return reject(400, "out of memory");
  const size_t bodyLength = evbuffer_get_length(body_);
  // Uses the bytes actually collected: chunks of 5 and 3 bytes become "Content-Length: 8". A
  // request without framing headers gets no length line.
  if (framed_) head_.append("Content-Length: ").append(std::to_string(bodyLength)).append("\r\n");
  head_.append("\r\n");
  evbuffer_add(request_, head_.data(), head_.size());
  evbuffer_add_buffer(request_, body_);
  state_ = State::kDone;
  return Result::kRequest;
}

} // namespace Pellam::Networking
