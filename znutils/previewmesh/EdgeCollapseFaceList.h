#pragma once
// The faces around one vertex, for the edge collapse. A vertex rarely has
// more than a dozen faces, so the list keeps them inside its own cache line
// and only a longer one moves to the heap: walking a vertex's faces then
// costs one memory access instead of two, and the lists of vertices with
// nearby ids lie next to each other. Growth failures throw std::bad_alloc.
// Neither copied nor moved (the inline storage is addressed by pointer).

#include <cstdint>
#include <new>

namespace ZnUtils {

class alignas(64) EdgeCollapseFaceList {
public:
  static constexpr int32_t kInline = 12;

  EdgeCollapseFaceList() = default;
  EdgeCollapseFaceList(const EdgeCollapseFaceList &) = delete;
  EdgeCollapseFaceList &operator=(const EdgeCollapseFaceList &) = delete;
  ~EdgeCollapseFaceList() {
    if (data_ != inline_)
      delete[] data_;
  }

  /// Room for n faces before the next growth.
  void reserve(int32_t n) {
    if (n > capacity_)
      grow(n);
  }
  void append(int32_t face) {
    if (count == capacity_)
      grow(capacity_ < INT32_MAX / 2 ? capacity_ * 2 : INT32_MAX);
    data_[count++] = face;
  }
  /// Removes entry i; the last entry takes its place.
  void removeAt(int32_t i) { data_[i] = data_[--count]; }

  int32_t &operator[](int32_t i) { return data_[i]; }
  const int32_t &operator[](int32_t i) const { return data_[i]; }
  int32_t *begin() noexcept { return data_; }
  int32_t *end() noexcept { return data_ + count; }
  const int32_t *begin() const noexcept { return data_; }
  const int32_t *end() const noexcept { return data_ + count; }

  int32_t count = 0;

private:
  void grow(int32_t n) {
    int32_t *fresh = new int32_t[static_cast<size_t>(n)];
    for (int32_t i = 0; i < count; ++i)
      fresh[i] = data_[i];
    if (data_ != inline_)
      delete[] data_;
    data_ = fresh;
    capacity_ = n;
  }

  int32_t capacity_ = kInline;
  int32_t *data_ = inline_;
  int32_t inline_[kInline];
};
static_assert(sizeof(EdgeCollapseFaceList) == 64, "one face list per cache line");

} // namespace ZnUtils
