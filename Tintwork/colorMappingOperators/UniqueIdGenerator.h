#pragma once
// Ids of colour-mapping operators: a PCG32 sequence (XSH-RR output of the new
// state). The process-wide generator is seeded from the wall clock in
// nanoseconds mixed with the process id, so processes started together
// still draw different sequences.

#include <atomic>
#include <cstdint>

#include "Tintwork/Export.h"

namespace Norix {

class TINTWORK_API UniqueIdGenerator {
public:
    UniqueIdGenerator(uint64_t state, uint64_t increment) noexcept : m_state(state), m_increment(increment) {}
    UniqueIdGenerator(const UniqueIdGenerator&) = delete;
    UniqueIdGenerator& operator=(const UniqueIdGenerator&) = delete;

    /// The process-wide instance, made on first use.
    static UniqueIdGenerator& getInstance();
    /// The next id; concurrent callers each get their own step.
    int32_t getNext() noexcept;

    /// The seed of the process-wide instance: nanoseconds since 1970 mixed
    /// with the process id.
    static uint64_t makeProcessSeed(uint64_t nanoseconds, uint64_t processId) noexcept;

private:
    std::atomic<uint64_t> m_state;
    const uint64_t m_increment;
};

} // namespace Norix
