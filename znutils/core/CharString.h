#pragma once
// Reference-counted, copy-on-write byte string. A null representation is the
// empty string (length 0, text null). Bytes are UTF-8 by convention.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ZnUtils {

class CharString {
public:
  /// Shared text buffer. Reference counts change atomically only.
  struct Representation {
    void *(*reallocFn)(void *, size_t);
    void (*freeFn)(void *);
    char *text;
    std::atomic<int32_t> refCount;

    /// refCount 1; text allocated with s bytes when s > 0 (null otherwise).
    explicit Representation(int64_t s);
  };

  CharString() noexcept = default;
  CharString(const char *text);
  CharString(const CharString &other) noexcept;
  CharString(CharString &&other) noexcept;
  ~CharString();

  CharString &operator=(const CharString &other) noexcept;
  CharString &operator=(CharString &&other) noexcept;
  /// Null releases the text; the string's own text pointer does nothing.
  CharString &operator=(const char *text);
  /// Copies at most count bytes, stopping early at a NUL.
  void assign(const char *buffer, int64_t count);
  /// Null appends nothing.
  CharString &operator+=(const char *text);
  CharString &operator+=(const CharString &other) { return *this += other.ptr(); }
  /// n <= 0 empties; growth with a non-NUL fill sets the new bytes to fill.
  void setLength(int64_t n, char fill = ' ');
  /// Drops the text.
  void release() noexcept;

  int64_t length() const noexcept;
  bool empty() const noexcept { return length() == 0; }
  /// Null when empty.
  const char *ptr() const noexcept { return rep_ ? rep_->text : nullptr; }
  /// Never null: "" when empty.
  const char *c_str() const noexcept {
    const char *p = ptr();
    return p ? p : "";
  }
  /// Writable text after the string was made unique (null when empty).
  char *data();

  bool operator==(const CharString &other) const noexcept;
  bool operator==(const char *text) const noexcept;

  /// Number of CharStrings sharing the representation (0 when empty).
  int32_t useCount() const noexcept { return rep_ ? rep_->refCount.load() : 0; }

private:
  // Makes the representation unique with room for n characters plus the
  // terminator, keeping up to n characters of the old content if asked.
  bool makeUnique(int64_t n, bool keepContent);
  // True when p lies inside this string's text (a mutation could move it).
  bool pointsInto(const char *p) const noexcept;

  Representation *rep_ = nullptr;
};

} // namespace ZnUtils
