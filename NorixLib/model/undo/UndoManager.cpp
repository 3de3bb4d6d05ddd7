#include "NorixLib/model/undo/UndoManager.h"

#include "NorixLib/common/Log.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix {

namespace {

void logRevertFailure(const char* function) noexcept {
    try {
        String text(u"Reverting an undo action failed");
        try {
            throw;
        } catch (const std::exception& e) {
            text << u": " << exceptionToString(e);
        } catch (...) {
        }
        DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(function), String(u"Undo")) << text;
    } catch (...) {
    }
}

} // namespace

// ---- the holder -------------------------------------------------------------

namespace Detail {

ActionHolder& ActionHolder::operator=(ActionHolder&& other) noexcept {
    if (this != &other) {
        revertAndLog();
        m_manager = std::move(other.m_manager);
        m_action = std::move(other.m_action);
    }
    return *this;
}

ActionHolder::~ActionHolder() { revertAndLog(); }

ActionHolder::operator bool() const noexcept { return m_action && m_action->getState() == UndoAction::State::Open; }

void ActionHolder::commit() {
    m_manager->commitAction(m_action);
    m_action = nullptr;
    m_manager = nullptr;
}

void ActionHolder::publish() { m_manager->publishAction(m_action); }

void ActionHolder::restart() { m_manager->restartAction(m_action); }

void ActionHolder::revert() {
    const SharedPtr<IUndoManager> manager = std::move(m_manager);
    SharedPtr<UndoAction> action = std::move(m_action);
    if (manager && action) manager->revertAction(action);
}

void ActionHolder::revertAndLog() noexcept {
    if (!*this || !m_manager) {
        m_action = nullptr;
        m_manager = nullptr;
        return;
    }
    try {
        revert();
    } catch (...) {
        logRevertFailure(__func__);
    }
}

} // namespace Detail

// ---- tracking ---------------------------------------------------------------

class IUndoManager::Visitor final : public IEntityVisitor {
public:
    explicit Visitor(IUndoManager& manager) : m_manager(manager) {}
    void visitEntity(const EntityHolder<Entity>& entity) override {
        if (entity && entity->getUndoTracker() != &m_manager) m_manager.trackEntityGraph(entity);
    }

private:
    IUndoManager& m_manager;
};

IUndoManager::IUndoManager() : m_visitor(makeAutoPtr<Visitor>(*this)) {}

IUndoManager::~IUndoManager() { releaseTrackedEntities(); }

void IUndoManager::trackEntity(const EntityHolder<Entity>& entity) {
    if (!entityNeedsTracking(entity) || !entity) return;
    if (entity->getUndoTracker() != nullptr) {
        throw Exception(String(u"Entity ") << entity->getClassName().quoted()
                                           << u" is already being tracked by an undo manager.");
    }
    auto tracked = makeAutoPtr<TrackedEntity>();
    tracked->entity = entity;
    installObservers(*tracked);
    setEntityUndoTracker(*entity, this);
    m_tracked.push(std::move(tracked));
}

void IUndoManager::installObservers(TrackedEntity& tracked) {
    GenericObject* data = tracked.entity->getData();
    if (data == nullptr) return;
    Entity* entity = tracked.entity.get();
    DataObjects::ValueObject& value = data->getValueObject();
    if (entity->shouldTrackChildren()) {
        tracked.simpleObserver = value.addSimpleObserver([this, data] {
            if (getInternalState() != InternalState::Recording) return;
            ISerializer& serializer = m_visitor->getSerializer();
            if (!serializer.accepts(TypeIndex::of<GenericObject>(), nullptr, data)) return;
            serializer.enterGroup(nullptr);
            data->getValueObject().serialize(serializer);
            serializer.exitGroup(nullptr, ISerializer::GroupType::Plain);
        });
    }
    tracked.valueObserver = value.addValueObserver([this, data, entity](const DataObjects::ValueObject& changed,
                                                                        const SharedPtr<DataObjects::IValueHolder>& previous,
                                                                        const SharedPtr<DataObjects::IValueHolder>& next) {
        // Replayed changes (undo, redo, revert) are never recorded.
        if (getInternalState() == InternalState::Replaying || entity->getUndoTracker() != this) return;
        auto* recorder = const_cast<Detail::UndoRecorder*>(getActiveRecorder());
        if (recorder == nullptr) return;
        const SharedPtr<DataObjects::TypeDefinition> type = changed.getType();
        recorder->recordDataObjectChange(data, {type, previous}, {type, next});
    });
}

void IUndoManager::trackEntityGraph(const EntityHolder<Entity>& root) {
    visitEntityGraphNodes(root, [this](const EntityHolder<Entity>& entity) {
        if (!entityNeedsTracking(entity)) return VisitEntityGraphAction::SkipChildren;
        trackEntity(entity);
        return entity->shouldTrackChildren() ? VisitEntityGraphAction::Continue : VisitEntityGraphAction::SkipChildren;
    });
}

void IUndoManager::releaseTrackedEntities() noexcept {
    for (const AutoPtr<TrackedEntity>& tracked : m_tracked) setEntityUndoTracker(*tracked->entity, nullptr);
    m_tracked.clear();
}

Stack<EntityHolder<Entity>> IUndoManager::getTrackedEntities() const {
    Stack<EntityHolder<Entity>> entities;
    for (const AutoPtr<TrackedEntity>& tracked : m_tracked) entities.push(tracked->entity);
    return entities;
}

bool IUndoManager::isTrackingEntity(const EntityHolder<Entity>& entity) const noexcept {
    return entity && entity->getUndoTracker() == this;
}

// ---- actions and history ----------------------------------------------------

Detail::ActionHolder IUndoManager::createAction(const String& description, Flags<UndoAction::Option> options) {
    prepareOperation();
    const InternalState state = getInternalState();
    if (state != InternalState::Idle && state != InternalState::Recording) {
        throw Exception(u"Cannot create undo action while replaying another undo action!");
    }
    SharedPtr<UndoAction> action = createActionImpl(description, options);
    return Detail::ActionHolder(sharedFromThis(), std::move(action));
}

void IUndoManager::clearHistory() {
    prepareOperation();
    if (getInternalState() != InternalState::Idle) {
        throw Exception(u"Cannot clear history while recording an action.");
    }
    const Stack<EntityHolder<Entity>> entities = getTrackedEntities();
    releaseTrackedEntities();
    const InternalState remembered = m_internalState;
    m_internalState = InternalState::Replaying;
    try {
        clearHistoryImpl();
    } catch (...) {
        m_internalState = remembered;
        throw;
    }
    m_internalState = remembered;
    for (const EntityHolder<Entity>& entity : entities) {
        if (entity.sharedPtr().useCount() != 1) trackEntity(entity);
    }
}

} // namespace Norix
