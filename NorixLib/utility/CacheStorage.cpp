/*
 * Keeps entries in one list ordered by use, with the next to be dropped at the front. A lookup
 * moves its entry to the back and an insertion appends there, so eviction only takes from the
 * front. Both search the list linearly, under the mutex that guards it.
 */
#include "NorixLib/utility/CacheStorage.h"

#include <mutex>

namespace Norix {

CacheStorage::CacheStorage(uint64_t memoryCap) : m_memoryCap(memoryCap) {}

Optional<Any> CacheStorage::findAny(uint64_t key) {
    std::lock_guard<Mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // Splicing relinks the node without copying the value, so the found entry is now
            // back().
            m_entries.splice(m_entries.end(), m_entries, it);
            return Optional<Any>(m_entries.back().value);
        }
    }
    return NONE;
}

void CacheStorage::insertAny(uint64_t key, Any value, int32_t cost) {
    std::lock_guard<Mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            m_entries.erase(it);
            break;
        }
    }
    m_entries.push_back(Entry{key, std::move(value), cost});
    int64_t total = 0;
    for (const Entry& entry : m_entries) {
        total += entry.cost;
    }
    const uint64_t cap = m_memoryCap.load(std::memory_order_relaxed);
    size_t rounds = m_entries.size();
    // total > 0 must come before the cast, which would turn a negative sum into a huge one. With
    // costs 40, 40, 30 and a cap of 80, 110 falls to 70 after one removal.
    while (rounds-- > 0 && total > 0 && cap < uint64_t(total)) {
        total -= m_entries.front().cost;
        m_entries.pop_front();
    }
}

void CacheStorage::clear() {
    std::lock_guard<Mutex> lock(m_mutex);
    m_entries.clear();
}

size_t CacheStorage::size() {
    std::lock_guard<Mutex> lock(m_mutex);
    return m_entries.size();
}

} // namespace Norix
