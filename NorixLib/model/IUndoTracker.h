#pragma once
// The part of an undo tracker that entities see: its state, and the tracker
// pointer each entity carries. Only a tracker sets or clears an entity's
// pointer; the entity reads it to tell user changes (the tracker records)
// from replayed ones (undo, redo, revert, clearing the history) and from
// changes while the tracker is idle.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"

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

protected:
    IUndoTracker() = default;

    /// True unless the entity is tracked by this tracker already.
    virtual bool entityNeedsTracking(const EntityHolder<Entity>& entity) const {
        return !entity || entity->getUndoTracker() != this;
    }

public:
    /// The recorder collecting changes now, or null.
    virtual const Detail::UndoRecorder* getActiveRecorder() const = 0;

protected:
    friend class Entity;
    virtual InternalState getInternalState() const = 0;

    /// The tracker side of the entity's tracker pointer.
    static void setEntityUndoTracker(Entity& entity, IUndoTracker* tracker) noexcept {
        entity.m_undoTracker = tracker;
    }
};

} // namespace Norix
