#pragma once
// A set of entity instance numbers for the reference savers: the entities
// already listed or written, by identity (a process never gives a number
// twice). Open addressing with linear probing over a power-of-two table at
// most half full. Numbers that follow each other (entities created together,
// as a loaded model's are) share a run of eight slots, one cache line, and
// the runs are spread by a multiplicative hash, so a save that meets its
// entities in creation order misses the cache once per eight entities and
// strided numbers still spread evenly. Insert only.

#include <cstdint>
#include <vector>

namespace Norix::Detail {

class InstanceNumberSet {
public:
    /// True when the number was absent (and is now present).
    bool insert(uint64_t number) {
        if (number == kEmpty) {
            const bool added = !m_hasEmptyKey;
            m_hasEmptyKey = true;
            return added;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
        }
        uint64_t& slot = slotOf(number);
        if (slot == number) {
            return false;
        }
        slot = number;
        ++m_count;
        return true;
    }

private:
    static constexpr uint64_t kEmpty = 0;
    static constexpr uint64_t kRun = 8;

    // The slot holding the number, or the empty slot where it belongs.
    uint64_t& slotOf(uint64_t number) {
        const uint64_t mask = m_slots.size() - 1;
        // Fibonacci hashing of the run: its top bits pick one of the table's runs.
        const uint64_t run = ((number / kRun) * 0x9E3779B97F4A7C15ull) >> m_runShift;
        uint64_t index = run * kRun + number % kRun;
        while (m_slots[index] != kEmpty && m_slots[index] != number) {
            index = (index + 1) & mask;
        }
        return m_slots[index];
    }
    void grow() {
        std::vector<uint64_t> old(m_slots.empty() ? 1024 : m_slots.size() * 2, kEmpty);
        old.swap(m_slots);
        m_runShift = 64;
        for (uint64_t runs = m_slots.size() / kRun; runs > 1; runs /= 2) {
            --m_runShift;
        }
        for (const uint64_t number : old) {
            if (number != kEmpty) {
                slotOf(number) = number;
            }
        }
    }

    std::vector<uint64_t> m_slots;
    uint64_t m_count = 0;
    int32_t m_runShift = 64; ///< 64 - log2(number of runs)
    bool m_hasEmptyKey = false;
};

} // namespace Norix::Detail
