#pragma once
// Sorted map over a Stack of key/value pairs; keys unique, binary search.
// The default ordering compares with the key's three-way comparison and accepts
// any type comparable with the key (a StringView against String keys).

#include <compare>
#include <cstdint>
#include <utility>

#include "NorixLib/base/Stack.h"

namespace Norix {

template <class Key>
struct HeteroOperatorLess {
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return (a <=> b) < 0;
    }
};

namespace Detail {
/// Position of the first entry whose key is not less than `key`, and whether it equals `key`.
template <class Items, class KeyOf, class Less, class K>
std::pair<int32_t, bool> flatLowerBound(const Items& items, const KeyOf& keyOf, const Less& less, const K& key) {
    int32_t first = 0;
    int32_t count = items.size();
    while (count > 0) {
        const int32_t half = count / 2;
        const int32_t probe = first + half;
        if (less(keyOf(items[probe]), key)) {
            first = probe + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    const bool present = first < items.size() && !less(key, keyOf(items[first]));
    return {first, present};
}
} // namespace Detail

template <class Key, class Value, class Less = HeteroOperatorLess<Key>, class Allocator = HeapAllocator>
class FlatMap {
public:
    using Entry = std::pair<Key, Value>;

    struct LowerBound {
        int32_t position;
        bool present;
    };

    template <class K>
    LowerBound lowerBound(const K& key) const {
        auto [position, present] = Detail::flatLowerBound(m_items, keyOf, Less(), key);
        return {position, present};
    }
    template <class K>
    Entry* find(const K& key) {
        const LowerBound bound = lowerBound(key);
        return bound.present ? &m_items[bound.position] : nullptr;
    }
    template <class K>
    const Entry* find(const K& key) const {
        const LowerBound bound = lowerBound(key);
        return bound.present ? &m_items[bound.position] : nullptr;
    }
    template <class K>
    bool contains(const K& key) const {
        return lowerBound(key).present;
    }

    /// Inserts when the key is absent; returns the new entry, or null when
    /// the key was present (the map is then unchanged).
    Entry* insert(Key key, Value value) {
        const LowerBound bound = lowerBound(key);
        if (bound.present) {
            return nullptr;
        }
        return &m_items.insert(bound.position, Entry(std::move(key), std::move(value)));
    }
    Entry& insertOrAssign(Key key, Value value) {
        const LowerBound bound = lowerBound(key);
        if (bound.present) {
            m_items[bound.position].second = std::move(value);
            return m_items[bound.position];
        }
        return m_items.insert(bound.position, Entry(std::move(key), std::move(value)));
    }
    Value& operator[](const Key& key) {
        const LowerBound bound = lowerBound(key);
        if (bound.present) {
            return m_items[bound.position].second;
        }
        return m_items.insert(bound.position, Entry(key, Value())).second;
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
    int32_t capacity() const noexcept { return m_items.capacity(); }
    bool isEmpty() const noexcept { return m_items.isEmpty(); }
    void clear() noexcept { m_items.clear(); }
    Entry* begin() noexcept { return m_items.begin(); }
    Entry* end() noexcept { return m_items.end(); }
    const Entry* begin() const noexcept { return m_items.begin(); }
    const Entry* end() const noexcept { return m_items.end(); }

private:
    static const Key& keyOf(const Entry& entry) noexcept { return entry.first; }
    Stack<Entry, Allocator> m_items;
};

} // namespace Norix
