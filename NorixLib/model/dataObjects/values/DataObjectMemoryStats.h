#pragma once
// How much memory a set of data objects holds, how much of it is shared and
// which kinds of objects hold it. Hand getCollector() to the memory reports
// of values, snapshots, lists, type definitions or controllers; then read
// the totals and the per-object regions. Every report accumulates until
// reset. One thread at a time: there is no lock.
//
// An object reported again (shared) is walked once: later reports add only
// the bytes recorded for it the first time to the used figure, so
// utilisation (used / held) above 1 means sharing, below 1 spare capacity.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

namespace DataObjects {
class IMemoryUsageCollector;
}

class NORIX_API DataObjectMemoryStats {
public:
    struct Region {
        const void* address = nullptr;
        /// The kind's name: a type name, an entity's class name or an object's
        /// dynamic type name; valid until reset or destruction.
        StringView kindName;
        /// How often the object was reported.
        uint64_t references = 0;
        /// Its own bytes and owned memory, without its parts.
        uint64_t ownBytes = 0;
        /// Spare capacity within it and its parts.
        uint64_t spareBytes = 0;
    };

    DataObjectMemoryStats();
    DataObjectMemoryStats(const DataObjectMemoryStats&) = delete;
    DataObjectMemoryStats& operator=(const DataObjectMemoryStats&) = delete;
    ~DataObjectMemoryStats();

    /// Valid until reset or destruction.
    DataObjects::IMemoryUsageCollector& getCollector() noexcept;
    /// Bytes held: every object once, with owned and spare memory.
    uint64_t getMemoryUsage() const noexcept;
    /// Bytes used (shared objects once per report) over bytes held; 0 when nothing is held.
    float getMemoryUtilization() const noexcept;
    /// One region per object reported, by ascending kind name.
    Stack<Region> getMemoryRegions() const;
    /// Starts over; earlier collector references and region names become invalid.
    void reset();

    class Impl;

private:
    AutoPtr<Impl> m_impl;
};

} // namespace Norix
