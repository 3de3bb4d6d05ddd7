#pragma once
// The contexts a serializer or deserializer carries, asked in the order they
// were added: the first that offers a decorator of the wanted type wins, so
// a newer context never shadows an older one (remove the older one first).
// The list holds strong references to its contexts, not to the decorators
// they hand out. Until the first context is added it is one null pointer.
// Not thread-safe: one thread uses a serializer at a time.
//
// A writer that asks for the same few decorators once per item of a long
// run (an entity stream asks per entity and per reference) opens a
// `MemoScope`: while one is open, the list remembers the answers to the
// last few interface types it was asked for, and every addContext or
// removeContext forgets them. Its contexts must answer the same while they
// are held, as DecoratorWrapperContext's do.

#include <cstdint>
#include <typeinfo>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/SerializationContext.h"

namespace Norix::Detail {

class NORIX_API SerializationContextList {
    struct Storage;

public:
    SerializationContextList() noexcept = default;
    SerializationContextList(SerializationContextList&& other) noexcept
        : m_storage(std::exchange(other.m_storage, nullptr)) {}
    SerializationContextList& operator=(SerializationContextList&& other) noexcept {
        std::swap(m_storage, other.m_storage);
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
    int32_t size() const noexcept { return m_storage != nullptr ? m_storage->contexts.size() : 0; }
    /// True once storage for entries exists.
    bool isAllocated() const noexcept { return m_storage != nullptr; }

    /// Remembers lookups while it lives (scopes nest); see above.
    class MemoScope {
    public:
        explicit MemoScope(SerializationContextList& list) noexcept;
        ~MemoScope();
        MemoScope(const MemoScope&) = delete;
        MemoScope& operator=(const MemoScope&) = delete;

    private:
        Storage* m_storage;
    };

private:
    static constexpr int32_t kMemoSize = 8;
    struct MemoEntry {
        const std::type_info* type = nullptr;
        void* decorator = nullptr;
    };
    struct Storage {
        Stack<SharedPtr<ISerializationContext>> contexts;
        int32_t memoScopes = 0;
        int32_t memoCount = 0;
        int32_t memoNext = 0;
        MemoEntry memo[kMemoSize];
    };

    void* getDecoratorImpl(TypeIndex type) const noexcept;
    void* findInContexts(TypeIndex type) const noexcept;
    void forgetMemo() noexcept;

    Storage* m_storage = nullptr;
};

} // namespace Norix::Detail
