// Activities, tracing, MiscUtils, the spin-wait back-off, NThreadRWLock.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "pellam_activity.h"
#include "pellam_debug.h"
#include "pellam_networking_private/SpinWait.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Exercises small runtime helpers and compares their answers with fixed codes, state bits and
// texts. The activity tests drive one object through begin, end, abort and await and then read its
// state, with a second thread only where an await may have to block. The tracing tests send their
// output through captured, which points the process-wide Debug output at a temporary file and puts
// it back, so they depend on running one after another. The remaining tests call path, number,
// back-off, lock and timing helpers directly.
TEST(ActivityTest, BeginTwiceAndRestart) {
  Activity once;
  EXPECT_TRUE(once.begin());
  EXPECT_FALSE(once.begin());
  Activity again(Activity::kKind0, Activity::kRestartable);
  EXPECT_TRUE(again.begin());
  again.end(nullptr);
  EXPECT_TRUE(again.begin());
  // The second begin took the ended bit away: had it stayed, kEnded would show here beside the
  // other two.
  EXPECT_EQ(Activity::kBegun | Activity::kGsRestartable, again.getState());
}

TEST(ActivityTest, EndWithoutCodeBecomesUnknownError) {
  Activity a;
  a.begin();
  Err noError;
  // The pointer is not null but its Err holds no error, so the activity supplies code -828 and a
  // text of its own.
  a.end(&noError);
  EXPECT_EQ(-828, a.result().code);
  EXPECT_STREQ("unknown error", a.result().getErrMsg());
  Activity::AwaitStatus status;
  a.awaitEnd(&status);
  EXPECT_EQ(Activity::kEndedAwaited, status);
}

TEST(ActivityTest, AbortAndAwait) {
  Activity running;
  running.begin();
  std::atomic<int> status{0};
  // The abort below may come before or after this thread reaches awaitEnd; both orders must give
  // kEndedAwaited.
  std::thread waiter([&] {
    Activity::AwaitStatus s;
    running.awaitEnd(&s);
    status = s;
  });
  running.abort();
  waiter.join();
  EXPECT_EQ(Activity::kEndedAwaited, status.load());
  EXPECT_STREQ("aborted", running.result().getErrMsg());
  EXPECT_EQ(-828, running.result().code);

  Activity never;
  Activity::AwaitStatus s;
  never.awaitEnd(&s);
  EXPECT_EQ(Activity::kNotBegun, s);
  // Aborting an activity that never began is final: awaitEnd then reports kAbortedBeforeBegin
  // instead of kNotBegun, and a later begin is refused.
  never.abort();
  never.awaitEnd(&s);
  EXPECT_EQ(Activity::kAbortedBeforeBegin, s);
  EXPECT_FALSE(never.begin());
  never.awaitBeganAndEnded(); // aborted: returns
}

TEST(ActivityTest, StopRequestsAndBeginEnd) {
  Activity a;
  a.begin();
  EXPECT_TRUE(a.isStillRunning(false));
  // Passing true also records a stop request. The activity still counts as running until something
  // ends it, so the answer stays true while the bit appears.
  EXPECT_TRUE(a.isStillRunning(true));
  EXPECT_TRUE(a.getState() & Activity::kStopRequested);
  a.endIfStarted();
  EXPECT_FALSE(a.isStillRunning(false));
  Activity b;
  EXPECT_TRUE(b.beginEnd());
  EXPECT_FALSE(b.beginEnd());
  EXPECT_EQ(Activity::kBegun | Activity::kEnded, b.getState());
}

// Kinds 1 and 2 carry a handler on their event: a set of the event, by the
// activity or through getEventObject, clears the ended bit; kind 0 has none.
TEST(ActivityTest, KindsOneAndTwoClearEndedWhenTheEventIsSet) {
  for (Activity::AEv kind : {Activity::kKind1, Activity::kKind2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Activity a(kind);
    EXPECT_TRUE(a.getEventObject().getInstalledNotifyHandler(nullptr, nullptr));
    // Only kind 1 needs the explicit begin; without it the state check below would fail for that
    // kind.
    if (kind == Activity::kKind1) {
      EXPECT_TRUE(a.begin());
    }
    EXPECT_EQ(Activity::kBegun, a.getState()); // kind 2 begins at once
    // Ending sets the event, and the handler on it removes kEnded again, so the state falls back
    // to kBegun alone although the event remains set.
    a.end(nullptr);
    EXPECT_TRUE(a.getEventObject().check());
    EXPECT_EQ(Activity::kBegun, a.getState());
    Activity::AwaitStatus status;
    a.awaitEnd(&status); // the event stays set
    EXPECT_EQ(Activity::kEndedAwaited, status);
  }
  Activity plain;
  EXPECT_FALSE(plain.getEventObject().getInstalledNotifyHandler(nullptr, nullptr));
  plain.begin();
  plain.end(nullptr);
  EXPECT_EQ(Activity::kBegun | Activity::kEnded, plain.getState());
}

// Runs write with the Debug output sent to a temporary file and returns what was printed. The
// output is reset before the file is read and closed, so Debug never keeps a pointer to a closed
// file.
std::string captured(const std::function<void()> &write) {
  FILE *f = tmpfile();
  Debug::setOutputForTesting(f);
  write();
  Debug::setOutputForTesting(nullptr);
  std::string text;
  rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

TEST(DebugTest, FlagsFilterClientPrints) {
  // The first argument names bits to set and the second bits to clear. The last call sets bit 1
  // again because the flags outlive this test.
  Debug::changeFlags(1, 0);
  EXPECT_NE(std::string::npos, captured([] { Debug::printClient("hello\n"); }).find("#C# "));
  Debug::changeFlags(0, 1);
  EXPECT_EQ("", captured([] { Debug::printClient("hello\n"); }));
  Debug::changeFlags(1, 0);
}

TEST(DebugTest, MemDumpOfEightBytesIsOneLine) {
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string text = captured([&] { Debug::traceMemDump(bytes, 8, "dump\n"); });
  const size_t body = text.find("addr=");
  ASSERT_NE(std::string::npos, body);
  // The search starts at "addr=", so the caller's "dump" line ahead of it does not add to the
  // newline count.
  const std::string dump = text.substr(body);
  EXPECT_NE(std::string::npos, dump.find(": 01 02 03 04  05 06 07 08  \n"));
  EXPECT_EQ(1, std::count(dump.begin(), dump.end(), '\n'));
  // A null address prints a marker with the byte count and no bytes are read.
  EXPECT_NE(std::string::npos, captured([] { Debug::traceMemDump(nullptr, 3, nullptr); }).find("addr=!NULL! bytes=3"));
}

TEST(DebugTest, TracePrefixesOnceAtLineStart) {
  const std::string text = captured([] {
    Debug::traceIt("a");
    Debug::traceIt("b\n");
    Debug::traceIt("c\n");
  });
  // Three calls make two lines: "a" leaves its line open, so "b" continues it without a second
  // prefix, and "c" starts a new one.
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '{'));
}

TEST(DebugTest, StackCaptureAndTimestamp) {
  DebugCapturedStack stack;
  Debug::captureStackTrace(stack);
  ASSERT_GE(stack.count, 1);
  const std::string first = stack.lines[0].c_str();
  // A frame may have no symbol, so both forms are accepted; rfind with position 0 tests for a
  // prefix.
  EXPECT_TRUE(first.rfind("[0] (0x", 0) == 0 || first == "(unresolved)") << first;
  const std::string stamp = captured([] { Debug::printTimestamp("t"); });
  EXPECT_EQ(0u, stamp.rfind("t timestamp ", 0));
  EXPECT_EQ('\n', stamp.back());
}

TEST(MiscUtilsTest, NumbersAndPaths) {
  int64_t v = 0;
  EXPECT_TRUE(MiscUtils::int64FromString(v, "1234567890123"));
  EXPECT_EQ(1234567890123, v);
  EXPECT_FALSE(MiscUtils::int64FromString(v, "12a"));
  EXPECT_FALSE(MiscUtils::int64FromString(v, "-5"));
  uint64_t u = 0;
  EXPECT_TRUE(MiscUtils::uint64FromString(u, "18446744073709551615"));
  // This is one above the largest 64-bit value, so it must be refused rather than wrap to 0.
  EXPECT_FALSE(MiscUtils::uint64FromString(u, "18446744073709551616"));
  // Drive-letter and "\\?\" forms count as absolute beside "/" paths, but "c:" without a separator
  // after it does not.
  const struct {
    const char *path;
    bool absolute;
  } paths[] = {{"c:\\x", true}, {"c:/x", true}, {"\\\\?\\c:\\x", true}, {"/usr/lib", true},
               {"c:", false},   {"rel/x", false}, {"", false}};
  for (const auto &p : paths) EXPECT_EQ(p.absolute, static_cast<bool>(MiscUtils::pathIsAbsolute(p.path))) << p.path;
  EXPECT_STREQ("a/b/c", MiscUtils::pathToNativeForm("a\\b/c").c_str());
  EXPECT_TRUE(MiscUtils::pathToNativeForm(nullptr).empty());
  EXPECT_STREQ("a b/c", unescapeString("a%20b%2Fc").c_str());
}

TEST(MiscUtilsTest, EraseNeverFollowsLinks) {
  PnTest::TempDir outside, dir;
  PnTest::writeFile(outside.file("keep.txt"), "precious");
  std::filesystem::create_directories(dir.file("sub/deeper"));
  PnTest::writeFile(dir.file("sub/deeper/f"), "x");
  // The link leads to a directory outside the tree being erased. Erasing must remove the link
  // itself and leave keep.txt behind it untouched.
  ASSERT_EQ(0, symlink(outside.path().c_str(), dir.file("link").c_str()));
  Err err;
  EXPECT_TRUE(MiscUtils::eraseSubdirectoryContents(err, dir.path().c_str()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ("precious", PnTest::readFile(outside.file("keep.txt")));
  EXPECT_FALSE(MiscUtils::eraseSubdirectoryContents(err, ""));
  EXPECT_EQ(-815, err.code);
  EXPECT_STREQ("path cannot be empty", err.getErrMsg());
}

TEST(BusyWaitTest, BackOffSteps) {
  // The sleep grows with the attempt number: 1 at attempt 5, 6 at attempt 10, and 40 at attempt
  // 100.
  EXPECT_EQ(1u, busyWaitSleepMs(5, 0));
  EXPECT_EQ(6u, busyWaitSleepMs(10, 0));
  EXPECT_EQ(40u, busyWaitSleepMs(100, 0));
  EXPECT_EQ(0u, busyWaitSleepMs(3, 20));
}

// A spin wait counts its attempts; past INT_MAX the counter stays negative
// and every further step is a CPU pause, not the 40 ms sleep of a large one.
TEST(BusyWaitTest, SpinStepCountsThenPausesOnceTheCounterOverflows) {
  int attempt = 1;
  Pellam::Networking::Detail::spinStep(attempt, 0);
  EXPECT_EQ(2, attempt);
  // One step from INT_MAX must land on -1 and not on a wrapped value; the three steps after it
  // leave -1 as it is.
  attempt = INT_MAX;
  Pellam::Networking::Detail::spinStep(attempt, 0);
  EXPECT_EQ(-1, attempt);
  for (int i = 0; i < 3; ++i) Pellam::Networking::Detail::spinStep(attempt, 0);
  EXPECT_EQ(-1, attempt);
}

TEST(NThreadRWLockTest, SharedAndExclusiveHolders) {
  NThreadRWLock lock;
  // The first argument asks for exclusive use and the second identifies the holder. Holders 1 and
  // 2 share the lock, so 3 gets it only after both have released.
  EXPECT_TRUE(lock.tryGetLock(false, 1));
  EXPECT_TRUE(lock.tryGetLock(false, 2));
  EXPECT_FALSE(lock.tryGetLock(true, 3));
  lock.release(1);
  lock.release(2);
  EXPECT_TRUE(lock.tryGetLock(true, 3));
  EXPECT_FALSE(lock.tryGetLock(false, 4));
}

TEST(PerfTest, TimeElapsedCountsSamples) {
  Perf::TimeElapsed timer;
  Perf::TimeElapsed::Measurement *m = Perf::TimeElapsed::Measurement::newArray(timer, true, 2);
  ASSERT_NE(nullptr, m);
  m[0].stop();
  // Ignoring a measurement finishes it, so the stop after it adds nothing and only m[0] is
  // counted.
  m[1].stopAndIgnore();
  m[1].stop();
  EXPECT_EQ(1u, timer.samples);
  delete[] m;
  EXPECT_EQ(nullptr, Perf::TimeElapsed::Measurement::newArray(timer, false, 0));
}

} // namespace
