/*
 * Ties entities to one tracker and turns changes of their data into undo records. Tracking an
 * entity sets its tracker pointer and installs observers on its data object. While recording, one
 * observer walks the changed data for newly referenced entities and tracks them, and another
 * passes the old and new value to the active recorder. Releasing clears the pointers and drops the
 * observers together with the entity holders.
 */
#include "NorixLib/model/IUndoTracker.h"

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/undo/UndoAction.h"

namespace Norix {

class IUndoTracker::TrackEntityVisitor final : public IEntityVisitor {
public:
    explicit TrackEntityVisitor(IUndoTracker& tracker) : m_tracker(&tracker) {}
    void visitEntity(const EntityHolder<Entity>& entity) override {
        // Entities this tracker already has are passed over, which also ends the walk on reference
        // cycles.
        if (entity && entity->getUndoTracker() != m_tracker) m_tracker->trackEntityGraph(entity);
    }

private:
    IUndoTracker* m_tracker;
};

IUndoTracker::IUndoTracker() : m_visitor(new TrackEntityVisitor(*this)) {}

IUndoTracker::~IUndoTracker() { releaseTrackedEntities(); }

void IUndoTracker::trackEntity(const EntityHolder<Entity>& entity) {
    if (!entityNeedsTracking(entity) || !entity) return;
    // An entity has one tracker at a time, so one held by another tracker is refused before
    // anything is changed.
    if (entity->getUndoTracker() != nullptr) {
        throw Exception(String(u"Entity ") << entity->getClassName().quoted()
                                           << u" is already being tracked by an undo manager.");
    }
    setEntityUndoTracker(*entity, this);
    TrackedEntity tracked{entity, {}};
    try {
        tracked.observers = installTrackingObservers(*entity);
        m_trackedEntities.push(std::move(tracked));
    } catch (...) {
        // Takes the pointer back, or the entity would name a tracker that does not hold it.
        setEntityUndoTracker(*entity, nullptr);
        throw;
    }
}

IUndoTracker::TrackedEntity::Observers IUndoTracker::installTrackingObservers(Entity& entity) const {
    TrackedEntity::Observers observers;
    GenericObject* data = entity.getData();
    if (data == nullptr) return observers;
    DataObjects::ValueObject& value = data->getValueObject();
    if (entity.shouldTrackChildren()) {
        // Runs the data through the visitor's serializer, not to store them but to reach the
        // entities they refer to.
        observers.simpleObserver = value.addSimpleObserver([this, data] {
            if (getInternalState() != InternalState::Recording) return;
            ISerializer& serializer = m_visitor->getSerializer();
            if (!serializer.accepts(TypeIndex::of<GenericObject>(), nullptr, data)) return;
            serializer.enterGroup(nullptr);
            data->getValueObject().serialize(serializer);
            serializer.exitGroup(nullptr, ISerializer::GroupType::Plain);
        });
    }
    // Raw pointers suffice here: the observers are stored beside a holder that keeps the entity
    // alive.
    Entity* owner = &entity;
    observers.valueObserver = value.addValueObserver([this, data, owner](const DataObjects::ValueObject& changed,
                                                                         const SharedPtr<DataObjects::IValueHolder>& previous,
                                                                         const SharedPtr<DataObjects::IValueHolder>& next) {
        // Replayed changes (undo, redo, revert) are never recorded.
        if (getInternalState() == InternalState::Replaying || owner->getUndoTracker() != this) return;
        auto* recorder = const_cast<Detail::UndoRecorder*>(getActiveRecorder());
        if (recorder == nullptr) return;
        const SharedPtr<DataObjects::TypeDefinition> type = changed.getType();
        // Both snapshots share the type and differ only in the value holder, so no data are
        // copied.
        recorder->recordDataObjectChange(data, {type, previous}, {type, next});
    });
    return observers;
}

void IUndoTracker::trackEntityGraph(const EntityHolder<Entity>& root) {
    visitEntityGraphNodes(root, [this](const EntityHolder<Entity>& entity) {
        // Skipping the children here keeps the walk out of parts that need no tracking.
        if (!entityNeedsTracking(entity)) return VisitEntityGraphAction::SkipChildren;
        trackEntity(entity);
        return entity->shouldTrackChildren() ? VisitEntityGraphAction::Continue : VisitEntityGraphAction::SkipChildren;
    });
}

void IUndoTracker::releaseTrackedEntities() noexcept {
    // The pointers are reset while the holders still keep the entities alive; clearing the list
    // may destroy them.
    for (const TrackedEntity& tracked : m_trackedEntities) setEntityUndoTracker(*tracked.entity, nullptr);
    m_trackedEntities.clear();
}

Stack<EntityHolder<Entity>> IUndoTracker::getTrackedEntities() const {
    Stack<EntityHolder<Entity>> entities;
    entities.reserve(m_trackedEntities.size());
    for (const TrackedEntity& tracked : m_trackedEntities) entities.push(tracked.entity);
    return entities;
}

bool IUndoTracker::isTrackingEntity(const EntityHolder<Entity>& entity) const noexcept {
    return entity && entity->getUndoTracker() == this;
}

} // namespace Norix
