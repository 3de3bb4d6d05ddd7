#pragma once
// An animatable value: one plain value, or a run of at least two keys (one
// value per key, without times). Key i is keys[i] when there are keys, else
// the plain value; every key-wise function walks max(keyCount, 1) values.
// The keys live in one block of the foundation allocator, 16-byte aligned.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/PosRotScaleTm.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"

namespace Norix {

class SerializationVisitor;

template <class T>
class AnimatedType {
    static_assert(std::is_trivially_copyable_v<T>, "keys are copied bytewise");

public:
    /// No keys; an all-zero plain value.
    AnimatedType() noexcept { std::memset(static_cast<void*>(&m_value), 0, sizeof(T)); }
    explicit AnimatedType(const T& value) noexcept : m_value(value) {}
    AnimatedType(const AnimatedType& other) : m_value(other.m_value) { copyKeysFrom(other); }
    AnimatedType(AnimatedType&& other) noexcept
        : m_keys(std::exchange(other.m_keys, nullptr)), m_keyCount(std::exchange(other.m_keyCount, 0)),
          m_value(other.m_value) {}
    AnimatedType& operator=(const AnimatedType& other) {
        if (this != &other) {
            resize(other.m_keyCount);
            if (m_keyCount != 0) {
                std::memcpy(static_cast<void*>(m_keys), other.m_keys, sizeof(T) * size_t(m_keyCount));
            }
            m_value = other.m_value;
        }
        return *this;
    }
    AnimatedType& operator=(AnimatedType&& other) noexcept {
        if (this != &other) {
            Detail::norixFree(m_keys);
            m_keys = std::exchange(other.m_keys, nullptr);
            m_keyCount = std::exchange(other.m_keyCount, 0);
            m_value = other.m_value;
        }
        return *this;
    }
    ~AnimatedType() { Detail::norixFree(m_keys); }

    int32_t getKeyCount() const noexcept { return m_keyCount; }
    bool isAnimated() const noexcept { return m_keyCount != 0; }
    /// max(keyCount, 1).
    int32_t getValueCount() const noexcept { return std::max(m_keyCount, 1); }
    T& at(int32_t i) noexcept { return m_keyCount != 0 ? m_keys[i] : m_value; }
    const T& at(int32_t i) const noexcept { return m_keyCount != 0 ? m_keys[i] : m_value; }
    /// The plain value (meaningful without keys).
    T& plainValue() noexcept { return m_value; }
    const T& plainValue() const noexcept { return m_value; }

    /// Below 2 frees the keys; another count makes a new, unfilled array.
    void resize(int32_t count) {
        if (count < 2) {
            Detail::norixFree(std::exchange(m_keys, nullptr));
            m_keyCount = 0;
            return;
        }
        if (count != m_keyCount) {
            T* made = static_cast<T*>(norixMalloc(sizeof(T) * uint64_t(count), std::max<uint64_t>(alignof(T), 16)));
            Detail::norixFree(m_keys);
            m_keys = made;
            m_keyCount = count;
        }
    }

private:
    void copyKeysFrom(const AnimatedType& other) {
        resize(other.m_keyCount);
        if (m_keyCount != 0) {
            std::memcpy(static_cast<void*>(m_keys), other.m_keys, sizeof(T) * size_t(m_keyCount));
        }
    }

    T* m_keys = nullptr;
    int32_t m_keyCount = 0;
    T m_value;
};

/// A list of max(keyCount, 1) elements "key"; reading one element sets the
/// plain value, none leaves it, two or more become the keys. A stored count
/// is only a claim: room grows with the elements really read.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<float>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<Dir>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<Pos>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<Matrix33>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<AffineTm>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, AnimatedType<PosRotScaleTm>& value);

/// An optional animated value: "hasValue", then "value" (the list above)
/// when it is true. Reading false resets an engaged value (its keys freed);
/// true engages an empty value (no keys, zero) that "value" fills; a
/// skipped "hasValue" keeps the engaged state. While a type inspector walks
/// the structure, the reset and the visit of "value" both happen, each
/// between the inspector's enterOptional and leaveOptional.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, Optional<AnimatedType<float>>& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, Optional<AnimatedType<Pos>>& value);

namespace Detail {
/// Key-wise the smaller (larger) of the value and x; lane-wise for vectors;
/// an unordered pair gives x.
TINTWORK_API AnimatedType<float> getMinimum(const AnimatedType<float>& value, float x);
TINTWORK_API AnimatedType<Dir> getMinimum(const AnimatedType<Dir>& value, const Dir& x);
TINTWORK_API AnimatedType<Pos> getMinimum(const AnimatedType<Pos>& value, const Pos& x);
TINTWORK_API AnimatedType<float> getMaximum(const AnimatedType<float>& value, float x);
TINTWORK_API AnimatedType<Dir> getMaximum(const AnimatedType<Dir>& value, const Dir& x);
TINTWORK_API AnimatedType<Pos> getMaximum(const AnimatedType<Pos>& value, const Pos& x);
} // namespace Detail

/// Key-wise inverse (adjugate over determinant; a singular key gives
/// infinities or NaNs: test isRegular first).
TINTWORK_API AnimatedType<AffineTm> inverse(const AnimatedType<AffineTm>& value);

/// Every key finite (vectors x, y, z; matrices by the lane-wise row sum).
TINTWORK_API bool isReal(const AnimatedType<float>& value);
TINTWORK_API bool isReal(const AnimatedType<Dir>& value);
TINTWORK_API bool isReal(const AnimatedType<Pos>& value);
TINTWORK_API bool isReal(const AnimatedType<Matrix33>& value);
TINTWORK_API bool isReal(const AnimatedType<AffineTm>& value);
TINTWORK_API bool isReal(const AnimatedType<PosRotScaleTm>& value);
/// Every key real with a non-zero determinant.
TINTWORK_API bool isRegular(const AnimatedType<AffineTm>& value);

} // namespace Norix
