#pragma once
// A live model of the entity graph below one root: which entities belong to
// it, who refers to whom and how often, and which entities changed. Every
// tracked entity carries a change observer that only marks it; synchronize()
// re-reads the marked entities, takes in what became reachable, drops what
// nothing reachable from the root refers to any more (cycles cut off from the
// root included) and then notifies, in this order: graph queries, entity and
// graph observers, synchronization observers.
//
// Trackers made from one root tracker share its graph; a sub-tracker sees
// only the part below its own root (at most 64 live ones per graph). One
// recursive mutex per tracked graph guards everything and is held through
// every operation, callbacks included, so callbacks may call back into the
// trackers of the same graph on their thread. Answers reflect the graph as
// of the last synchronize.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class NORIX_API EntityGraphTracker {
public:
    using Holder = EntityHolder<Entity>;
    using QueryFunction = Function<void(ArrayView<const Holder> added, ArrayView<const Holder> removed)>;
    using EnumerateFunction = Function<bool(const Holder&)>;

    /// Tracks the graph below the root (not null) and reads it once.
    explicit EntityGraphTracker(Holder root);
    /// A sub-tracker of the other's graph for the part below `subgraphRoot`;
    /// throws when the entity is not inside that graph or 64 sub-trackers
    /// already exist on it.
    EntityGraphTracker(Holder subgraphRoot, EntityGraphTracker& tracker);
    ~EntityGraphTracker();
    EntityGraphTracker(const EntityGraphTracker&) = delete;
    EntityGraphTracker& operator=(const EntityGraphTracker&) = delete;

    /// Brings the model up to date and notifies. An exception of a callback
    /// reaches the caller after the other callbacks of its list ran; the
    /// tracker then stays unsynchronized, and the next synchronize delivers
    /// the notifications left out.
    void synchronize();
    bool isSynchronized() const;
    /// Marks the entity as changed (nothing for an untracked entity).
    void invalidate(const Holder& entity) const;

    bool isInsideGraph(const Holder& entity) const;
    Holder getEntityById(uint64_t instanceNumber) const;
    /// The number of distinct entities in scope that refer to the entity.
    int32_t getEntityUseCount(const Holder& entity) const;
    Holder getGraphRoot() const;
    void enumerateEntityChildren(const Holder& entity, const EnumerateFunction& function) const;
    void enumerateEntityParents(const Holder& entity, const EnumerateFunction& function) const;

    /// Called after a synchronize that re-read the entity (or invalidated it).
    CallbackLifetime addEntityObserver(const Holder& entity, Function<void()> observer);
    /// Called after a synchronize that re-read the entity or anything below it.
    CallbackLifetime addGraphObserver(const Holder& entity, Function<void()> observer);
    /// Called at once with the members of the class in scope, then with the
    /// members each synchronize adds and removes.
    CallbackLifetime addGraphQuery(const EntityClassInfo& classInfo, QueryFunction function) const;
    CallbackLifetime addSynchronizationObserver(Function<void()> observer);

    /// A copy of the entity and everything below it, kept and shared until
    /// something in it changes; the entity itself when it is not tracked.
    template <class C>
    EntityHolder<C> createSnapshot(const EntityHolder<C>& entity) const {
        const Holder copy = createSnapshotImpl(Holder(entity));
        return EntityHolder<C>(SharedPtr<C>(copy.sharedPtr(), static_cast<C*>(copy.get())));
    }

    class Impl;

private:
    Holder createSnapshotImpl(const Holder& entity) const;
    /// A new instance of the entity's class with the entity's state.
    static Holder copyEntity(const Entity& entity);

    SharedPtr<Impl> m_impl;
    uint64_t m_subgraphBit = 0;
};

} // namespace Norix
