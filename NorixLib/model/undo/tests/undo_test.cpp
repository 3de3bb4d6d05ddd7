// Undo: recording, actions and their holders, tracking, clearing the
// history, cloning, the stored form, and failures while applying states.

#include <map>

#include "NorixLib/common/Log.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/testing/BackEnds.h"
#include "NorixLib/model/entities/tests/EntityTestSupport.h"
#include "NorixLib/testing/LinearUndoManager.h"

using namespace Norix;
using namespace NorixTest;
using State = UndoAction::State;

namespace {

// Gives each test its own manager, made after the base fixture is set up and released before it is
// torn down, so the fixture's hold on the tracker ends first.
class UndoTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        manager = LinearUndoManager::make();
    }
    void TearDown() override {
        manager = nullptr;
        EntityTest::TearDown();
    }
    static float value(const Holder& entity) { return as(entity).getValue(); }
    // Makes one change as one committed action. The entity must be tracked already, or the action
    // stays without records. If setting the value threw, the holder would revert the action on the
    // way out.
    void set(const Holder& entity, float number, const char16_t* description = u"set") {
        Detail::ActionHolder action = manager->createAction(String(description));
        as(entity).setValue(number);
        action.commit();
    }
    // A manager whose revert fails.
    class FailingRevert final : public LinearUndoManager {
    protected:
        // Throws before touching the data, so both ways out of a holder can be tried: the explicit
        // revert and the destructor.
        void revertAction(ActionPtr&) override { throw Exception(u"Revert refused."); }
    };

    SharedPtr<LinearUndoManager> manager;
};

// Lives at namespace scope because the log handler below is a lambda without captures and can
// reach only static storage.
std::string logged;

} // namespace

TEST_F(UndoTest, ChangesOfOneObjectCollapseAndUndoRestoresLastToFirst) {
    const Holder a = node(u"a", 1), b = node(u"b", 2);
    manager->trackEntityGraph(a);
    manager->trackEntityGraph(b);
    {
        Detail::ActionHolder action = manager->createAction(String(u"two"));
        as(a).setValue(10);
        as(a).setValue(11);
        // The changes 1 to 10 and 10 to 11 follow each other on the same object, so they form one
        // record from 1 to 11.
        ASSERT_EQ(action.action()->recorder().records().size(), 1);
        as(b).setValue(20);
        as(a).setValue(12);
        // The record of b now lies between, so the last change of a cannot extend the earlier one.
        // The records are a 1 to 11, b 2 to 20 and a 11 to 12.
        EXPECT_EQ(action.action()->recorder().records().size(), 3);
        action.commit();
        EXPECT_FALSE(action);
    }
    ASSERT_EQ(manager->history().size(), 1u);
    EXPECT_TRUE(manager->undo());
    // Going from last to first, a is set to 11 and then to 1. The opposite order would end at 11.
    EXPECT_EQ(value(a), 1);
    EXPECT_EQ(value(b), 2);
    EXPECT_EQ(manager->history()[0]->getState(), State::Undone);
    EXPECT_TRUE(manager->redo());
    // Redo goes from first to last, so a passes through 11 and ends at 12.
    EXPECT_EQ(value(a), 12);
    EXPECT_EQ(value(b), 20);
    EXPECT_FALSE(manager->redo());
}

TEST_F(UndoTest, ActionOperations) {
    const Holder a = node(u"a", 1);
    manager->trackEntityGraph(a);
    {
        Detail::ActionHolder empty = manager->createAction(String(u"nothing"));
        // Committing empties the holder, so the test needs its own reference to look at the action
        // afterwards.
        const SharedPtr<UndoAction> action = empty.action();
        empty.commit();
        EXPECT_EQ(action->getState(), State::Done);
        EXPECT_TRUE(manager->history().empty()) << "an action without records is not kept";
    }
    Detail::ActionHolder action = manager->createAction(String(u"restart"));
    as(a).setValue(5);
    // Restarting puts a back to 1 and drops the records but leaves the action open, which is why
    // the holder still answers true and the next change is recorded again.
    action.restart();
    EXPECT_TRUE(action);
    EXPECT_EQ(value(a), 1);
    EXPECT_TRUE(action.action()->recorder().records().isEmpty());
    as(a).setValue(6);
    // Unlike restarting, this ends the action: 6 goes back to 1 and the holder is empty.
    action.revert();
    EXPECT_FALSE(action);
    EXPECT_EQ(value(a), 1);
}

TEST_F(UndoTest, HoldersRevertOpenActionsAndReportFailures) {
    const Holder a = node(u"a", 1);
    manager->trackEntityGraph(a);
    {
        // Never committed, so the end of the block is what reverts it and brings 7 back to 1.
        Detail::ActionHolder action = manager->createAction(String(u"dropped"));
        as(a).setValue(7);
    }
    EXPECT_EQ(value(a), 1);
    {
        Detail::ActionHolder action = manager->createAction(String(u"replaced"));
        as(a).setValue(8);
        // The checks stand inside the block to show that the assignment itself reverts, not the
        // destructor at its end.
        action = Detail::ActionHolder();
        EXPECT_EQ(value(a), 1) << "assigning over an open action reverts it";
    }

    // The manager has to be owned by a shared pointer, since createAction takes one from the
    // manager itself.
    const SharedPtr<LinearUndoManager> failing = makeSharedPtr<FailingRevert>();
    const Holder b = node(u"b", 1);
    failing->trackEntityGraph(b);
    Detail::ActionHolder action = failing->createAction(String(u"refused"));
    // An explicit revert lets the failure through to the caller. The holder is empty afterwards,
    // so its destructor does not try a second time.
    EXPECT_EQ(messageOf([&] { action.revert(); }), "Revert refused.");
    EXPECT_FALSE(action);
    logged.clear();
    DebugLogger::setHandler([](const DebugLogger::Message& message) { logged += message.text.toStdString(); });
    {
        // Has no changes but is still open, so the destructor calls the refusing revert, and the
        // exception must end in the log instead of leaving the block.
        Detail::ActionHolder dropped = failing->createAction(String(u"dropped"));
    }
    DebugLogger::resetHandler();
    // Searches for the text as a part of the log, so anything else logged meanwhile does not
    // disturb the check.
    EXPECT_NE(logged.find("Reverting an undo action failed: Revert refused."), std::string::npos) << logged;
}

TEST_F(UndoTest, StatesRefuseWhatTheyMust) {
    const Holder a = node(u"a", 1);
    manager->trackEntityGraph(a);
    // Stays open through the next steps, which keeps the manager recording and makes clearing the
    // history fail.
    Detail::ActionHolder outer = manager->createAction(String(u"outer"));
    EXPECT_EQ(messageOf([&] { manager->clearHistory(); }), "Cannot clear history while recording an action.");
    Detail::ActionHolder inner = manager->createAction(String(u"inner"));
    as(a).setValue(3);
    // With the outer action still open, the commit hands the record over to it instead of making a
    // history entry of its own.
    inner.commit();
    ASSERT_EQ(outer.action()->recorder().records().size(), 1) << "absorbed into the outer action";
    outer.commit();
    EXPECT_EQ(value(a), 3);

    // While undo replays, observers that open actions are refused and nothing records.
    std::string message;
    // Registered after the value was set to 3, so it first runs when undo writes the 1 back. The
    // exception is caught inside the observer and does not disturb the undo.
    const CallbackLifetime observer = as(a).data().addSimpleObserver([&] {
        message = messageOf([&] { manager->createAction(String(u"nested")); });
    });
    manager->undo();
    EXPECT_EQ(message, "Cannot create undo action while replaying another undo action!");
    EXPECT_EQ(value(a), 1);
    // Still the one record from 1 to 3: the write made by undo was not recorded as a change.
    EXPECT_EQ(manager->history()[0]->recorder().records().size(), 1);
}

TEST_F(UndoTest, TrackingFollowsReferencesSetWhileRecording) {
    const Holder root = node(u"root"), outside = node(u"outside"), later = node(u"later");
    manager->trackEntityGraph(root);
    as(root).appendChild(outside); // not recording: nothing new is tracked
    EXPECT_FALSE(manager->isTrackingEntity(outside));
    {
        Detail::ActionHolder action = manager->createAction(String(u"link"));
        // Changes root's data while an action records, so root's observer walks those data, meets
        // the new child and tracks it without a call from the test.
        as(root).appendChild(later);
        action.commit();
    }
    EXPECT_TRUE(manager->isTrackingEntity(later));
    const SharedPtr<LinearUndoManager> other = LinearUndoManager::make();
    // A second manager may not take over an entity that the first one still tracks.
    EXPECT_EQ(messageOf([&] { other->trackEntityGraph(later); }),
              "Entity \"NorixTest.GraphNode\" is already being tracked by an undo manager.");
    as(root).data().resetValue();
}

TEST_F(UndoTest, ClearingTheHistoryDropsEntitiesOnlyTheTrackerOwned) {
    Holder kept = node(u"kept");
    WeakEntityHolder<Entity> dropped;
    {
        const Holder alone = node(u"alone");
        // A weak reference shows whether the entity is gone without keeping it alive. After this
        // block the tracker's holder is the one that remains.
        dropped = WeakEntityHolder<Entity>(alone);
        manager->trackEntityGraph(alone);
    }
    manager->trackEntityGraph(kept);
    set(kept, 4);
    // For the first entity the list inside clearHistory is the last owner, so it is not tracked
    // again. The other is also held by the test and is taken back.
    manager->clearHistory();
    EXPECT_TRUE(dropped.expired());
    EXPECT_TRUE(manager->isTrackingEntity(kept));
    EXPECT_TRUE(manager->history().empty());
    ASSERT_EQ(manager->getTrackedEntities().size(), 1);
}

TEST_F(UndoTest, RecordsOfADeadEntityAreSkipped) {
    Holder gone = node(u"gone", 1);
    const Holder kept = node(u"kept", 1);
    manager->trackEntityGraph(gone);
    manager->trackEntityGraph(kept);
    {
        Detail::ActionHolder action = manager->createAction(String(u"both"));
        as(gone).setValue(2);
        as(kept).setValue(2);
        action.commit();
    }
    // Keeps the action alive beyond the manager and its history, which are released next.
    const SharedPtr<UndoAction> action = manager->history()[0];
    manager = nullptr; // releases the tracked entities
    gone.reset();      // and with its last owner the entity goes
    action->undo();    // writes nothing into the dead entity's data
    EXPECT_EQ(action->getState(), State::Undone);
    // Skipping works record by record: the one of the living entity is still put back, from 2 to
    // 1.
    EXPECT_EQ(value(kept), 1);
}

TEST_F(UndoTest, ClonesFilterAndCollapse) {
    const Holder a = node(u"a", 1), b = node(u"b", 1);
    manager->trackEntityGraph(a);
    manager->trackEntityGraph(b);
    Detail::ActionHolder first = manager->createAction(String(u"first"));
    as(a).setValue(2);
    as(b).setValue(2);
    first.commit();
    const SharedPtr<UndoAction> action = manager->history()[0];
    // Refuses each record, so the clone ends up empty while the source action keeps its own.
    const SharedPtr<UndoAction> none = action->cloneAction(
        [](const GenericObject*, DataObjects::ValueObject::Snapshot&, DataObjects::ValueObject::Snapshot&) { return false; });
    EXPECT_TRUE(none->recorder().records().isEmpty());
    // The source action is done and applied. The clone does not take this over but starts as
    // undone and not applied.
    EXPECT_EQ(none->getState(), State::Undone);
    EXPECT_FALSE(none->recorder().isApplied());
    const GenericObject* onlyB = b->getData();
    const SharedPtr<UndoAction> partial = action->cloneAction(
        [&](const GenericObject* object, DataObjects::ValueObject::Snapshot&, DataObjects::ValueObject::Snapshot&) {
            return object == onlyB;
        });
    // Works although the clone is in state Undone, since undo does not check the state. It holds
    // the record of b alone, so b returns to 1 and a keeps 2.
    partial->undo();
    EXPECT_EQ(value(a), 2);
    EXPECT_EQ(value(b), 1);
}

TEST_F(UndoTest, TheStoredFormRoundTrips) {
    const Holder a = node(u"a", 1);
    manager->trackEntityGraph(a);
    set(a, 2, u"stored");
    const SharedPtr<UndoAction> action = manager->history()[0];
    // Entities and snapshots by index into tables of this test.
    struct Tables final : IUndoSaver, IUndoLoader {
        Stack<Holder> entities;
        Stack<DataObjects::ValueObject::Snapshot> snapshots;
        void saveEntity(ISerializer& s, const Holder& entity) const override {
            // The saver interface is const, but the table has to grow. The cast is allowed because
            // the object itself is not const.
            const_cast<Tables*>(this)->entities.push(entity);
            // The entity was pushed just before, so its index is the size less one: the first
            // entity is stored as 0.
            s.serializeInt(entities.size() - 1, 4);
        }
        void saveSnapshot(ISerializer& s, const DataObjects::ValueObject::Snapshot& snapshot,
                          const GenericObject*) const override {
            const_cast<Tables*>(this)->snapshots.push(snapshot);
            s.serializeInt(snapshots.size() - 1, 4);
        }
        Holder loadEntity(IDeserializer& d) const override {
            const int64_t index = d.deserializeInt(4);
            // An index outside the table gives an empty holder, which deserializeAction has to
            // refuse. The last part of the test relies on this.
            return index >= 0 && index < entities.size() ? entities[int32_t(index)] : Holder();
        }
        DataObjects::ValueObject::Snapshot loadSnapshot(IDeserializer& d) const override {
            // Has no range check, so the table must still hold the snapshots whenever a stored
            // form is read.
            return snapshots[int32_t(d.deserializeInt(4))];
        }
    } tables;
    // Through every back end, with the action undone (stored "active" false) and done.
    for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
        // The order matters: the done round needs the value 2 it finds, and the undone round ends
        // with a redo that restores 2 for the next back end.
        for (const bool done : {true, false}) {
            const std::string label = std::string(NorixTest::backEndName(backEnd)) + (done ? ", done" : ", undone");
            if (!done) action->undo();
            // Emptied before each round so that the indices start at 0 again and no entry of an
            // earlier round can be read by mistake.
            tables.entities = {};
            tables.snapshots = {};
            // Starts without a description and without records, so what the checks find must come
            // from the stored form.
            UndoAction read(String(), *manager);
            NorixTest::roundTrip(
                backEnd, [&](ISerializer& s) { action->serializeAction(s, tables); },
                [&](IDeserializer& d) { read.deserializeAction(d, tables); });
            EXPECT_EQ(utf8(read.getDescription()), "stored") << label;
            EXPECT_EQ(read.getState(), done ? State::Done : State::Undone) << label;
            EXPECT_EQ(read.recorder().isApplied(), done) << label;
            ASSERT_EQ(read.recorder().records().size(), 1) << label;
            if (done) {
                // The action that was read does the work here, not the original: it takes a from 2
                // to 1 and back, which proves that its snapshots and its entity are usable.
                read.undo();
                EXPECT_EQ(value(a), 1) << label;
                read.redo();
            } else {
                // The original was undone, so a is 1 and the redo of the read action alone must
                // bring 2.
                read.redo();
                // The value is 2 already. This brings the original action itself back to done for
                // the next round.
                action->redo();
            }
            EXPECT_EQ(value(a), 2) << label;
        }
    }
    Io::ArrayOutputStream bytes;
    {
        // The inner block ends the serializer before the bytes are taken from the stream.
        BinarySerializer serializer(bytes);
        action->serializeAction(serializer, tables);
    }
    Stack<std::byte> stored = bytes.takeData();

    // An item naming no entity fails the read and leaves no record of it.
    tables.entities = {};
    UndoAction broken(String(), *manager);
    Io::MemoryInputStream in(stored.data(), stored.size());
    BinaryDeserializer deserializer(in, stored.size());
    EXPECT_EQ(messageOf([&] { broken.deserializeAction(deserializer, tables); }),
              "An undo record names no entity with data.");
    EXPECT_TRUE(broken.recorder().records().isEmpty());
}

TEST_F(UndoTest, AFailedStateIsRolledBackOrEndsTheProcess) {
    const Holder a = node(u"a", 1), b = node(u"b", 1), c = node(u"c", 1);
    const float number = 5;
    // A plain number instead of node data: its snapshot is valid in itself but cannot be assigned
    // to a node's data object, which makes a record fail on demand.
    const DataObjects::ValueObject foreign(
        DataObjects::SourceVariableReference{GraphNode::types.flt32.get(), &number});
    const DataObjects::ValueObject::Snapshot bad = foreign.takeSnapshot();
    const auto snapshot = [](const Holder& entity) { return as(entity).data().takeSnapshot(); };
    const DataObjects::ValueObject::Snapshot a1 = snapshot(a), b1 = snapshot(b), c1 = snapshot(c);
    as(a).setValue(2);
    as(b).setValue(2);
    const DataObjects::ValueObject::Snapshot a2 = snapshot(a), b2 = snapshot(b);
    // The live values return to 1 so that they match the before-states. The snapshots taken at 2
    // keep their value all the same.
    as(a).setValue(1);
    as(b).setValue(1);

    // Filled by hand, without an open action or tracked entities, so the records are exactly the
    // ones listed here.
    Detail::UndoRecorder recorder(*manager);
    recorder.recordDataObjectChange(a->getData(), a1, a2);
    recorder.recordDataObjectChange(b->getData(), b1, b2);
    recorder.recordDataObjectChange(c->getData(), c1, bad);
    // A new recorder counts as applied, but the data are at their before-states.
    recorder.setApplied(false);
    // Records are applied from first to last: a and b are set to 2, then c fails, and both must go
    // back to 1.
    EXPECT_EQ(messageOf([&] { recorder.applyStateAfter(); }),
              "Value of type \"flt32\" cannot be assigned to value of type \"NorixTest.GraphNodeData\".");
    EXPECT_EQ(value(a), 1) << "rolled back";
    EXPECT_EQ(value(b), 1);
    EXPECT_FALSE(recorder.isApplied());

    // The rollback cannot put a's before-state back: the process ends at
    // once, its report naming the failure that started the rollback, with
    // one full stop.
    Detail::UndoRecorder broken(*manager);
    // Here a reaches 2 and c fails as before, but the state a should return to is the foreign one,
    // so the rollback fails too.
    broken.recordDataObjectChange(a->getData(), bad, a2);
    broken.recordDataObjectChange(c->getData(), c1, bad);
    // In this style the child process runs the test anew instead of going on from a fork, which
    // matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(broken.applyStateAfter(),
                 "UndoInconsistencyError.*\n.*Undo could not roll back a failed change; the data are inconsistent: "
                 "Value of type \"flt32\" cannot be assigned to value of type \"NorixTest\\.GraphNodeData\"\\.\n");
    Detail::UndoRecorder backwards(*manager);
    backwards.recordDataObjectChange(a->getData(), a1, a2);
    // The way back starts at the last record, so c fails before a is touched. The process ends
    // because the rollback takes in the failing record itself, whose after-state cannot be
    // assigned either.
    backwards.recordDataObjectChange(c->getData(), bad, bad); // neither state can be put back
    EXPECT_DEATH(backwards.applyStateBefore(), "the data are inconsistent: Value of type");
}

TEST_F(UndoTest, AnEntitysTrackerAnswersForItsEntities) {
    const Holder a = node(u"a"), b = node(u"b"), alone = node(u"alone");
    // Tracked before a, against the order of creation, so the check of the order below cannot pass
    // by chance.
    manager->trackEntityGraph(b);
    manager->trackEntityGraph(a);
    // Reaches the manager through the entity and the tracker interface, as code that knows only an
    // entity would.
    const IUndoTracker* tracker = a->getUndoTracker();
    ASSERT_EQ(tracker, manager.get());
    EXPECT_TRUE(tracker->isTrackingEntity(a));
    EXPECT_FALSE(tracker->isTrackingEntity(alone));
    const Stack<Holder> tracked = tracker->getTrackedEntities();
    ASSERT_EQ(tracked.size(), 2);
    EXPECT_EQ(tracked[0].get(), b.get()); // in tracking order
    EXPECT_EQ(tracked[1].get(), a.get());

    // A tracker that is no manager tracks and releases through the same operations.
    struct Plain final : IUndoTracker {
        // With no recorder and a state that is always idle, the installed observers return at
        // once: this tracker tracks but records nothing.
        const Detail::UndoRecorder* getActiveRecorder() const override { return nullptr; }
        InternalState getInternalState() const override { return InternalState::Idle; }
        using IUndoTracker::releaseTrackedEntities;
        using IUndoTracker::trackEntity;
    } plain;
    plain.trackEntity(Holder()); // no entity: nothing to track
    EXPECT_TRUE(plain.getTrackedEntities().isEmpty());
    plain.trackEntity(alone);
    plain.trackEntity(alone); // tracked already: nothing happens
    EXPECT_EQ(alone->getUndoTracker(), &plain);
    EXPECT_EQ(plain.getTrackedEntities().size(), 1);
    // Belongs to the manager, so it is refused, while the repeated call for an entity of this same
    // tracker was simply ignored.
    EXPECT_EQ(messageOf([&] { plain.trackEntity(a); }),
              "Entity \"NorixTest.GraphNode\" is already being tracked by an undo manager.");
    // Also resets the entity's pointer, so alone no longer names this tracker and could be tracked
    // by another one.
    plain.releaseTrackedEntities();
    EXPECT_EQ(alone->getUndoTracker(), nullptr);
    EXPECT_TRUE(plain.getTrackedEntities().isEmpty());
}
