#pragma once
// Bounds-checked little-endian cursor over a byte range; every read throws
// Exception (naming what was being read) instead of passing the end.

#include <cstdint>
#include <cstring>
#include <string>

#include "znutils/alembic/archive/ErrorHandler.h"

namespace ZnAbc::detail {

class ReadCursor {
public:
  ReadCursor(const uint8_t *begin, size_t size, const char *what) : p_(begin), end_(begin + size), what_(what) {}

  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool atEnd() const { return p_ == end_; }
  const uint8_t *pos() const { return p_; }

  template <class T> T get(const char *field) {
    need(sizeof(T), field);
    T v;
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    return v;
  }
  /// Unsigned integer of 1, 2 or 4 bytes.
  uint32_t getVar(unsigned bytes, const char *field) {
    if (bytes == 1) return get<uint8_t>(field);
    if (bytes == 2) return get<uint16_t>(field);
    return get<uint32_t>(field);
  }
  std::string getString(size_t n, const char *field) {
    need(n, field);
    std::string s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return s;
  }
  void need(size_t n, const char *field) const {
    if (n > left())
      throw Exception(std::string(what_) + ": " + field + " needs " + std::to_string(n) + " bytes, " +
                      std::to_string(left()) + " left");
  }

private:
  const uint8_t *p_;
  const uint8_t *end_;
  const char *what_;
};

}  // namespace ZnAbc::detail
