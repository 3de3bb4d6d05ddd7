// The network's debugger: the token graph it keeps, its labels, timings and
// counts, and the snapshots it hands out.

#include <thread>
#include <vector>

#include "NorixLib/model/dataObjects/values/Evaluator.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetworkDebugger.h"
#include "NetworkTestSupport.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::HooksScope;
using NorixTest::Network;
using Node = EvaluationNetworkSnapshot::Node;

namespace {

// A value view: its evaluator's trace names the view; its update reads
// what the test gives it.
struct TestView : Polymorphic {
    // The trace keeps the address of the view, so a view has to stay where it was constructed.
    explicit TestView(Function<void()> update)
        : evaluator(std::move(update), EvaluationNetwork::TraceData(TypeIndex::of<void>(), "view", this)) {}
    Evaluator<void> evaluator;
};

class DebuggerTest : public NorixTest::ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        // The object type exists only after the base SetUp, so the value is created after it.
        value = ValueObject(outer);
    }
    void TearDown() override {
        // Lets go of the value while its type still exists; the base TearDown drops the types.
        value = ValueObject();
        ValuesTest::TearDown();
    }
    Function<void()> reads(std::initializer_list<const char16_t*> paths) {
        // An initializer_list does not own its elements, and the returned function runs after this
        // call, so the pointers are copied. They must point to text that lasts, such as literals.
        std::vector<const char16_t*> list(paths);
        return [this, list] {
            for (const char16_t* text : list) {
                (void)readInt(value, text);
            }
        };
    }
    static std::string label(const SharedPtr<Node>& node) { return node->label.toStdString(); }

    SharedPtr<EvaluationNetworkDebugger> debugger = makeSharedPtr<EvaluationNetworkDebugger>();
    ValueObject value;
};

TEST_F(DebuggerTest, AViewReadingTwoProperties) {
    HooksScope hooks(debugger);
    // Without an evaluation there is nothing to divide by, so the average is empty rather than 0.
    EXPECT_FALSE(debugger->getStats().dependenciesPerEvaluation);
    TestView view(reads({u"n", u"in.a"}));
    view.evaluator.synchronize();

    const EvaluationNetworkSnapshot snapshot = debugger->takeSnapshot();
    ASSERT_EQ(snapshot.roots.size(), 1);
    const SharedPtr<Node>& root = snapshot.roots[0];
    // Only the end is compared, because the part before the colon comes from the class name, whose
    // spelling depends on the platform.
    EXPECT_TRUE(label(root).ends_with(":view()")) << label(root);
    EXPECT_EQ(root->token, &view.evaluator.getToken());
    EXPECT_EQ(root->object, &view);
    EXPECT_EQ(root->typeName, String(u"void"));
    EXPECT_TRUE(root->durationMs && *root->durationMs >= 0);
    ASSERT_EQ(root->dependencies.size(), 2);
    // Dependencies are listed in the order they were read. The label of a value is its object type
    // and the path.
    EXPECT_EQ(label(root->dependencies[0]), "Outer:n");
    EXPECT_EQ(label(root->dependencies[1]), "Outer:in.a");
    EXPECT_EQ(root->dependencies[1]->typeName, String(u"int32"));
    EXPECT_EQ(root->dependencies[1]->reason, EvaluationNetwork::TokenAcquireReason::DataAccess);
    EXPECT_EQ(root->dependencies[1]->object, &value);

    const EvaluationNetworkStats stats = debugger->getStats();
    // One token for the view and one for each of the two properties it read.
    EXPECT_EQ(stats.acquiredTotal, 3u);
    EXPECT_EQ(stats.liveTokens, 3u);
    EXPECT_EQ(stats.liveEvaluationTokens, 1u);
    EXPECT_EQ(stats.liveDataAccessTokens, 2u);
    EXPECT_EQ(stats.evaluations, 1u);
    EXPECT_EQ(stats.dependencies, 2u);
    EXPECT_EQ(stats.freshDependencies, 2u);
    // Two dependencies over one evaluation give 2.0.
    EXPECT_EQ(stats.dependenciesPerEvaluation, Optional<float>(2.0f));
}

TEST_F(DebuggerTest, AValidViewInsideAnotherAddsADependencyAndNoNode) {
    HooksScope hooks(debugger);
    TestView inner(reads({u"n"}));
    // Evaluated ahead of the outer view, so that the synchronize inside it finds a valid result
    // and only records the dependency.
    inner.evaluator.synchronize();
    TestView outerView([&] { inner.evaluator.synchronize(); });
    outerView.evaluator.synchronize();

    const EvaluationNetworkSnapshot snapshot = debugger->takeSnapshot();
    // The inner view remains a root although the outer one depends on it, because it was evaluated
    // on its own beforehand.
    ASSERT_EQ(snapshot.roots.size(), 2);
    EXPECT_EQ(snapshot.roots[0]->token, &inner.evaluator.getToken()); // ascending ids
    ASSERT_EQ(snapshot.roots[1]->dependencies.size(), 1);
    EXPECT_EQ(snapshot.roots[1]->dependencies[0], snapshot.roots[0]); // one shared node
    const EvaluationNetworkStats stats = debugger->getStats();
    // The inner view, the property n and the outer view; using the valid inner view acquires
    // nothing.
    EXPECT_EQ(stats.acquiredTotal, 3u);
    EXPECT_EQ(stats.dependencies, 2u);
    // Of the two dependencies, only n was acquired during the evaluation that read it.
    EXPECT_EQ(stats.freshDependencies, 1u); // the inner view is older than the outer one
    EXPECT_EQ(stats.evaluations, 2u);
}

TEST_F(DebuggerTest, AReleasedDependencyStaysDetached) {
    HooksScope hooks(debugger);
    Network::Token data, kept;
    Network::acquireToken(data, Network::Acquire::DataAccess);
    Network::acquireToken(kept, Network::Acquire::Evaluation);
    Network::pushActiveToken(kept);
    Network::addAsDependency(data);
    Network::popActiveToken(kept);
    Network::pushActiveToken(kept); // the running evaluation is not released by its own change
    Network::releaseToken(data, Network::Release::Invalidated);
    Network::popActiveToken(kept);
    ASSERT_NE(kept.id.load(), 0u);
    ASSERT_EQ(data.id.load(), 0u);

    const EvaluationNetworkSnapshot snapshot = debugger->takeSnapshot();
    ASSERT_EQ(snapshot.roots.size(), 1);
    ASSERT_EQ(snapshot.roots[0]->dependencies.size(), 1);
    // The dependency stays in the graph after the release: its node still tells the token's
    // address, but has id 0, no dependencies of its own and no part in the live counts.
    const SharedPtr<Node>& released = snapshot.roots[0]->dependencies[0];
    EXPECT_EQ(released->token, &data);
    EXPECT_EQ(released->id, 0u);
    EXPECT_TRUE(released->dependencies.isEmpty());
    EXPECT_EQ(debugger->getStats().liveTokens, 1u);
    EXPECT_EQ(debugger->getStats().liveDataAccessTokens, 0u);
    Network::releaseToken(kept, Network::Release::Destroyed);
    EXPECT_TRUE(debugger->takeSnapshot().roots.isEmpty());
}

TEST_F(DebuggerTest, TokensFromBeforeInstallationAreIgnored) {
    Network::Token early;
    Network::acquireToken(early, Network::Acquire::Evaluation);
    HooksScope hooks(debugger);
    // The debugger has no node for this token, so its release must leave the live count at 0
    // instead of taking one off.
    Network::releaseToken(early, Network::Release::Invalidated);
    const EvaluationNetworkStats stats = debugger->getStats();
    EXPECT_EQ(stats.acquiredTotal, 0u);
    EXPECT_EQ(stats.liveTokens, 0u);
    EXPECT_TRUE(debugger->takeSnapshot().roots.isEmpty());
}

TEST_F(DebuggerTest, InstalledMidwayItCountsWhatItHears) {
    Network::Token running, again;
    Network::acquireToken(running, Network::Acquire::Evaluation);
    Network::pushActiveToken(running);
    {
        HooksScope hooks(debugger);
        Network::popActiveToken(running); // no push record: counted, not timed
    }
    // The counts can still be read after the scope has ended, because the fixture keeps the
    // debugger alive.
    EXPECT_EQ(debugger->getStats().evaluations, 1u);
    {
        HooksScope hooks(debugger);
        Network::acquireToken(again, Network::Acquire::DataAccess);
    }
    Network::releaseToken(again, Network::Release::Invalidated); // unheard
    {
        HooksScope hooks(debugger);
        // The debugger missed the release, so it still takes the token for live data. The new
        // acquisition has to move it from the data count to the evaluation count, not add a second
        // token.
        Network::acquireToken(again, Network::Acquire::Evaluation); // replaces the dead node
    }
    const EvaluationNetworkStats stats = debugger->getStats();
    // The two acquisitions of `again`; that of `running` came before the debugger was installed.
    EXPECT_EQ(stats.acquiredTotal, 2u);
    EXPECT_EQ(stats.liveTokens, 1u);
    EXPECT_EQ(stats.liveEvaluationTokens, 1u);
    EXPECT_EQ(stats.liveDataAccessTokens, 0u);
    const EvaluationNetworkSnapshot snapshot = debugger->takeSnapshot();
    ASSERT_EQ(snapshot.roots.size(), 1);
    EXPECT_EQ(snapshot.roots[0]->id, again.id.load());
}

TEST_F(DebuggerTest, NestedEvaluationsAreTimed) {
    HooksScope hooks(debugger);
    TestView view([&] {});
    TestView again([&] {
        // A view that is still valid would not run again; the invalidation forces a real
        // evaluation inside the outer one, so that there is a nested time to measure.
        view.evaluator.invalidate();
        view.evaluator.synchronize();
    });
    view.evaluator.synchronize();
    again.evaluator.synchronize();
    const EvaluationNetworkSnapshot snapshot = debugger->takeSnapshot();
    // The inner view was acquired anew during the outer evaluation, so here it appears only below
    // it and not as a root.
    ASSERT_EQ(snapshot.roots.size(), 1);
    EXPECT_TRUE(snapshot.roots[0]->durationMs);
    ASSERT_EQ(snapshot.roots[0]->dependencies.size(), 1);
    EXPECT_TRUE(snapshot.roots[0]->dependencies[0]->durationMs);
}

} // namespace

namespace {

// Threads evaluate against one shared token while the main thread keeps
// releasing and acquiring it again; the debugger's live counts end where
// the network's do.
TEST_F(DebuggerTest, ThreadsEvaluateWhileTheSharedDatumChanges) {
    HooksScope hooks(debugger);
    Network::Token shared;
    Network::acquireToken(shared, Network::Acquire::DataAccess);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // A new token for each pass, which ends with the pass: every third one is released
                // explicitly, the others by leaving the scope, or earlier when the main thread
                // releases the shared token.
                Network::Token own;
                Network::evaluate(own, [&] { Network::addAsDependency(shared); });
                if (i % 3 == 0) {
                    Network::releaseToken(own, Network::Release::Invalidated);
                }
            }
        });
    }
    // Each pass ends with an acquisition, so the shared token is held when the loop is done.
    // Snapshots are taken in between, while the threads change the graph.
    for (int i = 0; i < 300; ++i) {
        Network::releaseToken(shared, Network::Release::Invalidated);
        Network::acquireToken(shared, Network::Acquire::DataAccess);
        (void)debugger->takeSnapshot();
    }
    // The counts are final only when all threads have ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const EvaluationNetworkStats stats = debugger->getStats();
    // Four threads with 300 evaluations each; a release does not take a finished evaluation off
    // this count.
    EXPECT_EQ(stats.evaluations, 1200u);
    EXPECT_EQ(stats.liveTokens, 1u); // the shared one; every thread's own token is gone
    EXPECT_EQ(stats.liveDataAccessTokens, 1u);
    Network::releaseToken(shared, Network::Release::Destroyed);
    EXPECT_EQ(debugger->getStats().liveTokens, 0u);
}

} // namespace
