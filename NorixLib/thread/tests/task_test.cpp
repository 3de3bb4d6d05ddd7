/*
 * Runs tasks and parallel loops on a real scheduler and checks the state, exception or count they
 * end with. The usual path is to build a task from a lambda, submit it, then wait on it from the
 * test thread, where the wait either returns or rethrows what the task threw. Lambdas write to
 * locals captured by reference, so a test has to wait for its tasks before reading results or
 * returning. Gate holds a task at a known point, so that it can be inspected while unfinished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/Task.h"

using namespace Norix;

namespace {

// A released flag that tasks block on without holding a worker forever.
struct Gate {
    std::atomic<bool> open{false};
    // Polls on the calling thread, so a task parked here occupies its worker. Waiting without
    // limit on such a task before setting open would hang the test.
    void wait() const {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Waits for the task to end and turns the exception that wait() rethrows into its text. A normal
// end gives a marker string, so callers can compare strings in both cases.
std::string messageOf(const Task& task) {
    try {
        task.wait();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

class TaskTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a suspended or busy scheduler does not
    // carry over.
    Scheduler scheduler{String(u"TaskTest"), SchedulerWorkerThreadPriority::Normal, 4};
};

} // namespace

TEST_F(TaskTest, RootFinishesOnlyAfterItsSubtasks) {
    Gate gate;
    std::atomic<int> done{0};
    SharedPtr<Task> root = makeCallableTask([&](Task&) {
        for (int i = 0; i < 2; ++i)
            scheduler.submit(makeCallableTask([&](Task&) {
                gate.wait();
                ++done;
            }));
    });
    scheduler.submit(root);
    root->waitTillStarted();
    // The root's own function returns soon after submitting, yet the gate holds both subtasks, so
    // 30 ms pass without completion and the state is still Running.
    EXPECT_FALSE(root->waitFor(30));
    EXPECT_EQ(root->getState(), TaskState::Running);
    gate.open = true;
    root->wait();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(root->getState(), TaskState::Finished);
}

TEST_F(TaskTest, FailuresReachParentsUnlessAWaiterTookThem) {
    struct Case {
        const char* name;
        int throwingSubtasks;
        bool parentWaitsAndCatches;
        TaskState expected;
    };
    const Case cases[] = {
        {"unobserved subtask failure fails the root", 1, false, TaskState::Failed},
        {"observed and caught failure does not", 1, true, TaskState::Finished},
        {"two failures: the first to arrive wins", 2, false, TaskState::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> caught{0};
        SharedPtr<Task> root = makeCallableTask([&](Task&) {
            std::vector<SharedPtr<Task>> subtasks;
            for (int i = 0; i < c.throwingSubtasks; ++i) {
                // i is captured by value because the task may run after the loop has moved on, and
                // the text depends on it.
                subtasks.push_back(makeCallableTask([i](Task&) { throw Exception(i == 0 ? u"first" : u"second"); }));
                scheduler.submit(subtasks.back());
                // Several failures: let each end before the next starts, which
                // fixes their arrival order (helping also works on one core).
                while (c.throwingSubtasks > 1 && !subtasks.back()->isFinished())
                    Scheduler::helpWhileWaiting();
            }
            // Waiting inside the parent delivers the failure there; once caught, it no longer
            // fails the root. With one throwing subtask, caught becomes 1 and the root ends
            // Finished.
            if (c.parentWaitsAndCatches) {
                for (auto& subtask : subtasks) {
                    try {
                        subtask->wait();
                    } catch (const Exception&) {
                        ++caught;
                    }
                }
            }
        });
        scheduler.submit(root);
        const std::string message = messageOf(*root);
        EXPECT_EQ(root->getState(), c.expected);
        if (c.expected == TaskState::Failed)
            EXPECT_EQ(message, "first");
        else
            EXPECT_EQ(caught.load(), c.throwingSubtasks);
    }
}

TEST_F(TaskTest, EveryWaitRethrowsTheStoredException) {
    SharedPtr<Task> task = makeCallableTask([](Task&) { throw std::runtime_error("boom"); });
    scheduler.submit(task);
    EXPECT_EQ(messageOf(*task), "boom");
    EXPECT_EQ(messageOf(*task), "boom");
    EXPECT_THROW(task->waitFor(0), std::runtime_error);
    EXPECT_EQ(task->getState(), TaskState::Failed);
}

TEST_F(TaskTest, RescheduledTaskRunsAgainOnTheSameWorker) {
    std::vector<int> workers;
    // Returning the task itself asks for another run, an empty pointer ends it. Sizes 1, 2 and 3
    // reschedule and size 4 stops, giving four entries. The vector has no lock, which works
    // because the runs follow one another.
    SharedPtr<Task> task = makeCallableTask([&](Task& self) -> SharedPtr<Task> {
        workers.push_back(*Scheduler::getWorkerThreadIndex());
        if (workers.size() < 4)
            return self.sharedFromThis();
        return {};
    });
    scheduler.submit(task);
    task->wait();
    ASSERT_EQ(workers.size(), 4u);
    EXPECT_EQ(std::set<int>(workers.begin(), workers.end()).size(), 1u);
    EXPECT_EQ(task->getState(), TaskState::Finished);
}

TEST_F(TaskTest, ContinuationInheritsCompletion) {
    Gate gate;
    std::atomic<bool> continuationRan{false};
    SharedPtr<Task> first = makeCallableTask([&](Task&) -> SharedPtr<Task> {
        // The test does not submit this task itself; returning it is enough, and first stays
        // unfinished until it ends. Its captures refer to the test's locals, so they stay valid
        // after the outer lambda returns.
        return makeCallableTask([&](Task&) {
            gate.wait();
            continuationRan = true;
        });
    });
    scheduler.submit(first);
    EXPECT_FALSE(first->waitFor(30));
    gate.open = true;
    first->wait();
    EXPECT_TRUE(continuationRan.load());
}

TEST_F(TaskTest, CancelAndWaitForEdges) {
    // With the workers suspended the queued task cannot start, which makes both zero timeouts and
    // the cancel predictable. The returned count is needed later to let the workers run again.
    const int32_t previous = scheduler.suspend();
    SharedPtr<Task> queued = makeCallableTask([](Task&) { FAIL() << "a cancelled task ran"; });
    scheduler.submit(queued);
    EXPECT_FALSE(queued->waitFor(0));
    EXPECT_FALSE(queued->waitTillStartedFor(0));
    EXPECT_TRUE(queued->cancel());
    EXPECT_TRUE(queued->cancel()); // already cancelled
    queued->wait();                // returns at once, no exception
    EXPECT_EQ(queued->getState(), TaskState::Cancelled);
    scheduler.setParallelWorkerThreadsCount(previous);

    Gate gate;
    SharedPtr<Task> running = makeCallableTask([&](Task&) { gate.wait(); });
    scheduler.submit(running);
    running->waitTillStarted();
    EXPECT_FALSE(running->cancel());
    gate.open = true;
    running->wait();
    EXPECT_FALSE(running->cancel());
    EXPECT_EQ(running->getState(), TaskState::Finished);
}

TEST_F(TaskTest, InvalidTaskIsCancelledWithoutRunning) {
    struct Refusing final : Task {
        std::atomic<bool> ran{false};
        SharedPtr<Task> execute() override {
            ran = true;
            return {};
        }
        // Answering false ends the task as Cancelled without a call to execute(), so wait()
        // returns normally and ran stays false.
        bool isValidForExecution() override { return false; }
        uint64_t taskTypeId() const override { return 42; }
    };
    auto task = makeSharedPtr<Refusing>();
    scheduler.submit(task);
    task->wait();
    EXPECT_EQ(task->getState(), TaskState::Cancelled);
    EXPECT_FALSE(task->ran.load());
}

TEST_F(TaskTest, ParallelForRunsEveryIndexOnceOnWorkers) {
    std::vector<std::atomic<int>> hits(100);
    std::atomic<bool> offWorker{false};
    Detail::parallelFor(0, 100, 10, TaskPriority::Normal, scheduler, [&](int i) {
        if (!Scheduler::isWorkerThread())
            offWorker = true;
        ++hits[size_t(i)];
    });
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(hits[size_t(i)].load(), 1) << i;
    EXPECT_FALSE(offWorker.load());

    int calls = 0;
    // An empty range still yields a task that can be waited on. A plain int is enough for calls
    // since the body must not run.
    SharedPtr<Task> empty = Detail::startParallelFor(5, 5, 10, TaskPriority::Normal, scheduler, [&](int) { ++calls; });
    empty->wait();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty->getState(), TaskState::Finished);

    std::atomic<int> zeroGrain{0};
    Detail::parallelFor(0, 7, 0, TaskPriority::Normal, scheduler, [&](int) { ++zeroGrain; });
    EXPECT_EQ(zeroGrain.load(), 7);
}

TEST_F(TaskTest, ParallelForFailureSkipsTheRestAndReachesTheWaiter) {
    std::vector<std::atomic<int>> hits(100);
    SharedPtr<Task> loop = Detail::startParallelFor(0, 100, 10, TaskPriority::Normal, scheduler, [&](int i) {
        ++hits[size_t(i)];
        if (i == 37)
            throw Exception(u"index 37");
    });
    EXPECT_EQ(messageOf(*loop), "index 37");
    EXPECT_EQ(loop->getState(), TaskState::Failed);
    EXPECT_EQ(hits[37].load(), 1);
    EXPECT_EQ(hits[38].load(), 0); // the rest of 37's piece never runs
    int total = 0;
    for (auto& hit : hits) {
        EXPECT_LE(hit.load(), 1);
        total += hit.load();
    }
    // Index 38 is known to be skipped, so the total is at most 99 even if the other pieces all ran
    // before the failure was noticed.
    EXPECT_LT(total, 100);
}

TEST_F(TaskTest, NestedLoopsOnWorkersFinish) {
    std::atomic<int> inner{0};
    // Eight outer iterations share four workers, and each blocks on an inner loop in the same
    // scheduler. This relies on waiting workers running queued pieces meanwhile. 8 times 50 gives
    // 400.
    Detail::parallelFor(0, 8, 1, TaskPriority::Normal, scheduler, [&](int) {
        Detail::parallelFor(0, 50, 4, TaskPriority::Normal, *Scheduler::getWorkerThreadScheduler(),
                            [&](int) { ++inner; });
    });
    EXPECT_EQ(inner.load(), 400);
}

TEST_F(TaskTest, WorkerIndexIsRefusedOffWorkers) {
    struct Probe final : Task {
        SharedPtr<Task> execute() override { return {}; }
        uint64_t taskTypeId() const override { return NO_TYPE_ID; }
        int32_t index() const { return getWorkerThreadIndex(); }
    };
    // The probe is not submitted and the test thread is no worker, so asking for an index throws.
    // An unsubmitted task is also its own root.
    auto probe = makeSharedPtr<Probe>();
    try {
        (void)probe->index();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "bad_optional_access");
    }
    EXPECT_EQ(probe->rootTaskId(), probe->id());
}

// Task states and priorities: values as stored in the task's byte fields.
TEST(Task, StateAndPriorityValues) {
    // Written out as numbers so that inserting or reordering an enumerator fails here.
    const std::pair<TaskState, int> states[] = {
        {TaskState::NotStarted, 0}, {TaskState::Running, 1},     {TaskState::Finished, 2},
        {TaskState::Failed, 3},     {TaskState::Rescheduled, 4}, {TaskState::Cancelled, 5},
    };
    for (const auto& [state, value] : states) {
        EXPECT_EQ(int(state), value);
    }
    const std::pair<TaskPriority, int> priorities[] = {
        {TaskPriority::Lowest, 0}, {TaskPriority::Low, 1},     {TaskPriority::Normal, 2},
        {TaskPriority::High, 3},   {TaskPriority::Highest, 4},
    };
    for (const auto& [priority, value] : priorities) {
        EXPECT_EQ(int(priority), value);
    }
    static_assert(sizeof(TaskState) == 1 && sizeof(TaskPriority) == 1);
}
