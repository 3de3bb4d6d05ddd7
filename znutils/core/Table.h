#pragma once
// Growable array with a growth step. Elements are default-constructed when
// the array grows and copied by assignment (CharStrings are shared, not
// deep-copied). Shrinking only lowers `count`; storage stays allocated.
// Out-of-range indices are the caller's responsibility. Growth reports a
// failed allocation by result (setCount, append) or, in the OrThrow forms
// and in copies, by std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace ZnUtils {

/// Arrays of new[], freed with delete[]: what tables shared with other
/// modules must use.
struct TableStorage {
  template <class T> static T *allocate(size_t n) noexcept { return new (std::nothrow) T[n]; }
  template <class T> static void release(T *array, size_t /*capacity*/) noexcept { delete[] array; }
};

template <class T, int DefaultStep = 100, class Storage = TableStorage>
class Table {
public:
  int32_t count = 0;
  int32_t step = DefaultStep; ///< 0 or negative selects doubling
  int32_t capacity = 0;
  T *data = nullptr;

  Table() = default;
  explicit Table(int32_t growthStep) : step(growthStep) {}
  Table(const Table &other) : step(other.step) { copyFrom(other); }
  Table(Table &&other) noexcept
      : count(std::exchange(other.count, 0)), step(other.step),
        capacity(std::exchange(other.capacity, 0)), data(std::exchange(other.data, nullptr)) {}
  Table &operator=(const Table &other) {
    if (this != &other) {
      count = 0;
      copyFrom(other);
    }
    return *this;
  }
  Table &operator=(Table &&other) noexcept {
    if (this != &other) {
      freeMem();
      count = std::exchange(other.count, 0);
      step = other.step;
      capacity = std::exchange(other.capacity, 0);
      data = std::exchange(other.data, nullptr);
    }
    return *this;
  }
  ~Table() { freeMem(); }

  /// Makes `count` = n, growing first when n exceeds `capacity`. False when
  /// the new array cannot be allocated; the table is then unchanged.
  bool setCount(int32_t n, bool exact = false) {
    if (n > capacity && !grow(n, exact))
      return false;
    count = n;
    return true;
  }

  /// setCount that throws std::bad_alloc when the array cannot be allocated.
  void setCountOrThrow(int32_t n, bool exact = false) {
    if (!setCount(n, exact))
      throw std::bad_alloc();
  }

  /// Appends one element; false on allocation failure.
  bool append(const T &value) {
    if (!setCount(count + 1))
      return false;
    data[count - 1] = value;
    return true;
  }
  bool append(T &&value) {
    if (!setCount(count + 1))
      return false;
    data[count - 1] = std::move(value);
    return true;
  }
  /// append that throws std::bad_alloc on allocation failure; returns the new element.
  T &appendOrThrow(const T &value) {
    setCountOrThrow(count + 1);
    data[count - 1] = value;
    return data[count - 1];
  }

  /// Releases the array, destroying its elements.
  void freeMem() noexcept {
    Storage::release(data, static_cast<size_t>(capacity));
    data = nullptr;
    count = 0;
    capacity = 0;
  }

  T &operator[](int32_t i) { return data[i]; }
  const T &operator[](int32_t i) const { return data[i]; }
  int32_t getCount() const noexcept { return count; }
  T *begin() noexcept { return data; }
  T *end() noexcept { return data + count; }
  const T *begin() const noexcept { return data; }
  const T *end() const noexcept { return data + count; }

private:
  static constexpr int64_t kMaxCapacity = INT32_MAX;

  int64_t grownCapacity(int64_t n, bool exact) const {
    if (exact)
      return n;
    if (step > 0)
      return n + step - (n % step);
    if (capacity <= 0)
      return n;
    int64_t c = capacity;
    while (c < n)
      c *= 2;
    return c;
  }

  bool grow(int32_t n, bool exact) {
    int64_t c = grownCapacity(n, exact);
    if (c > kMaxCapacity)
      c = n; // the step would overflow: take exactly what is asked for
    T *fresh = Storage::template allocate<T>(static_cast<size_t>(c));
    if (!fresh)
      return false;
    for (int32_t i = 0; i < count; ++i)
      fresh[i] = data[i];
    Storage::release(data, static_cast<size_t>(capacity));
    data = fresh;
    capacity = static_cast<int32_t>(c);
    return true;
  }

  void copyFrom(const Table &other) {
    setCountOrThrow(other.count, true);
    for (int32_t i = 0; i < other.count; ++i)
      data[i] = other.data[i];
  }
};

} // namespace ZnUtils
