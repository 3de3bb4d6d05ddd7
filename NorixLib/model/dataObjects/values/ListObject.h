#pragma once
// Run-time list storage: a growable contiguous array of elements of one type
// known through its TypeDefinition. Element i lives at data + i * stride;
// every element operation goes through the element type. Only insertion grows
// geometrically (to max(count + n, capacity * 1.5)); reserve, resize and
// reading a stored list with a known size allocate exactly.
//
// A default-constructed list is invalid (no element type) until an
// assignment gives it one. A list with a fixed element type refuses to take
// over another type on assignment. Used by one thread at a time.

#include <cstdint>
#include <cstring>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::DataObjects {

class IMemoryUsageCollector;
class TypeDefinition;

class NORIX_API ListObject {
public:
    ListObject() noexcept = default;
    /// The stride from the type's size and alignment; the type must not be null.
    ListObject(SharedPtr<TypeDefinition> elementType, bool fixedElementType);
    /// A stride of at least the element size given by the caller (typed
    /// native lists pass their element size).
    ListObject(SharedPtr<TypeDefinition> elementType, bool fixedElementType, int64_t stride);
    /// A list of the other's element type (not fixed) holding copies.
    ListObject(const ListObject& other);
    ListObject(ListObject&& other) noexcept;
    ~ListObject();

    /// Throws Exception "List of type "A" cannot be assigned to list of type
    /// "B"." when this list's element type is fixed and differs; unchanged then.
    ListObject& operator=(ListObject&& other);
    ListObject& operator=(const ListObject& other);
    /// Same element type object, stride and count, and equal elements.
    bool operator==(const ListObject& other) const;

    const SharedPtr<TypeDefinition>& getElementType() const noexcept { return m_elementType; }
    bool isElementTypeFixed() const noexcept { return m_fixedElementType; }
    void* getData() noexcept { return m_data; }
    const void* getData() const noexcept { return m_data; }
    int64_t getStride() const noexcept { return m_stride; }
    int64_t getCount() const noexcept { return m_count; }
    int64_t getCapacity() const noexcept { return m_capacity; }
    void* getElement(int64_t index) noexcept { return static_cast<char*>(m_data) + index * m_stride; }
    const void* getElement(int64_t index) const noexcept {
        return static_cast<const char*>(m_data) + index * m_stride;
    }

    /// Resize to 0; the capacity stays.
    void clear();
    /// Destroys the elements and frees the buffer.
    void dealloc();
    void reserve(int64_t capacity);
    /// New elements hold default values; shrinking keeps the capacity.
    void resize(int64_t count);
    /// Capacity down to the count (no buffer when empty).
    void trim();
    /// Inserts n default values before `position` and returns the address of
    /// the first. Throws Exception "The list position is out of range." unless
    /// 0 <= position <= count and n >= 0.
    void* insert(int64_t position, int64_t n) {
        // Appending one zero-default bitwise element into free room: inline.
        if (m_zeroFill && position == m_count && n == 1 && m_count < m_capacity && position >= 0) {
            void* element = getElement(m_count++);
            std::memset(element, 0, size_t(m_stride));
            return element;
        }
        return insertElements(position, n);
    }
    /// Removes n elements from `position`; the capacity stays. Throws the
    /// out-of-range exception unless 0 <= position, n >= 0 and position + n <= count.
    void erase(int64_t position, int64_t n);
    /// Removes every element the predicate accepts, keeping the order of the
    /// rest; returns the number removed.
    int64_t removeIf(Function<bool(const void*)> predicate);

    /// A list group of "item" groups, each holding one element.
    void serialize(ISerializer& serializer) const;
    /// Reads what serialize writes (or an unknown count up to the list's end);
    /// a stored count reserves room only as far as the data can hold it.
    void deserialize(IDeserializer& deserializer);
    void collectMemoryUsage(IMemoryUsageCollector& collector) const;

private:
    void* insertElements(int64_t position, int64_t n);
    /// Reads one object value into a new last element.
    void appendDeserializedObject(IDeserializer& deserializer);
    void requireElementType() const;
    void reallocate(const void* source, int64_t keep, int64_t newCapacity);
    void adoptElementType(const ListObject& other);
    void moveElement(int64_t to, int64_t from);
    void moveElements(int64_t to, int64_t from, int64_t n);
    void constructDefaults(int64_t first, int64_t n);
    void destruct(int64_t first, int64_t n) noexcept;
    bool hasTypeStride() const noexcept;
    bool isZeroFill() const noexcept;

    SharedPtr<TypeDefinition> m_elementType;
    bool m_fixedElementType = false;
    bool m_bitwise = false;  ///< trivial element type laid out at its own stride
    bool m_zeroFill = false; ///< bitwise, default all zero and stride = size
    void* m_data = nullptr;
    int64_t m_stride = 1;
    int64_t m_count = 0;
    int64_t m_capacity = 0;
};

} // namespace Norix::DataObjects
