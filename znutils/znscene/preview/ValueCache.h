#pragma once
// Animated value cache of one property of a preview object: time key ->
// value key -> value, so equal values at different times are stored once.
// The time mode of the description's settings decides what is kept:
//   0  one time only (a new time replaces the held one),
//   1  nothing across requests (callers clear before each fetch),
//   other values: one entry per time key.
// Every operation holds the process-wide lock of its value type; no lock is
// held while a property is evaluated, and never two at once.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "znutils/core/PtrArray.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/znscene/preview/PreviewTypes.h"

namespace ZnUtils::Znscene::Preview {

namespace CacheDetail {
/// lookup3 over the value's bytes (a transform with its padding zeroed).
uint32_t valueKey(int32_t v) noexcept;
uint32_t valueKey(const TraceTransform &v) noexcept;
uint32_t bytesKey(const void *data, size_t size) noexcept;
template <class E> uint32_t valueKey(const PtrArray<E> &v) noexcept {
  return bytesKey(v.data, size_t(v.count) * sizeof(E));
}
bool sameValue(int32_t a, int32_t b) noexcept;
bool sameValue(const TraceTransform &a, const TraceTransform &b) noexcept;
template <class E> bool sameValue(const PtrArray<E> &a, const PtrArray<E> &b) noexcept {
  return a.count == b.count && (a.data == b.data || a.count == 0 ||
                                std::memcmp(a.data, b.data, size_t(a.count) * sizeof(E)) == 0);
}
/// One lock per value type.
template <class T> std::mutex &typeLock() {
  static std::mutex lock;
  return lock;
}
} // namespace CacheDetail

template <class T> class AnimatedValueCache {
public:
  explicit AnimatedValueCache(const int32_t *timeMode) : timeMode_(timeMode) {}

  int32_t mode() const noexcept { return timeMode_ ? *timeMode_ : 0; }

  bool hasTime(double t) const {
    std::lock_guard<std::mutex> g(CacheDetail::typeLock<T>());
    return timeMap_.count(timeKey(t)) != 0;
  }

  bool hasValue(uint32_t key) const {
    std::lock_guard<std::mutex> g(CacheDetail::typeLock<T>());
    return valueMap_.count(key) != 0;
  }

  /// Stores value for t; a value equal to one already held is shared. Two
  /// different values with the same key get different slots.
  void store(double t, const T &value) {
    std::lock_guard<std::mutex> g(CacheDetail::typeLock<T>());
    uint32_t key = CacheDetail::valueKey(value);
    for (;;) {
      auto it = valueMap_.find(key);
      if (it == valueMap_.end()) {
        valueMap_.emplace(key, value);
        break;
      }
      if (CacheDetail::sameValue(it->second, value))
        break;
      ++key;
    }
    timeMap_[timeKey(t)] = key;
  }

  /// The value of t. A time not held is entered with value key 0, and a
  /// value key not held with the empty value (0, an empty list).
  T getAtTime(double t) {
    std::lock_guard<std::mutex> g(CacheDetail::typeLock<T>());
    const uint32_t key = timeMap_.try_emplace(timeKey(t), 0u).first->second;
    return valueMap_.try_emplace(key).first->second;
  }

  void clear() {
    std::lock_guard<std::mutex> g(CacheDetail::typeLock<T>());
    timeMap_.clear();
    valueMap_.clear();
  }


private:
  std::unordered_map<int32_t, uint32_t> timeMap_;
  std::unordered_map<uint32_t, T> valueMap_;
  const int32_t *timeMode_;
};

} // namespace ZnUtils::Znscene::Preview
