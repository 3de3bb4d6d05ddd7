#pragma once
// The contexts a serializer or deserializer carries, asked in the order they
// were added: the first that offers a decorator of the wanted type wins, so
// a newer context never shadows an older one (remove the older one first).
// The list holds strong references to its contexts, not to the decorators
// they hand out. Until the first context is added it is one null pointer.
// Not thread-safe: one thread uses a serializer at a time.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/SerializationContext.h"

namespace Norix::Detail {

class NORIX_API SerializationContextList {
public:
    SerializationContextList() noexcept = default;
    SerializationContextList(SerializationContextList&& other) noexcept
        : m_contexts(std::exchange(other.m_contexts, nullptr)) {}
    SerializationContextList& operator=(SerializationContextList&& other) noexcept {
        std::swap(m_contexts, other.m_contexts);
        return *this;
    }
    SerializationContextList(const SerializationContextList&) = delete;
    SerializationContextList& operator=(const SerializationContextList&) = delete;
    ~SerializationContextList();

    /// Appends a reference; a context added twice is held twice.
    void addContext(const SharedPtr<ISerializationContext>& context);
    /// Drops the first entry holding that object; absent ones are ignored.
    void removeContext(const SharedPtr<ISerializationContext>& context);
    /// Adds a context offering the non-owned `decorator` as T.
    template <class T>
    void attach(T* decorator) {
        addContext(SharedPtr<ISerializationContext>(makeSharedPtr<DecoratorWrapperContext<T>>(decorator)));
    }

    /// The first decorator of type T any context offers, or null.
    template <class T>
    T* getDecorator() const noexcept {
        return static_cast<T*>(getDecoratorImpl(TypeIndex::of<T>()));
    }

    /// Number of entries held (a context added twice counts twice).
    int32_t size() const noexcept { return m_contexts != nullptr ? m_contexts->size() : 0; }
    /// True once storage for entries exists.
    bool isAllocated() const noexcept { return m_contexts != nullptr; }

private:
    void* getDecoratorImpl(TypeIndex type) const noexcept;

    Stack<SharedPtr<ISerializationContext>>* m_contexts = nullptr;
};

} // namespace Norix::Detail
