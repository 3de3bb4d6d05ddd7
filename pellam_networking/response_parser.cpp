// The client's incremental HTTP response parser.
#include "pellam_networking_private/ResponseParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <event2/buffer.h>
#include <strings.h>

namespace Pellam::Networking {

// Parses an HTTP response from a libevent buffer, however the input is split. reset starts a
// response and must be told if it answers a HEAD request, whose headers may announce a body that
// does not come. step runs the state machine and returns at events such as headers, body bytes or
// completion; callers repeat it until it needs input, completes or fails. headersComplete picks
// how the body ends, and atEof settles one that ends with the connection. Failures go through
// fail, and the error state lasts until the next reset.
void ResponseParser::reset(bool headRequest) {
  status = -1;
  headers.clear();
  hasContentLength = false;
  contentLength = 0;
  connectionClose = false;
  headersDone = false;
  error.clear();
  state_ = State::kStatus;
  head_ = headRequest;
  chunked_ = false;
  remaining_ = 0;
  headerBytes_ = 0;
  headerLines_ = 0;
  interimHeads_ = 0;
  interimBytes_ = 0;
}

// Messages are cut at 255 characters. Callers pass lineName() as an argument, so it is evaluated
// before state_ changes to kError and still names the line being read.
ResponseParser::Result ResponseParser::fail(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error = text;
  state_ = State::kError;
  return Result::kError;
}

std::string ResponseParser::lineName() const {
  switch (state_) {
  case State::kStatus: return "status line";
  case State::kHeaders: return "header line " + std::to_string(headerLines_ + 1);
  case State::kTrailers: return "trailer line";
  case State::kChunkSize: return "chunk size line";
  default: return "line after a chunk";
  }
}

// On true the caller owns line and must free it on every path. On false r holds the result to
// return and there is nothing to free.
bool ResponseParser::readLine(evbuffer *in, char *&line, size_t &length, Result &r) {
  evbuffer_ptr eol = evbuffer_search_eol(in, nullptr, nullptr, EVBUFFER_EOL_CRLF);
  const size_t limit = kMaxLine;
  // Checked before the line is copied out, for finished and unfinished lines alike, so an endless
  // line fails instead of growing the buffer.
  if (eol.pos < 0 ? evbuffer_get_length(in) > limit : static_cast<size_t>(eol.pos) > limit) {
    r = fail("%s longer than the limit of %zu bytes", lineName().c_str(), limit);
    return false;
  }
  if (eol.pos < 0) {
    r = Result::kNeedMore;
    return false;
  }
  line = evbuffer_readln(in, &length, EVBUFFER_EOL_CRLF);
  if (!line) {
    r = fail("no memory for the %s (%zu bytes)", lineName().c_str(), static_cast<size_t>(eol.pos));
    return false;
  }
  // The line is a C string from here on: a NUL or a CR inside it would cut
  // or hide part of it.
  if (std::memchr(line, 0, length) || std::memchr(line, '\r', length)) {
    r = fail("%s %s", std::memchr(line, 0, length) ? "NUL byte in the" : "bare CR in the", lineName().c_str());
    std::free(line);
    return false;
  }
  return true;
}

static bool parseDecimal(const char *text, uint64_t &out) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t d = static_cast<uint64_t>(*p - '0');
    // Refuses a digit that would push the value past UINT64_MAX, before the multiplication. out is
    // written only on success.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// Cuts the text in place and returns a pointer into it, so the result must not be freed and is
// valid only as long as the line.
static const char *trim(char *text) {
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = std::strlen(text);
  while (n && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = 0;
  return text;
}

ResponseParser::Result ResponseParser::headersComplete() {
  if (status >= 100 && status < 200) { // interim: the real response follows
    // Counted across the heads, so that endless interim heads end: each
    // one starts the head's own limits afresh.
    const int heads = interimHeads_ + 1;
    const size_t bytes = interimBytes_ + headerBytes_;
    if (heads > kMaxInterimHeads) return fail("more than the limit of %d interim (1xx) responses", kMaxInterimHeads);
    if (bytes > kMaxHeaderBytes)
      return fail("interim (1xx) responses longer than the limit of %zu bytes together", kMaxHeaderBytes);
    // reset clears the counters and the HEAD flag, so they are saved and put back. kNeedMore tells
    // step to carry on with the next status line.
    const bool head = head_;
    reset(head);
    interimHeads_ = heads;
    interimBytes_ = bytes;
    return Result::kNeedMore;
  }
  headersDone = true;
  // The order matters: HEAD, 204 and 304 have no body whatever the headers say, and chunked
  // outranks Content-Length. With neither, the body runs until the connection closes.
  if (head_ || status == 204 || status == 304) state_ = State::kDone;
  else if (chunked_) state_ = State::kChunkSize;
  else if (hasContentLength) {
    remaining_ = contentLength;
    state_ = remaining_ ? State::kLength : State::kDone;
  } else state_ = State::kUntilClose;
  return Result::kHeaders;
}

ResponseParser::Result ResponseParser::step(evbuffer *in, evbuffer *bodyOut) {
  Result r = Result::kNeedMore;
  for (;;) {
    char *line = nullptr;
    size_t n = 0;
    switch (state_) {
    case State::kStatus: {
      if (!readLine(in, line, n, r)) return r;
      if (n == 0 && headerBytes_ == 0) { // tolerate a stray CRLF between responses
        std::free(line);
        // Marks the one empty line allowed here; a second finds headerBytes_ at 1 and fails as a
        // malformed status line.
        headerBytes_ = 1;
        continue;
      }
      int major = 0, minor = 0, code = 0;
      char sp = 0;
      // "HTTP/1.1 200" is 12 characters, so line[12] is readable and must be the terminator or the
      // space before a reason. "HTTP/1.1 2000" fails on it.
      const bool ok = n >= 12 && std::strncmp(line, "HTTP/", 5) == 0 &&
                      std::sscanf(line, "HTTP/%1d.%1d%c%3d", &major, &minor, &sp, &code) == 4 && sp == ' ' &&
                      major == 1 && code >= 100 && code <= 999 &&
                      (line[12] == 0 || line[12] == ' ');
      std::free(line);
      if (!ok) return fail("malformed status line");
      status = code;
      headerBytes_ = n;
      state_ = State::kHeaders;
      continue;
    }
    case State::kHeaders:
    case State::kTrailers: {
      if (!readLine(in, line, n, r)) return r;
      // Not restarted for trailers, so head and trailers share one limit. The 2 stands for the
      // line ending.
      headerBytes_ += n + 2;
      if (headerBytes_ > kMaxHeaderBytes) {
        std::free(line);
        return fail("header block longer than the limit of %zu bytes", kMaxHeaderBytes);
      }
      if (n == 0) {
        std::free(line);
        if (state_ == State::kTrailers) {
          state_ = State::kDone;
          continue;
        }
        r = headersComplete();
        // An interim head has just ended; the real one may already be in the same input.
        if (r == Result::kNeedMore) continue;
        return r;
      }
      if (state_ == State::kTrailers) { // trailers are read and dropped
        std::free(line);
        continue;
      }
      // Copied out before the counter moves and before line is freed, since the messages below are
      // built after the free.
      const std::string name = lineName();
      ++headerLines_;
      if (headers.count() >= kMaxHeaders) {
        std::free(line);
        return fail("more than the limit of %d header lines", kMaxHeaders);
      }
      char *colon = std::strchr(line, ':');
      // A line that starts with a blank would continue the header before it; such folding is
      // refused, not joined.
      if (!colon || colon == line || line[0] == ' ' || line[0] == '\t') {
        std::free(line);
        return fail("%s: %s", name.c_str(), colon ? "folded or without a name" : "no colon");
      }
      *colon = 0;
      for (char *p = line; *p; ++p)
        if (*p == ' ' || *p == '\t') {
          std::free(line);
          return fail("%s: white space in the header name", name.c_str());
        }
      const char *value = trim(colon + 1);
      if (strcasecmp(line, "Content-Length") == 0) {
        uint64_t v = 0;
        if (!parseDecimal(value, v)) {
          std::free(line);
          return fail("%s: malformed Content-Length", name.c_str());
        }
        // A repeated header with the same value is accepted. A list such as "5, 5" has already
        // failed in parseDecimal.
        if (hasContentLength && v != contentLength) {
          std::free(line);
          return fail("%s: conflicting Content-Length", name.c_str());
        }
        hasContentLength = true;
        contentLength = v;
      } else if (strcasecmp(line, "Transfer-Encoding") == 0) {
        // The value must be "chunked" alone; other codings and lists fail, because the body would
        // otherwise be handed on still encoded.
        if (strcasecmp(value, "chunked") != 0) {
          std::free(line);
          return fail("%s: unsupported transfer coding", name.c_str());
        }
        chunked_ = true;
      } else if (strcasecmp(line, "Connection") == 0 && strcasecmp(value, "close") == 0) {
        connectionClose = true;
      }
      headers.set(line, -1, value, -1, false);
      std::free(line);
      if (headers.hasError()) return fail("%s refused by the header set", name.c_str());
      continue;
    }
    case State::kLength:
    case State::kChunkData: {
      const size_t avail = evbuffer_get_length(in);
      if (!avail) return Result::kNeedMore;
      const size_t take = avail < remaining_ ? avail : static_cast<size_t>(remaining_);
      evbuffer_remove_buffer(in, bodyOut, take);
      remaining_ -= take;
      // Changes state before kBody is returned, so the next call reports completion or reads the
      // line end after the chunk.
      if (!remaining_) state_ = state_ == State::kLength ? State::kDone : State::kChunkEnd;
      return Result::kBody;
    }
    case State::kChunkSize: {
      if (!readLine(in, line, n, r)) return r;
      uint64_t size = 0;
      int digits = 0;
      const char *p = line;
      for (; *p; ++p, ++digits) {
        const char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) break;
        // Fifteen hex digits are 60 bits, so size cannot overflow; a sixteenth digit fails even
        // after leading zeros.
        if (digits >= 15) {
          std::free(line);
          return fail("chunk size longer than 15 hex digits");
        }
        size = size * 16 + static_cast<uint64_t>(d);
      }
      // "1f;name=x" gives 31 and the extension is ignored; "1fz" and an empty line are malformed.
      const bool ok = digits > 0 && (*p == 0 || *p == ';' || *p == ' ' || *p == '\t');
      std::free(line);
      if (!ok) return fail("malformed chunk size line");
      remaining_ = size;
      state_ = size ? State::kChunkData : State::kTrailers;
      // The closing chunk of size 0 raises no event, so each kChunkBegin has its kChunkEnd once
      // the chunk's line end is read.
      if (size && reportChunks) return Result::kChunkBegin;
      continue;
    }
    case State::kChunkEnd: {
      if (!readLine(in, line, n, r)) return r;
      std::free(line);
      if (n != 0) return fail("chunk not followed by CRLF");
      state_ = State::kChunkSize;
      if (reportChunks) return Result::kChunkEnd;
      continue;
    }
    // Cannot complete by itself; only atEof ends this state.
    case State::kUntilClose: {
      const size_t avail = evbuffer_get_length(in);
      if (!avail) return Result::kNeedMore;
      evbuffer_remove_buffer(in, bodyOut, avail);
      return Result::kBody;
    }
    case State::kDone: return Result::kComplete;
    case State::kError: return Result::kError;
    }
  }
}

// Looks at the state and not at the input, so buffered bytes have to go through step first. A
// close is a normal end only for a body without a length or a response already complete.
ResponseParser::Result ResponseParser::atEof() {
  if (state_ == State::kUntilClose || state_ == State::kDone) {
    state_ = State::kDone;
    return Result::kComplete;
  }
  if (state_ == State::kError) return Result::kError;
  if (state_ == State::kStatus || state_ == State::kHeaders) return fail("connection closed inside the response head");
  // Of 100 announced bytes with 40 still to come, the message reports 60 of 100.
  if (state_ == State::kLength)
    return fail("connection closed after %llu of %llu body bytes",
                static_cast<unsigned long long>(contentLength - remaining_), static_cast<unsigned long long>(contentLength));
  return fail("connection closed inside the chunked body");
}

} // namespace Pellam::Networking
