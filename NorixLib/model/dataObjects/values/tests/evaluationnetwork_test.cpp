// The evaluation network: ids, transitive release and what stops it, cycles,
// invalidateAll, the observer (installation, a throwing one), traces, and
// computed values over value objects.

#include <stdexcept>
#include <thread>

#include "NorixLib/common/Log.h"
#include "NorixLib/model/dataObjects/values/Evaluator.h"
#include "NorixLib/testing/EntityGraph.h"
#include "NetworkTestSupport.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::EventLog;
using NorixTest::HooksScope;
using NorixTest::Network;
using Lines = std::vector<std::string>;

namespace {

class EvaluationNetworkTest : public NorixTest::ValuesTest {
protected:
    // A depends on B and B on C: C read during B's evaluation, B during A's.
    void chain() {
        log->name(a, "A");
        log->name(b, "B");
        log->name(c, "C");
        Network::evaluate(a, [&] {
            Network::evaluate(b, [&] {
                // C plays a piece of data: it is acquired but never evaluated, and then recorded
                // for the token on top of the active stack, which is B here.
                Network::acquireToken(c, Network::Acquire::DataAccess);
                Network::addAsDependency(c);
            });
            // B's evaluation has been popped by now and A is on top again, so this records B for
            // A. One step earlier it would have made B depend on itself.
            Network::addAsDependency(b);
        });
        // Drops the events of the construction, so that a test compares only what it causes
        // itself. The labels stay.
        log->take();
    }
    // An id of 0 means not held; releasing sets it back to 0.
    static bool held(const Network::Token& token) { return token.id.load() != 0; }

    // Hears events only while a test has it installed; naming tokens works without that.
    SharedPtr<EventLog> log = makeSharedPtr<EventLog>();
    Network::Token a, b, c;
};

TEST_F(EvaluationNetworkTest, IdsOnlyGrow) {
    Network::Token token;
    Network::acquireToken(token, Network::Acquire::Evaluation);
    const uint64_t first = token.id.load();
    EXPECT_NE(first, 0u);
    Network::releaseToken(token, Network::Release::Invalidated);
    EXPECT_EQ(token.id.load(), 0u);
    Network::releaseToken(token, Network::Release::Invalidated); // not held: nothing
    Network::acquireToken(token, Network::Acquire::Evaluation);
    // Greater, not merely different: an id names one acquisition, so a token acquired again cannot
    // be mistaken for its earlier self.
    EXPECT_GT(token.id.load(), first);
}

TEST_F(EvaluationNetworkTest, ReleaseFollowsDependents) {
    HooksScope hooks(log);
    chain();
    // Only C gets the caller's reason. B and then A are reached through the dependencies, nearest
    // dependent first, and are released with DependencyReleased.
    Network::releaseToken(c, Network::Release::Invalidated);
    EXPECT_FALSE(held(a) || held(b) || held(c));
    EXPECT_EQ(log->take(), (Lines{"release C Invalidated", "release B DependencyReleased", "release A DependencyReleased"}));
}

TEST_F(EvaluationNetworkTest, TheRunningEvaluationIsNotReleasedByItsOwnChange) {
    HooksScope hooks(log);
    chain();
    // With B on the active stack, the release of C stops at B. A depends on C only through B, so
    // it stays held too.
    Network::pushActiveToken(b);
    Network::releaseToken(c, Network::Release::Invalidated);
    Network::popActiveToken(b);
    EXPECT_FALSE(held(c));
    EXPECT_TRUE(held(b) && held(a));
    EXPECT_EQ(log->take(), (Lines{"push B", "release C Invalidated", "pop B"}));
}

TEST_F(EvaluationNetworkTest, CyclesReleaseEachTokenOnce) {
    HooksScope hooks(log);
    log->name(a, "A");
    log->name(b, "B");
    log->name(c, "C");
    // A token that depends on itself: its release below must end after one step instead of coming
    // back to A.
    Network::evaluate(a, [&] { Network::addAsDependency(a); });
    Network::acquireToken(c, Network::Acquire::DataAccess);
    Network::evaluate(b, [&] { Network::addAsDependency(c); });
    // C was acquired as data and has no evaluation, so it is pushed by hand to become a dependent.
    // B already depends on C; this adds the other direction and closes the cycle.
    Network::pushActiveToken(c);
    Network::addAsDependency(b);
    Network::popActiveToken(c);
    log->take();
    Network::releaseToken(a, Network::Release::Destroyed);
    Network::releaseToken(b, Network::Release::Invalidated);
    EXPECT_FALSE(held(a) || held(b) || held(c));
    // Releasing B reaches C, and C leads back to B, which is no longer held, so B appears once and
    // with the caller's reason.
    EXPECT_EQ(log->take(), (Lines{"release A Destroyed", "release B Invalidated", "release C DependencyReleased"}));
}

TEST_F(EvaluationNetworkTest, ARepeatedDependencyIsStoredOnceAndReportedTwice) {
    HooksScope hooks(log);
    log->name(a, "A");
    log->name(c, "C");
    Network::acquireToken(c, Network::Acquire::DataAccess);
    Network::evaluate(a, [&] {
        Network::addAsDependency(c);
        Network::addAsDependency(c);
    });
    // The observer hears of both calls, so one that counts "depend" events counts this pair twice,
    // while the release of C still names A only once.
    EXPECT_EQ(log->take(), (Lines{"acquire C D", "acquire A E", "push A", "depend A C", "depend A C", "pop A"}));
    Network::releaseToken(c, Network::Release::Invalidated);
    EXPECT_EQ(log->take(), (Lines{"release C Invalidated", "release A DependencyReleased"}));
}

TEST_F(EvaluationNetworkTest, InvalidateAllKeepsTheActiveStacks) {
    HooksScope hooks(log);
    chain();
    Network::pushActiveToken(a);
    // Unlike a release that arrives through a dependency, this one does not stop at a running
    // evaluation: A loses its id while it is still on the stack, and the pop afterwards must still
    // work.
    EvaluationNetwork::invalidateAll();
    EXPECT_FALSE(held(a) || held(b) || held(c));
    EXPECT_EQ(EvaluationNetwork::getActiveToken(), &a);
    Network::popActiveToken(a);
    Lines lines = log->take();
    // The order in which invalidateAll goes through the tokens is not part of the test, so the
    // lines are compared sorted.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"pop A", "push A", "release A Invalidated", "release B Invalidated", "release C Invalidated"}));
}

TEST_F(EvaluationNetworkTest, InstallingReturnsThePreviousObserver) {
    const SharedPtr<EvaluationNetwork::IHooks> before = EvaluationNetwork::installHooks(log);
    const SharedPtr<EvaluationNetwork::IHooks> other = makeSharedPtr<EventLog>();
    EXPECT_EQ(EvaluationNetwork::installHooks(other).get(), log.get());
    EXPECT_EQ(EvaluationNetwork::installHooks(nullptr).get(), other.get());
    // Both logs have been replaced by now, so neither may hear the acquire, push, pop and release
    // that follow.
    Network::evaluate(a, [] {});
    Network::releaseToken(a, Network::Release::Invalidated);
    EXPECT_TRUE(log->lines.empty());
    EXPECT_TRUE(static_cast<const EventLog&>(*other).lines.empty());
    // Puts back the observer found at the start, as HooksScope does in the other tests.
    EvaluationNetwork::installHooks(before);
}

TEST_F(EvaluationNetworkTest, ActiveStacksArePerThread) {
    Network::evaluate(a, [&] {
        EXPECT_TRUE(EvaluationNetwork::isActive());
        // Both start with the values a shared stack would give, so the checks pass only if the
        // thread really wrote its own answers. They are read after the join.
        bool otherActive = true;
        const EvaluationNetwork::Token* otherToken = &a;
        std::thread([&] {
            otherActive = EvaluationNetwork::isActive();
            otherToken = EvaluationNetwork::getActiveToken();
        }).join();
        EXPECT_FALSE(otherActive);
        EXPECT_EQ(otherToken, nullptr);
    });
    EXPECT_FALSE(EvaluationNetwork::isActive());
}

// Every event throws; the network does its work as without an observer and
// logs each failure.
class ThrowingHooks final : public EvaluationNetwork::IHooks {
    void onTokenAcquired(Token&, EvaluationNetwork::TokenAcquireReason) override { throw std::runtime_error("acquired"); }
    void onTokenReleased(Token&, EvaluationNetwork::TokenReleaseReason) override { throw Exception(u"released"); }
    // An int is no exception class, so there is no text to log; this is the case behind the
    // "unknown exception" message.
    void onDependencyAdded(const Token&, Token&) override { throw 7; }
    void onTokenPushed(const Token&) override { throw std::runtime_error("pushed"); }
    void onTokenPopped(const Token&) override { throw std::runtime_error("popped"); }
};

TEST_F(EvaluationNetworkTest, AThrowingObserverIsLoggedAndChangesNothing) {
    Lines logged;
    // The handler writes into the local `logged`, so the previous one has to be back before this
    // test returns.
    DebugLogger::Handler previous = DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        logged.push_back(message.category.toStdString() + ": " + message.text.toStdString());
    });
    {
        // The inner block removes the observer before the log handler is restored, so each of its
        // failures lands in `logged`.
        HooksScope hooks(makeSharedPtr<ThrowingHooks>());
        chain();
        EXPECT_TRUE(held(a) && held(b) && held(c));
        Network::releaseToken(c, Network::Release::Invalidated);
        EXPECT_FALSE(held(a) || held(b) || held(c));
    }
    DebugLogger::setHandler(std::move(previous));
    ASSERT_EQ(logged.size(), 12u); // nine events while building, three releases
    EXPECT_EQ(logged[0], "EvaluationNetwork: An evaluation network hook threw: acquired");
    // Entry 5 is the first dependency: acquire A, push A, acquire B, push B and acquire C take
    // entries 0 to 4. Entry 9 is the first release after the nine events of the construction.
    EXPECT_EQ(logged[5], "EvaluationNetwork: An evaluation network hook threw an unknown exception.");
    EXPECT_EQ(logged[9], "EvaluationNetwork: An evaluation network hook threw: released");
}

TEST_F(EvaluationNetworkTest, Traces) {
    ValueObject value(outer);
    // The encoded path is resolved against the value's type: the name is the path, the type name
    // that of the property at its end, and the object type name that of the whole value.
    const EvaluationNetwork::TraceData leaf(value, PropertyPath::encode(*outer, at(u"in.a")));
    EXPECT_EQ(leaf.getKind(), EvaluationNetwork::TraceData::Kind::Value);
    EXPECT_EQ(leaf.getName(), String(u"in.a"));
    EXPECT_EQ(leaf.getObjectTypeName(), String(u"Outer"));
    EXPECT_EQ(leaf.getTypeName(), String(u"int32"));
    EXPECT_EQ(leaf.getObject(), &value);
    EXPECT_FALSE(leaf.getEntity());
    // Path 0 means the value itself, so the name is empty and the type is that of the object.
    const EvaluationNetwork::TraceData whole(value, 0);
    EXPECT_EQ(whole.getName(), String());
    EXPECT_EQ(whole.getTypeName(), String(u"Outer"));
    // A path id that leads to no property of Outer gives empty names instead of an error.
    const EvaluationNetwork::TraceData lost(value, uint64_t(1) << 60);
    EXPECT_EQ(lost.getName(), String());
    EXPECT_EQ(lost.getTypeName(), String());

    struct Probe : Polymorphic {};
    const Probe probe;
    const EvaluationNetwork::TraceData object(TypeIndex::of<void>(), "view", &probe);
    EXPECT_EQ(object.getKind(), EvaluationNetwork::TraceData::Kind::Object);
    EXPECT_EQ(object.getName(), String(u"view"));
    // Only a part is compared, because the spelling of a local class's name differs between
    // platforms.
    EXPECT_NE(object.getObjectTypeName().toStdString().find("Probe"), std::string::npos);
    EXPECT_EQ(object.getTypeName(), String(u"void"));
    EXPECT_EQ(object.getObject(), &probe);

    // Without a value there is no type to resolve the path against, so the 5 has no effect and the
    // trace has no kind, object or names.
    const EvaluationNetwork::TraceData none(ValueObject(), 5);
    EXPECT_EQ(none.getKind(), EvaluationNetwork::TraceData::Kind::None);
    EXPECT_EQ(none.getObject(), nullptr);
    EXPECT_EQ(none.getObjectTypeName(), String());
}

TEST_F(EvaluationNetworkTest, TracesNameTheirEntity) {
    NorixTest::GraphNode::setUp();
    const EntityHolder<NorixTest::GraphNode> node = NorixTest::GraphNode::make(u"n", 2);
    // The trace gets only the node's data, yet it has to find the entity that owns it; the plain
    // value in the test above has none.
    const EvaluationNetwork::TraceData value(node->data(), PropertyPath::encode(*node->data().getType(), NorixTest::GraphNode::types.value));
    EXPECT_EQ(value.getName(), String(u"value"));
    EXPECT_EQ(value.getEntity().get(), node.get());
    const EvaluationNetwork::TraceData object(TypeIndex::of<void>(), "entity", node.get());
    EXPECT_EQ(object.getObjectTypeName(), String(u"NorixTest.GraphNode"));
    EXPECT_EQ(object.getEntity().get(), node.get());
}

struct ViewObject : Polymorphic {};

TEST_F(EvaluationNetworkTest, AnEvaluatorRunsAgainOnlyAfterARelatedChange) {
    ValueObject value(outer);
    const ViewObject view;
    int32_t runs = 0, seen = 0;
    // Declared after the value and the view, so it is destroyed before the objects that its
    // function and its trace refer to.
    Evaluator<void> evaluator([&] { ++runs, seen = readInt(value, u"in.a"); },
                              EvaluationNetwork::TraceData(TypeIndex::of<void>(), "view", &view));
    evaluator.synchronize();
    evaluator.synchronize();
    EXPECT_EQ(runs, 1);
    // The evaluation read only in.a, so a write to its neighbour n leaves it valid.
    writeInt(value, u"n", 4);
    EXPECT_TRUE(evaluator.isValid());
    writeInt(value, u"in.a", 5);
    EXPECT_FALSE(evaluator.isValid());
    evaluator.synchronize();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, 5);
    // Nothing it read has changed since the last run; the explicit call alone makes the next
    // synchronize run again, the third time.
    evaluator.invalidate();
    evaluator.synchronize();
    EXPECT_EQ(runs, 3);
}

TEST_F(EvaluationNetworkTest, AFailedEvaluationIsReleasedAndNoDependency) {
    HooksScope hooks(log);
    const ViewObject view;
    bool fail = true;
    // Hides the fixture's object type of the same name within this test.
    Evaluator<void> inner([&] { if (fail) throw std::runtime_error("no"); },
                          EvaluationNetwork::TraceData(TypeIndex::of<void>(), "view", &view));
    // The exception is caught inside the outer evaluation, which therefore ends normally and stays
    // valid.
    Evaluator<void> outerView([&] { EXPECT_THROW(inner.synchronize(), std::runtime_error); },
                              EvaluationNetwork::TraceData(TypeIndex::of<void>(), "view", &view));
    log->name(inner.getToken(), "inner");
    log->name(outerView.getToken(), "outer");
    outerView.synchronize();
    EXPECT_FALSE(inner.isValid());
    EXPECT_TRUE(outerView.isValid());
    // There is no "depend outer inner" line: a failed evaluation is popped, then released, and not
    // recorded for the one around it.
    EXPECT_EQ(log->take(), (Lines{"acquire outer E", "push outer", "acquire inner E", "push inner", "pop inner",
                                  "release inner EvaluationFailed", "pop outer"}));
    fail = false;
    inner.synchronize();
    EXPECT_TRUE(inner.isValid());
}

} // namespace
