/*
 * Builds outgoing multipart/form-data bodies, takes incoming ones apart, and collects a request's
 * headers and query parameters. On the way out, parts queue in a linked list as finished header
 * and data bytes, and getRequestBody joins them around a boundary, generating one if none was set.
 * On the way in, gatherRequestHeaders looks for the boundary in the content type, and
 * parseMultipartBody cuts the form's body at the boundary it is given. Parsed items hold offsets
 * into the form's own buffer, so that buffer must stay unchanged while they are in use.
 */
#include "pellam_multipart.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <event2/buffer.h>

namespace Pellam::Networking {

namespace {

// The generator behind boundaries: a xorshift step and a multiplier.
struct BoundaryRandom {
  // The start value is fixed, so each fresh generator yields the same sequence. Boundaries differ
  // only because generateBoundary draws again after a clash.
  uint64_t state = 0xab296e9f74135b8cull;
  uint32_t next() {
    state ^= state >> 20;
    state ^= state << 41;
    state ^= state >> 5;
    return static_cast<uint32_t>(state) * 0xe116586du;
  }
};

bool bufferContains(const Buffer &b, const char *text, size_t n) {
  if (!b.evbuf() || b.getLength() < n) return false;
  return evbuffer_search(b.evbuf(), text, n, nullptr).pos >= 0;
}

bool textContains(const ZnUtils::CharString &s, const char *text) {
  return s.ptr() && std::strstr(s.ptr(), text) != nullptr;
}

// The blank line is written even without headers, because the parser takes it as the point where
// the data begins.
void writeHeaderLines(Buffer &out, const Headers *headers) {
  if (headers) {
    for (Headers::const_iterator it = headers->enumerate(); !it.atEnd(); it.next()) {
      const char *name = it.keyName();
      out.appendf("%s: %s\r\n", name ? name : "", it.valueText() ? it.valueText() : "");
    }
  }
  out.append("\r\n", 2);
}

} // namespace

// --- Outgoing ---

MultipartFormRequest::~MultipartFormRequest() {
  while (Part *p = first_) {
    first_ = p->next;
    delete p;
  }
  std::free(boundary_);
}

void MultipartFormRequest::appendPart(const Headers *headers, Buffer &data) {
  auto *p = new Part;
  // Headers and data go into one buffer, so the clash search in generateBoundary covers both.
  writeHeaderLines(p->bytes, headers);
  p->bytes.appendBuf(data);
  (last_ ? last_->next : first_) = p;
  last_ = p;
}

void MultipartFormRequest::appendPart(const Headers *headers, const void *bytes, unsigned length) {
  Buffer data;
  if (bytes) data.append(bytes, length);
  appendPart(headers, data);
}

// Null discards the current boundary, and the next getRequestBody then generates one. A boundary
// set here is used as given, without the clash search.
void MultipartFormRequest::setBoundary(const char *boundary) {
  std::free(boundary_);
  boundary_ = boundary ? strdup(boundary) : nullptr;
}

// Draws candidates until one occurs in neither the preamble, the epilogue nor a part. Call it only
// while boundary_ is null, since the final assignment frees no earlier string.
void MultipartFormRequest::generateBoundary() {
  BoundaryRandom random;
  char candidate[64];
  for (;;) {
    const uint32_t o1 = random.next(), o2 = random.next(), o3 = random.next();
    // Three numbers give at most 24 hex digits, so the longest candidate has 5 + 24 + 1 = 30
    // characters and fits the array with its terminator.
    std::snprintf(candidate, sizeof candidate, "----P%x%x%xN", o3, o2, o1);
    const size_t n = std::strlen(candidate);
    bool clash = textContains(preamble, candidate) || textContains(epilogue, candidate);
    for (Part *p = first_; p && !clash; p = p->next) clash = bufferContains(p->bytes, candidate, n);
    if (!clash) break;
  }
  boundary_ = strdup(candidate);
}

void MultipartFormRequest::getRequestBody(Buffer &body, ZnUtils::CharString *contentType) {
  if (!boundary_) generateBoundary();
  Buffer out;
  if (!preamble.empty()) out.append(preamble.ptr(), static_cast<size_t>(preamble.length()));
  for (Part *p = first_; p; p = p->next) {
    // The leading CR LF belongs to the delimiter, not to the data before it. With no preamble the
    // body therefore starts with an empty line, which parseMultipartBody skips.
    out.appendf("\r\n--%s\r\n", boundary_);
    out.appendBuf(p->bytes);
  }
  out.appendf("\r\n--%s--\r\n", boundary_);
  if (!epilogue.empty()) out.append(epilogue.ptr(), static_cast<size_t>(epilogue.length()));
  body.moveAssign(&out);
  if (contentType) {
    std::string type = std::string("multipart/form-data; boundary=") + boundary_;
    *contentType = type.c_str();
  }
}

// --- Incoming ---

MultipartForm::~MultipartForm() {
  while (Item *i = first) {
    first = i->next;
    delete i;
  }
}

// Null also stands for an item with no data, so check dataLength before treating it as an error.
const unsigned char *MultipartForm::getDataBytes(const Item *item) const {
  if (!dataBase || !item || item->dataLength <= 0) return nullptr;
  return dataBase + item->dataOffset;
}

int MultipartForm::itemCount() const {
  int n = 0;
  for (Item *i = first; i; i = i->next) ++n;
  return n;
}

// Removes the preamble and first delimiter line from form.body, then reads parts until the closing
// delimiter. On failure, items completed earlier stay linked in the form and are freed by its
// destructor, so a false result can leave a partly filled form.
bool parseMultipartBody(MultipartForm &form, const char *boundary, uint64_t maxBytes) {
  if (!boundary || !*boundary) return false;
  const size_t total = form.body.getLength();
  // Item lengths are stored as int32_t; the first limit keeps that cast from overflowing whatever
  // maxBytes allows.
  if (total > 0x7fffffff || total > maxBytes) return false;
  evbuffer *ev = form.body.evbuf();
  if (!ev) return false;
  const size_t blen = std::strlen(boundary);
  std::string preamble;

  // Preamble: CR LF lines from the front, up to the first delimiter line.
  for (;;) {
    size_t eolLength = 0;
    const evbuffer_ptr eol = evbuffer_search_eol(ev, nullptr, &eolLength, EVBUFFER_EOL_CRLF_STRICT);
    if (eol.pos < 0) return false;
    const size_t lineLength = static_cast<size_t>(eol.pos);
    // Makes the line and its CR LF contiguous. The pointer is good only until the drain, so the
    // text is compared and copied first.
    const char *line = reinterpret_cast<const char *>(evbuffer_pullup(ev, static_cast<ev_ssize_t>(lineLength + 2)));
    if (!line) return false;
    if (lineLength >= 2 + blen && line[0] == '-' && line[1] == '-' && std::memcmp(line + 2, boundary, blen) == 0) {
      // The first delimiter line must end right after the boundary. For boundary "ab", "--ab" has
      // length 4 and is accepted, while "--ab--" has length 6 and fails the whole parse.
      const bool exact = lineLength == 2 + blen;
      evbuffer_drain(ev, lineLength + 2);
      if (!exact) return false;
      break;
    }
    // Empty lines are dropped and the others joined by one line feed: "a", "", "b" becomes "a\nb".
    if (lineLength > 0) {
      if (!preamble.empty()) preamble += '\n';
      preamble.append(line, lineLength);
    }
    evbuffer_drain(ev, lineLength + 2);
  }
  form.preamble = preamble.c_str();

  // The rest is made contiguous once; items are offsets into it.
  const size_t rest = evbuffer_get_length(ev);
  // Must come after the last drain, because offsets count from the byte after the first delimiter
  // line and a later change to the buffer could move it.
  const unsigned char *base = rest ? static_cast<const unsigned char *>(evbuffer_pullup(ev, -1)) : nullptr;
  form.dataBase = base;
  if (!base) return false;
  size_t pos = 0;
  int parts = 0;
  for (;;) {
    if (++parts > MultipartForm::kMaxParts) return false;
    auto *item = new MultipartForm::Item;
    item->headers.setUnquoteValuesIfNeeded();
    bool ok = true;
    // Header lines.
    for (;;) {
      // pos never passes rest, so these unsigned subtractions cannot wrap.
      if (rest - pos < 2) {
        ok = false;
        break;
      }
      const unsigned char *start = base + pos;
      const size_t left = rest - pos;
      size_t n = 0;
      bool found = false;
      // Stopping one byte early keeps start[n + 1] inside the buffer. A zero byte ends the search
      // and makes the part invalid.
      for (; n + 1 < left; ++n) {
        if (start[n] == 0) break;
        if (start[n] == '\r' && start[n + 1] == '\n') {
          found = true;
          break;
        }
      }
      if (!found) {
        ok = false;
        break;
      }
      if (n == 0) {
        pos += 2;
        break;
      }
      const char *line = reinterpret_cast<const char *>(start);
      const void *colon = std::memchr(line, ':', n);
      if (!colon || colon == line) {
        ok = false;
        break;
      }
      const size_t nameLength = static_cast<size_t>(static_cast<const char *>(colon) - line);
      size_t v = nameLength + 1;
      while (v < n && (line[v] == ' ' || line[v] == '\t')) ++v;
      std::string name(line, nameLength);
      // For "Content-Type: x", nameLength is 12, v moves from 13 to 14 and n is 15, leaving a
      // value of length 1. A value of only blanks is passed as null with length 0.
      item->headers.set(name.c_str(), static_cast<int32_t>(nameLength), v < n ? line + v : nullptr,
                        v < n ? static_cast<int32_t>(n - v) : 0, false);
      if (item->headers.hasError()) {
        ok = false;
        break;
      }
      pos += n + 2;
    }
    // Data up to CR LF "--" boundary.
    size_t delimiter = 0;
    bool haveDelimiter = false;
    if (ok) {
      // Room for CR LF, two dashes, the boundary and two more bytes, either a CR LF or the closing
      // dashes. Keeping p + need within rest makes the fixed-index reads and the memcmp below stay
      // in bounds.
      const size_t need = blen + 6;
      for (size_t p = pos; p + need <= rest; ++p) {
        const void *hit = std::memchr(base + p, '\r', rest - need - p + 1);
        if (!hit) break;
        p = static_cast<size_t>(static_cast<const unsigned char *>(hit) - base);
        if (base[p + 1] == '\n' && base[p + 2] == '-' && base[p + 3] == '-' &&
            std::memcmp(base + p + 4, boundary, blen) == 0) {
          delimiter = p;
          haveDelimiter = true;
          break;
        }
      }
      if (!haveDelimiter) ok = false;
    }
    bool closing = false;
    size_t after = 0;
    if (ok) {
      after = delimiter + 4 + blen;
      if (rest - after >= 4 && base[after] == '-' && base[after + 1] == '-') {
        closing = true;
        after += 2;
      }
      if (rest - after < 2 || base[after] != '\r' || base[after + 1] != '\n') ok = false;
    }
    if (!ok) {
      delete item;
      return false;
    }
    item->dataOffset = static_cast<int64_t>(pos);
    item->dataLength = static_cast<int32_t>(delimiter - pos);
    (form.last ? form.last->next : form.first) = item;
    form.last = item;
    pos = after + 2;
    if (closing) {
      const char *tail = reinterpret_cast<const char *>(base + pos);
      // The buffer has no terminator, so the epilogue ends at the first zero byte or at the end of
      // the body.
      form.epilogue.assign(tail, static_cast<int64_t>(strnlen(tail, rest - pos)));
      return true;
    }
  }
}

IncomingRequestInfo::~IncomingRequestInfo() {
  std::free(boundary);
  while (QueryNode *n = queryFirst) {
    queryFirst = n->next;
    delete n;
  }
}

void gatherQueryParameters(IncomingRequestInfo &info, const HeaderPair *pairs, int count) {
  for (int i = 0; i < count; ++i) {
    auto *n = new IncomingRequestInfo::QueryNode{pairs[i].name, pairs[i].value, nullptr};
    (info.queryLast ? info.queryLast->next : info.queryFirst) = n;
    info.queryLast = n;
  }
  info.flags |= IncomingRequestInfo::kQueryGathered;
}

// The first of several equal names wins. Null means the name is absent; a parameter without a
// value gives an empty string.
const char *findQueryParameter(const IncomingRequestInfo &info, const char *name) {
  if (!name) return nullptr;
  for (const IncomingRequestInfo::QueryNode *n = info.queryFirst; n; n = n->next)
    if (n->name && std::strcmp(n->name, name) == 0) return n->value ? n->value : "";
  return nullptr;
}

// Expects the text after the media type, and writes the output only on success. From charset=x;
// boundary="ab"; z it skips the first parameter, strips the quotes and yields ab. An empty value
// or a missing closing quote gives false.
bool findBoundaryParameter(const char *p, ZnUtils::CharString &boundary) {
  if (!p) return false;
  while (*p) {
    if (std::strncmp(p, "boundary=", 9) == 0) {
      p += 9;
      const bool quoted = *p == '"';
      if (quoted) ++p;
      const char *end = std::strchr(p, ';');
      const char *stop = end ? end : p + std::strlen(p);
      if (end)
        while (stop > p && stop[-1] == ' ') --stop;
      if (quoted) {
        if (stop == p || stop[-1] != '"') return false;
        --stop;
      }
      if (stop <= p) return false;
      boundary.assign(p, stop - p);
      return true;
    }
    bool inQuotes = false;
    // Semicolons inside quotes do not end a parameter, so name="a;boundary=b"; boundary=c yields
    // c.
    while (*p && (inQuotes || *p != ';')) {
      if (*p == '"') inQuotes = !inQuotes;
      ++p;
    }
    if (*p == ';') ++p;
    while (*p == ' ') ++p;
  }
  return false;
}

void gatherRequestHeaders(IncomingRequestInfo &info, const HeaderPair *headers, int count) {
  info.requestHeaders.setUseExternalStrings();
  for (int i = 0; i < count; ++i) {
    if (!headers[i].name) continue;
    info.requestHeaders.set(headers[i].name, -1, headers[i].value, headers[i].value ? -1 : 0, false);
  }
  if (info.requestHeaders.hasError()) info.flags |= IncomingRequestInfo::kFaulty;
  Headers::const_iterator type = info.requestHeaders.find(Atom::key(Atom::kContentType), 0);
  // The comparison is case-sensitive and covers 20 characters including the semicolon. Other
  // content types set neither a boundary nor the faulty flag here.
  if (!type.atEnd() && std::strncmp(type.valueText(), "multipart/form-data;", 20) == 0) {
    const char *params = type.valueText() + 20;
    while (*params == ' ') ++params;
    ZnUtils::CharString b;
    // An existing boundary is kept, and the request is then marked faulty just as when none can be
    // read.
    if (findBoundaryParameter(params, b) && !info.boundary) {
      info.boundary = strdup(b.c_str());
      info.flags |= IncomingRequestInfo::kBoundaryFound;
    } else {
      info.flags |= IncomingRequestInfo::kFaulty;
    }
  }
  info.flags |= IncomingRequestInfo::kHeadersGathered;
}

} // namespace Pellam::Networking
