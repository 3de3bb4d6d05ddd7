#pragma once
// A thread-safe cache of values of any type under 64-bit keys, each with a
// caller-given cost; past the cap the least recently used entries go. The
// values are held as Norix::Any, each in a block of the library's allocator.

#include <atomic>
#include <cstdint>
#include <list>
#include <optional>

#include "NorixLib/base/Any.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix {

class NORIX_API CacheStorage {
public:
    explicit CacheStorage(uint64_t memoryCap = 52428800);
    CacheStorage(const CacheStorage&) = delete;
    CacheStorage& operator=(const CacheStorage&) = delete;

    /// A copy of the value under the key when it holds a T; marks it used.
    template <class T>
    std::optional<T> find(uint64_t key) {
        const Optional<Any> found = findAny(key);
        if (found.hasValue()) {
            if (const T* value = found->template get<T>()) {
                return *value;
            }
        }
        return std::nullopt;
    }
    template <class T>
    void insert(uint64_t key, T value, int32_t cost) {
        insertAny(key, Any::make<T>(std::move(value)), cost);
    }

    void clear();
    /// Takes effect at the next insertion.
    void setMemoryCap(uint64_t cap) noexcept { m_memoryCap.store(cap, std::memory_order_relaxed); }
    size_t size();

private:
    /// The typed members above wrap these two in the caller.
    Optional<Any> findAny(uint64_t key);
    /// Replaces an entry under the same key; then drops least recently used
    /// entries while the summed cost exceeds the cap (the new one last). A
    /// summed cost below zero is within any cap.
    void insertAny(uint64_t key, Any value, int32_t cost);

    struct Entry {
        uint64_t key;
        Any value;
        int32_t cost;
    };
    std::list<Entry> m_entries; ///< least recently used first
    std::atomic<uint64_t> m_memoryCap;
    Mutex m_mutex;
};

} // namespace Norix
