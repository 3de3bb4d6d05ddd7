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
    /// One object of `bytes` bytes at `address`; `kind` says what it is (a
    /// type definition, an entity or the reporting object itself; may be
    /// null). A new address is recorded and `visitChildren` (may be empty)
    /// reports its parts, nested in this report; a known address only
    /// raises its count.
    virtual void addObject(const void* address, uint64_t bytes, const Polymorphic* kind,
                           Function<void()> visitChildren) = 0;
    /// A block owned by the object being reported that is no object of its own.
    virtual void addOwnedMemory(uint64_t bytes) = 0;
    /// Capacity reserved by the object being reported but not filled.
    virtual void addSpareMemory(uint64_t bytes) = 0;
};

} // namespace Norix::DataObjects
