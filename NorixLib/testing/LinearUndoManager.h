#pragma once
// A linear-history undo manager for tests and the probe (the library has
// none): committed actions with records form one list with a position;
// committing drops the actions undone beyond it. An action opened while
// another records is absorbed into the outer one when it commits. The
// recorder of the innermost open action records; nothing records while
// actions are replayed. The state observers hear every commit, publish,
// revert, restart, undo and redo; the history observers every change of
// the list. Make it through `make()` (its holders need the shared owner).

#include <vector>

#include "NorixLib/model/undo/UndoManager.h"

namespace NorixTest {

class LinearUndoManager : public Norix::IUndoManager {
public:
    using ActionPtr = Norix::SharedPtr<Norix::UndoAction>;

    static Norix::SharedPtr<LinearUndoManager> make() { return Norix::makeSharedPtr<LinearUndoManager>(); }

    const Norix::Detail::UndoRecorder* getActiveRecorder() const override {
        return m_open.empty() || getInternalState() != InternalState::Recording ? nullptr : &m_open.back()->recorder();
    }

    bool canUndo() const noexcept { return m_position > 0; }
    bool canRedo() const noexcept { return m_position < m_history.size(); }
    const std::vector<ActionPtr>& history() const noexcept { return m_history; }
    size_t position() const noexcept { return m_position; }

    /// False when there is nothing to undo.
    bool undo() {
        if (!canUndo() || !m_open.empty()) return false;
        replay([&] { m_history[m_position - 1]->undo(); });
        --m_position;
        notifyHistoryObservers();
        return true;
    }
    /// False when there is nothing to redo.
    bool redo() {
        if (!canRedo() || !m_open.empty()) return false;
        replay([&] { m_history[m_position]->redo(); });
        ++m_position;
        notifyHistoryObservers();
        return true;
    }

protected:
    void prepareOperation() override {}
    void clearHistoryImpl() override {
        m_history.clear();
        m_position = 0;
        notifyHistoryObservers();
    }
    ActionPtr createActionImpl(const Norix::String& description,
                               Norix::Flags<Norix::UndoAction::Option> options) override {
        ActionPtr action = Norix::makeSharedPtr<Norix::UndoAction>(description, *this, options);
        m_open.push_back(action);
        setInternalState(InternalState::Recording);
        return action;
    }
    void commitAction(ActionPtr& action) override {
        const bool recorded = action->commit();
        close(action);
        if (!m_open.empty()) {
            m_open.back()->absorb(std::move(*action));
        } else if (recorded) {
            m_history.resize(m_position);
            m_history.push_back(action);
            m_position = m_history.size();
            notifyHistoryObservers();
        }
        notifyStateObservers();
    }
    void revertAction(ActionPtr& action) override {
        setInternalState(InternalState::Replaying);
        try {
            action->revert();
        } catch (...) {
            close(action);
            throw;
        }
        close(action);
        notifyStateObservers();
    }
    void restartAction(ActionPtr& action) override { replay([&] { action->restart(); }); }
    void publishAction(ActionPtr&) override { notifyStateObservers(); }

private:
    template <class Body>
    void replay(Body&& body) {
        const InternalState before = getInternalState();
        setInternalState(InternalState::Replaying);
        try {
            body();
        } catch (...) {
            setInternalState(before);
            throw;
        }
        setInternalState(before);
        notifyStateObservers();
    }
    void close(const ActionPtr& action) {
        for (size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].get() == action.get()) {
                m_open.erase(m_open.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        setInternalState(m_open.empty() ? InternalState::Idle : InternalState::Recording);
    }

    std::vector<ActionPtr> m_open;
    std::vector<ActionPtr> m_history;
    size_t m_position = 0;
};

} // namespace NorixTest
