#pragma once
// Value controllers: what a view of a value model may show (name,
// description, options, enabled and visible states, variant and animation
// markers), and every edit as an undoable action of the undo manager. The
// controller calls its views after changes (synchronizeViews); with an undo
// manager the manager's state observers do that after every commit, publish,
// revert, undo and redo.
//
// ValueController is complete but for how it reports an edit's error
// (handleException); ValueSubController forwards everything to a parent and
// has views of its own. Used from the user-interface thread; the action map
// has no lock.

#include <cstdint>
#include <exception>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class IUndoManager;
class IValueModel;
class IValueView;

class NORIX_API IValueController : public Polymorphic {
public:
    ~IValueController() override;

    virtual String getUiName(const IValueModel& model) const = 0;
    virtual Optional<String> getUiDescription(const IValueModel& model) const = 0;
    virtual const DataObjects::UserData& getUiOptions(const IValueModel& model) const = 0;
    virtual bool isViewEnabled(const IValueView& view) const = 0;
    virtual bool isViewVisible(const IValueView& view) const = 0;
    virtual bool canResetToDefault(const IValueModel& model) const = 0;
    virtual void resetToDefault(IValueModel& model) = 0;
    virtual bool canBeVariant(const IValueModel& model) const = 0;
    virtual bool isVariant(const IValueModel& model) const = 0;
    virtual void setIsVariant(IValueModel& model) = 0;
    virtual void clearIsVariant(IValueModel& model) = 0;
    virtual bool isVariationOverride(const IValueModel& model) const = 0;
    virtual void setIsVariationOverride(IValueModel& model) = 0;
    virtual void clearIsVariationOverride(IValueModel& model) = 0;
    virtual bool canBeAnimated(const IValueModel& model) const = 0;
    virtual bool isAnimated(const IValueModel& model) const = 0;
    virtual void setIsAnimated(IValueModel& model) = 0;
    virtual void clearIsAnimated(IValueModel& model) = 0;
    virtual bool isAnimationKey(const IValueModel& model) const = 0;
    virtual void setIsAnimationKey(IValueModel& model) = 0;
    virtual void clearIsAnimationKey(IValueModel& model) = 0;
    /// Opens an action for edits of the model; answers its id.
    virtual int32_t startAction(const IValueModel& model) = 0;
    /// Publishes what the action recorded so far; unknown ids do nothing.
    virtual void updateAction(int32_t id) = 0;
    virtual void finishAction(int32_t id) = 0;
    virtual void cancelAction(int32_t id) = 0;
    /// Reports an edit's error (the edit's action is already cancelled).
    virtual void handleException(const IValueModel& model, const std::exception& exception) const = 0;

    CallbackLifetime addViewObserver(Function<void()> observer) { return m_viewObservers.add(std::move(observer)); }
    /// Calls every view; the first exception is rethrown after all ran.
    void synchronizeViews() const { m_viewObservers.notify(); }

private:
    mutable CallbackList<> m_viewObservers;
};

class NORIX_API ValueController : public IValueController {
public:
    /// The manager may be null: then edits are not undoable.
    explicit ValueController(SharedPtr<IUndoManager> undoManager);
    /// Reverts every action still open, then leaves the manager.
    ~ValueController() override;

    SharedPtr<IUndoManager> getUndoManager() const;
    /// A null manager keeps the views following the previous one.
    void setUndoManager(SharedPtr<IUndoManager> undoManager);

    /// "Pellam.Ui.Name" of the model's user data when it is a string, else
    /// the model's name.
    String getUiName(const IValueModel& model) const override;
    /// "Pellam.Ui.Description" when it is a string, else empty.
    Optional<String> getUiDescription(const IValueModel& model) const override;
    const DataObjects::UserData& getUiOptions(const IValueModel& model) const override;
    bool isViewEnabled(const IValueView&) const override { return true; }
    bool isViewVisible(const IValueView&) const override { return true; }
    bool canResetToDefault(const IValueModel& model) const override;
    void resetToDefault(IValueModel& model) override;
    bool canBeVariant(const IValueModel&) const override { return false; }
    bool isVariant(const IValueModel&) const override { return false; }
    void setIsVariant(IValueModel& model) override;
    void clearIsVariant(IValueModel& model) override;
    bool isVariationOverride(const IValueModel&) const override { return false; }
    void setIsVariationOverride(IValueModel& model) override;
    void clearIsVariationOverride(IValueModel& model) override;
    bool canBeAnimated(const IValueModel&) const override { return false; }
    bool isAnimated(const IValueModel&) const override { return false; }
    void setIsAnimated(IValueModel& model) override;
    void clearIsAnimated(IValueModel& model) override;
    bool isAnimationKey(const IValueModel&) const override { return false; }
    void setIsAnimationKey(IValueModel& model) override;
    void clearIsAnimationKey(IValueModel& model) override;
    int32_t startAction(const IValueModel& model) override;
    void updateAction(int32_t id) override;
    void finishAction(int32_t id) override;
    void cancelAction(int32_t id) override;

protected:
    /// The verb, a space and the model's UI name ("Modify Colour").
    virtual String getActionUiName(StringView verb, const IValueModel& model) const;

private:
    class Impl;
    AutoPtr<Impl> m_impl;
};

class NORIX_API ValueSubController : public IValueController {
public:
    explicit ValueSubController(IValueController& parent) noexcept : m_parent(parent) {}

    String getUiName(const IValueModel& model) const override { return m_parent.getUiName(model); }
    Optional<String> getUiDescription(const IValueModel& model) const override {
        return m_parent.getUiDescription(model);
    }
    const DataObjects::UserData& getUiOptions(const IValueModel& model) const override {
        return m_parent.getUiOptions(model);
    }
    bool isViewEnabled(const IValueView& view) const override { return m_parent.isViewEnabled(view); }
    bool isViewVisible(const IValueView& view) const override { return m_parent.isViewVisible(view); }
    bool canResetToDefault(const IValueModel& model) const override { return m_parent.canResetToDefault(model); }
    void resetToDefault(IValueModel& model) override { m_parent.resetToDefault(model); }
    bool canBeVariant(const IValueModel& model) const override { return m_parent.canBeVariant(model); }
    bool isVariant(const IValueModel& model) const override { return m_parent.isVariant(model); }
    void setIsVariant(IValueModel& model) override { m_parent.setIsVariant(model); }
    void clearIsVariant(IValueModel& model) override { m_parent.clearIsVariant(model); }
    bool isVariationOverride(const IValueModel& model) const override { return m_parent.isVariationOverride(model); }
    void setIsVariationOverride(IValueModel& model) override { m_parent.setIsVariationOverride(model); }
    void clearIsVariationOverride(IValueModel& model) override { m_parent.clearIsVariationOverride(model); }
    bool canBeAnimated(const IValueModel& model) const override { return m_parent.canBeAnimated(model); }
    bool isAnimated(const IValueModel& model) const override { return m_parent.isAnimated(model); }
    void setIsAnimated(IValueModel& model) override { m_parent.setIsAnimated(model); }
    void clearIsAnimated(IValueModel& model) override { m_parent.clearIsAnimated(model); }
    bool isAnimationKey(const IValueModel& model) const override { return m_parent.isAnimationKey(model); }
    void setIsAnimationKey(IValueModel& model) override { m_parent.setIsAnimationKey(model); }
    void clearIsAnimationKey(IValueModel& model) override { m_parent.clearIsAnimationKey(model); }
    int32_t startAction(const IValueModel& model) override { return m_parent.startAction(model); }
    void updateAction(int32_t id) override { m_parent.updateAction(id); }
    void finishAction(int32_t id) override { m_parent.finishAction(id); }
    void cancelAction(int32_t id) override { m_parent.cancelAction(id); }
    void handleException(const IValueModel& model, const std::exception& exception) const override {
        m_parent.handleException(model, exception);
    }

private:
    IValueController& m_parent;
};

} // namespace Norix
