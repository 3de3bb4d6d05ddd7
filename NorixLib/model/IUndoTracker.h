#pragma once
// The undo tracker: the part entities see (its state, and the tracker
// pointer each entity carries) and the tracking machinery behind it. Only a
// tracker sets or clears an entity's pointer; the entity reads it to tell
// user changes (the tracker records) from replayed ones (undo, redo,
// revert, clearing the history) and from changes while the tracker is
// idle. A tracked entity's data object reports every change to the
// recorder the tracker names; references set in it while recording track
// their targets' graphs too. The operations are defined with the undo
// layer (model/undo/UndoTracker.cpp), which reaches the data objects and
// the graph walks this layer lies below.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

namespace Detail {
class UndoRecorder;
} // namespace Detail

class NORIX_API IUndoTracker : public Polymorphic, public Noncopyable {
public:
    enum class InternalState : int32_t {
        Idle = 0,      ///< no action is being recorded or replayed
        Recording = 1, ///< an action is open: changes are user changes
        Replaying = 2, ///< actions are applied, or the history is cleared
    };

    /// A tracked entity (held strongly: it stays alive while tracked) and
    /// the observers on its data object.
    struct TrackedEntity {
        struct Observers {
            CallbackLifetime valueObserver;
            /// Empty for an entity whose children are not tracked.
            CallbackLifetime simpleObserver;
        };
        EntityHolder<Entity> entity;
        Observers observers;
    };

    /// Tracks the graphs of references written through it.
    class TrackEntityVisitor;

    /// Releases the tracked entities, then deletes the visitor.
    ~IUndoTracker() override;

protected:
    IUndoTracker();

    /// True unless the entity is tracked by this tracker already.
    virtual bool entityNeedsTracking(const EntityHolder<Entity>& entity) const {
        return !entity || entity->getUndoTracker() != this;
    }

public:
    /// The recorder collecting changes now, or null.
    virtual const Detail::UndoRecorder* getActiveRecorder() const = 0;

    /// Copies of the tracked holders, in tracking order.
    Stack<EntityHolder<Entity>> getTrackedEntities() const;
    /// True when this tracker tracks the entity.
    bool isTrackingEntity(const EntityHolder<Entity>& entity) const noexcept;

protected:
    friend class Entity;
    virtual InternalState getInternalState() const = 0;

    /// Tracks one entity; throws when another tracker has it ("Entity "C"
    /// is already being tracked by an undo manager.").
    void trackEntity(const EntityHolder<Entity>& entity);
    /// Tracks the entity and, where its class tracks children, the graph below it.
    void trackEntityGraph(const EntityHolder<Entity>& entity);
    /// Clears every tracked entity's tracker pointer, then drops the entries.
    void releaseTrackedEntities() noexcept;

    /// The tracker side of the entity's tracker pointer.
    static void setEntityUndoTracker(Entity& entity, IUndoTracker* tracker) noexcept {
        entity.m_undoTracker = tracker;
    }

private:
    TrackedEntity::Observers installTrackingObservers(Entity& entity) const;

    Stack<TrackedEntity> m_trackedEntities;
    AutoPtr<TrackEntityVisitor> m_visitor;
};

} // namespace Norix
