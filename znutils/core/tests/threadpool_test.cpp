/*
 * Runs real jobs and procedures on WinThreadManager and checks worker counts, indices, stop codes,
 * progress, shutdown and processor placement. Jobs note what each part saw, and the test reads the
 * notes once runMultiThreaded has returned. Placement tests replace the platform's processor
 * services with lambdas over one global machine description, which has to be filled in before a
 * manager or node table is built from it. That description, the environment variables and the
 * debug output hook belong to the whole process, so these tests must not run at the same time
 * within it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "znutils/core/DefaultProgress.h"
#include "znutils/core/DefaultThreadCount.h"
#include "znutils/core/ProcessorNodes.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/core/platform/ConsoleOutput.h"
#include "znutils/core/platform/System.h"
#include "znutils/testing/ScopedEnvironment.h"

namespace ZnUtils {
namespace {

// The default thread count is cached per process: fix it before any test.
const bool kEnvironmentSet = [] {
  // This runs while the globals are initialised, before main starts the tests, so no test can fix
  // the cached count too early.
  Platform::setEnvironmentValue("ZUNO_NUM_THREADS", "3");
  Platform::setEnvironmentValue("ZUNO_USE_THREAD_AFFINITY", nullptr);
  Platform::setEnvironmentValue("ZUNO_USE_CPU_GROUPS", nullptr);
  return true;
}();

using ScopedEnv = ZnTest::ScopedEnvironment;

// Records which worker ran, with which index and count. Each part waits
// (at most 5 s) until every part of the run has begun, so that no worker is
// free for a second part of the same run.
class RecordingJob : public MultiThreaded {
public:
  int run(StopCode *stop, ProgressCounter *, int index, int count) override {
    {
      // The lock covers only the recording. Holding it through the wait below would keep the other
      // parts from arriving.
      std::lock_guard<std::mutex> hold(mutex);
      indices.push_back(index);
      counts.push_back(count);
      threads.insert(std::this_thread::get_id());
      // -2 means that no manager was set, which keeps it apart from the -1 a manager gives for a
      // thread that is not its own.
      managerIndices.push_back(manager ? manager->getCurrentThreadIndex() : -2);
    }
    arrived.fetch_add(1);
    // arrived is not reset between runs, hence the remainder: with a count of 3 the parts wait at
    // 1 and 2 and go on at 3, and a second run of 3 would go on at 6.
    for (int i = 0; i < 5000 && arrived.load() % count != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stop->load();
  }
  // Optional and not owned; when set, it must outlive the run.
  ThreadManager *manager = nullptr;
  std::atomic<int> arrived{0};
  std::mutex mutex;
  std::vector<int> indices, counts, managerIndices;
  std::set<std::thread::id> threads;
};

TEST(ThreadPool, DefaultCountFromEnvironmentRunsExactlyThreeWorkers) {
  ASSERT_TRUE(kEnvironmentSet);
  EXPECT_EQ(getNumDefaultThreads(), 3);
  WinThreadManager manager;
  RecordingJob job;
  job.manager = &manager;
  // A thread count of 0 asks for the default, here the 3 from the environment.
  EXPECT_EQ(manager.runMultiThreaded(0, &job, nullptr, 0), 0);

  // Parts record in whatever order they get the lock, so the indices are compared without order; a
  // missing or repeated index still fails.
  std::multiset<int> indices(job.indices.begin(), job.indices.end());
  EXPECT_EQ(indices, (std::multiset<int>{0, 1, 2}));
  EXPECT_EQ(job.counts, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(job.threads.size(), 3u);
  // The calling thread only waits: it runs no part itself.
  EXPECT_EQ(job.threads.count(std::this_thread::get_id()), 0u);
  // Inside a part the manager knows its worker's index; outside it does not.
  std::sort(job.managerIndices.begin(), job.managerIndices.end());
  EXPECT_EQ(job.managerIndices, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(manager.getCurrentThreadIndex(), -1);
  EXPECT_EQ(manager.workerCount(), 3);
}

TEST(ThreadPool, SecondJobReusesIdleWorkers) {
  WinThreadManager manager;
  RecordingJob first, second;
  manager.runMultiThreaded(4, &first, nullptr, 0);
  manager.runMultiThreaded(2, &second, nullptr, 0);
  // Both parts of the second job ran on two of the four idle workers, so the count did not grow.
  EXPECT_EQ(manager.workerCount(), 4);
  for (auto id : second.threads)
    EXPECT_EQ(first.threads.count(id), 1u);
  // Another manager does not see this manager's workers as its own.
  WinThreadManager other;
  RecordingJob third;
  third.manager = &other;
  // The job runs on workers of manager but asks other for the index, which gives -1 for both
  // parts.
  manager.runMultiThreaded(2, &third, nullptr, 0);
  EXPECT_EQ(third.managerIndices, (std::vector<int>{-1, -1}));
}

TEST(ThreadPool, StopCodeSetByAWorkerIsReturned) {
  struct StoppingJob : MultiThreaded {
    int run(StopCode *stop, ProgressCounter *, int index, int) override {
      // Part 0 may return 0 or 42, depending on whether it reads the code before or after this
      // store. The result of the run is 42 either way.
      if (index == 1)
        stop->store(42);
      return stop->load();
    }
  } job;
  WinThreadManager manager;
  EXPECT_EQ(manager.runMultiThreaded(2, &job, nullptr, 0), 42);
  // Each run starts with a clear stop code.
  struct QuietJob : MultiThreaded {
    int run(StopCode *stop, ProgressCounter *, int, int) override { return stop->load(); }
  } quiet;
  // A leftover code of 9 would be returned by both parts if the run did not clear it first.
  quiet.stopCode = 9;
  EXPECT_EQ(manager.runMultiThreaded(2, &quiet, nullptr, 0), 0);
}

// Progress object that keeps its lines and the progress it was given.
class CapturingProgress : public DefaultProgress {
public:
  CapturingProgress() : DefaultProgress(0) {}
  // Stores each line as level, indent and text joined by colons. Text beyond 255 characters is
  // cut. Formatting uses a local buffer, so the lock is needed only for the shared list.
  void vprint(int level, const char *format, va_list args) override {
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    std::lock_guard<std::mutex> hold(mutex);
    lines.push_back(std::to_string(level) + ":" + std::to_string(indentLevel) + ":" + text);
  }
  void setProgress(int step) override { lastProgress = step; }
  // A nonzero answer asks the manager to call pumpMessages while it waits; the test counts those
  // calls.
  int wantsMessagePump() override { return 1; }
  void pumpMessages() override { ++pumps; }

  std::mutex mutex;
  std::vector<std::string> lines;
  // Starts at -1, so a run that never reports progress cannot pass for one that reported a count.
  std::atomic<int> lastProgress{-1};
  std::atomic<int> pumps{0};
};

TEST(ThreadPool, ProgressLinesCountersAndAbort) {
  // Workers count items until the progress object's abort reaches them.
  struct EndlessJob : MultiThreaded {
    int run(StopCode *stop, ProgressCounter *counter, int, int) override {
      // The job has no end of its own. The 20 s limit keeps the test from hanging if the abort
      // never arrives.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (stop->load() == 0 && std::chrono::steady_clock::now() < until) {
        counter->fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return stop->load();
    }
  } job;
  CapturingProgress progress;
  // The abort is set before the run begins. The workers are still set up and counted, then 7
  // reaches them as the stop code and becomes the result.
  progress.setAbort(7);
  WinThreadManager manager;
  EXPECT_EQ(manager.runMultiThreaded(2, &job, &progress, 1), 7);
  ASSERT_EQ(progress.lines.size(), 2u);
  EXPECT_EQ(progress.lines[0], "30000:0:Setting up 2 thread(s)\n");
  EXPECT_EQ(progress.lines[1], "30000:0:Threads completed\n");
  EXPECT_GT(progress.lastProgress.load(), 0);
  EXPECT_GT(progress.pumps.load(), 0);
}

// A procedure that runs until it is released.
class BlockingProcedure : public ThreadProcedure {
public:
  void run(void *data) override {
    // data must be the WinThreadManager itself, as the cast is unchecked. The index is stored
    // before started is set, so whoever sees started also sees the index.
    index = static_cast<WinThreadManager *>(data)->getCurrentThreadIndex();
    started = true;
    while (!released)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  }
  const char *getName() override { return "BlockingProcedure"; }
  std::atomic<int> index{-5};
  std::atomic<bool> started{false}, released{false}, finished{false};
};

// Gives up silently after 5000 sleeps of at least 1 ms, so a caller that depends on the flag has
// to check it afterwards.
void waitFor(const std::atomic<bool> &flag) {
  for (int i = 0; i < 5000 && !flag; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThreadPool, StartThreadRunsProcedureWithItsIndex) {
  WinThreadManager manager;
  BlockingProcedure procedure;
  EXPECT_EQ(manager.startThreadWithValue(&procedure, &manager, 7), 0);
  waitFor(procedure.started);
  // Inside the procedure the manager reports the value passed at the start, 7, although this is
  // its first worker.
  EXPECT_EQ(procedure.index.load(), 7);
  procedure.released = true;
  waitFor(procedure.finished);
  EXPECT_TRUE(procedure.finished);
}

// A worker whose part is done is free at once, while the run still waits for
// its other parts: a procedure started then runs on it, no thread is added.
TEST(ThreadPool, FinishedJobWorkerIsFreeBeforeTheRunEnds) {
  struct Procedure : ThreadProcedure {
    void run(void *) override {
      // Stored before ran is set: thread is not atomic, and the flag is what makes it safe to read
      // elsewhere.
      thread = std::this_thread::get_id();
      ran = true;
    }
    std::thread::id thread;
    std::atomic<bool> ran{false};
  };
  struct TwoParts : MultiThreaded {
    int run(StopCode *, ProgressCounter *, int index, int) override {
      // Part 0 ends at once to free its worker. Part 1 stays busy and starts the procedure from
      // inside its own part, so the run cannot have ended yet.
      if (index == 0) {
        firstThread = std::this_thread::get_id();
        firstDone = true;
        return 0;
      }
      waitFor(firstDone);
      // Part 0's worker marks itself idle right after its part returns.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      started = manager->startThread(&procedure, nullptr);
      waitFor(procedure.ran);
      return 0;
    }
    WinThreadManager *manager = nullptr;
    Procedure procedure;
    std::thread::id firstThread;
    std::atomic<bool> firstDone{false};
    // -2 stays in place if part 1 never gets as far as startThread.
    int started = -2;
  } job;
  WinThreadManager manager;
  job.manager = &manager;
  EXPECT_EQ(manager.runMultiThreaded(2, &job, nullptr, 0), 0);
  EXPECT_EQ(job.started, 0);
  ASSERT_TRUE(job.procedure.ran);
  // Part 1 still occupies its own worker while it waits for the procedure, so the only idle thread
  // is the one that ran part 0.
  EXPECT_EQ(job.procedure.thread, job.firstThread);
  EXPECT_EQ(manager.workerCount(), 2);
}

// Debugger output captured for one test.
class DebugCapture {
public:
  DebugCapture() { Platform::setDebugOutput(&DebugCapture::receive, this); }
  // The hook is removed before the members are destroyed, so later output no longer reaches this
  // object.
  ~DebugCapture() { Platform::setDebugOutput(nullptr, nullptr); }
  std::string text() {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_;
  }

private:
  // Static, because the hook takes a plain function; the object comes back through the pointer
  // registered with it.
  static void receive(const char *text, void *self) {
    auto *capture = static_cast<DebugCapture *>(self);
    std::lock_guard<std::mutex> hold(capture->mutex_);
    capture->text_ += text;
  }
  std::mutex mutex_;
  std::string text_;
};

TEST(ThreadPool, TerminateLeavesABusyWorkerRunningInsteadOfKillingIt) {
  DebugCapture capture;
  BlockingProcedure procedure;
  auto *manager = createWinThreadManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->startThread(&procedure, manager), 0);
  // The procedure uses the manager only before it sets started, so once this wait succeeds the
  // manager can be deleted while the procedure still runs.
  waitFor(procedure.started);

  auto before = std::chrono::steady_clock::now();
  manager->terminateThreads(1);
  auto waited = std::chrono::steady_clock::now() - before;
  // The lower bound shows that the call really waited for the busy worker before giving up on it.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  // The worker is no longer counted although its thread is still running.
  EXPECT_EQ(manager->workerCount(), 0);
  WinThreadManager::deleteManager(manager);

  std::string log = capture.text();
  EXPECT_NE(log.find("[WinThreadManager] Terminating 1 threads\n"), std::string::npos);
  EXPECT_NE(log.find("[WinThreadManager] Waiting for thread (index 0) to finish...\n"),
            std::string::npos);
  EXPECT_NE(log.find("[WinThreadManager] Thread (index 0) with name \"BlockingProcedure\" did "
                     "not terminate for the timeout interval.\n"),
            std::string::npos);
  // The thread was not killed: it finishes its work after the manager is
  // gone and then ends on its own.
  procedure.released = true;
  waitFor(procedure.finished);
  EXPECT_TRUE(procedure.finished);
  // The capture and the procedure live on this stack frame and the surviving thread still uses
  // them, so the test stays until the thread has logged its end or about two seconds have passed.
  for (int i = 0; i < 2000 && capture.text().find("Thread is terminating") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_NE(capture.text().find("[WinThreadManager] Terminating thread 0\n"), std::string::npos);
}

TEST(ThreadPool, IdleWorkersTerminateQuickly) {
  DebugCapture capture;
  {
    WinThreadManager manager;
    RecordingJob job;
    manager.runMultiThreaded(3, &job, nullptr, 0);
  }
  std::string log = capture.text();
  EXPECT_NE(log.find("[WinThreadManager] Constructor.\n"), std::string::npos);
  EXPECT_NE(log.find("[WinThreadManager] Terminating 3 threads\n"), std::string::npos);
  EXPECT_EQ(log.find("did not terminate"), std::string::npos);
  EXPECT_NE(log.find("[WinThreadManager] All threads terminated for "), std::string::npos);
  EXPECT_NE(log.find("[WinThreadManager] Destructor.\n"), std::string::npos);
}

// --- Default count and placement over a described machine ---------------

struct FakeMachine {
  // Each entry holds a node, a processor group and a mask of processors within that group.
  std::vector<Platform::NumaGroupMask> records;
  std::vector<uint64_t> groupZeroMasks; // per node
  uint64_t processMask = ~uint64_t{0};
  // Differs from the 10 processors in the records of DefaultCountRules, so a result shows which
  // source it came from.
  int processors = 5;
  bool recordsFail = false;
  // Guards placements, which the affinity lambdas extend from whichever thread calls them.
  std::mutex mutex;
  std::vector<std::pair<int, uint64_t>> placements; // group (-1: mask call), mask
};
FakeMachine machine;

// Builds processor services that answer from the global machine. The lambdas read it when called,
// not when built, so a topology may be created before describeMachine and follows later changes.
Platform::ProcessorTopology fakeTopology() {
  Platform::ProcessorTopology t;
  t.numaHighestNodeNumber = [](uint32_t *h) {
    *h = static_cast<uint32_t>(machine.groupZeroMasks.size()) - 1;
    // With no masks the number above has wrapped round, and the false result tells the caller to
    // ignore it.
    return !machine.groupZeroMasks.empty();
  };
  t.numaNodeProcessorMask = [](uint32_t node, uint64_t *mask) {
    if (node >= machine.groupZeroMasks.size())
      return false;
    *mask = machine.groupZeroMasks[node];
    return true;
  };
  t.numaNodeRecords = [](std::vector<Platform::NumaGroupMask> *out) {
    *out = machine.records;
    // The records are filled in even on failure, so a caller that ignored the result would count
    // them and be found out.
    return !machine.recordsFail;
  };
  t.setThreadGroupAffinity = [](Platform::ThreadHandle *, uint16_t group, uint64_t mask) {
    std::lock_guard<std::mutex> hold(machine.mutex);
    machine.placements.emplace_back(group, mask);
    return true;
  };
  t.setThreadAffinityMask = [](Platform::ThreadHandle *, uint64_t mask) {
    std::lock_guard<std::mutex> hold(machine.mutex);
    machine.placements.emplace_back(-1, mask);
    return true;
  };
  t.processAffinityMask = [](uint64_t *mask) {
    *mask = machine.processMask;
    return true;
  };
  t.systemProcessorCount = [] { return machine.processors; };
  return t;
}

// Call this before any worker of the test exists, as it changes the shared state without the lock.
// It also resets the process mask and the failure flag, so a test that needs its own values sets
// them afterwards. The processor count is left alone.
void describeMachine(std::vector<Platform::NumaGroupMask> records,
                     std::vector<uint64_t> groupZeroMasks) {
  machine.records = std::move(records);
  machine.groupZeroMasks = std::move(groupZeroMasks);
  machine.processMask = ~uint64_t{0};
  machine.recordsFail = false;
  machine.placements.clear();
}

TEST(ThreadPool, DefaultCountRules) {
  // The masks hold 4, 4 and 2 processors, which makes the 10 expected below.
  describeMachine({{0, 0, 0xF}, {1, 0, 0xF0}, {1, 1, 0x3}}, {});
  struct Case {
    const char *numThreads;
    const char *affinity;
    bool recordsFail;
    int expected;
  } cases[] = {
      {"3", nullptr, false, 3},   {"12", "0", false, 12},  // a positive count wins
      {nullptr, nullptr, false, 10},                        // all node records
      {"0", nullptr, false, 10},  {"abc", nullptr, false, 10}, {"-4", nullptr, false, 10},
      {nullptr, "0", false, 5},                             // affinity off: the system count
      {nullptr, "1", true, 5},                              // query fails: the system count
  };
  for (const Case &c : cases) {
    machine.recordsFail = c.recordsFail;
    // The settings are passed as arguments, so these cases do not depend on the default cached for
    // the process.
    EXPECT_EQ(computeDefaultThreadCount(c.numThreads, c.affinity, fakeTopology()), c.expected)
        << (c.numThreads ? c.numThreads : "unset") << " / " << (c.affinity ? c.affinity : "unset");
  }
}

// Node records whose masks hold no processor count as a failed query: a
// default of 0 workers would run no part of a job.
TEST(ThreadPool, DefaultCountWithoutProcessorsInTheRecordsIsTheSystemCount) {
  describeMachine({{0, 0, 0}, {1, 0, 0}}, {});
  EXPECT_EQ(computeDefaultThreadCount(nullptr, nullptr, fakeTopology()), 5);
}

// Node masks that hold fewer processors than the process mask: the workers
// past the last node stay on it rather than on an entry past the table.
TEST(ThreadPool, PlacementStaysOnTheLastNodeWhenMasksHoldFewerProcessors) {
  Platform::ProcessorTopology noGroups = fakeTopology();
  // Without the record service the node table is built from the group-0 masks instead.
  noGroups.numaNodeRecords = nullptr;
  describeMachine({}, {0x3, 0x30});
  machine.processMask = 0xFF; // 8 processors, the nodes hold 4
  ProcessorNodes nodes;
  nodes.build(noGroups);
  ASSERT_EQ(nodes.nodeCount, 2);
  ASSERT_EQ(nodes.totalProcessors, 8u);
  // Carries the position from one place call to the next; a new cursor starts at the first node.
  ProcessorNodes::Cursor cursor;
  std::vector<uint64_t> masks;
  for (int i = 0; i < 9; ++i)
    masks.push_back(nodes.place(cursor).mask);
  // The nodes end at 2 and 4 processors. Workers 0 and 1 go to 0x3 and workers 2 and 3 to 0x30.
  // Workers 4 to 7 lie past the last node but below the total of 8, so they stay on 0x30, and the
  // ninth starts again at 0x3.
  const std::vector<uint64_t> expected = {0x3, 0x3, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x3};
  EXPECT_EQ(masks, expected);
}

TEST(ThreadPool, NodeTableFromRecordsAndFromGroupZeroMasks) {
  ProcessorNodes nodes;
  // Node records: an empty node counts as an entry but not as a node with
  // processors.
  describeMachine({{0, 0, 0x3}, {1, 0, 0}, {2, 1, 0x7}}, {});
  nodes.build(fakeTopology());
  ASSERT_EQ(nodes.nodeCount, 3);
  EXPECT_EQ(nodes.nodesWithProcessors, 2u);
  EXPECT_EQ(nodes.totalProcessors, 5u);
  EXPECT_EQ(nodes.nodes[2].group, 1);
  // cumulative counts the processors up to and including the node: 2, then 2 again for the empty
  // node, then 5.
  EXPECT_EQ(nodes.nodes[1].cumulative, 2);
  EXPECT_EQ(nodes.nodes[2].cumulative, 5);

  // Without group services: group-0 masks limited to the process's.
  Platform::ProcessorTopology noGroups = fakeTopology();
  noGroups.numaNodeRecords = nullptr;
  describeMachine({}, {0x0F, 0xF0});
  // 0x3C overlaps 0x0F in 0x0C and 0xF0 in 0x30, which leaves two processors on each node.
  machine.processMask = 0x3C;
  nodes.build(noGroups);
  ASSERT_EQ(nodes.nodeCount, 2);
  EXPECT_EQ(nodes.nodes[0].mask, 0x0Cu);
  EXPECT_EQ(nodes.nodes[1].mask, 0x30u);
  EXPECT_EQ(nodes.totalProcessors, 4u);

  // One node: no table, so no placement.
  describeMachine({}, {0xFF});
  // The same object is built again, so the two nodes from the call before must be gone.
  nodes.build(noGroups);
  EXPECT_EQ(nodes.nodeCount, 0);
  EXPECT_FALSE(nodes.placementEnabled());
}

TEST(ThreadPool, WorkersSpreadOverNodesInProcessorOrder) {
  describeMachine({{0, 0, 0x3}, {1, 0, 0xC}}, {0x3, 0xC});
  {
    WinThreadManager manager(fakeTopology());
    RecordingJob job;
    manager.runMultiThreaded(5, &job, nullptr, 0);
  }
  // Each node has two processors, so two workers go to each in turn and the fifth starts again at
  // node 0.
  std::vector<std::pair<int, uint64_t>> expected = {{0, 0x3}, {0, 0x3}, {0, 0xC}, {0, 0xC},
                                                    {0, 0x3}};
  // Read without the lock, which is why the manager was destroyed first.
  EXPECT_EQ(machine.placements, expected);
}

TEST(ThreadPool, EnvironmentNarrowsPlacementServices) {
  struct Case {
    const char *affinity;
    const char *groups;
    std::vector<std::pair<int, uint64_t>> expected;
  } cases[] = {
      {"0", nullptr, {}},                                  // no placement at all
      {nullptr, "0", {{-1, 0x1}, {-1, 0x2}}},              // group-0 masks only
      {"1", "zero", {{0, 0x1}, {0, 0x2}}},                 // not a number: groups stay
  };
  for (const Case &c : cases) {
    describeMachine({{0, 0, 0x1}, {1, 0, 0x2}}, {0x1, 0x2});
    // Declared outside the manager's scope, so the settings stay in place until the manager is
    // gone. A null entry leaves its variable untouched.
    std::unique_ptr<ScopedEnv> affinity, groups;
    if (c.affinity)
      affinity = std::make_unique<ScopedEnv>("ZUNO_USE_THREAD_AFFINITY", c.affinity);
    if (c.groups)
      groups = std::make_unique<ScopedEnv>("ZUNO_USE_CPU_GROUPS", c.groups);
    {
      WinThreadManager manager(fakeTopology());
      RecordingJob job;
      manager.runMultiThreaded(2, &job, nullptr, 0);
    }
    EXPECT_EQ(machine.placements, c.expected)
        << (c.affinity ? c.affinity : "unset") << " / " << (c.groups ? c.groups : "unset");
  }
}

TEST(ThreadPool, OneNodeMachineSetsNoAffinity) {
  describeMachine({{0, 0, 0xFF}}, {0xFF});
  {
    WinThreadManager manager(fakeTopology());
    RecordingJob job;
    manager.runMultiThreaded(3, &job, nullptr, 0);
  }
  // The affinity services are available here, but with a single node there is nothing to choose
  // between, so they are not called.
  EXPECT_TRUE(machine.placements.empty());
}

TEST(ThreadPool, CpuListParsing) {
  // Ranges include both ends, and an empty text, with or without a newline, is a valid empty list.
  // A range that runs backwards or has no end is refused, as are letters and other separators.
  struct Case {
    const char *text;
    bool ok;
    std::vector<uint32_t> cpus;
  } cases[] = {
      {"0-3,8,10-11\n", true, {0, 1, 2, 3, 8, 10, 11}},
      {"5", true, {5}},
      {"", true, {}},
      {"\n", true, {}},
      {"3-1", false, {}},
      {"a", false, {}},
      {"1-", false, {}},
      {"1;2", false, {}},
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> cpus;
    EXPECT_EQ(Platform::parseCpuList(c.text, &cpus), c.ok) << c.text;
    // After a failed parse the contents of the list are not checked, so callers should not rely on
    // them.
    if (c.ok) {
      EXPECT_EQ(cpus, c.cpus) << c.text;
    }
  }
}

} // namespace
} // namespace ZnUtils
