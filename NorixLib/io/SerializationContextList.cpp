/*
 * Finds decorators by asking the contexts in order, with a small memo in front that is used only
 * while a MemoScope is open. Contexts, memo and scope count share one Storage, created by the
 * first addContext. Changing the contexts or closing the last scope empties the memo.
 */
#include "NorixLib/io/SerializationContextList.h"

namespace Norix::Detail {

SerializationContextList::~SerializationContextList() { delete m_storage; }

void SerializationContextList::addContext(const SharedPtr<ISerializationContext>& context) {
    if (m_storage == nullptr) {
        m_storage = new Storage();
    }
    // Null answers are remembered too, so a stale one would hide what the new context offers.
    forgetMemo();
    m_storage->contexts.add(context);
}

void SerializationContextList::removeContext(const SharedPtr<ISerializationContext>& context) {
    if (m_storage == nullptr) {
        return;
    }
    Stack<SharedPtr<ISerializationContext>>& contexts = m_storage->contexts;
    for (int32_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i].get() == context.get()) {
            forgetMemo();
            contexts.removeAt(i);
            return;
        }
    }
}

void SerializationContextList::forgetMemo() noexcept {
    // Resetting the counters is enough, as lookups read only entries below memoCount; m_storage
    // must not be null here.
    m_storage->memoCount = 0;
    m_storage->memoNext = 0;
}

void* SerializationContextList::findInContexts(TypeIndex type) const noexcept {
    for (const SharedPtr<ISerializationContext>& context : m_storage->contexts) {
        if (context.get() != nullptr) {
            if (void* found = context->findDecorator(type)) {
                return found;
            }
        }
    }
    return nullptr;
}

void* SerializationContextList::getDecoratorImpl(TypeIndex type) const noexcept {
    if (m_storage == nullptr) {
        return nullptr;
    }
    Storage& storage = *m_storage;
    if (storage.memoScopes == 0) {
        return findInContexts(type);
    }
    // The memo is keyed by the type information's address: a type met under
    // another address (another module's copy) is only asked again.
    const std::type_info* info = &type.getTypeInfo();
    for (int32_t i = 0; i < storage.memoCount; ++i) {
        if (storage.memo[i].type == info) {
            return storage.memo[i].decorator;
        }
    }
    void* found = findInContexts(type);
    storage.memo[storage.memoNext] = MemoEntry{info, found};
    // The memo is a ring: after slot 7 comes (7 + 1) % 8 = 0, so a ninth type replaces the oldest.
    storage.memoNext = (storage.memoNext + 1) % kMemoSize;
    if (storage.memoCount < kMemoSize) {
        ++storage.memoCount;
    }
    return found;
}

// Keeps the Storage, not the list, so the count stays right if the list is moved; the Storage must
// outlive the scope.
SerializationContextList::MemoScope::MemoScope(SerializationContextList& list) noexcept
    : m_storage(list.m_storage) {
    // A list without contexts yet remembers nothing in this scope.
    if (m_storage != nullptr) {
        ++m_storage->memoScopes;
    }
}

SerializationContextList::MemoScope::~MemoScope() {
    // With two nested scopes, closing the inner one takes the count from 2 to 1 and the memo
    // stays.
    if (m_storage != nullptr && --m_storage->memoScopes == 0) {
        m_storage->memoCount = 0;
        m_storage->memoNext = 0;
    }
}

} // namespace Norix::Detail
