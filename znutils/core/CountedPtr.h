#pragma once
// Pointer with a separately allocated, non-atomic use count. The holder that
// takes the count from 1 to 0 deletes the object and the count.

#include <cstdint>
#include <new>
#include <utility>

namespace ZnUtils {

template <class T>
class CountedPtr {
public:
  CountedPtr() = default;
  /// Takes ownership of object (may be null). If the count cannot be
  /// allocated the object is deleted and the pointer stays null.
  explicit CountedPtr(T *object) {
    if (!object)
      return;
    counter = new (std::nothrow) int32_t(1);
    if (!counter) {
      delete object;
      return;
    }
    ptr = object;
  }
  CountedPtr(const CountedPtr &other) noexcept : ptr(other.ptr), counter(other.counter) {
    if (counter)
      ++*counter;
  }
  CountedPtr(CountedPtr &&other) noexcept
      : ptr(std::exchange(other.ptr, nullptr)), counter(std::exchange(other.counter, nullptr)) {}
  CountedPtr &operator=(const CountedPtr &other) noexcept {
    if (counter != other.counter) {
      release();
      ptr = other.ptr;
      counter = other.counter;
      if (counter)
        ++*counter;
    }
    return *this;
  }
  CountedPtr &operator=(CountedPtr &&other) noexcept {
    if (this != &other) {
      release();
      ptr = std::exchange(other.ptr, nullptr);
      counter = std::exchange(other.counter, nullptr);
    }
    return *this;
  }
  ~CountedPtr() { release(); }

  void release() noexcept {
    if (counter && --*counter == 0) {
      delete ptr;
      delete counter;
    }
    ptr = nullptr;
    counter = nullptr;
  }

  T *get() const noexcept { return ptr; }
  T *operator->() const noexcept { return ptr; }
  T &operator*() const noexcept { return *ptr; }
  explicit operator bool() const noexcept { return ptr != nullptr; }
  int32_t useCount() const noexcept { return counter ? *counter : 0; }

private:
  T *ptr = nullptr;
  int32_t *counter = nullptr;
};

} // namespace ZnUtils
