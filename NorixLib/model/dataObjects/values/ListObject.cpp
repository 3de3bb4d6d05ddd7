/*
 * Stores run-time typed elements in one raw buffer and builds, moves and destroys them through the
 * element type. Slots below m_count hold constructed values and slots from there up to m_capacity
 * are raw memory, so methods keep the count in step with what is built. Resizing the buffer goes
 * through reallocate, while dealloc and the destructor free it outright and moves hand it over.
 * m_bitwise and m_zeroFill follow from type and stride and select plain memory operations. Reading
 * fills the list through insert or appendDeserializedObject, then trims it.
 */
#include "NorixLib/model/dataObjects/values/ListObject.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ValueObjectReading.h"

namespace Norix::DataObjects {
namespace {

// Room reserved ahead of reading when the data cannot vouch for a stored count.
constexpr int64_t kUnvouchedReserve = 4096;

[[noreturn]] void throwOutOfRange() { throw Exception(u"The list position is out of range."); }

// Closes an open group through leaveGroup when an exception passes.
template <class Side>
class GroupScope {
public:
    // Construct this only after the group was entered: if entering throws, no scope exists and
    // nothing is closed. The exception count is saved so that a scope created while another
    // exception is already unwinding still sees its own block end normally.
    GroupScope(Side& side, const char* name, Norix::Detail::SerializerBase::GroupType type)
        : m_side(side), m_name(name), m_type(type), m_uncaught(std::uncaught_exceptions()) {}
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;
    // Must be allowed to throw, because exitGroup on the normal path may report an error of its
    // own.
    ~GroupScope() noexcept(false) {
        if (std::uncaught_exceptions() > m_uncaught) {
            try {
                m_side.leaveGroup(m_name, m_type);
            } catch (...) { // the exception already passing is the one to report
            }
        } else {
            m_side.exitGroup(m_name, m_type);
        }
    }

private:
    Side& m_side;
    const char* m_name;
    Norix::Detail::SerializerBase::GroupType m_type;
    int m_uncaught;
};

bool isBitwise(const TypeDefinition& type) { return dynamic_cast<const TrivialTypeDefinition*>(&type) != nullptr; }

} // namespace

// The type is copied, not moved, into the delegated call because the stride argument reads it and
// argument order is unspecified. A null type passes stride 1 and is rejected by the other
// constructor.
ListObject::ListObject(SharedPtr<TypeDefinition> elementType, bool fixedElementType)
    : ListObject(elementType, fixedElementType, elementType ? int64_t(elementType->getStride()) : 1) {}

ListObject::ListObject(SharedPtr<TypeDefinition> elementType, bool fixedElementType, int64_t stride)
    : m_elementType(std::move(elementType)), m_fixedElementType(fixedElementType), m_stride(stride) {
    if (!m_elementType) {
        requireElementType();
    }
    if (stride < int64_t(m_elementType->getSize()) || stride <= 0) {
        throw Exception(u"The list stride is smaller than its element type.");
    }
    // m_bitwise has to be set before isZeroFill runs, since that reads it. A trivial type at a
    // caller-chosen stride is not bitwise and takes the per-element paths.
    m_bitwise = isBitwise(*m_elementType) && hasTypeStride();
    m_zeroFill = isZeroFill();
}

// Starts from the default members, so the element type is not fixed and the assignment can take
// over the other's type without a mismatch error.
ListObject::ListObject(const ListObject& other) { *this = other; }

ListObject::ListObject(ListObject&& other) noexcept
    : m_elementType(std::move(other.m_elementType)),
      m_fixedElementType(other.m_fixedElementType),
      m_bitwise(other.m_bitwise),
      m_zeroFill(other.m_zeroFill),
      m_data(std::exchange(other.m_data, nullptr)),
      m_stride(std::exchange(other.m_stride, 1)),
      m_count(std::exchange(other.m_count, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {
    // The source has given up its type and buffer, so the flags derived from them must go as well.
    other.m_bitwise = other.m_zeroFill = false;
}

ListObject::~ListObject() {
    if (m_capacity > 0) {
        const int64_t count = m_count;
        // Zeroed before the elements are destroyed, so code reached from an element's destructor
        // finds an empty list.
        m_count = m_capacity = 0;
        destruct(0, count);
        Norix::Detail::norixFreeNonNull(m_data);
    }
}

void ListObject::requireElementType() const {
    if (!m_elementType) {
        throw Exception(u"The list object is invalid (does not have element type specified).");
    }
}

bool ListObject::isZeroFill() const noexcept {
    const auto* trivial = dynamic_cast<const TrivialTypeDefinition*>(m_elementType.get());
    // Testing m_bitwise first guards the pointer: when it is set, the cast to the trivial type has
    // succeeded.
    return m_bitwise && trivial->getDefaultValue() == nullptr && uint64_t(m_stride) == trivial->getSize();
}

bool ListObject::hasTypeStride() const noexcept { return uint64_t(m_stride) == m_elementType->getStride(); }

// Builds values in raw slots and leaves m_count to the caller. If a constructor throws in the
// loop, the i values already built are destroyed, so the slots are raw again.
void ListObject::constructDefaults(int64_t first, int64_t n) {
    if (n <= 0) {
        return;
    }
    if (hasTypeStride()) {
        m_elementType->constructDefaultValues(getElement(first), n);
        return;
    }
    int64_t i = 0;
    try {
        for (; i < n; ++i) {
            m_elementType->constructDefaultValue(getElement(first + i));
        }
    } catch (...) {
        destruct(first, i);
        throw;
    }
}

void ListObject::destruct(int64_t first, int64_t n) noexcept {
    if (n <= 0 || m_bitwise) {
        return;
    }
    if (hasTypeStride()) {
        m_elementType->destructValues(getElement(first), n);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        m_elementType->destructValue(getElement(first + i));
    }
}

// Assigns onto a value that must already be constructed; the source also stays constructed and
// still needs destroying later.
void ListObject::moveElement(int64_t to, int64_t from) { m_elementType->moveValue(getElement(to), getElement(from)); }

// Moves n elements from `from` to `to` (overlap allowed), keeping order.
void ListObject::moveElements(int64_t to, int64_t from, int64_t n) {
    if (n <= 0 || to == from) {
        return;
    }
    // The direction keeps an overlapping move from overwriting sources not yet read. Moving 3
    // elements from 2 to 0 runs forwards (2 to 0, 3 to 1, 4 to 2); from 0 to 2 it runs backwards,
    // starting with 2 to 4.
    if (m_bitwise) {
        std::memmove(getElement(to), getElement(from), size_t(n * m_stride));
    } else if (to < from) {
        for (int64_t i = 0; i < n; ++i) {
            moveElement(to + i, from + i);
        }
    } else {
        for (int64_t i = n - 1; i >= 0; --i) {
            moveElement(to + i, from + i);
        }
    }
}

// Replaces the buffer with one of newCapacity slots whose first `keep` elements come from
// `source`, which is either this list's own buffer or another list's. Own elements of a nontrivial
// type are moved; others are copied. A capacity of zero or less just frees the old buffer.
void ListObject::reallocate(const void* source, int64_t keep, int64_t newCapacity) {
    if (m_capacity == 0 && newCapacity <= 0) {
        return;
    }
    requireElementType();
    const TypeDefinition& type = *m_elementType;
    void* fresh = nullptr;
    if (newCapacity > 0) {
        const bool ownBuffer = source == m_data;
        const bool moveOwn = ownBuffer && dynamic_cast<const NontrivialTypeDefinition*>(&type) != nullptr;
        if (hasTypeStride() && !moveOwn) {
            fresh = type.allocValues(keep, source, keep, newCapacity);
        } else {
            // Checked by division because the product itself could wrap and yield a buffer far too
            // small.
            if (uint64_t(newCapacity) > UINT64_MAX / uint64_t(m_stride)) {
                throw BadAlloc(UINT64_MAX);
            }
            fresh = norixMalloc(uint64_t(newCapacity) * uint64_t(m_stride), std::max<uint64_t>(type.getAlignment(), 16));
            int64_t built = 0;
            try {
                for (; built < keep; ++built) {
                    void* to = static_cast<char*>(fresh) + built * m_stride;
                    const void* from = static_cast<const char*>(source) + built * m_stride;
                    if (moveOwn) {
                        // moveValue needs a constructed target, so a default value is built first.
                        type.constructDefaultValue(to);
                        type.moveValue(to, const_cast<void*>(from));
                    } else {
                        type.constructCopyValue(to, from);
                    }
                }
            } catch (...) {
                for (int64_t i = 0; i < built; ++i) {
                    type.destructValue(static_cast<char*>(fresh) + i * m_stride);
                }
                Norix::Detail::norixFreeNonNull(fresh);
                throw;
            }
        }
    }
    // The members switch over only once the new buffer is complete; an exception above leaves them
    // describing the old one. The old elements are destroyed afterwards, including those moved
    // from.
    void* old = std::exchange(m_data, fresh);
    const int64_t oldCount = std::exchange(m_count, newCapacity > 0 ? keep : 0);
    const int64_t oldCapacity = std::exchange(m_capacity, std::max<int64_t>(newCapacity, 0));
    if (oldCapacity > 0) {
        if (!m_bitwise) {
            for (int64_t i = 0; i < oldCount; ++i) {
                type.destructValue(static_cast<char*>(old) + i * m_stride);
            }
        }
        Norix::Detail::norixFreeNonNull(old);
    }
}

// Prepares an assignment by taking over type, stride and flags. A different stride alone counts as
// a different type. The check for a fixed type comes before anything is changed.
void ListObject::adoptElementType(const ListObject& other) {
    if (other.m_elementType == m_elementType && other.m_stride == m_stride) {
        return;
    }
    if (m_fixedElementType) {
        auto named = [](const SharedPtr<TypeDefinition>& type) {
            return type ? type->getName().view().quoted() : String(u"(null)");
        };
        throw Exception(String(u"List of type ") << named(other.m_elementType) << u" cannot be assigned to list of type "
                                                 << named(m_elementType) << u".");
    }
    // Has to run before m_elementType is replaced, since the old elements are destroyed through
    // their own type.
    dealloc();
    m_elementType = other.m_elementType;
    m_stride = other.m_stride;
    m_bitwise = other.m_bitwise;
    m_zeroFill = other.m_zeroFill;
}

ListObject& ListObject::operator=(ListObject&& other) {
    if (this != &other) {
        adoptElementType(other);
        // When the types already matched, the other list receives this list's old elements; after
        // a type change it receives an empty buffer. Neither list's fixed flag changes.
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }
    return *this;
}

ListObject& ListObject::operator=(const ListObject& other) {
    if (this != &other) {
        adoptElementType(other);
        if (other.m_count == 0) {
            dealloc();
        } else {
            // Copies into a fresh buffer of exactly the needed size even if the present one is
            // large enough, so the old elements survive until the copies are done.
            reallocate(other.m_data, other.m_count, other.m_count);
        }
    }
    return *this;
}

bool ListObject::operator==(const ListObject& other) const {
    if (m_elementType != other.m_elementType || m_stride != other.m_stride || m_count != other.m_count) {
        return false;
    }
    // Also answers for two lists without an element type, before hasTypeStride would dereference
    // it.
    if (m_count == 0) {
        return true;
    }
    if (hasTypeStride()) {
        return m_elementType->areValuesEqual(m_data, other.m_data, m_count);
    }
    for (int64_t i = 0; i < m_count; ++i) {
        if (!m_elementType->areValuesEqual(getElement(i), other.getElement(i))) {
            return false;
        }
    }
    return true;
}

void ListObject::clear() { resize(0); }

void ListObject::dealloc() {
    if (m_capacity == 0) {
        return;
    }
    requireElementType();
    const int64_t count = m_count;
    m_count = m_capacity = 0;
    destruct(0, count);
    Norix::Detail::norixFreeNonNull(std::exchange(m_data, nullptr));
}

void ListObject::reserve(int64_t capacity) {
    if (m_capacity < capacity) {
        reallocate(m_data, m_count, capacity);
    }
}

void ListObject::resize(int64_t count) {
    count = std::max<int64_t>(count, 0);
    if (count > m_count) {
        if (m_capacity < count) {
            reallocate(m_data, m_count, count);
        }
        // The count rises only after construction, so a throwing default leaves the list at its
        // old length. Shrinking lowers it first, then destroys the tail.
        constructDefaults(m_count, count - m_count);
        m_count = count;
    } else if (count < m_count) {
        const int64_t removed = m_count - count;
        m_count = count;
        destruct(count, removed);
    }
}

void ListObject::trim() {
    if (m_count < m_capacity) {
        reallocate(m_data, m_count, m_count);
    }
}

void* ListObject::insertElements(int64_t position, int64_t n) {
    if (position < 0 || position > m_count || n < 0) {
        throwOutOfRange();
    }
    if (m_count + n > m_capacity) {
        // With count and capacity 8, inserting one element gives max(9, 12) = 12 slots; from
        // capacity 1 the half rounds to 0 and the first term gives 2.
        reallocate(m_data, m_count, std::max(m_count + n, m_capacity + m_capacity / 2));
    }
    if (n == 0) {
        return getElement(position);
    }
    // The defaults go at the end first, so the backward moves below have constructed targets. With
    // 5 elements, inserting 2 at position 1 builds slots 5 and 6, moves 4 to 6, 3 to 5, 2 to 4 and
    // 1 to 3, then resets slots 1 and 2 to defaults.
    constructDefaults(m_count, n);
    m_count += n;
    if (position + n < m_count) {
        if (m_bitwise) {
            moveElements(position + n, position, m_count - n - position);
            m_elementType->constructDefaultValues(getElement(position), n);
        } else {
            for (int64_t i = m_count - 1; i >= position + n; --i) {
                moveElement(i, i - n);
            }
            destruct(position, n);
            constructDefaults(position, n);
        }
    }
    return getElement(position);
}

void ListObject::erase(int64_t position, int64_t n) {
    // Compared with m_count - n because position + n could overflow for large arguments.
    if (position < 0 || n < 0 || position > m_count - n) {
        throwOutOfRange();
    }
    if (n == 0) {
        return;
    }
    // Closes the gap by moving the tail down; the last n slots are then surplus but still
    // constructed, and are destroyed once the count excludes them.
    moveElements(position, position + n, m_count - position - n);
    m_count -= n;
    destruct(m_count, n);
}

// Compacts in one pass, moving each kept element down by the number removed so far. With elements
// 0 to 4 and 1 and 3 accepted, 2 moves to slot 1 and 4 to slot 2; the count becomes 3 and slots 3
// and 4 are destroyed.
int64_t ListObject::removeIf(Function<bool(const void*)> predicate) {
    int64_t removed = 0;
    for (int64_t j = 0; j < m_count; ++j) {
        if (predicate(getElement(j))) {
            ++removed;
        } else if (removed > 0) {
            if (m_bitwise) {
                std::memcpy(getElement(j - removed), getElement(j), size_t(m_stride));
            } else {
                moveElement(j - removed, j);
            }
        }
    }
    m_count -= removed;
    destruct(m_count, removed);
    return removed;
}

void ListObject::serialize(ISerializer& serializer) const {
    requireElementType();
    // The stored count is 32 bits wide, so a longer list would be cut short by the cast below.
    if (m_count > INT32_MAX) {
        throw Exception(u"The list is too long to be stored.");
    }
    using GroupType = Norix::Detail::SerializerBase::GroupType;
    serializer.enterList(nullptr, int32_t(m_count));
    GroupScope list(serializer, nullptr, GroupType::List);
    for (int64_t i = 0; i < m_count; ++i) {
        serializer.enterGroup("item");
        GroupScope item(serializer, "item", GroupType::Group);
        m_elementType->serializeValue(getElement(i), serializer);
    }
}

void ListObject::deserialize(IDeserializer& deserializer) {
    requireElementType();
    using GroupType = Norix::Detail::SerializerBase::GroupType;
    resize(0);
    const int32_t count = deserializer.enterList(nullptr);
    GroupScope list(deserializer, nullptr, GroupType::List);
    // An inspection walks a type met again inside itself no further.
    ITypeInspector* inspector = deserializer.contexts().getDecorator<ITypeInspector>();
    // Returning here leaves the list empty, and the list scope still closes the group.
    if (inspector != nullptr && !inspector->enterNestedType(m_elementType.get())) {
        return;
    }
    struct LeaveNested {
        ITypeInspector* inspector;
        const void* type;
        ~LeaveNested() {
            if (inspector != nullptr) {
                inspector->leaveNestedType(type);
            }
        }
    } leaveNested{inspector, m_elementType.get()};
    if (count >= 0) {
        // resize(0) kept the old capacity; dropping the buffer lets reserve allocate for this
        // count alone.
        dealloc();
        // The count is a claim of the data: reserve it all only when the
        // bytes left could hold that many elements.
        int64_t room = std::min<int64_t>(count, kUnvouchedReserve);
        // A failed size check is not an error here, it only limits the reservation. A claimed
        // count of 1000000 then starts with 4096 slots, and the loop grows the list as elements
        // are actually read.
        if (const IBinaryDataLoader* raw = deserializer.contexts().getDecorator<IBinaryDataLoader>()) {
            try {
                raw->sanitizeSize(count);
                room = count;
            } catch (const std::exception&) {
            }
        }
        reserve(room);
    }
    // Object values are read straight into place instead of into a default
    // value made first.
    const bool objectsInPlace = Detail::readsObjectValuesInPlace(*m_elementType, deserializer);
    // A negative count means the length is unknown, so the end of the group stops the loop.
    for (int64_t i = 0; count < 0 ? !deserializer.isEndOfGroup(nullptr) : i < count; ++i) {
        deserializer.enterGroup("item");
        GroupScope item(deserializer, "item", GroupType::Group);
        if (objectsInPlace) {
            appendDeserializedObject(deserializer);
        } else {
            // The element is in the list before it is read, so if reading throws it stays there,
            // constructed, and is destroyed with the list.
            void* element = insert(m_count, 1);
            m_elementType->deserializeValue(element, deserializer);
        }
    }
    trim();
}

// Builds the value directly in the raw slot after the last element, which is why it grows the
// buffer itself instead of calling insert.
void ListObject::appendDeserializedObject(IDeserializer& deserializer) {
    if (m_count == m_capacity) {
        reallocate(m_data, m_count, std::max(m_count + 1, m_capacity + m_capacity / 2));
    }
    void* element = getElement(m_count);
    try {
        Detail::constructDeserializedObject(m_elementType, element, deserializer);
    } catch (...) {
        // As a read into a default element would: that element stays.
        m_elementType->constructDefaultValue(element);
        ++m_count;
        throw;
    }
    ++m_count;
}

void ListObject::collectMemoryUsage(IMemoryUsageCollector& collector) const {
    if (!m_elementType) {
        return;
    }
    m_elementType->collectMemoryUsage(m_data, m_count, collector);
    if (m_count < m_capacity) {
        // With capacity 12, count 9 and stride 8 this reports 24 bytes.
        collector.reportUnusedMemory(uint64_t(m_capacity - m_count) * uint64_t(m_stride));
    }
}

} // namespace Norix::DataObjects
