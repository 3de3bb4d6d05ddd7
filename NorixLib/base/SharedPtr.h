#pragma once
// Shared ownership with the library's control block: one atomic 64-bit word
// holding the strong count (low half) and the weak count (high half), where
// every strong reference is also counted in the weak half (a copy of a
// SharedPtr adds one to both halves in one addition). dispose()
// destroys the object when strong reaches zero; destroy() frees the block
// when weak reaches zero. The last reference of a block that no other
// reference can reach (strong 1, weak 1) is released with one load and no
// read-modify-write. makeSharedPtr puts object and counts in one norixMalloc
// block at alignment 16.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Object.h"

namespace Norix {

template <class T>
class SharedPtr;
template <class T>
class WeakPtr;

/// Marker base that EnableSharedFromThis carries, for detection.
struct EnableSharedFromThisTag {};

namespace Detail {

class ControlBlockBase : public Polymorphic {
public:
    /// Destroys the object (strong reached zero).
    virtual void dispose() noexcept = 0;
    /// Destroys and frees the block itself (weak reached zero).
    virtual void destroy() noexcept = 0;

    void addStrong() noexcept { counts.fetch_add(kOneStrong + kOneWeak, std::memory_order_relaxed); }
    void addWeak() noexcept { counts.fetch_add(kOneWeak, std::memory_order_relaxed); }
    /// Takes one strong reference when the object is still alive.
    bool tryAddStrong() noexcept {
        uint64_t current = counts.load(std::memory_order_relaxed);
        while ((current & kStrongMask) != 0) {
            if (counts.compare_exchange_weak(current, current + kOneStrong + kOneWeak, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }
    void releaseStrong() noexcept {
        // Sole owner and no weak reference: nobody else can reach the block,
        // so neither count can change under us.
        if (counts.load(std::memory_order_acquire) == kOneStrong + kOneWeak) {
            dispose();
            destroy();
            return;
        }
        if ((counts.fetch_sub(kOneStrong, std::memory_order_acq_rel) & kStrongMask) == 1) {
            dispose();
        }
        // The weak unit of this strong reference goes after the object, so
        // the block outlives the dispose() above.
        releaseWeak();
    }
    void releaseWeak() noexcept {
        if ((counts.fetch_sub(kOneWeak, std::memory_order_acq_rel) >> 32) == 1) {
            destroy();
        }
    }
    int32_t strongCount() const noexcept {
        return static_cast<int32_t>(counts.load(std::memory_order_relaxed) & kStrongMask);
    }
    /// Weak references plus strong references.
    int32_t weakCount() const noexcept { return static_cast<int32_t>(counts.load(std::memory_order_relaxed) >> 32); }

    static constexpr uint64_t kOneStrong = 1;
    static constexpr uint64_t kOneWeak = uint64_t(1) << 32;
    static constexpr uint64_t kStrongMask = kOneWeak - 1;
    std::atomic<uint64_t> counts{kOneStrong + kOneWeak};
};

template <class T, class Allocator = HeapAllocator>
class CompositeControlBlock final : public ControlBlockBase {
public:
    template <class... Args>
    explicit CompositeControlBlock(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    T* object() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }
    void dispose() noexcept override { object()->~T(); }
    void destroy() noexcept override {
        this->~CompositeControlBlock();
        Allocator::deallocate(this);
    }

private:
    alignas(16) alignas(T) unsigned char m_storage[sizeof(T)];
};

template <class T, class Deleter>
class DeleterControlBlock final : public ControlBlockBase {
public:
    DeleterControlBlock(T* object, Deleter deleter) : m_object(object), m_deleter(std::move(deleter)) {}
    void dispose() noexcept override {
        T* object = std::exchange(m_object, nullptr);
        if (object != nullptr) {
            m_deleter(object);
        }
    }
    void destroy() noexcept override { delete this; }

private:
    T* m_object;
    Deleter m_deleter;
};

} // namespace Detail

template <class T>
class SharedPtr {
public:
    using ElementType = T;

    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}

    /// Adopts a separately allocated object; the deleter frees it when the
    /// last strong reference goes.
    template <class U, class Deleter = Detail::DefaultDeleter>
        requires std::is_convertible_v<U*, T*>
    explicit SharedPtr(U* object, Deleter deleter = Deleter()) {
        if (object == nullptr) {
            return;
        }
        try {
            m_block = new Detail::DeleterControlBlock<U, Deleter>(object, deleter);
        } catch (...) {
            deleter(object);
            throw;
        }
        m_object = object;
        enableShared(object);
    }
    /// Adopts the object owned by an AutoPtr.
    template <class U, class Deleter>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(AutoPtr<U, Deleter>&& owner) : SharedPtr(owner.get(), Deleter()) {
        (void)owner.release();
    }

    SharedPtr(const SharedPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block) { retain(); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(const SharedPtr<U>& other) noexcept : m_object(other.m_object), m_block(other.m_block) {
        retain();
    }
    SharedPtr(SharedPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(SharedPtr<U>&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr)) {}
    /// Aliasing: shares other's block but points at `object`.
    template <class U>
    SharedPtr(const SharedPtr<U>& other, T* object) noexcept : m_object(object), m_block(other.m_block) {
        retain();
    }
    ~SharedPtr() { reset(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept {
        SharedPtr(other).swap(*this);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }
    SharedPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept {
        Detail::ControlBlockBase* block = std::exchange(m_block, nullptr);
        m_object = nullptr;
        if (block != nullptr) {
            block->releaseStrong();
        }
    }
    void swap(SharedPtr& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_block, other.m_block);
    }

    T* get() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    int32_t useCount() const noexcept { return m_block != nullptr ? m_block->strongCount() : 0; }

    template <class U>
    bool operator==(const SharedPtr<U>& other) const noexcept {
        return m_object == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return m_object == nullptr; }

private:
    template <class U>
    friend class SharedPtr;
    template <class U>
    friend class WeakPtr;
    template <class U, class... Args>
    friend SharedPtr<U> makeSharedPtr(Args&&... args);
    template <class U, class Allocator, class... Args>
    friend SharedPtr<U> allocateSharedPtr(Args&&... args);

    struct AdoptBlock {};
    SharedPtr(AdoptBlock, T* object, Detail::ControlBlockBase* block) noexcept : m_object(object), m_block(block) {}
    void retain() noexcept {
        if (m_block != nullptr) {
            m_block->addStrong();
        }
    }
    template <class U>
    void enableShared(U* object) noexcept;

    T* m_object = nullptr;
    Detail::ControlBlockBase* m_block = nullptr;
};

template <class T>
class WeakPtr {
public:
    WeakPtr() noexcept = default;
    template <class U>
        requires std::is_convertible_v<U*, T*>
    WeakPtr(const SharedPtr<U>& shared) noexcept : m_object(shared.m_object), m_block(shared.m_block) {
        retain();
    }
    WeakPtr(const WeakPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block) { retain(); }
    WeakPtr(WeakPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr)) {}
    ~WeakPtr() { reset(); }

    WeakPtr& operator=(const WeakPtr& other) noexcept {
        WeakPtr(other).swap(*this);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept {
        WeakPtr(std::move(other)).swap(*this);
        return *this;
    }
    void reset() noexcept {
        Detail::ControlBlockBase* block = std::exchange(m_block, nullptr);
        m_object = nullptr;
        if (block != nullptr) {
            block->releaseWeak();
        }
    }
    void swap(WeakPtr& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_block, other.m_block);
    }
    /// A SharedPtr to the object while it lives, else an empty one.
    SharedPtr<T> lock() const noexcept {
        if (m_block != nullptr && m_block->tryAddStrong()) {
            return SharedPtr<T>(typename SharedPtr<T>::AdoptBlock(), m_object, m_block);
        }
        return SharedPtr<T>();
    }
    bool expired() const noexcept { return m_block == nullptr || m_block->strongCount() == 0; }

private:
    template <class U>
    friend class SharedPtr;
    void retain() noexcept {
        if (m_block != nullptr) {
            m_block->addWeak();
        }
    }

    T* m_object = nullptr;
    Detail::ControlBlockBase* m_block = nullptr;
};

/// Base holding a weak reference to the object itself, filled by SharedPtr.
template <class Derived>
class EnableSharedFromThis : public EnableSharedFromThisTag {
public:
    SharedPtr<Derived> sharedFromThis() const { return m_weakThis.lock(); }
    WeakPtr<Derived> weakFromThis() const { return m_weakThis; }

protected:
    EnableSharedFromThis() noexcept = default;
    EnableSharedFromThis(const EnableSharedFromThis&) noexcept {}
    EnableSharedFromThis& operator=(const EnableSharedFromThis&) noexcept { return *this; }

public:
    /// Set once by the SharedPtr that first owns the object.
    void assignWeakThis(WeakPtr<Derived> weak) const noexcept { m_weakThis = std::move(weak); }

private:
    mutable WeakPtr<Derived> m_weakThis;
};

namespace Detail {
template <class T, class D>
void fillWeakThis(const SharedPtr<T>& owner, EnableSharedFromThis<D>* base) noexcept {
    if (base->weakFromThis().expired()) {
        base->assignWeakThis(WeakPtr<D>(SharedPtr<D>(owner, static_cast<D*>(base))));
    }
}
} // namespace Detail

template <class T>
template <class U>
void SharedPtr<T>::enableShared(U* object) noexcept {
    if constexpr (std::is_base_of_v<EnableSharedFromThisTag, U>) {
        Detail::fillWeakThis(*this, const_cast<std::remove_cv_t<U>*>(object));
    }
}

/// One block for counts and object from the allocator policy (allocate(bytes,
/// alignment), deallocate(p), as HeapAllocator); an exception from the
/// object's constructor frees the block and passes on.
template <class T, class Allocator, class... Args>
SharedPtr<T> allocateSharedPtr(Args&&... args) {
    using Block = Detail::CompositeControlBlock<T, Allocator>;
    void* memory = Allocator::allocate(sizeof(Block), alignof(Block) > 16 ? alignof(Block) : 16);
    Block* block;
    try {
        block = ::new (memory) Block(std::forward<Args>(args)...);
    } catch (...) {
        Allocator::deallocate(memory);
        throw;
    }
    SharedPtr<T> result(typename SharedPtr<T>::AdoptBlock(), block->object(), block);
    result.enableShared(block->object());
    return result;
}

/// One norixMalloc block (alignment 16) for counts and object.
template <class T, class... Args>
SharedPtr<T> makeSharedPtr(Args&&... args) {
    return allocateSharedPtr<T, HeapAllocator>(std::forward<Args>(args)...);
}

template <class T, class U>
SharedPtr<T> staticPointerCast(const SharedPtr<U>& other) noexcept {
    return SharedPtr<T>(other, static_cast<T*>(other.get()));
}

template <class T, class U>
SharedPtr<T> dynamicPointerCast(const SharedPtr<U>& other) noexcept {
    T* object = dynamic_cast<T*>(other.get());
    return object != nullptr ? SharedPtr<T>(other, object) : SharedPtr<T>();
}

} // namespace Norix
