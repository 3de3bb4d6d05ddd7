// Value models, views and controllers: names from user data, edits and
// interactions as undo actions, refreshing through the evaluation network
// and the undo manager's state, failures of edits and views, and the
// forwarding controller.

#include <stdexcept>
#include <string>
#include <vector>

#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/entities/tests/EntityTestSupport.h"
#include "NorixLib/model/mvc/ValueController.h"
#include "NorixLib/model/mvc/ValueModel.h"
#include "NorixLib/model/dataObjects/types/tests/VirtualSlots.h"
#include "NorixLib/model/mvc/ValueView.h"
#include "NorixLib/testing/LinearUndoManager.h"

using namespace Norix;
using namespace NorixTest;

namespace {

class RecordingController final : public ValueController {
public:
    using ValueController::ValueController;
    // Keeps the text for the tests to compare instead of passing the exception on; the method is
    // const, hence the mutable vector.
    void handleException(const IValueModel&, const std::exception& exception) const override {
        errors.push_back(exception.what());
    }
    mutable std::vector<std::string> errors;
};

// Shows a node's value; counts its updates.
class NodeView final : public IValueView {
public:
    // The base gets a new model of the entity, while node refers straight to it. The cast is
    // unchecked, so the entity passed has to be a GraphNode.
    NodeView(const EntityHolder<Entity>& entity, IValueController& controller, StringView name = {})
        : IValueView(makeSharedPtr<EntityDataValueModel>(entity), controller, name), node(static_cast<GraphNode&>(*entity)) {}

    void edit(float value) { updateModel([&] { node.setValue(value); }); }
    // Writes the value before throwing, so a test can see whether the write is taken back.
    void failingEdit(float value) {
        updateModel([&] {
            node.setValue(value);
            throw std::runtime_error("edit refused");
        });
    }
    using IValueView::cancelInteraction;
    using IValueView::finishInteraction;
    using IValueView::startInteraction;

    int updates = 0;
    float shown = -1;
    bool fail = false;

private:
    void updateView() override {
        // Counted before the possible throw, so a failed run counts too. The getValue call below
        // is what the evaluator records, which makes a later change of the value call for a
        // refresh.
        ++updates;
        shown = node.getValue();
        if (fail) {
            throw std::runtime_error("view failed");
        }
    }
    GraphNode& node;
};

class ValueControllerTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        manager = LinearUndoManager::make();
        entity = node(u"n", 1);
        // The node starts at 1 and is tracked before a test changes it, so that the manager can
        // put the 1 back.
        manager->trackEntityGraph(entity);
    }
    void TearDown() override {
        entity = Holder();
        manager = nullptr;
        EntityTest::TearDown();
    }
    static DataObjects::ValueObject text(const char16_t* value) {
        DataObjects::ValueObject object(Node::types.string);
        const String string(value);
        object.loadValue({Node::types.string.get(), &string});
        return object;
    }
    // Writes to the user data of the Node class, not of one entity, so a model made earlier sees
    // the new entry too.
    static void setClassMetadata(const char16_t* key, const DataObjects::ValueObject& value) {
        EntityDatabase::getMutableEntityUserData(EntityClassInfo::of<Node>())->setMetadata(String(key), value);
    }
    float value() const { return as(entity).getValue(); }

    SharedPtr<LinearUndoManager> manager;
    Holder entity;
};

TEST_F(ValueControllerTest, NamesComeFromStringMetadataOrTheModel) {
    RecordingController controller(manager);
    EntityDataValueModel model(entity);
    NodeView view(entity, controller);
    EXPECT_EQ(utf8(view.getName()), "NorixTest.GraphNode");
    EXPECT_EQ(utf8(controller.getUiName(model)), "NorixTest.GraphNode");
    EXPECT_FALSE(controller.getUiDescription(model));
    // The class's user data is empty: the data type's (empty too) is answered.
    EXPECT_EQ(&model.getUserData(), &entity->getData()->getValueObject().getType()->getUserData());

    GenericObject object = *entity->getData();
    DataObjectValueModel objectModel(object);
    EXPECT_EQ(utf8(objectModel.getName()), "NorixTest.GraphNodeData");

    setClassMetadata(u"Pellam.Ui.Name", DataObjects::ValueObject(Node::types.flt32));
    EXPECT_EQ(utf8(controller.getUiName(model)), "NorixTest.GraphNode"); // not a string: ignored
    setClassMetadata(u"Pellam.Ui.Name", text(u"Node"));
    setClassMetadata(u"Pellam.Ui.Description", text(u"A graph node"));
    EXPECT_EQ(utf8(controller.getUiName(model)), "Node");
    EXPECT_EQ(utf8(*controller.getUiDescription(model)), "A graph node");
    // With entries in it, the class's user data is answered now in place of the data type's.
    EXPECT_EQ(&controller.getUiOptions(model), EntityDatabase::getEntityUserData(EntityClassInfo::of<Node>()));

    view.edit(4);
    ASSERT_EQ(manager->history().size(), 1u);
    EXPECT_EQ(utf8(manager->history()[0]->getDescription()), "Modify Node");
}

TEST_F(ValueControllerTest, EditsAreUndoableAndViewsFollowTheManager) {
    RecordingController controller(manager);
    NodeView view(entity, controller, u"value");
    EXPECT_EQ(utf8(view.getName()), "value");
    view.synchronize();
    EXPECT_EQ(view.updates, 1);
    view.synchronize(); // nothing read changed
    EXPECT_EQ(view.updates, 1);

    // Outside an interaction the edit opens and finishes its own action, which makes one history
    // entry.
    view.edit(2);
    EXPECT_EQ(value(), 2);
    EXPECT_FALSE(view.hasOpenAction());
    EXPECT_EQ(view.shown, 2); // the commit's state notice refreshed the view
    EXPECT_EQ(manager->history().size(), 1u);

    EXPECT_TRUE(manager->undo());
    EXPECT_EQ(value(), 1);
    EXPECT_EQ(view.shown, 1);
    view.invalidate();
    // Read after invalidate, which marks the view but leaves the update to the next synchronize;
    // that one runs although the value is the same.
    const int before = view.updates;
    view.synchronize();
    EXPECT_EQ(view.updates, before + 1);
}

TEST_F(ValueControllerTest, InteractionsPublishIntoOneActionOrRevertIt) {
    RecordingController controller(manager);
    NodeView view(entity, controller);
    // The two edits write 2 and 3 into a single open action, so the history stays empty until the
    // finish. One undo then goes from 3 to 1, past the 2.
    view.startInteraction();
    view.edit(2);
    view.edit(3);
    EXPECT_TRUE(view.hasOpenAction());
    EXPECT_EQ(manager->history().size(), 0u);
    view.finishInteraction();
    ASSERT_EQ(manager->history().size(), 1u);
    EXPECT_TRUE(manager->undo());
    EXPECT_EQ(value(), 1);

    view.startInteraction();
    view.edit(5);
    view.edit(6);
    // Takes back both edits, 6 and 5, to the value before the interaction.
    view.cancelInteraction();
    EXPECT_EQ(value(), 1);
    EXPECT_FALSE(view.hasOpenAction());

    // A failing edit ends the whole interaction and reaches handleException.
    view.startInteraction();
    view.edit(7);
    view.failingEdit(8);
    // Back to 1, not 7: the earlier edit belonged to the same action.
    EXPECT_EQ(value(), 1);
    EXPECT_FALSE(view.hasOpenAction());
    EXPECT_EQ(controller.errors, std::vector<std::string>{"edit refused"});
}

TEST_F(ValueControllerTest, WithoutManagerIdsCountAndViewsAreCalled) {
    // With no undo manager the controller hands out ids itself, counting from 1, and a step on an
    // open id still refreshes the views.
    RecordingController controller(nullptr);
    NodeView view(entity, controller);
    EntityDataValueModel model(entity);
    view.synchronize();
    const int32_t first = controller.startAction(model);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(controller.startAction(model), 2);
    // Invalidates the view so that a synchronize has something to do, then tells whether the step
    // caused exactly one update.
    const auto callsViews = [&](auto&& step) {
        view.invalidate();
        const int before = view.updates;
        step();
        return view.updates == before + 1;
    };
    EXPECT_TRUE(callsViews([&] { controller.updateAction(first); }));
    EXPECT_TRUE(callsViews([&] { controller.finishAction(first); }));
    // Id 2 is still open here, whereas id 1 was closed by the finish above, so cancelling 1 on the
    // next line leaves the views alone.
    EXPECT_TRUE(callsViews([&] { controller.cancelAction(2); }));
    EXPECT_FALSE(callsViews([&] { controller.cancelAction(first); })); // already finished
    controller.finishAction(99); // unknown: nothing

    as(entity).setValue(9);
    view.invalidate();
    controller.resetToDefault(model);
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(view.shown, 0);

    // Compares the beginning of the message up to the parenthesis, so the position that follows it
    // may change.
    EXPECT_EQ(messageOf([&] { controller.setIsAnimated(model); }).rfind("NORIX_STOP @ NorixLib/model/mvc/ValueController(", 0),
              0u);
    EXPECT_FALSE(controller.canBeAnimated(model));
    EXPECT_TRUE(controller.canResetToDefault(model));
}

TEST_F(ValueControllerTest, ResetIsOneActionAndDestroyingRevertsOpenActions) {
    EntityDataValueModel model(entity);
    {
        RecordingController controller(manager);
        controller.resetToDefault(model);
        EXPECT_EQ(value(), 0);
        ASSERT_EQ(manager->history().size(), 1u);
        EXPECT_EQ(utf8(manager->history()[0]->getDescription()), "Reset NorixTest.GraphNode");
        EXPECT_TRUE(manager->undo());
        EXPECT_EQ(value(), 1);

        // This action is never finished. The controller is destroyed at the closing brace and
        // reverts it, so the 5 gives way to 1, while the manager, held by the fixture, lives on.
        controller.startAction(model);
        as(entity).setValue(5);
    }
    EXPECT_EQ(value(), 1);
}

TEST_F(ValueControllerTest, ManagerReplacementAndSubControllers) {
    RecordingController controller(manager);
    NodeView view(entity, controller);
    view.synchronize();
    controller.setUndoManager(nullptr); // still following the first manager
    // The getter answers none at once, but the registration with the first manager lasts until
    // another manager replaces it.
    EXPECT_FALSE(controller.getUndoManager());
    {
        // This action goes to the manager directly and not through the controller, so the view
        // learns of it by the manager's notice.
        Detail::ActionHolder action = manager->createAction(String(u"outside"));
        as(entity).setValue(3);
        action.commit();
    }
    EXPECT_EQ(view.shown, 3);

    const SharedPtr<LinearUndoManager> other = LinearUndoManager::make();
    // Registers with the new manager and drops the old one, so the 4 committed below does not
    // reach the view, which keeps showing 3.
    controller.setUndoManager(other);
    {
        Detail::ActionHolder action = manager->createAction(String(u"old manager"));
        as(entity).setValue(4);
        action.commit();
    }
    EXPECT_EQ(view.shown, 3); // the old registration ended

    // The forwarding controller keeps its own views: the outer controller's synchronizeViews
    // passes subView by, and sub's reaches it. The UI name still matches the outer controller's
    // answer.
    ValueSubController sub(controller);
    NodeView subView(entity, sub);
    subView.synchronize();
    const int before = subView.updates;
    subView.invalidate();
    controller.synchronizeViews();
    EXPECT_EQ(subView.updates, before);
    sub.synchronizeViews();
    EXPECT_EQ(subView.updates, before + 1);
    EntityDataValueModel model(entity);
    EXPECT_EQ(utf8(sub.getUiName(model)), utf8(controller.getUiName(model)));
}

TEST_F(ValueControllerTest, FailingViewIsCalledAgainAndOthersStillRun) {
    RecordingController controller(nullptr);
    NodeView failing(entity, controller);
    NodeView other(entity, controller);
    // The failing view is registered first, so the update of the other shows that the error is
    // held back until the remaining view has run.
    failing.fail = true;
    EXPECT_THROW(controller.synchronizeViews(), std::runtime_error);
    EXPECT_EQ(other.updates, 1);
    EXPECT_FALSE(failing.isUpToDate());
    failing.fail = false;
    controller.synchronizeViews();
    // The failed run counted as the first. The other view was up to date and is not called again.
    EXPECT_EQ(failing.updates, 2);
    EXPECT_EQ(other.updates, 1);
}

} // namespace

namespace {

class Bare : public NorixTest::SimpleEntity<Bare> {};

} // namespace

// A model of an entity without a data object (or of no entity) has nothing
// to show and is refused at construction.
TEST_F(ValueControllerTest, AnEntityWithoutDataHasNoModel) {
    Bare::registerAs(u"NorixTest.Bare");
    // Set before the entity is made, so that create gives one without a data object.
    Bare::dataType = nullptr;
    const EntityHolder<Entity> bare(Bare::create());
    EXPECT_EQ(messageOf([&] { EntityDataValueModel model(bare); }), "The entity has no data object.");
    // Braces, because with parentheses this line would declare a function.
    EXPECT_EQ(messageOf([&] { EntityDataValueModel model{EntityHolder<Entity>()}; }), "The entity has no data object.");
}

namespace {

// Exposes the protected operation to take its slot.
class ActionNameProbe : public ValueController {
public:
    using ValueController::getActionUiName;
};

} // namespace

// The controller's and the models' virtual operations in slot order.
TEST(ValueControllerSlots, TheVirtualOperationsInSlotOrder) {
    using NorixTest::slotOf;
    struct Row {
        const char* name;
        int32_t slot;
        int32_t expected;
    };
    // The numbering starts at 1 for the controller and again for the model, and the typed model
    // goes on at 5 after the base's four. A virtual function inserted in the middle moves those
    // behind it: one before startAction would turn its 22 into 23, and code built against the old
    // order would call the wrong operation.
    const Row rows[] = {
        {"getUiName", slotOf(&IValueController::getUiName), 1},
        {"getUiDescription", slotOf(&IValueController::getUiDescription), 2},
        {"getUiOptions", slotOf(&IValueController::getUiOptions), 3},
        {"isViewEnabled", slotOf(&IValueController::isViewEnabled), 4},
        {"isViewVisible", slotOf(&IValueController::isViewVisible), 5},
        {"canResetToDefault", slotOf(&IValueController::canResetToDefault), 6},
        {"resetToDefault", slotOf(&IValueController::resetToDefault), 7},
        {"canBeVariant", slotOf(&IValueController::canBeVariant), 8},
        {"isVariant", slotOf(&IValueController::isVariant), 9},
        {"setIsVariant", slotOf(&IValueController::setIsVariant), 10},
        {"clearIsVariant", slotOf(&IValueController::clearIsVariant), 11},
        {"isVariationOverride", slotOf(&IValueController::isVariationOverride), 12},
        {"setIsVariationOverride", slotOf(&IValueController::setIsVariationOverride), 13},
        {"clearIsVariationOverride", slotOf(&IValueController::clearIsVariationOverride), 14},
        {"canBeAnimated", slotOf(&IValueController::canBeAnimated), 15},
        {"isAnimated", slotOf(&IValueController::isAnimated), 16},
        {"setIsAnimated", slotOf(&IValueController::setIsAnimated), 17},
        {"clearIsAnimated", slotOf(&IValueController::clearIsAnimated), 18},
        {"isAnimationKey", slotOf(&IValueController::isAnimationKey), 19},
        {"setIsAnimationKey", slotOf(&IValueController::setIsAnimationKey), 20},
        {"clearIsAnimationKey", slotOf(&IValueController::clearIsAnimationKey), 21},
        {"startAction", slotOf(&IValueController::startAction), 22},
        {"updateAction", slotOf(&IValueController::updateAction), 23},
        {"finishAction", slotOf(&IValueController::finishAction), 24},
        {"cancelAction", slotOf(&IValueController::cancelAction), 25},
        {"handleException", slotOf(&IValueController::handleException), 26},
        {"getActionUiName", slotOf(&ActionNameProbe::getActionUiName), 27},
        {"model getName", slotOf(&IValueModel::getName), 1},
        {"model getUserData", slotOf(&IValueModel::getUserData), 2},
        {"model hasDefault", slotOf(&IValueModel::hasDefault), 3},
        {"model resetToDefault", slotOf(&IValueModel::resetToDefault), 4},
        {"typed model get", slotOf(&ValueModel<GenericObject>::get), 5},
        {"typed model set", slotOf(&ValueModel<GenericObject>::set), 6},
        {"typed model getDefault", slotOf(&ValueModel<GenericObject>::getDefault), 7},
        {"typed model getMinimum", slotOf(&ValueModel<GenericObject>::getMinimum), 8},
        {"typed model getMaximum", slotOf(&ValueModel<GenericObject>::getMaximum), 9},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.slot, row.expected) << row.name;
    }
}

// A controller whose first finish fails.
class FailingFinishController final : public ValueController {
public:
    using ValueController::ValueController;
    void handleException(const IValueModel&, const std::exception&) const override {}
    // Cancels the action and then throws, so by the time the caller sees the error the id is no
    // longer open. failNext is cleared first, and a later finish runs the normal way.
    void finishAction(int32_t id) override {
        if (failNext) {
            failNext = false;
            cancelAction(id);
            throw std::runtime_error("finish failed");
        }
        ValueController::finishAction(id);
    }
    bool failNext = true;
};

TEST_F(ValueControllerTest, AFailedFinishLeavesTheViewWithoutAnAction) {
    FailingFinishController controller(manager);
    NodeView view(entity, controller);
    view.startInteraction();
    EXPECT_THROW(view.finishInteraction(), std::runtime_error);
    // The view names no action that the controller no longer holds: the
    // next edit is an undoable action of its own.
    EXPECT_FALSE(view.hasOpenAction());
    // Were the old id still held, this edit would count as part of an interaction and publish into
    // it instead of making an entry.
    view.edit(5);
    EXPECT_EQ(value(), 5.0f);
    // Position 1 means a single entry: the cancelled interaction left none.
    EXPECT_EQ(manager->position(), 1u);
}
