#pragma once
// Ids of colour-mapping operators: a PCG32 sequence (XSH-RR output of the new
// state). The process-wide generator starts from the wall clock in whole
// seconds, so two processes started within the same second draw the same
// sequence; ids are unique only in the statistical sense, and pipelines are
// checked for duplicates where it matters.

#include <atomic>
#include <cstdint>

#include "Tintwork/Export.h"

namespace Norix {

class TINTWORK_API UniqueIdGenerator {
public:
    UniqueIdGenerator(uint64_t state, uint64_t increment) noexcept : m_state(state), m_increment(increment) {}
    UniqueIdGenerator(const UniqueIdGenerator&) = delete;
    UniqueIdGenerator& operator=(const UniqueIdGenerator&) = delete;

    /// The process-wide instance, made on first use (thread-safe) with the
    /// state `initialState(now)` and increment 1.
    static UniqueIdGenerator& getInstance();
    /// The next id; concurrent callers each get their own step.
    int32_t getNext() noexcept;

    /// The starting state of the process-wide instance made at a time given
    /// in whole seconds since 1970: those seconds plus 1.
    static uint64_t initialState(uint64_t secondsSince1970) noexcept { return secondsSince1970 + 1; }

private:
    std::atomic<uint64_t> m_state;
    const uint64_t m_increment;
};

} // namespace Norix
