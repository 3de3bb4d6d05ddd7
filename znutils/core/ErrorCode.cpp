#include "znutils/core/ErrorCode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "znutils/core/CLocale.h"
#include "znutils/core/Format.h"
#include "znutils/core/OutOfMemory.h"
#include "znutils/core/TextBuffer.h"

namespace ZnUtils {

namespace {

// Message limit including the terminator: at most 510 characters remain.
constexpr int kMessageLimit = ErrorCode::kMessageSize - 1;

ErrorCode::Record *newRecord(const char *context, int32_t code, ErrorCode::Record *cause) {
  auto *r = static_cast<ErrorCode::Record *>(std::malloc(sizeof(ErrorCode::Record)));
  if (!r)
    return nullptr;
  r->context = context;
  r->message[0] = 0;
  r->code = code;
  r->cause = cause;
  r->freeFn = &std::free;
  r->refCount = 1;
  return r;
}

void keepRecord(void *) {}

// An error whose record cannot be allocated must still be an error: each
// thread keeps one "Out of memory" record that is never freed (its count
// starts far from 0).
ErrorCode::Record *spareRecord() {
  thread_local ErrorCode::Record spare{nullptr, "Out of memory", kOutOfMemoryCode, nullptr, &keepRecord, 1 << 30};
  ++spare.refCount;
  return &spare;
}

void formatMessage(ErrorCode::Record *r, const char *format, va_list args) {
  if (!format)
    return;
  const CLocaleScope c;
  // A format that fails leaves the buffer undefined: keep it terminated.
  if (std::vsnprintf(r->message, kMessageLimit, format, args) < 0)
    r->message[0] = 0;
}

// Drops one reference; records that reach 0 free themselves and then drop
// their cause the same way (iteratively, so long chains cannot overflow the
// stack).
void releaseRecord(ErrorCode::Record *r) noexcept {
  while (r && --r->refCount == 0) {
    ErrorCode::Record *cause = r->cause;
    r->cause = nullptr;
    r->freeFn(r);
    r = cause;
  }
}

} // namespace

ErrorCode::ErrorCode(const char *context, int32_t code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  *this = makeV(context, code, format, args);
  va_end(args);
}

ErrorCode ErrorCode::makeV(const char *context, int32_t code, const char *format, va_list args) {
  Record *r = newRecord(context, code, nullptr);
  if (!r)
    return ErrorCode(spareRecord());
  formatMessage(r, format, args);
  return ErrorCode(r);
}

void ErrorCode::makeFormatted(const char *context, int32_t code, const char *format, ...) {
  if (!format) {
    *this = ErrorCode(context, code, nullptr);
    return;
  }
  char message[kMessageSize] = {};
  {
    const CLocaleScope c;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  *this = ErrorCode(context, code, "%s", message);
}

ErrorCode::ErrorCode(const ErrorCode &other) noexcept : head_(other.head_) {
  if (head_)
    ++head_->refCount;
}

ErrorCode::ErrorCode(ErrorCode &&other) noexcept : head_(other.head_) { other.head_ = nullptr; }

ErrorCode::~ErrorCode() { release(); }

ErrorCode &ErrorCode::operator=(const ErrorCode &other) noexcept {
  if (head_ == other.head_)
    return *this;
  if (other.head_)
    ++other.head_->refCount;
  release();
  head_ = other.head_;
  return *this;
}

ErrorCode &ErrorCode::operator=(ErrorCode &&other) noexcept {
  if (this != &other) {
    release();
    head_ = other.head_;
    other.head_ = nullptr;
  }
  return *this;
}

ErrorCode ErrorCode::chain(ErrorCode &cause, const char *context, int32_t code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  ErrorCode result = chainV(cause, context, code, format, args);
  va_end(args);
  return result;
}

ErrorCode ErrorCode::chainV(ErrorCode &cause, const char *context, int32_t code, const char *format,
                            va_list args) {
  Record *r = newRecord(context, code, cause.head_);
  if (!r) // keep the cause rather than lose it
    return cause.head_ ? std::move(cause) : ErrorCode(spareRecord());
  cause.head_ = nullptr;
  formatMessage(r, format, args);
  return ErrorCode(r);
}

void ErrorCode::push(const char *context, int32_t code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  pushV(context, code, format, args);
  va_end(args);
}

void ErrorCode::pushV(const char *context, int32_t code, const char *format, va_list args) {
  Record *r = newRecord(context, code, head_);
  if (!r)
    return;
  formatMessage(r, format, args);
  head_ = r;
}

void ErrorCode::pushChain(const ErrorCode &other) {
  Record *first = nullptr;
  Record **link = &first;
  for (const Record *source = other.head_; source; source = source->cause) {
    Record *copy = newRecord(source->context, source->code, nullptr);
    if (!copy)
      break;
    std::memcpy(copy->message, source->message, kMessageLimit);
    copy->message[kMessageLimit] = 0;
    *link = copy;
    link = &copy->cause;
  }
  if (!first)
    return;
  *link = head_; // the chain's reference moves to the last copy
  head_ = first;
}

int32_t ErrorCode::getCode(int index) const noexcept {
  const Record *r = head_;
  for (int i = 0; r && i < index; ++i)
    r = r->cause;
  return index >= 0 && r ? r->code : 0; // no record at a negative index
}

CharString ErrorCode::getText() const {
  if (!head_)
    return CharString("No error");
  TextBuffer text(128, 1.7f);
  for (const Record *r = head_; r; r = r->cause) {
    if (r != head_)
      text.append(" | ");
    if (r->context) {
      text.append("[");
      text.append(r->context);
      text.append("] ");
    }
    text.appendInt(r->code, 10);
    if (r->message[0]) {
      text.append(": ");
      text.append(r->message);
    }
  }
  return text.toCharString();
}

void ErrorCode::formatText(char *buffer, int64_t size) const {
  // No buffer, or none of it: not even the terminator has room.
  if (!buffer || size <= 0)
    return;
  buffer[0] = 0;
  int64_t pos = 0;
  // Appends one piece; false when the buffer is (nearly) full or the piece
  // did not fit, which ends the text.
  auto piece = [&](int written) {
    if (written < 0) {
      pos = static_cast<int64_t>(std::strlen(buffer));
      return false;
    }
    pos += written;
    return true;
  };
  if (!head_) {
    if (size - pos >= 2)
      piece(snprintfChecked(buffer, size, "No error"));
    return;
  }
  for (const Record *r = head_; r; r = r->cause) {
    if (r != head_) {
      if (size - pos < 2 || !piece(snprintfChecked(buffer + pos, size - pos, " | ")))
        return;
    }
    if (r->context) {
      if (size - pos < 2 || !piece(snprintfChecked(buffer + pos, size - pos, "[%s] ", r->context)))
        return;
    }
    if (size - pos < 2)
      return;
    const int written = r->message[0] ? snprintfChecked(buffer + pos, size - pos, "%d: %s", r->code, r->message)
                                      : snprintfChecked(buffer + pos, size - pos, "%d", r->code);
    if (!piece(written))
      return;
  }
}

void ErrorCode::release() noexcept {
  releaseRecord(head_);
  head_ = nullptr;
}

} // namespace ZnUtils
