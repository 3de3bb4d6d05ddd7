/*
 * Turns edits of a value model into actions of an undo manager and has the views synchronized
 * after each change. An edit runs as startAction, any number of updateAction calls, then
 * finishAction or cancelAction, tied together by an id that leads to the open action in a map.
 * With a manager, its state observer calls the views; without one, the same calls still work, but
 * nothing is recorded and the controller calls the views itself. Display texts come from the
 * model's user data.
 */
#include "NorixLib/model/mvc/ValueController.h"

#include <unordered_map>
#include <utility>

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/mvc/ValueModel.h"
#include "NorixLib/model/undo/UndoManager.h"

namespace Norix {

namespace {

constexpr const char* kSourceFile = "NorixLib/model/mvc/ValueController";

// A metadata item of the model's user data when it holds a string.
Optional<String> stringMetadata(const IValueModel& model, StringView key) {
    // The type check must come before storeValue, which writes into the memory of a local String.
    // A missing key, a String type the database does not know and a value of another type all give
    // NONE, so callers need only one fallback.
    const DataObjects::ValueObject* value = model.getUserData().lookupMetadata(key);
    if (value == nullptr) {
        return NONE;
    }
    const SharedPtr<DataObjects::TypeDefinition> stringType =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<String>());
    if (!stringType || value->getType().get() != stringType.get()) {
        return NONE;
    }
    String text;
    value->storeValue({stringType.get(), &text});
    return text;
}

} // namespace

IValueController::~IValueController() = default;

class ValueController::Impl : public Polymorphic {
public:
    Impl(ValueController& owner, SharedPtr<IUndoManager> manager) : owner(owner), undoManager(std::move(manager)) {
        observe();
    }
    ~Impl() override {
        // Open actions revert first, while the manager is still followed.
        actions.clear();
        // The observer's callback captures this object, so it is unregistered before the manager
        // reference is dropped.
        stateObserver.release();
        undoManager = {};
    }

    /// The open action of `id`, no longer open; empty when none is.
    Optional<Detail::ActionHolder> take(int32_t id) {
        // The entry leaves the map before the caller commits or reverts. Either one makes the
        // manager call the views, and a view that then ends the same id again finds nothing.
        const auto found = actions.find(id);
        if (found == actions.end()) {
            return {};
        }
        Optional<Detail::ActionHolder> holder(std::move(found->second));
        actions.erase(found);
        return holder;
    }

    void observe() {
        if (undoManager) {
            stateObserver = undoManager->addStateObserver([this] { owner.synchronizeViews(); });
        }
    }

    ValueController& owner;
    SharedPtr<IUndoManager> undoManager;
    CallbackLifetime stateObserver;
    // Holds an entry for each started id until it is finished or cancelled. Without a manager the
    // holder is empty, but the entry still tells a known id from an unknown one.
    std::unordered_map<int32_t, Detail::ActionHolder> actions;
    int32_t lastActionId = 0;
};

ValueController::ValueController(SharedPtr<IUndoManager> undoManager)
    : m_impl(makeAutoPtr<Impl>(*this, std::move(undoManager))) {}

ValueController::~ValueController() = default;

SharedPtr<IUndoManager> ValueController::getUndoManager() const {
    return m_impl->undoManager;
}

void ValueController::setUndoManager(SharedPtr<IUndoManager> undoManager) {
    m_impl->undoManager = std::move(undoManager);
    m_impl->observe();
}

String ValueController::getUiName(const IValueModel& model) const {
    Optional<String> name = stringMetadata(model, u"Pellam.Ui.Name");
    return name ? std::move(*name) : model.getName();
}

Optional<String> ValueController::getUiDescription(const IValueModel& model) const {
    return stringMetadata(model, u"Pellam.Ui.Description");
}

const DataObjects::UserData& ValueController::getUiOptions(const IValueModel& model) const {
    return model.getUserData();
}

bool ValueController::canResetToDefault(const IValueModel& model) const {
    return model.hasDefault();
}

void ValueController::resetToDefault(IValueModel& model) {
    if (m_impl->undoManager) {
        // If the model throws, the holder goes out of scope uncommitted, which reverts the action.
        // After a commit the manager's observer calls the views, so only the other branch does it
        // here.
        Detail::ActionHolder action = m_impl->undoManager->createAction(getActionUiName(u"Reset", model));
        model.resetToDefault();
        action.commit();
    } else {
        model.resetToDefault();
        synchronizeViews();
    }
}

// This class answers false to the variant, override and animation queries and keeps no such state,
// so this setter and the seven after it throw. A derived controller that supports one of these
// features has to override its queries and setters together.
void ValueController::setIsVariant(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::clearIsVariant(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::setIsVariationOverride(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::clearIsVariationOverride(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::setIsAnimated(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::clearIsAnimated(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::setIsAnimationKey(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}
void ValueController::clearIsAnimationKey(IValueModel&) {
    Detail::throwStopException(kSourceFile, __LINE__);
}

String ValueController::getActionUiName(StringView verb, const IValueModel& model) const {
    // With the verb "Reset" and a model shown as "Colour" this gives "Reset Colour". getUiName is
    // virtual, so an override of it changes the action names too.
    return String(verb) + String(u" ") + getUiName(model);
}

int32_t ValueController::startAction(const IValueModel& model) {
    const String description = getActionUiName(u"Modify", model);
    Detail::ActionHolder holder;
    if (m_impl->undoManager) {
        holder = m_impl->undoManager->createAction(description);
    }
    // Incremented before use, so the first id is 1.
    const int32_t id = ++m_impl->lastActionId;
    m_impl->actions.insert_or_assign(id, std::move(holder));
    return id;
}

void ValueController::updateAction(int32_t id) {
    const auto found = m_impl->actions.find(id);
    if (found == m_impl->actions.end()) {
        return;
    }
    // The action stays in the map, so it can be published repeatedly and still be finished or
    // cancelled as a whole.
    if (found->second) {
        found->second.publish();
    } else {
        synchronizeViews();
    }
}

void ValueController::finishAction(int32_t id) {
    Optional<Detail::ActionHolder> holder = m_impl->take(id);
    if (!holder) {
        return;
    }
    if (*holder) {
        holder->commit();
    } else {
        synchronizeViews();
    }
}

void ValueController::cancelAction(int32_t id) {
    Optional<Detail::ActionHolder> holder = m_impl->take(id);
    if (!holder) {
        return;
    }
    // Only a real action can take the edits back. Without a manager the model keeps its edited
    // value and the views are just synchronized with it.
    if (*holder) {
        holder->revert();
    } else {
        synchronizeViews();
    }
}

} // namespace Norix
