#pragma once
// Header sets: Headers is an ordered set of HTTP header name/value pairs
// whose names compare without regard to letter case. Seven well-known names
// are stored as small numbers (Atom) and always written in one canonical
// form.
//
// Keys are passed as a text pointer and a signed length: a pointer value
// below 1024 is an atom (length 0 or -2); for text a length above 0 is the
// length, -1 and -2 measure up to the zero. Refused calls set the sticky
// error bit (kError) and change nothing; only clear (and copy / moveAssign,
// which start with it) clears it. A set belongs to one thread at a time.
//
// Limits: at most kMaxEntries entries and kMaxBytes bytes of names and
// values; a call past them is refused like a bad argument.

#include <cstdint>

#include "pellam_err.h"

namespace Pellam::Networking {

class PELLAM_API Atom {
public:
  enum : int32_t {
    kNone = 0,
    kContentLength = 1,
    kContentType = 3,
    kConnection = 5,
    kHost = 7,
    kLocation = 9,
    kUserAgent = 11,
    kXForwardedFor = 13,
    kUnknown = -1,
  };
  int32_t value = kNone;
  constexpr Atom() = default;
  constexpr explicit Atom(int32_t v) : value(v) {}
  /// Null text gives kNone; a negative length is measured.
  static Atom fromString(const char *text, int32_t length);
  /// The canonical name; "" for kNone; null for anything else.
  const char *toString() const;
  /// An atom as a key argument.
  static const char *key(int32_t atom) { return reinterpret_cast<const char *>(static_cast<intptr_t>(atom)); }
};

class PELLAM_API Headers {
public:
  enum Flags : uint32_t { kExternalStrings = 1, kUnquoteValues = 2, kError = 4 };
  static constexpr int32_t kMaxEntries = 1024;
  static constexpr int64_t kMaxBytes = 1 << 20;

  struct Entry {
    uintptr_t key;     ///< an atom (1..1023) or a pointer to the name
    const char *value; ///< null for an entry without a value
  };

  class PELLAM_API const_iterator {
  public:
    const_iterator() = default;
    void next();
    bool atEnd() const { return position < 0; }
    const char *keyName() const;
    pmbool keyMatches(const char *key, int32_t keyLength) const;
    /// Strict decimal: sign or digit first, all consumed, 32-bit range.
    pmbool valueAsInt(int &out) const;
    const char *valueText() const { return value; }

    int32_t position = -1;
    int32_t atom = -1;
    uintptr_t keyWord = 0;
    const char *value = nullptr;
    const Headers *set = nullptr;

  private:
    friend class Headers;
    void load();
  };

  Headers() = default;
  Headers(Headers &&other) noexcept;
  Headers(const Headers &) = delete;
  Headers &operator=(const Headers &) = delete;
  ~Headers();

  void clear();
  void copy(const Headers &other, pmbool ownCopies);
  void moveAssign(Headers &other);
  const_iterator enumerate() const;
  const_iterator find(const char *key, int32_t keyLength) const;
  void remove(const char *key, int32_t keyLength);
  const_iterator setAndInspect(const char *key, int32_t keyLength, const char *value, int32_t valueLength,
                               pmbool replace);
  /// setAndInspect without the iterator; false when nothing was set.
  bool set(const char *key, int32_t keyLength, const char *value, int32_t valueLength, pmbool replace);
  void setUnquoteValuesIfNeeded();
  void setUseExternalStrings();

  uint32_t flags() const { return flags_; }
  bool hasError() const { return (flags_ & kError) != 0; }
  int32_t count() const { return count_; }
  const Entry &entry(int index) const { return entries_[index]; }

  /// Case-folded equality of two names of the given lengths.
  static bool namesEqual(const char *a, const char *b, int32_t length);

private:
  // Key validation: false when refused; otherwise the atom (or -1) and the
  // text length.
  bool checkKey(const char *key, int32_t keyLength, int32_t &atom, int32_t &textLength) const;
  int findIndex(int32_t atom, const char *key, int32_t textLength) const;
  bool internalSet(const char *key, int32_t keyLength, const char *value, int32_t valueLength, pmbool replace,
                   int *index);
  bool reserve(int32_t needed);
  void freeEntry(Entry &e);
  void markError() const { flags_ |= kError; }

  mutable uint32_t flags_ = 0;

public:
  uint32_t extraWord = 0; ///< carried by copy and move, otherwise unused

private:
  int32_t count_ = 0;
  int32_t step_ = -1;
  int32_t capacity_ = 0;
  Entry *entries_ = nullptr;
  int64_t bytes_ = 0;
};

} // namespace Pellam::Networking
