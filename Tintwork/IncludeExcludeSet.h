#pragma once
// Which scene nodes an effect applies to: a data object with a mode and a
// sorted set of entity handles, and its plain form (sorted value and kind
// pairs with an include flag) that evaluators search by bisection.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/entities/EntityHandle.h"
#include "Tintwork/Export.h"

namespace Norix {

/// Sorted by kind (1 before 2, any other kind counted as 0 and first), then
/// by value, without duplicates.
struct TINTWORK_API ExcludedNodes {
    struct Node {
        uint64_t value = 0;
        uint64_t kind = 0;
    };
    Stack<Node> nodes;
    bool include = false;

    /// The entry of that value and kind, or null.
    const Node* find(uint64_t value, uint64_t kind) const;
};

struct TINTWORK_API IncludeExcludeSet : DataObjects::ObjectDeclaration<IncludeExcludeSet> {
    /// Item names "excludeSet", "includeSet".
    enum class Mode : int32_t { ExcludeSet = 0, IncludeSet = 1 };

    DataObjects::PropertyDeclaration<Mode> mode{"mode", Mode::ExcludeSet};
    DataObjects::PropertyDeclaration<EntityHandleSet> nodes{"nodes"};

    /// A new set: one handle per entry (no entity), "mode" from include.
    static AutoPtr<IncludeExcludeSet> fromExcludedNodes(const ExcludedNodes& plain);
    ExcludedNodes toExcludedNodes() const;
    /// Keeps the handles that still lead to a live entity the scope accepts.
    void removeInvalidNodes(const IEntityHandleScope& scope);
    /// False, changing nothing, when an equal handle is present.
    bool insert(const EntityHandle& handle);
};

} // namespace Norix
