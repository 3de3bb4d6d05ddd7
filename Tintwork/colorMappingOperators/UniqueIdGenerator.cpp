/*
 * Draws ids without a lock from one 64-bit state: each call advances it by a multiply-add step and
 * scrambles the new state into 32 bits.
 */
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

#include <chrono>

namespace Norix {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;

// Masking with 31 keeps rot = 0 defined: the left shift becomes 0 rather than 32, giving x | x =
// x.
uint32_t rotateRight(uint32_t x, uint32_t rot) noexcept { return (x >> rot) | (x << ((32u - rot) & 31u)); }

} // namespace

UniqueIdGenerator& UniqueIdGenerator::getInstance() {
    static UniqueIdGenerator instance(
        initialState(uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count())),
        1);
    return instance;
}

int32_t UniqueIdGenerator::getNext() noexcept {
    uint64_t state = m_state.load(std::memory_order_relaxed);
    uint64_t next = 0;
    // A failed exchange loads the current value into state, so next must be recomputed on each
    // pass.
    do {
        next = state * kMultiplier + m_increment;
    } while (!m_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
    const uint32_t x = uint32_t(((next >> 18) ^ next) >> 27);
    const uint32_t rot = uint32_t(next >> 59);
    return int32_t(rotateRight(x, rot));
}

} // namespace Norix
