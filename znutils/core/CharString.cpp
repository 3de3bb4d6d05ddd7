/*
 * Implements a reference-counted string that copies its text only on writing. Copies share one
 * Representation and raise its count; changes go through makeUnique, which resizes the block of a
 * sole owner or builds a private one when the text is shared. The length is not stored but
 * measured with strlen, so the text ends at its first zero byte. When an allocation fails nothing
 * is thrown, so the code checks both the representation and its text before use.
 */
#include "znutils/core/CharString.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ZnUtils {

// A size of 0 or less leaves text null, and so does a failed allocation.
CharString::Representation::Representation(int64_t s)
    : reallocFn(&std::realloc), freeFn(&std::free), text(nullptr), refCount(1) {
  if (s > 0)
    text = static_cast<char *>(reallocFn(nullptr, static_cast<size_t>(s)));
}

namespace {

// Representations are freed through their own freeFn, so they are placed in
// memory from the C allocator.
CharString::Representation *newRepresentation(int64_t s) {
  void *memory = std::malloc(sizeof(CharString::Representation));
  if (!memory)
    return nullptr;
  return new (memory) CharString::Representation(s);
}

void releaseRepresentation(CharString::Representation *rep) noexcept {
  // fetch_sub returns the count before the subtraction, so 1 marks the last owner.
  if (!rep || rep->refCount.fetch_sub(1) != 1)
    return;
  // Copied out first because the representation that holds it is destroyed before its own memory
  // is freed.
  void (*freeFn)(void *) = rep->freeFn;
  freeFn(rep->text);
  rep->text = nullptr;
  rep->refCount.store(0);
  rep->~Representation();
  freeFn(rep);
}

} // namespace

CharString::CharString(const char *text) {
  if (!text)
    return;
  const size_t n = std::strlen(text);
  rep_ = newRepresentation(static_cast<int64_t>(n) + 1);
  if (rep_ && rep_->text)
    std::memcpy(rep_->text, text, n + 1);
}

CharString::CharString(const CharString &other) noexcept : rep_(other.rep_) {
  if (rep_)
    rep_->refCount.fetch_add(1);
}

CharString::CharString(CharString &&other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

CharString::~CharString() { release(); }

CharString &CharString::operator=(const CharString &other) noexcept {
  if (rep_ == other.rep_)
    return *this;
  if (other.rep_)
    other.rep_->refCount.fetch_add(1);
  release();
  rep_ = other.rep_;
  return *this;
}

CharString &CharString::operator=(CharString &&other) noexcept {
  if (this != &other) {
    release();
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

CharString &CharString::operator=(const char *text) {
  if (!text) {
    release();
    return *this;
  }
  if (rep_ && text == rep_->text)
    return *this;
  // makeUnique may move or empty the buffer that text points into, as in s = s.ptr() + 2, so such
  // text is copied first.
  if (pointsInto(text)) {
    CharString copy(text);
    return *this = std::move(copy);
  }
  const size_t n = std::strlen(text);
  if (makeUnique(static_cast<int64_t>(n), false))
    std::memcpy(rep_->text, text, n + 1);
  return *this;
}

void CharString::assign(const char *buffer, int64_t count) {
  if (!buffer || count <= 0) {
    release();
    return;
  }
  if (pointsInto(buffer)) {
    CharString copy;
    copy.assign(buffer, count);
    *this = std::move(copy);
    return;
  }
  // A zero byte inside the range ends the text: "ab", a zero and "cd" with count 5 keep two
  // characters.
  const void *nul = std::memchr(buffer, 0, static_cast<size_t>(count));
  const int64_t n = nul ? static_cast<const char *>(nul) - buffer : count;
  if (!makeUnique(n, false))
    return;
  std::memcpy(rep_->text, buffer, static_cast<size_t>(n));
  rep_->text[n] = 0;
}

CharString &CharString::operator+=(const char *text) {
  if (!text)
    return *this;
  if (length() == 0)
    return *this = text;
  if (pointsInto(text)) {
    CharString copy(text);
    return *this += copy.ptr();
  }
  const int64_t old = length();
  const size_t add = std::strlen(text);
  if (!makeUnique(old + static_cast<int64_t>(add), true))
    return *this;
  std::memcpy(rep_->text + old, text, add + 1);
  return *this;
}

void CharString::setLength(int64_t n, char fill) {
  if (n <= 0) {
    release();
    return;
  }
  const int64_t old = length();
  if (n == old && rep_ && rep_->text)
    return;
  if (!makeUnique(n, true))
    return;
  // With a fill of 0 the old terminator stays in place, so length() still reports the old length.
  // "abc" set to 10 has room for 10 characters but measures 3 until the caller writes the rest.
  if (n > old && fill != 0)
    std::memset(rep_->text + old, fill, static_cast<size_t>(n - old));
  rep_->text[n] = 0;
}

void CharString::release() noexcept {
  releaseRepresentation(rep_);
  rep_ = nullptr;
}

int64_t CharString::length() const noexcept {
  return rep_ && rep_->text ? static_cast<int64_t>(std::strlen(rep_->text)) : 0;
}

char *CharString::data() {
  if (!rep_ || !rep_->text)
    return nullptr;
  // The caller can write through the returned pointer, so shared text is separated first.
  if (rep_->refCount.load() >= 2 && !makeUnique(length(), true))
    return nullptr;
  return rep_->text;
}

bool CharString::operator==(const CharString &other) const noexcept { return *this == other.ptr(); }

bool CharString::operator==(const char *text) const noexcept {
  const char *mine = ptr();
  return std::strcmp(mine ? mine : "", text ? text : "") == 0;
}

bool CharString::pointsInto(const char *p) const noexcept {
  if (!rep_ || !rep_->text || !p)
    return false;
  const char *begin = rep_->text;
  return p >= begin && p <= begin + std::strlen(begin);
}

bool CharString::makeUnique(int64_t n, bool keepContent) {
  if (n < 0)
    n = 0;
  const size_t size = static_cast<size_t>(n) + 1;
  if (!rep_) {
    rep_ = newRepresentation(n + 1);
    if (rep_ && rep_->text)
      rep_->text[0] = 0;
    return rep_ && rep_->text;
  }
  if (rep_->refCount.load() < 2) {
    // Measured before the realloc, because shrinking can cut off the terminator that strlen needs.
    const int64_t old = keepContent ? length() : 0;
    char *grown = static_cast<char *>(rep_->reallocFn(rep_->text, size));
    if (!grown)
      return false; // old text kept as it was
    rep_->text = grown;
    if (!keepContent)
      grown[0] = 0;
    else if (old > n)
      grown[n] = 0;
    return true;
  }
  Representation *fresh = newRepresentation(n + 1);
  if (!fresh)
    return false;
  if (!fresh->text) {
    releaseRepresentation(fresh);
    return false;
  }
  fresh->text[0] = 0;
  if (keepContent && rep_->text) {
    const size_t old = std::strlen(rep_->text);
    const size_t keep = old < static_cast<size_t>(n) ? old : static_cast<size_t>(n);
    std::memcpy(fresh->text, rep_->text, keep);
    fresh->text[keep] = 0;
  }
  // The old text is let go only after the copy, since other owners may have released it meanwhile
  // and this call may free it.
  releaseRepresentation(rep_);
  rep_ = fresh;
  return true;
}

} // namespace ZnUtils
