#pragma once
// Entities as the nodes of a directed graph whose edges are the strong,
// non-null references in their data objects, in the order serialization
// meets them (repeats kept; weak references are no edges). Every walk is
// iterative, its work on heap stacks, so the depth of a graph is bounded by
// memory, not by the call stack; every entity held by a walk is held
// strongly. The callbacks run on the calling thread, inside the call; no
// lock is taken.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"

namespace Norix {

enum class VisitEntityGraphAction : int32_t {
    Continue = 0,     ///< walk on into the entity's references
    SkipChildren = 1, ///< not into its references; on with its siblings
    Stop = 2,         ///< end the walk at once
};

using EntityPath = Stack<EntityHolder<Entity>>;

/// The targets of the entity's edges in order, repeats kept (not null).
NORIX_API Stack<EntityHolder<Entity>> getDirectEntityReferences(const EntityHolder<Entity>& entity);
/// Every entity of the graphs of the roots, roots included, each once, in
/// the order of first visit.
NORIX_API Stack<EntityHolder<Entity>> getAllEntityReferences(ArrayView<const EntityHolder<Entity>> roots);
/// Pre-order, depth first; each entity at most once, the root first.
NORIX_API void visitEntityGraphNodes(const EntityHolder<Entity>& root,
                                     const Function<VisitEntityGraphAction(const EntityHolder<Entity>&)>& callback);
/// Every path from the root (root first, current last); throws "Entity graph
/// cycle encountered!" at a path that would repeat an entity.
NORIX_API void visitEntityGraphPaths(const EntityHolder<Entity>& root,
                                     const Function<VisitEntityGraphAction(const EntityPath&)>& callback);
/// Throws "Entity graph cycle encountered: " and the cycle's names (the first
/// three, "...", the last three of a longer one) when the graph has a cycle.
/// Entities whose references are walked completely are not walked again.
NORIX_API void detectEntityGraphCycles(const EntityHolder<Entity>& root);
/// True when a reference from parent to child closes no cycle (true when
/// either is null).
NORIX_API bool canAddChildrenWithoutCycles(const EntityHolder<Entity>& parent, const EntityHolder<Entity>& child);

namespace Detail {
/// A copy of the graph below the root: each entity reached through strong
/// references copied once (makeNewInstance, copyStateFrom), references of
/// the copies pointing to the copies; weak references keep their targets.
NORIX_API EntityHolder<Entity> duplicateEntityGraphImpl(const EntityHolder<Entity>& root);

/// Reports the strong references in the data objects of entities, one
/// entity at a time, in the order an EntityVisitor's pass over the data
/// object meets them, reading them in place where the data allows (the
/// node walk's collector). Reused for many entities; one thread at a time.
class DataObjectReferenceReader {
public:
    DataObjectReferenceReader();
    ~DataObjectReferenceReader();
    DataObjectReferenceReader(const DataObjectReferenceReader&) = delete;
    DataObjectReferenceReader& operator=(const DataObjectReferenceReader&) = delete;

    /// `found` hears each non-null reference; a reference read in place is
    /// valid during the call only.
    void read(const Entity& entity, const Function<void(const EntityHolder<Entity>&)>& found);

private:
    struct Impl;
    Impl* m_impl;
};
} // namespace Detail

/// The typed form of duplicateEntityGraphImpl.
template <class C>
EntityHolder<C> duplicateEntityGraph(const EntityHolder<C>& root) {
    const EntityHolder<Entity> copy = Detail::duplicateEntityGraphImpl(EntityHolder<Entity>(root));
    return EntityHolder<C>(SharedPtr<C>(copy.sharedPtr(), static_cast<C*>(copy.get())));
}

} // namespace Norix
