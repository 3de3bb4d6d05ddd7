/*
 * Carries an error as a code plus a linked chain of records, newest first. Setting a non-zero code
 * puts a new record in front and keeps the earlier ones as its causes, while code 0 drops the
 * chain. Copies of an Err share the chain through reference counts, and the last one to let go
 * frees it. The setters return false for an error and true for success, so a caller can return
 * their result directly.
 */
#include "pellam_err.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Pellam {
namespace Detail {

/// One immutable record of an Err chain.
struct ErrRecord {
  int32_t refs = 1; ///< plain: a chain is used on one thread at a time
  int32_t code = 0;
  ErrRecord *cause = nullptr;
  char *location = nullptr; ///< owned, may be null
  char message[511] = {};   ///< at most 510 characters
};

namespace {

// Walks the chain in a loop, so a long one needs no deep recursion, and stops at the first record
// someone else still holds. If A has cause B and a second Err also holds B, freeing A only lowers
// the count of B to 1.
void release(ErrRecord *r) noexcept {
  while (r && --r->refs == 0) {
    // Read before the delete, after which r is gone.
    ErrRecord *cause = r->cause;
    std::free(r->location);
    delete r;
    r = cause;
  }
}

void retain(ErrRecord *r) noexcept {
  if (r) ++r->refs;
}

// Returns a record whose single reference belongs to the caller, or null when memory runs out. A
// failed strdup only leaves the location null, which the readers accept.
ErrRecord *makeRecord(const char *location, int32_t code, const char *message) {
  ErrRecord *r = new (std::nothrow) ErrRecord;
  if (!r) return nullptr;
  r->code = code;
  if (location) {
    r->location = strdup(location);
  }
  if (message) {
    // The array starts zeroed and its last byte is not written, so a cut message is still
    // terminated.
    std::strncpy(r->message, message, sizeof r->message - 1);
  }
  return r;
}

// Index 0 is the newest record, and a negative index gives that one too. Past the end the result
// is null.
const ErrRecord *recordAt(const ErrRecord *r, int index) {
  while (r && index-- > 0) r = r->cause;
  return r;
}

} // namespace
} // namespace Detail

using Detail::ErrRecord;

Err::Err(const Err &other) noexcept : code(other.code), flags(other.flags), chain_(other.chain_) {
  Detail::retain(chain_);
}

// The chain changes hands without touching its count, and the source is left as "no error".
Err::Err(Err &&other) noexcept : code(other.code), flags(other.flags), chain_(other.chain_) {
  other.code = 0;
  other.flags = 0;
  other.chain_ = nullptr;
}

Err &Err::operator=(const Err &other) noexcept {
  if (this != &other) {
    Detail::retain(other.chain_);
    releaseChain();
    code = other.code;
    flags = other.flags;
    chain_ = other.chain_;
  }
  return *this;
}

Err &Err::operator=(Err &&other) noexcept {
  // Without this test a self-move would release the chain and then wipe the error.
  if (this != &other) {
    releaseChain();
    code = other.code;
    flags = other.flags;
    chain_ = other.chain_;
    other.code = 0;
    other.flags = 0;
    other.chain_ = nullptr;
  }
  return *this;
}

Err::~Err() { releaseChain(); }

void Err::releaseChain() noexcept {
  Detail::release(chain_);
  chain_ = nullptr;
}

// Also resets the flags, so needReport() can answer true again; setting code 0 leaves the flags
// alone.
void Err::clear() {
  releaseChain();
  code = 0;
  flags = 0;
}

// The variadic setters that report an error go through here. The text is formatted while the old
// chain is intact, so args may point into its messages.
pmbool Err::setErrorVA(int newCode, const char *file, int line, const char *format, va_list args) {
  if (newCode == 0) {
    releaseChain();
    code = 0;
    return true;
  }
  code = newCode;
  char location[600];
  const char *loc = nullptr;
  if (file) {
    std::snprintf(location, sizeof location, "%s:%d", file, line);
    loc = location;
  }
  char message[2048];
  if (format) {
    std::vsnprintf(message, 2047, format, args); // at most 2046 characters
  } else {
    std::strcpy(message, "unspecified error");
  }
  ErrRecord *r = Detail::makeRecord(loc, newCode, message);
  // If no record could be made, the code is still set and the older chain stays as it was.
  if (r) {
    r->cause = chain_; // the old head's reference moves into the record
    chain_ = r;
  }
  return false;
}

pmbool Err::setError(int newCode, const char *file, int line, const char *format, ...) {
  code = newCode;
  if (newCode == 0) {
    releaseChain();
    return true;
  }
  va_list args;
  va_start(args, format);
  setErrorVA(newCode, file, line, format, args);
  va_end(args);
  return false;
}

// Replaces the old chain instead of adding to it. Code 0 with a failing utility chain becomes
// kErrInternal, so an error cannot pass as success.
pmbool Err::setError(int newCode, const ZnUtils::ErrorCode &chain) {
  if (newCode == 0 && !chain.isError()) {
    releaseChain();
    code = 0;
    return true;
  }
  if (newCode == 0) newCode = kErrInternal;
  // The utility records are copied into records of our own (owned
  // location texts), newest first; the context names the location.
  ErrRecord *head = nullptr;
  // tail points at the link to fill next, which keeps the source order. If memory runs out, the
  // records copied so far are kept.
  ErrRecord **tail = &head;
  for (const ZnUtils::ErrorCode::Record *u = chain.head(); u; u = u->cause) {
    ErrRecord *r = Detail::makeRecord(u->context, u->code, u->message);
    if (!r) break;
    *tail = r;
    tail = &r->cause;
  }
  releaseChain();
  chain_ = head;
  code = newCode;
  return false;
}

Err Err::Make(int newCode, const char *file, int line, const char *format, ...) {
  Err e;
  if (newCode == 0) return e;
  va_list args;
  va_start(args, format);
  e.setErrorVA(newCode, file, line, format, args);
  va_end(args);
  return e;
}

pmbool Err::setApplicationError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  setErrorVA(kErrApplication, nullptr, 0, format, args);
  va_end(args);
  return false;
}

// Null means no error; an empty string means an error without a record. The text belongs to the
// chain and goes when the last reference to its record is released.
const char *Err::getErrMsg() const {
  if (code == 0) return nullptr;
  return chain_ ? chain_->message : "";
}

ZnUtils::CharString Err::getFullErrMsg() const {
  if (code == 0) return ZnUtils::CharString();
  const char *loc = chain_ && chain_->location ? chain_->location : "";
  const char *msg = chain_ ? chain_->message : "";
  // The 32 extra bytes cover the brackets, spaces, terminator and a code of up to 11 characters,
  // as in "a.cpp:12 [5] text".
  const size_t size = std::strlen(loc) + std::strlen(msg) + 32;
  char *text = static_cast<char *>(std::malloc(size));
  if (!text) return ZnUtils::CharString();
  std::snprintf(text, size, "%s [%d] %s", loc, code, msg);
  ZnUtils::CharString result(text);
  std::free(text);
  return result;
}

// Answers true once, then false until clear(). The mark is copied with the Err, so a copy of a
// reported error is not reported again.
bool Err::needReport() {
  if (flags & 1u) return false;
  flags |= 1u;
  return true;
}

// Null can mean either no such record or a record without a location.
const char *Err::getLocation(int index) const {
  const ErrRecord *r = Detail::recordAt(chain_, index);
  return r ? r->location : nullptr;
}

const char *Err::getMessage(int index) const {
  const ErrRecord *r = Detail::recordAt(chain_, index);
  return r ? r->message : nullptr;
}

int32_t Err::getRecordCode(int index) const {
  const ErrRecord *r = Detail::recordAt(chain_, index);
  return r ? r->code : 0;
}

int Err::chainLength() const {
  int n = 0;
  for (const ErrRecord *r = chain_; r; r = r->cause) ++n;
  return n;
}

} // namespace Pellam
