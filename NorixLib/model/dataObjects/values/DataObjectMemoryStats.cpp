/*
 * Adds up the memory of a graph of objects, counting the bytes of each address once however often
 * it is reported. Each first report opens a level of counters, visits its children within it and
 * then closes into the level around it, until all figures arrive in the root level. Reports must
 * therefore nest, and the totals are complete only when none is in progress. The outer class
 * passes its calls on to one Impl, which gathers until reset() replaces it.
 */
#include "NorixLib/model/dataObjects/values/DataObjectMemoryStats.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace {

struct Counters {
    uint64_t ownBytes = 0;   // objects of this level and owned memory reported here
    uint64_t childBytes = 0; // everything reported beneath, each object once
    uint64_t usedBytes = 0;  // every report counted, shared objects each time
    uint64_t spareBytes = 0; // spare capacity here and beneath

    uint64_t held() const noexcept { return ownBytes + childBytes + spareBytes; }
    // The finished level's own bytes become child bytes of the one around it, while its spare
    // bytes stay apart so that held() does not count them twice.
    void merge(const Counters& level) noexcept {
        childBytes += level.ownBytes + level.childBytes;
        usedBytes += level.usedBytes;
        spareBytes += level.spareBytes;
    }
};

struct Record {
    StringView kindName;
    uint64_t references = 0;
    Counters counters;
};

} // namespace

class DataObjectMemoryStats::Impl final : public DataObjects::IMemoryUsageCollector {
public:
    Impl() { m_levels.add(Counters()); }

    void reportMemory(const void* address, uint64_t bytes, const Polymorphic* kind,
                      Function<void()> visitChildren) override {
        // Nothing is recorded for an empty report, and its children are not visited either.
        if (bytes == 0) {
            return;
        }
        const auto [found, added] = m_visited.try_emplace(uint64_t(reinterpret_cast<uintptr_t>(address)));
        Record& record = found->second;
        if (!added) {
            ++record.references;
            // A repeated object adds to the used bytes only. If an object of 100 bytes reports a
            // child of 40 twice, 140 bytes are held and 180 used. An object that is met again
            // while its own report is still open, as in a cycle, adds 0, because its counters are
            // filled in on closing.
            top().usedBytes += record.counters.usedBytes;
            return;
        }
        record.kindName = nameOf(kind);
        record.references = 1;
        Counters level;
        level.ownBytes = bytes;
        level.usedBytes = bytes;
        m_levels.add(level);
        try {
            if (visitChildren) {
                visitChildren();
            }
        } catch (...) {
            // The level must be closed on failure too, or later reports would be added to this
            // object instead of its parent.
            close(record);
            throw;
        }
        close(record);
    }
    void addMemory(uint64_t bytes) override {
        top().ownBytes += bytes;
        top().usedBytes += bytes;
    }
    void reportUnusedMemory(uint64_t bytes) override { top().spareBytes += bytes; }

    // The innermost report in progress, the root set when none is.
    const Counters& figures() const noexcept { return m_levels.back(); }

    Stack<Region> regions() const {
        Stack<Region> result;
        result.reserve(int32_t(m_visited.size()));
        for (const auto& [address, record] : m_visited) {
            result.add(Region{reinterpret_cast<const void*>(uintptr_t(address)), record.kindName, record.references,
                              record.counters.ownBytes, record.counters.spareBytes});
        }
        // Sorted by kind name alone; regions of the same kind come in no particular order.
        std::sort(result.begin(), result.end(),
                  [](const Region& a, const Region& b) { return (a.kindName <=> b.kindName) < 0; });
        return result;
    }

private:
    Counters& top() noexcept { return m_levels.back(); }

    // Ends the object's report: its figures are kept and go to its parent.
    // (References into the node-based map survive its growth; iterators do not.)
    void close(Record& record) noexcept {
        const Counters level = m_levels.back();
        m_levels.pop();
        record.counters = level;
        top().merge(level);
    }

    // Returns a view of a string held in one of the two name maps, so the records stay valid only
    // as long as those maps do. Type definitions and entities are named one by one, other objects
    // once per dynamic class. Without a kind the name is empty.
    StringView nameOf(const Polymorphic* kind) {
        if (kind == nullptr) {
            return {};
        }
        if (const auto cached = m_namesByObject.find(kind); cached != m_namesByObject.end()) {
            return cached->second;
        }
        if (const auto* type = dynamic_cast<const DataObjects::TypeDefinition*>(kind)) {
            return m_namesByObject.emplace(kind, type->getName()).first->second;
        }
        if (const auto* entity = dynamic_cast<const Entity*>(kind)) {
            return m_namesByObject.emplace(kind, String(entity->getClassName())).first->second;
        }
        const std::type_info& dynamicType = typeid(*kind);
        auto [found, added] = m_namesByClass.try_emplace(std::type_index(dynamicType));
        if (added) {
            found->second = DataObjects::Detail::getTypeNameFromTypeIndex(
                TypeIndex(dynamicType), DataObjects::Detail::TypeNameFormat::Canonical);
        }
        return found->second;
    }

    std::unordered_map<uint64_t, Record> m_visited;
    // Node-based maps: the names stay where they are while more are added.
    std::unordered_map<const Polymorphic*, String> m_namesByObject;
    std::unordered_map<std::type_index, String> m_namesByClass;
    Stack<Counters> m_levels;
};

DataObjectMemoryStats::DataObjectMemoryStats() : m_impl(makeAutoPtr<Impl>()) {}

DataObjectMemoryStats::~DataObjectMemoryStats() = default;

DataObjects::IMemoryUsageCollector& DataObjectMemoryStats::getCollector() noexcept { return *m_impl; }

uint64_t DataObjectMemoryStats::getMemoryUsage() const noexcept { return m_impl->figures().held(); }

// Used bytes per byte held: sharing raises it and spare capacity lowers it. With 180 used and 140
// held it is about 1.29, and 20 spare bytes more would make it 1.125. With nothing held it is 0,
// which avoids the division by zero.
float DataObjectMemoryStats::getMemoryUtilization() const noexcept {
    const Counters& top = m_impl->figures();
    return top.held() == 0 ? 0.0f : float(double(top.usedBytes) / double(top.held()));
}

Stack<DataObjectMemoryStats::Region> DataObjectMemoryStats::getMemoryRegions() const { return m_impl->regions(); }

void DataObjectMemoryStats::reset() {
    // The old Impl is destroyed on return, so a collector obtained earlier must not be used after
    // this; ask getCollector() again.
    AutoPtr<Impl> fresh = makeAutoPtr<Impl>();
    std::swap(m_impl, fresh);
}

} // namespace Norix
