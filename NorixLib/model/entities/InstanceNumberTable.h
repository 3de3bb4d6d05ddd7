#pragma once
// Sets and maps keyed by entity instance numbers, for the reference savers
// and loaders: the entities already listed or written, the ids read from a
// file, the entities not yet filled. Open addressing with linear probing
// over a power-of-two table at most half full. Numbers that follow each
// other (entities created together, as a loaded model's are, and the ids of
// a file they were written from) share a run of eight slots, one cache
// line, and the runs are spread by a multiplicative hash: a save or load
// that meets its entities in creation order misses the cache once per eight
// entities, and strided numbers still spread evenly.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norix::Detail {

/// Numbers to values of V (copyable, cheap); V = NoValue makes a set.
template <class V>
class InstanceNumberTable {
    static constexpr bool kHasValues = !std::is_empty_v<V>;

public:
    /// The value of the number, or null; valid until the next insert.
    V* find(uint64_t number) {
        if (number == kEmpty) {
            return m_hasZero ? &m_zeroValue : nullptr;
        }
        if (m_slots.empty()) {
            return nullptr;
        }
        const uint64_t index = indexOf(number);
        return m_slots[index] == number ? valueAt(index) : nullptr;
    }
    bool contains(uint64_t number) { return find(number) != nullptr; }

    /// Adds the number with the value unless present; true when added.
    bool insert(uint64_t number, V value = V()) {
        if (number == kEmpty) {
            if (m_hasZero) {
                return false;
            }
            m_hasZero = true;
            m_zeroValue = std::move(value);
            return true;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
        }
        const uint64_t index = indexOf(number);
        if (m_slots[index] == number) {
            return false;
        }
        m_slots[index] = number;
        if constexpr (kHasValues) {
            m_values[index] = std::move(value);
        }
        ++m_count;
        return true;
    }

    /// Removes the number; true when it was present.
    bool erase(uint64_t number) {
        if (number == kEmpty) {
            return std::exchange(m_hasZero, false);
        }
        if (m_slots.empty()) {
            return false;
        }
        uint64_t hole = indexOf(number);
        if (m_slots[hole] != number) {
            return false;
        }
        // Backward shift: entries after the hole whose home slot does not lie
        // between the hole and themselves move into it.
        const uint64_t mask = m_slots.size() - 1;
        for (uint64_t next = (hole + 1) & mask; m_slots[next] != kEmpty; next = (next + 1) & mask) {
            const uint64_t home = homeOf(m_slots[next]);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                m_slots[hole] = m_slots[next];
                if constexpr (kHasValues) {
                    m_values[hole] = std::move(m_values[next]);
                }
                hole = next;
            }
        }
        m_slots[hole] = kEmpty;
        --m_count;
        return true;
    }

    bool empty() const noexcept { return m_count == 0 && !m_hasZero; }

private:
    static constexpr uint64_t kEmpty = 0; ///< marks empty slots; the number 0 is kept aside
    static constexpr uint64_t kRun = 8;

    uint64_t homeOf(uint64_t number) const noexcept {
        // Fibonacci hashing of the run: its top bits pick one of the table's runs.
        return (((number / kRun) * 0x9E3779B97F4A7C15ull) >> m_runShift) * kRun + number % kRun;
    }
    // The slot holding the number, or the empty slot where it belongs.
    uint64_t indexOf(uint64_t number) const noexcept {
        const uint64_t mask = m_slots.size() - 1;
        uint64_t index = homeOf(number);
        while (m_slots[index] != kEmpty && m_slots[index] != number) {
            index = (index + 1) & mask;
        }
        return index;
    }
    V* valueAt(uint64_t index) noexcept {
        if constexpr (kHasValues) {
            return &m_values[index];
        } else {
            (void)index;
            return &m_zeroValue;
        }
    }
    void grow() {
        std::vector<uint64_t> oldSlots(m_slots.empty() ? 1024 : m_slots.size() * 2, kEmpty);
        oldSlots.swap(m_slots);
        std::vector<V> oldValues;
        if constexpr (kHasValues) {
            oldValues.resize(m_slots.size());
            oldValues.swap(m_values);
        }
        m_runShift = 64;
        for (uint64_t runs = m_slots.size() / kRun; runs > 1; runs /= 2) {
            --m_runShift;
        }
        for (uint64_t i = 0; i < oldSlots.size(); ++i) {
            if (oldSlots[i] != kEmpty) {
                const uint64_t index = indexOf(oldSlots[i]);
                m_slots[index] = oldSlots[i];
                if constexpr (kHasValues) {
                    m_values[index] = std::move(oldValues[i]);
                }
            }
        }
    }

    std::vector<uint64_t> m_slots;
    std::vector<V> m_values; ///< beside m_slots; unused for a set
    uint64_t m_count = 0;
    int32_t m_runShift = 64; ///< 64 - log2(number of runs)
    bool m_hasZero = false;
    V m_zeroValue{};
};

struct NoValue {};

/// The numbers of entities, by identity: a process never gives a number twice.
using InstanceNumberSet = InstanceNumberTable<NoValue>;

} // namespace Norix::Detail
