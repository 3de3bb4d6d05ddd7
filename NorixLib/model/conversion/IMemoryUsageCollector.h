#pragma once
// The interface that values, holders, lists and type definitions report
// their memory to. The memory statistics (values/DataObjectMemoryStats.h)
// implement it.

#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"

namespace Norix::DataObjects {

class IMemoryUsageCollector : public Polymorphic {
public:
    /// One block of `bytes` bytes at `address`; `naming` is the object that
    /// names it (a type definition, an entity or the reporting object itself;
    /// may be null). A new address is recorded and `reportNested` (may be
    /// empty) reports what the block owns, nested in this report; a known
    /// address only raises its count.
    virtual void reportMemory(const void* address, uint64_t bytes, const Polymorphic* naming,
                              Function<void()> reportNested) = 0;
    /// A block owned by the object being reported that is no object of its own.
    virtual void addMemory(uint64_t bytes) = 0;
    /// Capacity reserved by the object being reported but not filled.
    virtual void reportUnusedMemory(uint64_t bytes) = 0;
};

} // namespace Norix::DataObjects
