/*
 * Hands out undo actions behind move-only holders and clears the history without losing track of
 * entities still in use. A holder keeps the manager and the action alive and passes its calls on
 * to the manager's virtual operations. If it goes away while its action is open, it reverts the
 * action, and a failure there is logged because a destructor must not throw. Creating actions and
 * clearing depend on the internal state, which the concrete manager moves between idle, recording
 * and replaying.
 */
#include "NorixLib/model/undo/UndoManager.h"

#include "NorixLib/common/Log.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"

namespace Norix {

namespace {

// Call it only inside a catch handler: the bare throw below picks up the exception being handled,
// and without one it would end the process.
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
        // Must come before the members are overwritten, since the old action has to be reverted by
        // its own manager.
        revertAndLog();
        m_manager = std::move(other.m_manager);
        m_action = std::move(other.m_action);
    }
    return *this;
}

ActionHolder::~ActionHolder() { revertAndLog(); }

ActionHolder::operator bool() const noexcept { return m_action && m_action->getState() == UndoAction::State::Open; }

void ActionHolder::commit() {
    // If this throws, the holder keeps the action, and its destructor still reverts it when it is
    // open.
    m_manager->commitAction(m_action);
    m_action = nullptr;
    m_manager = nullptr;
}

void ActionHolder::publish() { m_manager->publishAction(m_action); }

void ActionHolder::restart() { m_manager->restartAction(m_action); }

void ActionHolder::revert() {
    // Moving both members into locals first leaves the holder empty even when the revert throws.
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

// ---- the manager ------------------------------------------------------------

// The observer lists go first (members), then the weak self-reference, and
// the tracker's destructor releases the tracked entities last.
IUndoManager::~IUndoManager() = default;

// ---- actions and history ----------------------------------------------------

Detail::ActionHolder IUndoManager::createAction(const String& description, Flags<UndoAction::Option> options) {
    prepareOperation();
    const InternalState state = getInternalState();
    // Recording is allowed so that actions can nest.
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
    // These copies keep the entities alive while the tracker and the history let go of them.
    const Stack<EntityHolder<Entity>> entities = getTrackedEntities();
    releaseTrackedEntities();
    const InternalState remembered = m_internalState;
    // Replaying stops value observers from recording and createAction from opening actions during
    // the clearing.
    m_internalState = InternalState::Replaying;
    try {
        clearHistoryImpl();
    } catch (...) {
        m_internalState = remembered;
        throw;
    }
    m_internalState = remembered;
    for (const EntityHolder<Entity>& entity : entities) {
        // A use count of 1 means only the local list still owns the entity, so it is left to die
        // instead of being tracked again.
        if (entity.sharedPtr().useCount() != 1) trackEntity(entity);
    }
}

} // namespace Norix
