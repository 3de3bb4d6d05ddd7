// The networking context: initialisation, the resource directory, the
// default TLS configuration, the client worker pool and timeout events.
// One process-wide context: the tests run in this order in one binary.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "pellam_context.h"
#include "pellam_http_client.h"
#include "pellam_oneshotevent.h"
#include "pellam_ssl.h"
#include "pellam_threads.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/ContextInternal.h"
#include "pellam_utils.h"
#include "znutils/core/platform/ConsoleOutput.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Takes the process-wide context through start-up, use and shut-down, and checks what is left
// afterwards. A typical test calls initializeProcess, may set a resource directory or start client
// workers, and ends with deinitializeProcess so that the next one finds a clean context. Clients
// and timeout events depend on those workers, so several tests end the pool while such objects are
// still alive. Steps that would spoil the process for later tests, such as marking it as ended,
// run in the child process of a death test.
NetworkingContext &ctx() { return NetworkingContext::instance(); }

void countdown(TimeoutEvent *, unsigned &timeout, void *user) {
  auto *n = static_cast<std::atomic<int> *>(user);
  // Writing a new timeout re-arms the event; leaving it alone lets the event end. From a count of
  // 0 it fires at 1 and 2 with a re-arm, then a third time without. The count is not reset, so a
  // later firing makes it 4 and ends at once.
  if (++*n < 3) timeout = 1; // re-arm twice
}

// The client workers' command types and the timeout task's state bits,
// row by row.
TEST(ClientWorkerTables, CommandTypesAndTaskBits) {
  // The expected numbers are written out, so reordering or inserting a constant shows up by name.
  // The task bits are separate powers of two because one state word can hold several at a time.
  const struct {
    const char *name;
    uint64_t value, expected;
  } rows[] = {
      {"stop", ClientWorkerCommand::kStop, 1},
      {"disconnect client", ClientWorkerCommand::kDisconnectClient, 2},
      {"take request", ClientWorkerCommand::kTakeRequest, 3},
      {"detach client", ClientWorkerCommand::kDetachClient, 4},
      {"wait for completion", ClientWorkerCommand::kWaitForCompletion, 5},
      {"arm session timers", ClientWorkerCommand::kArmSessionTimers, 6},
      {"attach timeout event", ClientWorkerCommand::kAttachTimeout, 7},
      {"re-arm timeout event", ClientWorkerCommand::kRearmTimeout, 8},
      {"set timeout callback", ClientWorkerCommand::kSetTimeoutCallback, 9},
      {"remove timeout event", ClientWorkerCommand::kRemoveTimeout, 10},
      {"task: owner closing", TimeoutEvent::Task::kClosing, 0x1},
      {"task: worker busy", TimeoutEvent::Task::kBusy, 0x2},
      {"task: elapsed", TimeoutEvent::Task::kElapsed, 0x4},
      {"task: attached", TimeoutEvent::Task::kAttached, 0x8},
      {"task: callback fixed", TimeoutEvent::Task::kCallbackFixed, 0x10},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

TEST(ContextTest, AbiVersionAndInstance) {
  EXPECT_EQ(65536u, getPellamNetworkingABIVersion());
  EXPECT_EQ(&ctx(), getPellamNetworkingContext());
}

TEST(ContextTest, PoolNeedsInitialisation) {
  Err err;
  // Asking for no workers is granted without initialisation, as there is nothing to start; one
  // worker already needs it.
  EXPECT_TRUE(ctx().establishClientRequestPool(err, 0));
  EXPECT_FALSE(ctx().establishClientRequestPool(err, 1));
  EXPECT_EQ(-805, err.code);
  EXPECT_STREQ("NetworkingContext not properly initialized", err.getErrMsg());
}

TEST(ContextTest, SecondInitialisationFailsWith814) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  // The refused second call leaves the first initialisation in force, which the initializer below
  // builds on.
  EXPECT_FALSE(ctx().initializeProcess(err));
  EXPECT_EQ(-814, err.code);
  EXPECT_EQ(nullptr, ctx().getNetworkingResourceDirectory(nullptr));
  // The initializer accepts a process initialised elsewhere.
  NetworkingContextInitializerRAII init;
  ZnUtils::CharString text;
  ASSERT_TRUE(init.initializeDefault(nullptr, text)) << text.c_str();
  // initializeDefault has also started the pool, with one worker.
  EXPECT_EQ(1, ctx().clientWorkerCount());
  // Takes the whole context down, workers and initialised flag included, although the process was
  // first initialised by a direct call.
  init.deinitialize(false);
  EXPECT_EQ(0, ctx().clientWorkerCount());
  EXPECT_EQ(0u, ctx().getStateFlags() & NetworkingContext::kInitialized);
}

TEST(ContextTest, InitializerReportsABadDirectoryAndShutsDown) {
  NetworkingContextInitializerRAII init;
  ZnUtils::CharString text;
  // The process is initialised before the directory is found to be bad, so the failing call has to
  // undo that itself. The flag and the worker count below show it did.
  EXPECT_FALSE(init.initializeDefault("/no/such/folder", text));
  EXPECT_STREQ("pellam_networking: /no/such/folder is not a valid directory\n", text.c_str());
  EXPECT_EQ(0u, ctx().getStateFlags() & NetworkingContext::kInitialized);
  EXPECT_EQ(0, ctx().clientWorkerCount());
  init.deinitialize(false); // not initialised here: nothing
}

TEST(ContextTest, ResourceDirectoryRules) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  PnTest::TempDir dir;
  PnTest::writeFile(dir.file("plain"), "x");
  // The path exists but is a plain file: existing is not enough, it must be a directory.
  EXPECT_FALSE(ctx().setNetworkingResourceDirectory(err, dir.file("plain").c_str()));
  EXPECT_EQ(-813, err.code);
  EXPECT_EQ(dir.file("plain") + " is not a valid directory", err.getErrMsg());
  err.clear();
  EXPECT_FALSE(ctx().setNetworkingResourceDirectory(err, nullptr));
  EXPECT_EQ(-815, err.code);
  err.clear();
  // The trailing slash is dropped when the path is stored, so callers can append "/name" to it.
  ASSERT_TRUE(ctx().setNetworkingResourceDirectory(err, (dir.path() + "/").c_str()));
  EXPECT_STREQ(dir.path().c_str(), ctx().getNetworkingResourceDirectory(nullptr));
  // Even the same directory is refused a second time. Shut-down forgets it, which is why later
  // tests can set one again.
  EXPECT_FALSE(ctx().setNetworkingResourceDirectory(err, dir.path().c_str()));
  EXPECT_EQ(-820, err.code);
  EXPECT_STREQ("setNetworkingResourceDirectory can only be called once", err.getErrMsg());
  ctx().deinitializeProcess();
  EXPECT_EQ(nullptr, ctx().getNetworkingResourceDirectory(nullptr));
}

TEST(ContextTest, TemporaryResourceDirectoryIsMadeOnFirstUseAndRemoved) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().setNetworkingResourceDirectory(err, "$$temp"));
  // Setting the temporary directory only records the wish. The stored path stays null until
  // somebody asks for it.
  EXPECT_EQ(nullptr, ctx().internals()->resourceDir.load()); // nothing made yet
  pmbool temporary = false;
  // Copied into a string, because the path is still needed after shut-down, when the context no
  // longer offers it.
  const std::string made = ctx().getNetworkingResourceDirectory(&temporary);
  EXPECT_TRUE(temporary);
  EXPECT_TRUE(std::filesystem::is_directory(made));
  EXPECT_NE(std::string::npos, made.find("pellam_tmp_"));
  struct stat st;
  ASSERT_EQ(0, stat(made.c_str(), &st));
  // The mask removes the file type bits and leaves the permissions: the owner alone has access.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(made, ctx().getNetworkingResourceDirectory(nullptr)); // one directory
  std::filesystem::create_directories(made + "/sub");
  PnTest::writeFile(made + "/sub/file", "data");
  PnTest::TempDir outside;
  PnTest::writeFile(outside.file("keep"), "keep");
  // A link inside the tree to a folder outside it. The recursive clean-up has to remove the link
  // itself and leave the folder behind it alone.
  std::filesystem::create_directory_symlink(outside.path(), made + "/link");
  ctx().deinitializeProcess();
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ("keep", PnTest::readFile(outside.file("keep"))); // the link was not followed
}

// A temporary resource directory that cannot be erased at shut-down is
// named on the debugger channel (the utility layer's debugPrint), with the
// reason, and nothing is written to the process's own output.
TEST(ContextTest, TemporaryResourceDirectoryFailureGoesToTheDebuggerChannel) {
  // Static, so that the lambda without captures can reach it; the output hook takes a plain
  // function.
  static std::string heard;
  heard.clear();
  ZnUtils::Platform::setDebugOutput([](const char *text, void *) { heard += text; }, nullptr);
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().setNetworkingResourceDirectory(err, "$$temp"));
  const std::string made = ctx().getNetworkingResourceDirectory(nullptr);
  // The directory is still empty, so a simple remove works, and the clean-up at shut-down then
  // finds nothing to erase and has to report it.
  ASSERT_TRUE(std::filesystem::remove(made)); // gone before the clean-up runs
  testing::internal::CaptureStderr();
  ctx().deinitializeProcess();
  const std::string printed = testing::internal::GetCapturedStderr();
  // The hook is taken out before the checks, so later messages do not reach this test's string.
  ZnUtils::Platform::setDebugOutput(nullptr, nullptr);
  EXPECT_EQ(0u, heard.find("Could not remove contents of temporary resources dir " + made + ": ")) << heard;
  // back() on an empty string is undefined, hence the guard: with no message the comparison fails
  // in the normal way.
  EXPECT_EQ('\n', heard.empty() ? 0 : heard.back());
  EXPECT_EQ(std::string::npos, printed.find("Could not remove")) << printed;
}

TEST(ContextTest, DefaultSSLConfigUsesTheCAFileOfTheResourceDirectory) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  PnTest::TempDir dir;
  ASSERT_TRUE(ctx().setNetworkingResourceDirectory(err, dir.path().c_str()));
  ctx().initializeDefaultSSLConfig(err); // no CA file: nothing loaded
  ASSERT_NE(nullptr, ctx().getDefaultSSLConfig());
  // A directory without a CA file is no error: the configuration exists, with no CA file named in
  // it.
  EXPECT_EQ(0, err.code);
  EXPECT_EQ(10u, ctx().getDefaultSSLConfig()->options());
  EXPECT_TRUE(ctx().getDefaultSSLConfig()->caFile().empty());
  ctx().deinitializeProcess();
}

TEST(ContextTest, PoolGrowsToTheAskedCountAndShutsDown) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 1));
  // The number is the wanted total, not an increase: going from 1 to 3 starts two more workers.
  // Asking for 2 afterwards stops none.
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 3));
  EXPECT_EQ(3, ctx().clientWorkerCount());
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 2)); // enough already
  EXPECT_EQ(3, ctx().clientWorkerCount());
  ctx().shutdownHttpClientThreadPool();
  EXPECT_EQ(0, ctx().clientWorkerCount());
  ctx().shutdownHttpClientThreadPool(); // none: returns at once
  ctx().deinitializeProcess();
}

// Linux lists each thread of the process as one entry in this folder.
int threadCount() {
  int n = 0;
  for (auto &e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(ContextTest, ShutdownLeavesNoThreadBehind) {
  // Runtimes that keep a helper thread (ThreadSanitizer's) start it with
  // the first thread: it is counted in before.
  std::thread([] {}).join();
  const int before = threadCount();
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 3));
  {
    std::atomic<int> fired{0};
    TimeoutEvent t(countdown, &fired);
    t.setTimeout(1);
    // Waits until a worker has really run the event, so the shut-down below is tested on a pool
    // that has been in use.
    ASSERT_TRUE(PnTest::waitUntil([&] { return t.hasElapsed(); }));
  }
  // Three workers and no more: the timeout event runs on one of them and has no thread of its own.
  EXPECT_EQ(before + 3, threadCount());
  ctx().deinitializeProcess();
  // A joined thread can stay listed in /proc for a moment after it exited.
  EXPECT_TRUE(PnTest::waitUntil([&] { return threadCount() == before; })) << threadCount() << " threads left";
}

TEST(ContextTest, CleanupActionsRunInOrderAtShutdown) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  static std::string order;
  order.clear();
  ctx().addShutdownCleanupAction([](void *) { order += "a"; }, nullptr);
  ctx().addShutdownCleanupAction(
      [](void *) {
        order += "b";
        // An action may add another while the list is being run, and the new one still runs in the
        // same shut-down. The list must therefore be read again after each action and not walked
        // as a fixed copy.
        ctx().addShutdownCleanupAction([](void *) { order += "c"; }, nullptr); // added while running
      },
      nullptr);
  ctx().deinitializeProcess();
  EXPECT_EQ("abc", order);
}

TEST(ContextTest, RequestIdsStartAt16) {
  // The ids simply count up. The exact 16 needs a counter from which nothing has been drawn
  // before.
  EXPECT_EQ(16u, ctx().nextRequestId());
  EXPECT_EQ(17u, ctx().nextRequestId());
}


// A worker that shuts down lets go of its clients: each is unbound and every
// request it still queued gets its request-done callback; with no worker
// left a new request is refused with -820.
TEST(ContextTest, PoolShutdownUnbindsClientsAndEndsTheirQueues) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 1));
  // A listener that never accepts: the requests stay queued.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0, so the system picks a free one; getsockname reads it back for the client.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  // The kernel completes connections up to the backlog by itself, so the client can connect
  // although nobody accepts or answers.
  ASSERT_EQ(listen(silent, 8), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr *>(&a), &length), 0);
  {
    // Declared before the client and so destroyed after it: callbacks made while the client ends
    // still find the recorder.
    PnTest::Recorder rec;
    HttpClient client;
    ASSERT_TRUE(client.setServer(err, "127.0.0.1", ntohs(a.sin_port), nullptr));
    ASSERT_TRUE(client.setCallbacks(err, rec.callbacks(), &rec));
    ASSERT_TRUE(client.setMode(err, HttpClient::kPipelinedMode));
    // A made-up non-null value. It is merely carried along with the requests, as no object stands
    // behind it.
    auto *token = reinterpret_cast<ReqTokenGeneralType *>(1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.request(err, "/q", HttpClient::kGet, token, nullptr, nullptr));
    ASSERT_NE(client.boundWorker(), nullptr);
    EXPECT_EQ(rec.done, 0);
    // Returns after the worker has let go of the client, so the three callbacks can be counted
    // right away.
    ctx().shutdownHttpClientThreadPool();
    EXPECT_EQ(client.boundWorker(), nullptr);
    EXPECT_EQ(rec.done, 3);
    // The client itself is still usable; the request is refused because no worker is left to bind
    // it to.
    EXPECT_FALSE(client.request(err, "/q", HttpClient::kGet, token, nullptr, nullptr));
    EXPECT_EQ(err.code, -820);
    EXPECT_STREQ(err.getErrMsg(), "unspecified error");
  }
  close(silent);
  ctx().deinitializeProcess();
}

TEST(TimeoutEventTest, FiresOnAWorkerAndReArmsFromItsCallback) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 2));
  std::atomic<int> fired{0};
  {
    TimeoutEvent t(countdown, &fired);
    t.setCallback(nullptr, nullptr); // ignored: the constructor fixed it
    EXPECT_FALSE(t.hasElapsed());
    t.setTimeout(1);
    // hasElapsed stays false while the callback re-arms. It turns true after the third firing, so
    // the count can be compared exactly.
    ASSERT_TRUE(PnTest::waitUntil([&] { return t.hasElapsed(); }));
    EXPECT_EQ(3, fired.load());
    t.setTimeout(1); // re-arm: elapsed cleared, fires again
    // Waits for the count, which goes from 3 to 4; countdown does not re-arm beyond 3.
    ASSERT_TRUE(PnTest::waitUntil([&] { return fired.load() == 4; }));
  }
  {
    // Passing null to the constructor is a choice too and fixes the callback just as a function
    // would.
    TimeoutEvent fixedNull(nullptr, nullptr);
    fixedNull.setCallback(countdown, &fired);
    fixedNull.setTimeout(1);
    ASSERT_TRUE(PnTest::waitUntil([&] { return fixedNull.hasElapsed(); }));
    EXPECT_EQ(4, fired.load()); // the null callback stayed
  }
  // Declared outside the blocks, so it is still armed when the workers end. Its destructor then
  // runs without a worker and must not wait for one.
  TimeoutEvent outlives(countdown, &fired);
  outlives.setTimeout(100000);
  ctx().deinitializeProcess(); // the worker goes first; the event is freed later
}

TEST(TimeoutEventTest, ManyThreadsArmAndDestroyWhileThePoolShutsDown) {
  Err err;
  ASSERT_TRUE(ctx().initializeProcess(err));
  ASSERT_TRUE(ctx().establishClientRequestPool(err, 2));
  std::atomic<int> fired{0};
  // Holds the threads back until the four of them exist, so that they arm events at the same time.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 40; ++i) {
        TimeoutEvent e([](TimeoutEvent *, unsigned &, void *u) { ++*static_cast<std::atomic<int> *>(u); }, &fired);
        // Timeouts of 1, 2 and 3 in turn. The event is re-armed and destroyed in the same round,
        // so a worker may be attaching or firing it, or not have seen it yet.
        e.setTimeout(1 + i % 3);
        // Odd rounds pause for half a millisecond, so destruction meets the event in different
        // states.
        if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(500));
        e.setTimeout(i % 4 ? 2 : 0);
      }
    });
  go = true;
  // Lets the threads get under way first; otherwise the workers could be gone before the first
  // event is armed.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ctx().deinitializeProcess(); // workers end while events are still being made
  // Joined before fired and go leave scope, since the threads use both. The number of firings is
  // not checked, as it depends on timing.
  for (auto &t : threads) t.join();
  EXPECT_EQ(0, ctx().clientWorkerCount());
}

TEST(TimeoutEventTest, WithoutWorkersNothingHappens) {
  std::atomic<int> fired{0};
  TimeoutEvent t(countdown, &fired);
  // With no worker to take the event, arming it has no effect: it neither fires later nor counts
  // as elapsed.
  t.setTimeout(1);
  EXPECT_FALSE(t.hasElapsed());
}

void *reportToStderr(void *, const char *message) {
  // Written to stderr because EXPECT_DEATH matches its pattern against what the dying child prints
  // there.
  std::fprintf(stderr, "handler got: %s\n", message);
  return nullptr;
}

// Runs in a child process, so the handler installed there does not stay in this one. The code 0x12
// is printed with eight digits, as 0x00000012.
TEST(ContextDeathTest, LibeventFatalErrorsReachTheTerminateHandlerThenAbort) {
  EXPECT_DEATH(
      {
        ctx().installTerminateHandler(reportToStderr, nullptr);
        libeventFatalCallback(0x12);
      },
      "handler got: libevent reported fatal error 0x00000012");
}

// The event is leaked and still armed, and two workers are running when std::exit begins. The exit
// has to get past them without the normal shut-down.
TEST(ContextDeathTest, ExitWithoutShutdownDoesNotHang) {
  EXPECT_EXIT(
      {
        Err err;
        ctx().initializeProcess(err);
        ctx().establishClientRequestPool(err, 2);
        TimeoutEvent *t = new TimeoutEvent(nullptr, nullptr);
        t->setTimeout(100000);
        std::exit(err.code == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Counted in the child and handed over as its exit code: 0 means that shut-down stopped no server.
int gRegistryStops = 0;
void countRegistryStop(void *) { ++gRegistryStops; }

// A server started twice registers twice; its stop (or destructor) takes
// one entry out, so a second entry would have the shut-down stop a server
// that is gone.
TEST(ContextDeathTest, ARunningServerIsRegisteredOnce) {
  // Two registrations, one removal. If the second had added an entry, one would remain, shut-down
  // would call the stop function and the exit code would be 1.
  EXPECT_EXIT(
      {
        int server = 0;
        ctx().registerRunningServer(&server, countRegistryStop);
        ctx().registerRunningServer(&server, countRegistryStop);
        ctx().unregisterRunningServer(&server);
        ctx().deinitializeProcess();
        std::_Exit(gRegistryStops);
      },
      ::testing::ExitedWithCode(0), "");
}

// Gives a plain bool because it runs inside the child of a death test, which reports back through
// its exit code. The code and the text must both match.
bool refusedWith804() {
  Err err;
  return !ctx().initializeProcess(err) && err.code == -804 &&
         std::string(err.getErrMsg()) == "Initialization after process termination";
}

TEST(ContextDeathTest, InitialisationAfterDetachFailsWith804) {
  // The detach state lasts for the rest of the process, so it is set in a child; here it would
  // make later initialisations fail.
  EXPECT_EXIT(
      {
        ctx().processDetach(false);
        std::_Exit(refusedWith804() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// deinitialize(true) says the process is ending (libevent's global state is
// released): the process is not initialised again, by either path.
TEST(ContextDeathTest, InitialisationAfterProcessEndingFailsWith804) {
  // Each step has its own exit code from 2 to 5, so a failure tells which one went wrong; 0 needs
  // both the direct call and the initializer to be refused.
  EXPECT_EXIT(
      {
        NetworkingContextInitializerRAII init;
        ZnUtils::CharString error;
        if (!init.initializeDefault("$$temp", error)) std::_Exit(2);
        init.deinitialize(true);
        if (ctx().getDetachState() != NetworkingContext::kProcessEnding) std::_Exit(3);
        if (!refusedWith804()) std::_Exit(4);
        NetworkingContextInitializerRAII again;
        std::_Exit(!again.initializeDefault(nullptr, error) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
