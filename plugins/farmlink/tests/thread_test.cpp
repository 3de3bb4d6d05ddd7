// The message machinery: queued and direct delivery, the foreign-session
// check, request time-outs, posting to oneself, and the debug console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "plugins/farmlink/dr/Thread.h"
#include "plugins/farmlink/transport/FrameBudget.h"
#include "plugins/farmlink/util/DebugConsole.h"
#include "support/TestSupport.h"
#include "zuno/dr/Services.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

class Probe final : public Thread {
public:
  ~Probe() override { shutdown(); }
  int handleMessage(ThreadMessage &m) override {
    std::lock_guard<std::mutex> g(lock);
    handled.push_back(m.type);
    sessions.push_back(m.sessionId);
    return 0;
  }
  void setSession(int32_t s) { session_.store(s); }
  std::vector<int32_t> seen() {
    std::lock_guard<std::mutex> g(lock);
    return handled;
  }
  std::mutex lock;
  std::vector<int32_t> handled, sessions;
};

class ThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!privateNetwork())
      GTEST_SKIP() << "no network namespace here";
    ASSERT_EQ(a.InitNM(&a, 5000, 0, 0, 0), 0);
    ASSERT_EQ(b.InitNM(&b, 5000, 0, 0, 0), 0);
    int r = -1;
    ConnectionId listener;
    a.AcceptHosts(&listener, 20204, false, &r);
    ASSERT_EQ(r, 0);
    DrAddress addr;
    addr.octets[0] = 127;
    addr.octets[3] = 1;
    b.ConnectHost(&toA, addr, 20204, false, &r);
    ASSERT_EQ(r, 0);
    ASSERT_TRUE(eventually([&] { return a.hostCount() == 1; }));
    toB = a.getHostRecord(0).id;
    a.runThread();
    b.runThread();
  }
  Probe a, b;
  ConnectionId toA, toB;
};

TEST_F(ThreadTest, ForeignSessionsAreAnsweredNotHandled) {
  a.setSession(5);
  const char text[] = "hi";
  // Queued message of another session: b hears TM_REPLY_ERROR, a handles nothing.
  ASSERT_FALSE(b.postMessage(toA, TM_SERVER_MESSAGE, 0, 0, 0, text, sizeof text, 9));
  ASSERT_TRUE(eventually([&] {
    for (int32_t t : b.seen())
      if (t == TM_REPLY_ERROR)
        return true;
    return false;
  }));
  // A direct message of another session is dropped too, except pings and
  // start requests, which their handlers judge.
  b.SendMessage(toA, 9, TM_RENDERER_EVENT, 0, 0);
  b.SendMessage(toA, 9, TM_PING, 0, 0);
  b.SendMessage(toA, 9, TM_START_RENDER, 0, 0);
  b.SendMessage(toA, 0, TM_STOP, 0, 0); // a peer's type 0 ends nothing
  b.SendMessage(toA, 5, TM_RENDERER_EVENT_VALUE, 3, 0);
  ASSERT_TRUE(eventually([&] { return a.seen().size() == 3; }));
  const std::vector<int32_t> seen = a.seen();
  EXPECT_EQ(seen[0], TM_PING);
  EXPECT_EQ(seen[1], TM_START_RENDER);
  EXPECT_EQ(seen[2], TM_RENDERER_EVENT_VALUE);
  EXPECT_TRUE(a.isRunning());
  const size_t before = b.seen().size();
  Platform::sleepMs(100);
  EXPECT_EQ(b.seen().size(), before); // the answer was not answered again
}

TEST_F(ThreadTest, RequestWithoutAnswerTimesOut) {
  Zuno::setDRTimeScale(0.002); // 50000 ms becomes 100 ms
  Zuno::DrReply reply;
  ZnUtils::ErrorCode e = b.sendMessage(&reply, toA, TM_RENDERER_DATA_REQUEST, 0, 0, 0, "1234567890123456", 16, true);
  Zuno::setDRTimeScale(1.0);
  ASSERT_TRUE(e);
  EXPECT_STREQ(e.head()->message, "No response received for the specified timeout of 100");
  EXPECT_STREQ(e.head()->context, "Thread::sendMessage");
}

TEST_F(ThreadTest, PostingToItselfNeedsNoNetwork) {
  Probe lone; // never initialised
  EXPECT_FALSE(lone.postMessage(ConnectionId{}, TM_RUN_SESSION, 1, 2, 3, nullptr, 0));
  EXPECT_EQ(lone.processQueued(), 1);
  ASSERT_EQ(lone.seen().size(), 1u);
  EXPECT_EQ(lone.seen()[0], TM_RUN_SESSION);
  EXPECT_TRUE(lone.postMessage(ConnectionId{7, 7}, TM_PING, 0, 0, 0, nullptr, 0)); // no such peer
}

// A large peer message keeps its frame-budget bytes while it waits in the
// queue and gives them back once handled; one of a foreign session is left
// to the transport, which releases it.
TEST(ThreadQueue, AQueuedLargeMessageHoldsItsBudgetUntilHandled) {
  FrameBudget budget(64 * 1024 * 1024);
  Probe lone; // never initialised
  const auto message = [&](int32_t session, int32_t type) {
    AppMessage a;
    a.connection = ConnectionId{7, 7};
    a.sessionId = session;
    a.messageType = type;
    a.length = 8 * 1024 * 1024;
    EXPECT_TRUE(budget.take(a.length));
    a.data = std::malloc(static_cast<size_t>(a.length));
    a.charge = FrameCharge{&budget, a.length};
    return a;
  };
  AppMessage queued = message(0, TM_SERVER_STATUS);
  EXPECT_EQ(lone.onAppMessage(queued), 0);
  EXPECT_EQ(queued.data, nullptr);
  EXPECT_EQ(queued.charge.bytes, 0);
  EXPECT_EQ(budget.inUse(), 8 * 1024 * 1024) << "held while queued";
  EXPECT_EQ(lone.processQueued(), 1);
  EXPECT_EQ(budget.inUse(), 0) << "given back once handled";

  lone.setSession(5);
  AppMessage foreign = message(9, TM_SERVER_MESSAGE);
  EXPECT_EQ(lone.onAppMessage(foreign), 2);
  EXPECT_NE(foreign.data, nullptr) << "still the transport's";
  foreign.charge.release(foreign.data);
  EXPECT_EQ(budget.inUse(), 0);
  EXPECT_EQ(lone.processQueued(), 0);
}

// Writes what the console hands its sink.
class CaptureConsole final : public PConsole {
public:
  void write(const char *text, int64_t length) override { out.append(text, static_cast<size_t>(length)); }
  std::string out;
};

TEST(DebugConsole, PrefixesAndSwitchingOff) {
  char stamp[64];
  PConsole::formatTimeStamp(stamp, sizeof stamp, 2025, 2, 7, 9, 5, 3);
  EXPECT_STREQ(stamp, "[2025/Mar/7|09:05:03]");
  PConsole::formatTimeStamp(stamp, sizeof stamp, 2025, 14, 1, 0, 0, 0);
  EXPECT_STREQ(stamp, "[2025/Dec/1|00:00:00]");
  CaptureConsole c;
  c.setOptions(PConsole::kLineNumber);
  c.printLine("first");
  c.printLine("second");
  EXPECT_EQ(c.out, "   0:  first\r\n   1:  second\r\n");
  c.out.clear();
  c.setOptions(PConsole::kThreadId);
  c.print("x%d", 1);
  EXPECT_EQ(c.out.rfind("[TID:0x", 0), 0u);
  EXPECT_NE(c.out.find("] x1\r\n"), std::string::npos);
  c.out.clear();
  c.setEnabled(false);
  c.print("gone");
  EXPECT_TRUE(c.out.empty());
}

} // namespace
