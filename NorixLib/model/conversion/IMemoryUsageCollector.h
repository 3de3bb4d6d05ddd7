#pragma once
// The interface that values, holders, lists and type definitions report
// their memory to. The memory statistics implement it.

#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"

namespace Norix::DataObjects {

class IMemoryUsageCollector : public Polymorphic {
public:
    /// Counts a block of nonzero size once per address: a new address is
    /// recorded with the object that names it and `reportNested` runs to
    /// learn what the block owns; a known address only raises its count.
    virtual void reportMemory(const void* address, uint64_t bytes, const Polymorphic* namingObject,
                              Function<void()> reportNested) = 0;
    /// Adds bytes to the block being reported.
    virtual void addMemory(uint64_t bytes) = 0;
    /// Reserved but unused bytes of the block being reported.
    virtual void reportUnusedMemory(uint64_t bytes) = 0;
};

} // namespace Norix::DataObjects
