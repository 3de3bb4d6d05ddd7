#pragma once
// A view of a value model: shows the model (updateView, which a concrete
// view implements) and writes the user's edits back through its controller,
// each edit an undoable action, or one action per interaction (a slider
// drag) that every edit publishes into. The view refreshes through an
// evaluation-network evaluator: synchronize() calls updateView only when a
// value it read since the last refresh changed or the view was invalidated.
// The controller's synchronizeViews calls every view's synchronize.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/values/Evaluator.h"
#include "NorixLib/model/mvc/ValueController.h"
#include "NorixLib/model/mvc/ValueModel.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class NORIX_API IValueView : public Polymorphic {
public:
    ~IValueView() override;
    IValueView(const IValueView&) = delete;
    IValueView& operator=(const IValueView&) = delete;

    /// Brings the view up to date when needed and makes an enclosing
    /// evaluation depend on it; a failing updateView is called again next time.
    void synchronize() { m_evaluator.synchronize(); }
    /// Forces the next synchronize to call updateView.
    void invalidate() { m_evaluator.invalidate(); }
    bool isUpToDate() const noexcept { return m_evaluator.isValid(); }

    const String& getName() const noexcept { return m_name; }
    IValueModel& getModel() const noexcept { return *m_model; }
    IValueController& getController() const noexcept { return m_controller; }
    bool hasOpenAction() const noexcept { return m_openAction.hasValue(); }

protected:
    /// An empty name takes the model's.
    IValueView(SharedPtr<IValueModel> model, IValueController& controller, StringView name);

    /// Shows the model; every value read here is recorded for refreshing.
    virtual void updateView() = 0;

    void startInteraction();
    void finishInteraction();
    void cancelInteraction();
    /// Runs the edit inside an action: its own one outside an interaction,
    /// else the interaction's (published). A standard exception of the edit
    /// cancels the action and goes to the controller's handleException.
    void updateModel(const Function<void()>& edit);

private:
    String m_name;
    Evaluator<void> m_evaluator;
    SharedPtr<IValueModel> m_model;
    IValueController& m_controller;
    CallbackLifetime m_viewObserver;
    Optional<int32_t> m_openAction;
};

} // namespace Norix
