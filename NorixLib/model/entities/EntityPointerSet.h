#pragma once
// A set of entity addresses for graph walks: open addressing with linear
// probing over a power-of-two table at most half full, so a lookup is one
// or two probes of one array and an insert allocates only when the table
// grows. Null is never a member (it marks empty slots). Insert only.

#include <cstdint>
#include <vector>

namespace Norix {

class Entity;

namespace Detail {

class EntityPointerSet {
public:
    /// True when the address was absent (and is now present).
    bool insert(const Entity* entity) {
        if (entity == nullptr) {
            return false;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
        }
        const Entity*& slot = slotOf(entity);
        if (slot == entity) {
            return false;
        }
        slot = entity;
        ++m_count;
        return true;
    }
    bool contains(const Entity* entity) const {
        return entity != nullptr && !m_slots.empty() && const_cast<EntityPointerSet*>(this)->slotOf(entity) == entity;
    }

    /// Asks for the memory a lookup of the address reads.
    void prefetch(const Entity* entity) const {
        if (!m_slots.empty()) {
            __builtin_prefetch(&m_slots[indexOf(entity)]);
        }
    }

private:
    uint64_t indexOf(const Entity* entity) const {
        // Addresses are aligned: the multiply spreads the high bits down.
        return (uint64_t(reinterpret_cast<uintptr_t>(entity)) * 0x9E3779B97F4A7C15ull) >> 32 & (m_slots.size() - 1);
    }

    // The slot holding the address, or the empty slot where it belongs.
    const Entity*& slotOf(const Entity* entity) {
        const uint64_t mask = m_slots.size() - 1;
        uint64_t index = indexOf(entity);
        while (m_slots[index] != nullptr && m_slots[index] != entity) {
            index = (index + 1) & mask;
        }
        return m_slots[index];
    }
    void grow() {
        std::vector<const Entity*> old(m_slots.empty() ? 1024 : m_slots.size() * 2, nullptr);
        old.swap(m_slots);
        for (const Entity* entity : old) {
            if (entity != nullptr) {
                slotOf(entity) = entity;
            }
        }
    }

    std::vector<const Entity*> m_slots;
    uint64_t m_count = 0;
};

} // namespace Detail
} // namespace Norix
