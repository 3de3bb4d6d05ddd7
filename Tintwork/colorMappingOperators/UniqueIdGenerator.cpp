#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

#include <unistd.h>

#include <chrono>

namespace Norix {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;

uint32_t rotateRight(uint32_t x, uint32_t rot) noexcept { return (x >> rot) | (x << ((32u - rot) & 31u)); }

} // namespace

uint64_t UniqueIdGenerator::makeProcessSeed(uint64_t nanoseconds, uint64_t processId) noexcept {
    // splitmix64 finaliser over the pair, so neighbouring times and ids
    // land far apart.
    uint64_t z = nanoseconds ^ (processId * 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

UniqueIdGenerator& UniqueIdGenerator::getInstance() {
    static UniqueIdGenerator instance(
        makeProcessSeed(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count()),
                        uint64_t(::getpid())),
        1);
    return instance;
}

int32_t UniqueIdGenerator::getNext() noexcept {
    uint64_t state = m_state.load(std::memory_order_relaxed);
    uint64_t next = 0;
    do {
        next = state * kMultiplier + m_increment;
    } while (!m_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
    const uint32_t x = uint32_t(((next >> 18) ^ next) >> 27);
    const uint32_t rot = uint32_t(next >> 59);
    return int32_t(rotateRight(x, rot));
}

} // namespace Norix
