/*
 * Keeps keys sorted by Less in a Stack and finds them with the same binary search that FlatMap
 * uses. Both insert and erase first ask lowerBound for the position, which keeps the order intact
 * without a sort. Keys are handed out only as const, since changing one in place could break the
 * order.
 */
#pragma once
// Sorted set of unique keys over a Stack; binary search.

#include <cstdint>
#include <utility>

#include "NorixLib/base/FlatMap.h"

namespace Norix {

template <class Key, class Less = HeteroOperatorLess<Key>, class Allocator = HeapAllocator>
class FlatSet {
public:
    // The position runs from 0 to size(), the latter when the key sorts after all others. With
    // keys 10, 20, 30, searching 25 probes 20, then 30, and gives position 2, not present.
    struct LowerBound {
        int32_t position;
        bool present;
    };

    template <class K>
    LowerBound lowerBound(const K& key) const {
        auto [position, present] = Detail::flatLowerBound(m_items, keyOf, Less(), key);
        return {position, present};
    }
    // The pointer leads into the Stack's storage, so do not keep it across an insert or erase.
    template <class K>
    const Key* find(const K& key) const {
        const LowerBound bound = lowerBound(key);
        return bound.present ? &m_items[bound.position] : nullptr;
    }
    template <class K>
    bool contains(const K& key) const {
        return lowerBound(key).present;
    }
    /// Inserts when absent; returns the stored key, or null when it was present.
    const Key* insert(Key key) {
        const LowerBound bound = lowerBound(key);
        if (bound.present) {
            return nullptr;
        }
        return &m_items.insert(bound.position, std::move(key));
    }
    template <class K>
    bool erase(const K& key) {
        const LowerBound bound = lowerBound(key);
        if (!bound.present) {
            return false;
        }
        m_items.removeAt(bound.position);
        return true;
    }

    int32_t size() const noexcept { return m_items.size(); }
    bool isEmpty() const noexcept { return m_items.isEmpty(); }
    void clear() noexcept { m_items.clear(); }
    const Key* begin() const noexcept { return m_items.begin(); }
    const Key* end() const noexcept { return m_items.end(); }
    const Key& operator[](int32_t index) const noexcept { return m_items[index]; }

private:
    static const Key& keyOf(const Key& key) noexcept { return key; }
    Stack<Key, Allocator> m_items;
};

} // namespace Norix
