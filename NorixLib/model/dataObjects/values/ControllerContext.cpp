/*
 * Finds decorators by type along a chain of contexts and remembers the answer at each level,
 * including the answer that a level has none. A lookup first tries the level's cache under the
 * read lock, then scans its decorators under the write lock, and moves on to the parent when
 * nothing fits. Only one level is locked at a time. Adding and removing a decorator clear just the
 * cache entries that the change could make wrong.
 */
#include "NorixLib/model/dataObjects/values/ControllerContext.h"

#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix::DataObjects {

struct ControllerContext::Impl : Object {
    struct CacheEntry {
        TypeIndex type;
        SharedPtr<IDecorator> decorator; ///< null: none of the own decorators is of that type
    };

    SharedPtr<Impl> parent;
    mutable ReaderWriterLock lock;
    Stack<SharedPtr<IDecorator>> decorators;
    mutable Stack<CacheEntry> cache; ///< sorted by type order

    // Binary search for the first entry not ordered before `type`. This is also the place to
    // insert a new one, and it equals the cache size when all entries come before, so callers must
    // check the range before reading there.
    int32_t lowerBound(TypeIndex type) const {
        int32_t lo = 0, hi = cache.size();
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            if (cache[mid].type.getTypeInfo().before(type.getTypeInfo())) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }
    const CacheEntry* findCached(TypeIndex type) const {
        const int32_t at = lowerBound(type);
        return at < cache.size() && cache[at].type == type ? &cache[at] : nullptr;
    }
    void removeCacheEntries(const IDecorator* decorator) {
        // Runs backwards so that a removal does not shift entries still to be visited. One
        // decorator can be cached under several types, so the loop does not stop at the first hit.
        for (int32_t i = cache.size() - 1; i >= 0; --i) {
            if (cache[i].decorator.get() == decorator) {
                cache.removeAt(i);
            }
        }
    }
};

ControllerContext::ControllerContext() : m_impl(makeSharedPtr<Impl>()) {}
ControllerContext::ControllerContext(SharedPtr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
ControllerContext::~ControllerContext() = default;
ControllerContext::ControllerContext(const ControllerContext& other) noexcept = default;
ControllerContext& ControllerContext::operator=(const ControllerContext& other) noexcept = default;

void ControllerContext::addDecorator(SharedPtr<IDecorator> decorator) {
    ReaderWriterLock::WriteGuard guard(m_impl->lock);
    m_impl->decorators.add(std::move(decorator));
    // The new decorator goes to the end, so a type already found keeps its first match. Only the
    // entries that say "none" may now be wrong.
    m_impl->removeCacheEntries(nullptr);
}

void ControllerContext::removeDecorator(const SharedPtr<IDecorator>& decorator) {
    // Declared before the guard and therefore destroyed after it.
    SharedPtr<IDecorator> removed; // released outside the lock
    ReaderWriterLock::WriteGuard guard(m_impl->lock);
    Stack<SharedPtr<IDecorator>>& own = m_impl->decorators;
    for (int32_t i = 0; i < own.size(); ++i) {
        if (own[i] == decorator) {
            removed = own[i];
            own.removeAt(i);
            m_impl->removeCacheEntries(removed.get());
            break;
        }
    }
    guard.release();
}

Stack<SharedPtr<ControllerContext::IDecorator>> ControllerContext::getDecorators() const {
    ReaderWriterLock::ReadGuard guard(m_impl->lock);
    return m_impl->decorators;
}

ControllerContext ControllerContext::makeDerivedContext() const {
    SharedPtr<Impl> derived = makeSharedPtr<Impl>();
    // The derived level caches answers about its own decorators alone, so later changes in the
    // parent show up without clearing anything here.
    derived->parent = m_impl;
    return ControllerContext(std::move(derived));
}

SharedPtr<const ControllerContext::IDecorator> ControllerContext::getDecoratorImpl(
    TypeIndex type, bool (*test)(const IDecorator*)) const {
    for (const Impl* impl = m_impl.get(); impl != nullptr; impl = impl->parent.get()) {
        {
            ReaderWriterLock::ReadGuard guard(impl->lock);
            if (const Impl::CacheEntry* entry = impl->findCached(type)) {
                if (entry->decorator) {
                    return entry->decorator;
                }
                // Known to have none of this type: go on to the parent without scanning.
                continue;
            }
        }
        ReaderWriterLock::WriteGuard guard(impl->lock);
        SharedPtr<IDecorator> found;
        for (const SharedPtr<IDecorator>& decorator : impl->decorators) {
            if (test(decorator.get())) {
                found = decorator;
                break;
            }
        }
        const int32_t at = impl->lowerBound(type);
        // Between the two locks another thread may have cached the same type, so the place is
        // searched again and a second entry avoided.
        if (at == impl->cache.size() || !(impl->cache[at].type == type)) {
            impl->cache.insert(at, Impl::CacheEntry{type, found});
        }
        if (found) {
            return found;
        }
    }
    return {};
}

} // namespace Norix::DataObjects
