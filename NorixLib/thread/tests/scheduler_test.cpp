/*
 * Exercises the scheduler through its public calls: worker names and priorities, the parallel
 * limit, the order of execution, stealing, helping and shutdown. Many tests limit the pool to one
 * worker or hold workers inside a task, so that the order of the rest is fixed before any of it
 * runs. The lambdas write to locals of the test by reference, so a test has to wait for its tasks
 * before it reads those locals or leaves their scope. Tests that need several workers skip
 * themselves on smaller machines.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"

using namespace Norix;

namespace {

// The development environment, so that the scheduler writes its profiling lines.
const bool g_development = Norix::Testing::useDevelopmentEnvironment();

// Holds a worker by polling with short sleeps. The thread stays inside the task and takes no other
// work meanwhile, which a wait on another task could allow.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// User plus system time of the calling thread alone, so sleeping adds almost nothing. Only the
// difference of two calls on the same thread is meaningful.
int64_t threadCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Occupies every worker at once, so each has woken for work at least once.
void occupyAllWorkers(Scheduler& scheduler) {
    // Needs a parallel limit equal to the worker count: each of the n tasks holds its worker until
    // all n have arrived, so with fewer running at once none would finish.
    const int32_t n = scheduler.maxParallelWorkerThreadsCount();
    std::atomic<int32_t> arrived{0};
    Stack<SharedPtr<Task>> tasks;
    for (int32_t i = 0; i < n; ++i) {
        tasks.add(makeCallableTask([&](Task&) {
            ++arrived;
            while (arrived.load() < n)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
        scheduler.submit(tasks.back());
    }
    // The tasks refer to n and the arrival counter on this stack frame, so none may outlive the
    // call.
    for (auto& task : tasks)
        task->wait();
}

} // namespace

TEST(Scheduler, UnusedSchedulerStartsNoThread) {
    Scheduler scheduler;
    EXPECT_FALSE(scheduler.isInitialized());
    // Shutting down a scheduler that was never used must not create its workers just to stop them.
    scheduler.shutdown();
    EXPECT_FALSE(scheduler.isInitialized());
}

// The limit is clamped to 1..n, with n the number of logical processors: -4 and 0 give 1, and 100
// gives n on a machine with up to 100. The number of workers stays n whatever limit is given.
TEST(Scheduler, ParallelLimitIsClamped) {
    const int32_t n = getLogicalProcessorCount();
    const std::pair<int, int32_t> cases[] = {{0, 1}, {1, 1}, {100, n}, {-4, 1}};
    for (auto [given, expected] : cases) {
        Scheduler scheduler(String(u"Clamp"), SchedulerWorkerThreadPriority::Normal, given);
        EXPECT_EQ(scheduler.maxParallelWorkerThreadsCount(), n);
        EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), expected) << given;
    }
    Scheduler scheduler;
    // The setter has the same lower bound as the constructor; a limit of 0 is reached through
    // suspend() instead.
    scheduler.setParallelWorkerThreadsCount(0);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), 1);
    scheduler.resetParallelWorkerThreadsCount();
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), n);
}

TEST(Scheduler, WorkersAreNamedAfterTheSchedulerOnceTheyWake) {
    Scheduler scheduler(String(u"Pool"), SchedulerWorkerThreadPriority::Normal, {});
    // A worker takes its name when it first wakes for work, so each has to be woken before the
    // names are read.
    occupyAllWorkers(scheduler);
    std::set<std::u16string> names;
    for (ThreadHandle handle : scheduler.workerThreads()) {
        Optional<String> name = getThreadName(handle);
        ASSERT_TRUE(name.hasValue());
        names.insert(std::u16string(name->text(), size_t(name->length())));
    }
    // The set drops duplicates, so equal sizes prove that each worker has a name of its own.
    ASSERT_EQ(int32_t(names.size()), scheduler.maxParallelWorkerThreadsCount());
    // The set is sorted, so its first element is the worker with the lowest number, written with
    // two digits.
    EXPECT_EQ(*names.begin(), u"Pool_00");
    if (names.size() > 3) {
        EXPECT_TRUE(names.count(u"Pool_03"));
    }
}

// A worker cannot wait for its own pool to be idle: from inside a task the
// limit changes, and shutdown sets the cancel flag, without waiting.
TEST(Scheduler, LimitChangesAndShutdownFromInsideATaskDoNotWaitForThePool) {
    Scheduler scheduler(String(u"Inside"), SchedulerWorkerThreadPriority::Normal, {});
    if (scheduler.maxParallelWorkerThreadsCount() < 2)
        GTEST_SKIP() << "needs at least two workers";
    int32_t seen = 0;
    SharedPtr<Task> limit = makeCallableTask([&](Task&) {
        scheduler.setParallelWorkerThreadsCount(1);
        seen = scheduler.parallelWorkerThreadsCount();
    });
    scheduler.submit(limit);
    // A change of limit that waited for the pool to fall idle would wait for this very task; the
    // time limit makes that show up as a failed assertion.
    ASSERT_TRUE(limit->waitFor(10'000));
    EXPECT_EQ(seen, 1);
    SharedPtr<Task> stop = makeCallableTask([&](Task&) { scheduler.shutdown(); });
    scheduler.submit(stop);
    ASSERT_TRUE(stop->waitFor(10'000));
    // Work submitted after the cancel flag is set must still reach an end state, or its waiters
    // would hang.
    SharedPtr<Task> later = makeCallableTask([](Task&) {});
    scheduler.submit(later);
    ASSERT_TRUE(later->waitFor(10'000));
    EXPECT_EQ(later->getState(), TaskState::Cancelled);
}

TEST(Scheduler, SuspendHoldsNewWorkUntilReset) {
    Scheduler scheduler(String(u"Suspend"), SchedulerWorkerThreadPriority::Normal, 2);
    const int32_t expectedLimit = std::min(2, getLogicalProcessorCount());
    // suspend() returns the limit that was in force before it: 2, or 1 on a machine with a single
    // processor.
    EXPECT_EQ(scheduler.suspend(), expectedLimit);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), 0);
    std::atomic<bool> ran{false};
    SharedPtr<Task> task = makeCallableTask([&](Task&) { ran = true; });
    scheduler.submit(task);
    // The task is accepted but must not start while the limit is 0. Restoring the limit has to
    // release it without a second submit.
    EXPECT_FALSE(task->waitFor(50));
    EXPECT_FALSE(ran.load());
    scheduler.resetParallelWorkerThreadsCount();
    task->wait();
    EXPECT_TRUE(ran.load());
}

TEST(Scheduler, SubtaskRunsAtLeastAtItsParentsPriority) {
    Scheduler scheduler(String(u"Priority"), SchedulerWorkerThreadPriority::Normal, 2);
    // Declared outside the parent's body, so the subtask can still be inspected once the parent is
    // done.
    SharedPtr<Task> child;
    SharedPtr<Task> parent = makeCallableTask([&](Task&) {
        child = makeCallableTask([](Task&) {});
        // Asks for Low inside a High parent and is raised to High. The task submitted from outside
        // further down has no parent and keeps Low.
        scheduler.submit(child, TaskPriority::Low);
    });
    scheduler.submit(parent, TaskPriority::High);
    parent->wait();
    EXPECT_EQ(parent->priority(), TaskPriority::High);
    EXPECT_EQ(child->priority(), TaskPriority::High);
    EXPECT_EQ(child->rootTaskId(), parent->id());

    SharedPtr<Task> outside = makeCallableTask([](Task&) {});
    scheduler.submit(outside, TaskPriority::Low);
    outside->wait();
    EXPECT_EQ(outside->priority(), TaskPriority::Low);
}

TEST(Scheduler, HigherPriorityRunsFirst) {
    Scheduler scheduler(String(u"Order"), SchedulerWorkerThreadPriority::Normal, 1);
    Gate gate;
    SharedPtr<Task> blocker = makeCallableTask([&](Task&) { gate.wait(); });
    scheduler.submit(blocker);
    // Until the blocker holds the only worker, the first task submitted could run before the
    // others are queued, and the order would no longer depend on priority alone.
    blocker->waitTillStarted();
    std::string order;
    Mutex orderMutex;
    Stack<SharedPtr<Task>> tasks;
    // Submitted as a, e, c, b, d, so neither first-in-first-out nor last-in-first-out order gives
    // the expected string.
    const std::pair<TaskPriority, char> submissions[] = {
        {TaskPriority::Lowest, 'a'}, {TaskPriority::Highest, 'e'}, {TaskPriority::Normal, 'c'},
        {TaskPriority::Low, 'b'},    {TaskPriority::High, 'd'}};
    for (auto [priority, letter] : submissions) {
        // The letter is copied into the task, because the loop's own variable is gone by the time
        // the task runs.
        tasks.add(makeCallableTask([&, letter = letter](Task&) {
            Mutex::Guard guard(orderMutex);
            order += letter;
        }));
        scheduler.submit(tasks.back(), priority);
    }
    gate.open = true;
    for (auto& task : tasks)
        task->wait();
    EXPECT_EQ(order, "edcba");
}

TEST(Scheduler, NestingLevelsAndTheExecutionStack) {
    Scheduler scheduler(String(u"Levels"), SchedulerWorkerThreadPriority::Normal, 2);
    SharedPtr<Task> top = makeCallableTask([](Task&) {});
    // A level of -2 asks for one more than the current level. Outside any task the current level
    // is -1, so this task gets 0; above an entry of level 2 the same request gives 3.
    scheduler.submit(top, TaskPriority::Normal, -2);
    EXPECT_EQ(top->nestingLevel(), 0);

    EXPECT_EQ(Scheduler::getCurrentTaskNestingLevel(), -1);
    EXPECT_TRUE(Scheduler::pushExecutionStack(7, 2));
    // A second entry of the same class at the same level is refused and not pushed, which is why
    // two pops are enough to empty the stack below.
    EXPECT_FALSE(Scheduler::pushExecutionStack(7, 2));
    SharedPtr<Task> nested = makeCallableTask([](Task&) {});
    scheduler.submit(nested, TaskPriority::Normal, -2);
    EXPECT_EQ(nested->nestingLevel(), 3);
    EXPECT_TRUE(Scheduler::pushExecutionStack(8, -2));
    EXPECT_EQ(Scheduler::getCurrentTaskNestingLevel(), 3);
    Scheduler::popExecutionStack();
    Scheduler::popExecutionStack();
    EXPECT_EQ(Scheduler::getCurrentTaskNestingLevel(), -1);
    top->wait();
    nested->wait();
}

TEST(Scheduler, DefaultSchedulerPerThread) {
    Scheduler scheduler(String(u"Default"), SchedulerWorkerThreadPriority::Normal, 2);
    Scheduler other(String(u"Other"), SchedulerWorkerThreadPriority::Normal, 1);
    std::atomic<bool> refused{false};
    std::atomic<Scheduler*> seen{nullptr};
    // On a worker the default is the scheduler that owns it, and the attempt to replace it must be
    // refused.
    SharedPtr<Task> task = makeCallableTask([&](Task&) {
        refused = !Scheduler::setDefaultScheduler(other);
        seen = &Scheduler::getDefaultScheduler();
    });
    scheduler.submit(task);
    task->wait();
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(seen.load(), &scheduler);
    // Runs on a thread of its own, so the test's main thread is not left with a default scheduler
    // that is destroyed at the end of the test.
    std::thread([&] {
        EXPECT_TRUE(Scheduler::setDefaultScheduler(other));
        EXPECT_EQ(&Scheduler::getDefaultScheduler(), &other);
        EXPECT_FALSE(Scheduler::isWorkerThread());
        EXPECT_EQ(Scheduler::getWorkerThreadScheduler(), nullptr);
        EXPECT_FALSE(Scheduler::getWorkerThreadIndex().hasValue());
    }).join();
}

TEST(Scheduler, AfterShutdownNewTasksAreCancelled) {
    Scheduler scheduler(String(u"Shutdown"), SchedulerWorkerThreadPriority::Normal, 2);
    // Makes the scheduler start its workers, so that the shutdown acts on a running pool and not
    // on an unused one.
    SharedPtr<Task> before = makeCallableTask([](Task&) {});
    scheduler.submit(before);
    before->wait();
    scheduler.shutdown();
    std::atomic<bool> ran{false};
    SharedPtr<Task> after = makeCallableTask([&](Task&) { ran = true; });
    scheduler.submit(after);
    // Must return although the body never runs: cancelling counts as an end for anyone who waits.
    after->wait();
    EXPECT_EQ(after->getState(), TaskState::Cancelled);
    EXPECT_FALSE(ran.load());
}

TEST(Scheduler, ShutdownCancelsQueuedSubtasksAndTheirParentsStillFinish) {
    auto scheduler = std::make_unique<Scheduler>(String(u"Leftovers"), SchedulerWorkerThreadPriority::Normal, 1);
    // The task uses the raw pointer because reset() on the other thread changes the unique_ptr,
    // while the scheduler itself lives until its destructor has waited for the worker.
    Scheduler* raw = scheduler.get();
    Gate gate;
    std::atomic<bool> childRan{false};
    SharedPtr<Task> child;
    SharedPtr<Task> parent = makeCallableTask([&, raw](Task&) {
        child = makeCallableTask([&](Task&) { childRan = true; });
        raw->submit(child); // queued behind the parent on the only worker
        gate.wait();
    });
    scheduler->submit(parent);
    parent->waitTillStarted();
    std::thread destroyer([&] { scheduler.reset(); });
    // The destructor's shutdown waits for the busy worker; open the gate once
    // it is waiting, so the child is cancelled rather than run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open = true;
    destroyer.join();
    // The parent's own body did run, so it ends as Finished even though its subtask was cancelled.
    // The task objects outlive the scheduler through their shared pointers.
    EXPECT_TRUE(parent->waitFor(2000));
    EXPECT_EQ(parent->getState(), TaskState::Finished);
    EXPECT_EQ(child->getState(), TaskState::Cancelled);
    EXPECT_FALSE(childRan.load());
}

TEST(Scheduler, DestroyingASuspendedSchedulerReleasesWaiters) {
    auto scheduler = std::make_unique<Scheduler>(String(u"Gone"), SchedulerWorkerThreadPriority::Normal, 1);
    scheduler->suspend();
    SharedPtr<Task> queued = makeCallableTask([](Task&) {});
    scheduler->submit(queued);
    // Nothing orders this wait against the destruction below. Whether it begins before or after
    // the cancellation, it has to return.
    std::thread waiter([&] { queued->wait(); });
    scheduler.reset();
    waiter.join();
    EXPECT_EQ(queued->getState(), TaskState::Cancelled);
}

TEST(Scheduler, WaitingWorkerDoesNotSpinWhileNothingCanBeHelped) {
    Scheduler scheduler(String(u"Waiter"), SchedulerWorkerThreadPriority::Normal, 1);
    // A second, suspended scheduler owns the awaited task, so the waiting worker can neither run
    // it nor find anything else to help with.
    Scheduler held(String(u"Held"), SchedulerWorkerThreadPriority::Normal, 1);
    held.suspend();
    SharedPtr<Task> blocked = makeCallableTask([](Task&) {});
    held.submit(blocked);
    std::atomic<int64_t> cpuMicroseconds{-1};
    SharedPtr<Task> waiter = makeCallableTask([&](Task&) {
        const int64_t before = threadCpuMicroseconds();
        blocked->wait();
        cpuMicroseconds = threadCpuMicroseconds() - before;
    });
    scheduler.submit(waiter);
    waiter->waitTillStarted();
    // A waiter that spun through these 300 ms would use about that much processor time, twice the
    // 150 ms allowed below. A waiter that sleeps stays far under the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.resetParallelWorkerThreadsCount();
    waiter->wait();
    // The initial -1 would still be here if the waiting task had not stored its measurement.
    ASSERT_GE(cpuMicroseconds.load(), 0);
    EXPECT_LT(cpuMicroseconds.load(), 150'000) << "the waiting worker burned the processor";
}

TEST(Scheduler, WorkerPriorityIsAppliedOnceAndCheckedForRange) {
    Scheduler scheduler(String(u"Prio"), SchedulerWorkerThreadPriority::Normal, {});
    occupyAllWorkers(scheduler); // every worker has applied its start-up priority
    const Stack<ThreadHandle> workers = scheduler.workerThreads();
    std::vector<int32_t> before;
    // Taken after all workers have run, so the requests made at start-up are already counted and
    // only those made by the calls below add to them.
    for (ThreadHandle handle : workers)
        before.push_back(Platform::threadPriorityRequestCount(handle.native));
    scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority::Idle);
    // Repeats the value already set. The request count must rise by one in total, not two, so an
    // unchanged priority must not reach the platform again.
    scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority::Idle);
    EXPECT_EQ(scheduler.workerThreadsPriority(), SchedulerWorkerThreadPriority::Idle);
    for (int32_t i = 0; i < workers.size(); ++i) {
        EXPECT_EQ(Platform::threadPriority(workers[i].native), -15);
        EXPECT_EQ(Platform::threadPriorityRequestCount(workers[i].native), before[size_t(i)] + 1);
    }
    try {
        // One below Idle, the lowest valid value at -2. The cast is needed because the enumeration
        // has no such member.
        scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority(-3));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ thread/Scheduler(159)");
    }
}

// Creation applies the requested priority right after starting the threads;
// a worker whose thread first runs after that must keep it, not set itself
// back to Normal. The creating thread is held to one processor, which the
// new threads inherit, so they mostly start only once creation is done.
TEST(Scheduler, RequestedWorkerPrioritySurvivesLateStartingWorkers) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the first processor this thread may already use; processor 0 can lie outside the
    // permitted set, and pinning to it would then fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Restores the mask in a destructor, because a failed ASSERT returns from the middle of the
    // test and would leave later tests pinned to one processor.
    struct Restore {
        cpu_set_t mask;
        ~Restore() { sched_setaffinity(0, sizeof mask, &mask); }
    } restore{saved};
    // Late starts are likely but not certain in one round, so the scenario is repeated with a new
    // scheduler each time.
    for (int round = 0; round < 8; ++round) {
        Scheduler scheduler(String(u"Late"), SchedulerWorkerThreadPriority::BelowNormal, {});
        occupyAllWorkers(scheduler);
        EXPECT_EQ(scheduler.workerThreadsPriority(), SchedulerWorkerThreadPriority::BelowNormal);
        for (ThreadHandle handle : scheduler.workerThreads())
            ASSERT_EQ(Platform::threadPriority(handle.native), -1) << "round " << round;
    }
}

// A waiting worker helps only with a task nested deeper than every entry of
// its execution stack and of a class none of them runs (a task without class
// identity passes the class test, also against an entry without one).
// Three entries, so that checking only the top or only the bottom entry
// lets a wrong candidate through.
TEST(Scheduler, HelpingRunsOnlyDeeperTasksOfOtherClasses) {
    // With one worker, a candidate runs during the root's body only if the root helps with it, and
    // the list of names needs no lock.
    Scheduler scheduler(String(u"Help"), SchedulerWorkerThreadPriority::Normal, 1);
    struct Candidate {
        const char* name;
        int32_t level;
        uint64_t typeId;
        bool helps;
    };
    const Candidate candidates[] = {
        {"deeper, other class", 4, 9, true},
        {"deeper, no class identity", 4, Task::NO_TYPE_ID, true},
        {"at the top entry's level", 3, 9, false},
        {"deeper than the bottom entry only", 2, 9, false},
        {"deeper, the top entry's class", 4, 6, false},
        {"deeper, the bottom entry's class", 4, 5, false},
    };
    std::vector<std::string> helped;
    std::vector<SharedPtr<Task>> tasks;
    // Outside the root's body: the candidates it did not help with run after
    // that body has returned, and read the flag then.
    bool helping = true;
    SharedPtr<Task> root = makeCallableTask([&](Task&) {
        // Builds the entries (class 5, level 1), (no class, level 2) and (class 6, level 3). A
        // candidate must therefore have a level above 3 and a class other than 5 and 6: level 4
        // with class 9 passes, level 2 with class 9 does not.
        ASSERT_TRUE(Scheduler::pushExecutionStack(5, 1));
        ASSERT_TRUE(Scheduler::pushExecutionStack(Task::NO_TYPE_ID, 2));
        ASSERT_TRUE(Scheduler::pushExecutionStack(6, 3));
        for (const Candidate& c : candidates) {
            tasks.push_back(makeCallableTask([&helped, &helping, &c](Task&) {
                if (helping)
                    helped.push_back(c.name);
            }, c.typeId));
            scheduler.submit(tasks.back(), TaskPriority::Normal, c.level);
        }
        // Helps until the call reports that no suitable candidate is left; the refused ones stay
        // queued.
        while (Scheduler::helpWhileWaiting()) {
        }
        helping = false;
        // Removes the three entries pushed above, so they do not restrict what this worker does
        // after the root.
        for (int entry = 0; entry < 3; ++entry)
            Scheduler::popExecutionStack();
    });
    scheduler.submit(root);
    root->wait();
    std::vector<std::string> expected;
    for (const Candidate& c : candidates)
        if (c.helps)
            expected.push_back(c.name);
    // Only the set of tasks helped with matters here, so both lists are sorted before they are
    // compared.
    std::sort(helped.begin(), helped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(helped, expected);
    // Refused candidates are postponed, not dropped: they must have run by the time the wait for
    // the root is over.
    for (auto& task : tasks)
        EXPECT_EQ(task->getState(), TaskState::Finished);
}

// An idle worker steals from the front of the other workers' queues (first
// in, first out), trying worker (own index + k) mod limit for k = 1, 2, ...
// Workers Y and Z each queue two subtasks and wait without helping; X,
// released afterwards, takes all four.
TEST(Scheduler, StealingTakesTheOldestTaskOfTheNextWorkerFirst) {
    Scheduler scheduler(String(u"Steal"), SchedulerWorkerThreadPriority::Normal, 3);
    if (scheduler.maxParallelWorkerThreadsCount() < 3)
        GTEST_SKIP() << "needs three workers";
    for (int round = 0; round < 3; ++round) {
        Gate release;
        std::atomic<int> thief{-1};
        std::mutex orderMutex;
        std::string order;
        std::atomic<int> ran{0};
        SharedPtr<Task> blocker = makeCallableTask([&](Task&) {
            // Records which worker is X. It stays busy until the gate opens and is then the only
            // one free to take the subtasks.
            thief = *Scheduler::getWorkerThreadIndex();
            release.wait();
        });
        scheduler.submit(blocker);
        blocker->waitTillStarted();
        std::atomic<int> queuedBy[2] = {-1, -1};
        std::atomic<int> holders{0};
        std::atomic<int> started{0};
        std::vector<SharedPtr<Task>> roots;
        for (int r = 0; r < 2; ++r) {
            roots.push_back(makeCallableTask([&, r](Task&) {
                queuedBy[r] = *Scheduler::getWorkerThreadIndex();
                // Every worker busy before anything is queued, so none but
                // the released one can take the subtasks.
                ++started;
                while (started.load() < 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (int k = 1; k <= 2; ++k) {
                    // Root 0 queues a then b, and root 1 queues p then q, so the final string
                    // shows both the queue and the position each subtask came from.
                    const char letter = char((r == 0 ? 'a' : 'p') + k - 1);
                    scheduler.submit(makeCallableTask([&, letter](Task&) {
                        std::lock_guard lock(orderMutex);
                        order += letter;
                        ++ran;
                    }));
                }
                ++holders;
                // Polls instead of waiting on the subtasks, since a waiting worker could help and
                // run its own queue.
                while (ran.load() < 4)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }));
            scheduler.submit(roots.back());
        }
        // Both queues must be full before X is released, or it might move on to the second queue
        // while the first is still being filled.
        while (holders.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release.open = true;
        for (auto& root : roots)
            root->wait();
        blocker->wait();
        const int x = thief.load();
        // With X = 2, the first worker tried is (2 + 1) mod 3 = 0. If root 0 ran there, its queue
        // is emptied first and the order is abpq; if root 1 did, it is pqab.
        const std::string expected = (x + 1) % 3 == queuedBy[0].load() ? "abpq" : "pqab";
        EXPECT_EQ(order, expected) << "thief " << x << ", queues of " << queuedBy[0] << " and " << queuedBy[1];
    }
}

TEST(Scheduler, YieldRunsHigherPriorityWorkFirst) {
    Scheduler scheduler(String(u"Yield"), SchedulerWorkerThreadPriority::Normal, 1);
    std::string order;
    SharedPtr<Task> low = makeCallableTask([&](Task& self) {
        order += 'l';
        scheduler.submit(makeCallableTask([&](Task&) { order += 'h'; }), TaskPriority::Highest);
        // The only worker is busy with this task, so the new one can run before 'L' only if the
        // yield runs it right here. Without that the order would be lLh.
        Scheduler::yieldToHigherTasksPriority();
        order += 'L';
        (void)self;
    });
    scheduler.submit(low, TaskPriority::Low);
    low->wait();
    EXPECT_EQ(order, "lhL");
}

// Workers are named when they first leave their wait for work, so the names
// count the workers that found work queued: a wake-up with nothing queued
// (a change of the parallel limit wakes them all) sends them back to sleep.
TEST(Scheduler, WorkersLeaveTheirWaitOnlyForQueuedWork) {
    Scheduler scheduler(String(u"Small"), SchedulerWorkerThreadPriority::Normal, {});
    if (scheduler.maxParallelWorkerThreadsCount() < 4)
        GTEST_SKIP() << "needs at least four workers";
    // Counts workers that bear the pool's name, which they take only after leaving their wait with
    // work queued.
    auto woken = [&] {
        int n = 0;
        for (ThreadHandle handle : scheduler.workerThreads()) {
            Optional<String> name = getThreadName(handle);
            if (name.hasValue() && std::u16string(name->text(), size_t(name->length())).starts_with(u"Small_"))
                ++n;
        }
        return n;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // every worker asleep
    // Both calls wake the sleeping workers without queueing anything, so the count below must
    // still be 0.
    scheduler.setParallelWorkerThreadsCount(2);
    scheduler.resetParallelWorkerThreadsCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken(), 0);
    std::atomic<int> calls{0};
    Detail::parallelFor(0, 2, 1, TaskPriority::Normal, scheduler, [&](int) { ++calls; });
    EXPECT_EQ(calls.load(), 2);
    // How many workers take part in so small a loop is not fixed, so only a lower bound is
    // checked.
    EXPECT_GE(woken(), 1);
}

TEST(Scheduler, GlobalSchedulerLivesBetweenStartupAndShutdown) {
    Lib::startup();
    Scheduler& global = Scheduler::highPriorityInstance();
    // The test's thread has set no default of its own, so it gets the global scheduler.
    EXPECT_EQ(&Scheduler::getDefaultScheduler(), &global);
    occupyAllWorkers(global);
    std::set<std::u16string> names;
    for (ThreadHandle handle : global.workerThreads()) {
        Optional<String> name = getThreadName(handle);
        names.insert(std::u16string(name->text(), size_t(name->length())));
    }
    EXPECT_TRUE(names.count(u"_NORIX_Global_Scheduler_WorkerThread_00"));
    std::atomic<int> sum{0};
    Detail::parallelFor(0, 64, 4, TaskPriority::Normal, global, [&](int i) { sum += i; });
    // The range excludes its end: 0 + 1 + ... + 63 = 2016. An index run twice or left out would
    // change the sum, apart from index 0.
    EXPECT_EQ(sum.load(), 63 * 64 / 2);
    Lib::shutdown();
    // The global instance is gone after shutdown, and asking for it must throw instead of creating
    // a new one.
    EXPECT_THROW(Scheduler::highPriorityInstance(), Exception);
}

TEST(Scheduler, InitialisationAndPriorityChangesWriteProfilingLines) {
    ASSERT_TRUE(g_development && isDevelopmentEnviro());
    std::mutex mutex;
    std::vector<std::string> lines;
    DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        if (message.category.view() == StringView(u"functionProfiling")) {
            // Messages can come from several threads, so the list of lines is guarded.
            const std::lock_guard lock(mutex);
            lines.push_back(message.text.toStdString());
        }
    });
    {
        Scheduler scheduler(String(u"Profiled"), SchedulerWorkerThreadPriority::BelowNormal, {});
        EXPECT_GE(scheduler.maxParallelWorkerThreadsCount(), 1); // creates the workers
        scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority::Normal);
    }
    // The handler refers to the local mutex and list, so it is removed before they go; by then the
    // inner block has destroyed the scheduler as well.
    DebugLogger::resetHandler();
    // The comma in the pattern allows grouped digits such as 1,234, so a slow run still matches.
    const std::regex initialisation("Scheduler::doInitialization took [0-9][0-9,]* ms\\.");
    const std::regex priority("SchedulerData::setWorkerThreadsPriority took [0-9][0-9,]* ms\\.");
    int initialisations = 0;
    int priorities = 0;
    for (const std::string& line : lines) {
        initialisations += std::regex_match(line, initialisation) ? 1 : 0;
        priorities += std::regex_match(line, priority) ? 1 : 0;
    }
    EXPECT_EQ(initialisations, 1);
    EXPECT_EQ(priorities, 2); // the requested priority at creation, then the change
}

// The worker priorities and the platform priority each applies, row by row.
TEST(Scheduler, WorkerPriorityTable) {
    const struct {
        SchedulerWorkerThreadPriority priority;
        int32_t value;
        int32_t platform;
    } rows[] = {
        {SchedulerWorkerThreadPriority::Idle, -2, -15},
        {SchedulerWorkerThreadPriority::BelowNormal, -1, -1},
        {SchedulerWorkerThreadPriority::Normal, 0, 0},
        {SchedulerWorkerThreadPriority::AboveNormal, 1, 1},
        {SchedulerWorkerThreadPriority::Highest, 2, 2},
    };
    Scheduler scheduler(String(u"PrioTable"), SchedulerWorkerThreadPriority::Normal, {});
    occupyAllWorkers(scheduler);
    const Stack<ThreadHandle> workers = scheduler.workerThreads();
    ASSERT_FALSE(workers.isEmpty());
    // Each row differs from the priority set before it, so each call is a real change that has to
    // reach the platform. The platform value equals the enumeration's value except for Idle, where
    // -2 becomes -15.
    for (const auto& row : rows) {
        EXPECT_EQ(int32_t(row.priority), row.value);
        scheduler.setWorkerThreadsPriority(row.priority);
        EXPECT_EQ(Platform::threadPriority(workers[0].native), row.platform) << row.value;
    }
}
