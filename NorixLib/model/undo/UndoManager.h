#pragma once
// The undo manager's library side: opening actions through holders and
// clearing the history, over the tracker's tracking (IUndoTracker). The
// history itself is the concrete manager's: it implements the pure
// operations and moves the internal state.

#include "NorixLib/utility/CallbackList.h"
#include "NorixLib/model/undo/UndoAction.h"

namespace Norix {

class IUndoManager;

namespace Detail {

/// An open action and its manager. Committing or reverting empties it; a
/// holder destroyed (or assigned over) while its action is open reverts it.
class NORIX_API ActionHolder {
public:
    ActionHolder() noexcept = default;
    ActionHolder(SharedPtr<IUndoManager> manager, SharedPtr<UndoAction> action) noexcept
        : m_manager(std::move(manager)), m_action(std::move(action)) {}
    ActionHolder(ActionHolder&& other) noexcept = default;
    /// Reverts the action held before (a failure is logged), then takes the other's.
    ActionHolder& operator=(ActionHolder&& other) noexcept;
    /// Reverts an open action; a failure is logged, never thrown.
    ~ActionHolder();

    explicit operator bool() const noexcept;
    const SharedPtr<UndoAction>& action() const noexcept { return m_action; }
    void commit();
    void publish();
    void restart();
    /// Reverts and empties the holder; a failure of the revert is thrown
    /// (the holder is emptied all the same).
    void revert();

private:
    void revertAndLog() noexcept;
    SharedPtr<IUndoManager> m_manager;
    SharedPtr<UndoAction> m_action;
};

} // namespace Detail

class NORIX_API IUndoManager : public IUndoTracker, public EnableSharedFromThis<IUndoManager> {
public:
    ~IUndoManager() override;

    InternalState getInternalState() const override { return m_internalState; }

    /// Throws while replaying ("Cannot create undo action while replaying another undo action!").
    Detail::ActionHolder createAction(const String& description, Flags<UndoAction::Option> options = {});
    /// Throws unless idle ("Cannot clear history while recording an action.").
    virtual void clearHistory();
    /// The public entry to the tracker's graph tracking.
    void trackEntityGraph(const EntityHolder<Entity>& entity) { IUndoTracker::trackEntityGraph(entity); }
    CallbackLifetime addHistoryObserver(Function<void()> observer) { return m_historyObservers.add(std::move(observer)); }
    CallbackLifetime addStateObserver(Function<void()> observer) { return m_stateObservers.add(std::move(observer)); }

protected:
    IUndoManager() = default;

    void setInternalState(InternalState state) noexcept { m_internalState = state; }
    void notifyStateObservers() { m_stateObservers.notify(); }
    void notifyHistoryObservers() { m_historyObservers.notify(); }

    virtual void prepareOperation() = 0;
    virtual void clearHistoryImpl() = 0;
    virtual SharedPtr<UndoAction> createActionImpl(const String& description, Flags<UndoAction::Option> options) = 0;
    virtual void commitAction(SharedPtr<UndoAction>& action) = 0;
    virtual void revertAction(SharedPtr<UndoAction>& action) = 0;
    virtual void restartAction(SharedPtr<UndoAction>& action) = 0;
    virtual void publishAction(SharedPtr<UndoAction>& action) = 0;

private:
    friend class Detail::ActionHolder;

    InternalState m_internalState = InternalState::Idle;
    CallbackList<> m_stateObservers;
    CallbackList<> m_historyObservers;
};

} // namespace Norix
