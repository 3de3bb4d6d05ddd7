/*
 * Converts a node set between its editable data object and a plain array, and searches that array
 * by bisection. The conversion to plain form copies handles in the order the handle set yields
 * them and does not sort, so find depends on that order agreeing with the comparison in before.
 */
#include "Tintwork/IncludeExcludeSet.h"

#include "Tintwork/EnumRegistration.h"

namespace Norix {
namespace {

const GenericEnumItem kModeItems[] = {{0, u"excludeSet"}, {1, u"includeSet"}};
const Tintwork::Detail::NamedEnum kMode{u"Pellam.IncludeExcludeSet.Mode", TypeIndex::of<IncludeExcludeSet::Mode>(), 4,
                                        kModeItems};
const Tintwork::Detail::NamedEnumRegistration g_mode(&Tintwork::Detail::registerNamedEnumCallback<kMode>, kMode.type);
const DataObjects::ObjectRegistration<IncludeExcludeSet> g_set;

// Folds every kind other than the two tags to 0, so entries of kind 0 and kind 7 rank and match
// alike.
uint64_t normalizedKind(uint64_t kind) {
    return kind == EntityHandle::kIndexTag || kind == EntityHandle::kEntityTag ? kind : 0;
}

// Kind decides first and value only breaks ties: value 9 of kind 0 comes before value 3 of kind 1.
bool before(const ExcludedNodes::Node& node, uint64_t value, uint64_t kind) {
    const uint64_t a = normalizedKind(node.kind);
    const uint64_t b = normalizedKind(kind);
    return a != b ? a < b : node.value < value;
}

} // namespace

// Narrows to the first entry not before the key. With values 10, 20, 30 of one kind, a search for
// 25 goes low 0, 2 and stops at 30, which differs, so the result is null. The returned pointer
// refers into nodes and lasts only while that array is unchanged.
const ExcludedNodes::Node* ExcludedNodes::find(uint64_t value, uint64_t kind) const {
    int32_t low = 0;
    int32_t high = nodes.size();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (before(nodes[middle], value, kind)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low equals the size when the array is empty or every entry sorts before the key, so the
    // bound is tested before reading.
    if (low < nodes.size() && normalizedKind(nodes[low].kind) == normalizedKind(kind) && nodes[low].value == value) {
        return &nodes[low];
    }
    return nullptr;
}

AutoPtr<IncludeExcludeSet> IncludeExcludeSet::fromExcludedNodes(const ExcludedNodes& plain) {
    AutoPtr<IncludeExcludeSet> set(new IncludeExcludeSet());
    set->mode.set(plain.include ? Mode::IncludeSet : Mode::ExcludeSet);
    EntityHandleSet handles;
    for (const ExcludedNodes::Node& node : plain.nodes) {
        handles.insert(EntityHandle{{}, node.value, node.kind});
    }
    set->nodes.set(handles);
    return set;
}

ExcludedNodes IncludeExcludeSet::toExcludedNodes() const {
    ExcludedNodes plain;
    plain.include = mode.get() == Mode::IncludeSet;
    const EntityHandleSet handles = nodes.get();
    plain.nodes.reserve(handles.size());
    for (const EntityHandle& handle : handles) {
        plain.nodes.add(ExcludedNodes::Node{handle.value, handle.typeTag});
    }
    return plain;
}

void IncludeExcludeSet::removeInvalidNodes(const IEntityHandleScope& scope) {
    const EntityHandleSet handles = nodes.get();
    EntityHandleSet kept;
    for (const EntityHandle& handle : handles) {
        // A handle without a live entity is dropped before the scope is asked, which includes
        // those from fromExcludedNodes while their entity is empty.
        if (handle.entity.lock() && scope.isValid(handle)) {
            kept.insert(handle);
        }
    }
    nodes.set(kept);
}

bool IncludeExcludeSet::insert(const EntityHandle& handle) {
    EntityHandleSet handles = nodes.get();
    // The insertion works on a local set, so a duplicate returns before the property is written.
    if (handles.insert(handle) == nullptr) {
        return false;
    }
    nodes.set(handles);
    return true;
}

} // namespace Norix
