// The message machinery: queued and direct delivery, the foreign-session
// check, request time-outs, posting to oneself, and the debug console.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/farmlink/dr/Thread.h"
#include "plugins/farmlink/platform/Sync.h"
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
    return answer.load();
  }
  ZnUtils::PStream *getStream(ConnectionId, uint32_t, uint32_t, const uint8_t *, int32_t, bool asSink) override {
    return asSink ? nullptr : source;
  }
  void setSession(int32_t s) { session_.store(s); }
  int isAborted() override { return aborted.load() ? 1 : 0; }
  std::atomic<bool> aborted{false};
  std::atomic<int> answer{0}; ///< what handleMessage answers
  std::vector<int32_t> seen() {
    std::lock_guard<std::mutex> g(lock);
    return handled;
  }
  std::mutex lock;
  std::vector<int32_t> handled, sessions;
  ZnUtils::PStream *source = nullptr; ///< what a peer's stream request reads
};

/// A source that gives its bytes a piece at a time, pauseMs before each
/// piece, and waits stallMs once before piece stallAt.
class PacedSource final : public ZnUtils::PStream {
public:
  PacedSource(std::vector<uint8_t> bytes, int32_t piece, uint32_t pauseMs, int stallAt = -1, uint32_t stallMs = 0)
      : bytes_(std::move(bytes)), piece_(piece), pauseMs_(pauseMs), stallAt_(stallAt), stallMs_(stallMs) {}
  ZnUtils::ErrorCode Open() override { return {}; }
  ZnUtils::ErrorCode Close() override { return {}; }
  ZnUtils::ErrorCode Flush() override { return {}; }
  ZnUtils::ErrorCode Write(const void *, int32_t, int32_t *) override { return ZnUtils::ErrorCode("PacedSource", 0, "read only"); }
  ZnUtils::ErrorCode WriteString(const char *) override { return ZnUtils::ErrorCode("PacedSource", 0, "read only"); }
  ZnUtils::ErrorCode Read(void *data, int32_t size, int32_t *read) override {
    Platform::sleepMs(pieces_++ == stallAt_ ? stallMs_ : pauseMs_);
    const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>({left, size, piece_}));
    std::memcpy(data, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    *read = n;
    return {};
  }
  ZnUtils::ErrorCode Seek(int64_t position) override {
    position_ = position;
    return {};
  }
  ZnUtils::ErrorCode SeekOff(int64_t offset) override { return Seek(position_ + offset); }
  ZnUtils::ErrorCode SeekEnd(int64_t offset) override { return Seek(static_cast<int64_t>(bytes_.size()) + offset); }
  int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t getPosition() override { return position_.load(); }
  int isEof() override { return position_ >= static_cast<int64_t>(bytes_.size()); }
  int isOpen() override { return 1; }

private:
  std::vector<uint8_t> bytes_;
  int32_t piece_;
  uint32_t pauseMs_;
  int stallAt_;
  uint32_t stallMs_;
  int pieces_ = 0;
  std::atomic<int64_t> position_{0};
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
  // Direct messages of another session reach the handler (its handlers
  // judge the session); a peer's type 0 is never handed up.
  b.SendMessage(toA, 9, TM_RENDERER_EVENT, 0, 0);
  b.SendMessage(toA, 9, TM_PING, 0, 0);
  b.SendMessage(toA, 9, TM_START_RENDER, 0, 0);
  b.SendMessage(toA, 0, TM_STOP, 0, 0); // a peer's type 0 ends nothing
  b.SendMessage(toA, 5, TM_RENDERER_EVENT_VALUE, 3, 0);
  ASSERT_TRUE(eventually([&] { return a.seen().size() == 4; }));
  const std::vector<int32_t> seen = a.seen();
  EXPECT_EQ(seen[0], TM_RENDERER_EVENT);
  EXPECT_EQ(seen[1], TM_PING);
  EXPECT_EQ(seen[2], TM_START_RENDER);
  EXPECT_EQ(seen[3], TM_RENDERER_EVENT_VALUE);
  EXPECT_EQ(a.sessions[0], 9);
  EXPECT_TRUE(a.isRunning());
  const size_t before = b.seen().size();
  Platform::sleepMs(100);
  EXPECT_EQ(b.seen().size(), before); // the answer was not answered again
}

// A request's answer is a TM_REPLY_* of the asked peer naming the request:
// a message of another type whose param1 equals the request's type is
// handled as what it is while the wait goes on.
TEST_F(ThreadTest, OnlyAReplyAnswersARequest) {
  std::thread server([&] {
    Platform::sleepMs(100);
    a.postMessage(toB, TM_SERVER_MESSAGE, TM_RENDERER_DATA_REQUEST, 0, 0, "not it", 7);
    Platform::sleepMs(100);
    a.postMessage(toB, TM_REPLY_OK, TM_RENDERER_DATA_REQUEST, 0, 0, "answer", 7);
  });
  Zuno::DrReply reply;
  ZnUtils::ErrorCode e =
      b.sendMessage(&reply, toA, TM_RENDERER_DATA_REQUEST, 0, 0, 0, "1234567890123456", 16, true);
  server.join();
  ASSERT_FALSE(e) << e.getText().c_str();
  EXPECT_EQ(reply.info.type, TM_REPLY_OK);
  ASSERT_EQ(reply.length, 7);
  EXPECT_STREQ(static_cast<const char *>(reply.data), "answer");
  std::free(reply.data);
  EXPECT_EQ(b.seen(), std::vector<int32_t>{TM_SERVER_MESSAGE});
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

// The scene stream's bound is a time without progress: a stream that keeps
// arriving is received whole however long it takes (here twice the bound),
// one whose bytes stop for longer than the bound is cancelled. Time scale
// 0.0005: the bound is 300 ms.
TEST_F(ThreadTest, StreamBoundIsATimeWithoutProgress) {
  Zuno::setDRTimeScale(0.0005);
  const uint32_t bound = scaledMs(kSceneStreamStallMs);
  ASSERT_EQ(bound, 300u);
  const std::vector<uint8_t> scene = patternBytes(40 * 1000, 3);
  struct {
    const char *name;
    PacedSource source;
    int received;
  } cases[] = {
      {"slow but steady", PacedSource(scene, 1000, bound / 20), 1},
      {"stalled half-way", PacedSource(scene, 1000, 1, 20, bound * 5 / 2), 0},
  };
  for (auto &c : cases) {
    b.source = &c.source;
    MemoryStream sink;
    ThreadMessage end;
    const int received = a.receiveStream(&end, toB, kStreamScene, nullptr, 0, &sink, bound);
    // (Waits for a read still sleeping in the source, then lets it go.)
    b.CloseAllStreams();
    EXPECT_EQ(received, c.received) << c.name;
    if (c.received) {
      EXPECT_EQ(end.type, TM_PROCESS_STREAM) << c.name;
      EXPECT_EQ(sink.bytes(), scene) << c.name;
    } else {
      EXPECT_EQ(sink.bytes().size(), 20u * 1000) << c.name; // what came before the stall
    }
  }
  Zuno::setDRTimeScale(1.0);
}

TEST_F(ThreadTest, PostingToItselfNeedsNoNetwork) {
  Probe lone; // never initialised
  EXPECT_FALSE(lone.postMessage(ConnectionId{}, TM_RUN_SESSION, 1, 2, 3, nullptr, 0));
  EXPECT_EQ(lone.processQueued(), 1);
  ASSERT_EQ(lone.seen().size(), 1u);
  EXPECT_EQ(lone.seen()[0], TM_RUN_SESSION);
  EXPECT_TRUE(lone.postMessage(ConnectionId{7, 7}, TM_PING, 0, 0, 0, nullptr, 0)); // no such peer
}

// A wait that wakes up to an abort fails, even when a message came with
// it; the message stays queued, and a queued message is taken at once.
TEST(ThreadQueue, AnAbortEndsTheWaitAndLeavesTheMessageQueued) {
  Probe lone;
  lone.aborted.store(true);
  std::thread poster([&] {
    Platform::sleepMs(20);
    lone.postMessage(ConnectionId{}, TM_RUN_SESSION, 0, 0, 0, nullptr, 0);
  });
  ThreadMessage m;
  ZnUtils::ErrorCode error;
  const bool got = lone.getMessage(m, 5000, &error);
  poster.join();
  EXPECT_FALSE(got);
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error.getText().c_str()).find("Rendering aborted while waiting for network message"),
            std::string::npos);
  EXPECT_TRUE(lone.getMessage(m, 5000, nullptr)); // queued: taken before the abort is looked at
  EXPECT_EQ(m.type, TM_RUN_SESSION);
}

// The message thread runs a handler outside the send lock: another thread
// asks and waits meanwhile, and it is that thread which takes its answer.
namespace {
class SlowHandler final : public Thread {
public:
  ~SlowHandler() override { shutdown(); }
  int handleMessage(ThreadMessage &m) override {
    if (m.type == TM_RUN_SESSION) {
      entered.store(true);
      for (int i = 0; i < 1000 && !release.load(); ++i)
        Platform::sleepMs(5);
    }
    return 0;
  }
  std::atomic<bool> entered{false}, release{false};
};
} // namespace

TEST(ThreadQueue, ARequestIsAnsweredWhileTheMessageThreadHandles) {
  Zuno::setDRTimeScale(0.02); // a request that misses its answer fails within a second
  SlowHandler lone; // never initialised: everything goes through its own queue
  lone.runThread();
  lone.postMessage(ConnectionId{}, TM_RUN_SESSION, 0, 0, 0, nullptr, 0);
  ASSERT_TRUE(eventually([&] { return lone.entered.load(); }, 5000));
  // The answer is queued before the request; the asking thread must find it.
  lone.postMessage(ConnectionId{}, TM_REPLY_OK, TM_GET_SCENE, 0, 0, nullptr, 0);
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    Zuno::DrReply reply;
    answered.store(!lone.sendMessage(&reply, ConnectionId{}, TM_GET_SCENE, 0, 0, 0, nullptr, 0, true));
  });
  const bool inTime = eventually([&] { return answered.load(); }, 3000);
  lone.release.store(true);
  asker.join();
  Zuno::setDRTimeScale(1.0);
  EXPECT_TRUE(inTime);
  EXPECT_TRUE(answered.load());
}

// An idle message thread holds the send lock while it waits for a message
// (20 s here), but lets a thread that asks for it in at once.
TEST(ThreadQueue, AnIdleMessageThreadLetsARequestIn) {
  SlowHandler lone; // never initialised
  lone.runThread();
  Platform::sleepMs(30);
  for (int i = 0; i < 3; ++i) {
    const uint32_t start = Platform::getTickCount();
    lone.sendLock().lock();
    const uint32_t took = Platform::getTickCount() - start;
    lone.sendLock().unlock();
    EXPECT_LT(took, 1000u) << "try " << i;
    Platform::sleepMs(10);
  }
}

// waitForEvent: the waiting thread handles what arrives, in order, until a
// handler signals the event; between looks at the event it waits for one
// message (up to the reply time-out), so an event signalled elsewhere is
// seen after the next message; an abort ends the wait at once.
namespace {
class EventWaiter final : public Thread {
public:
  ~EventWaiter() override { shutdown(); }
  int handleMessage(ThreadMessage &m) override {
    {
      std::lock_guard<std::mutex> g(lock);
      handled.push_back(m.type);
      onWaiter.push_back(std::this_thread::get_id() == waiter);
    }
    if (m.type == TM_RUN_SESSION)
      done.set();
    return 0;
  }
  int isAborted() override { return aborted.load() ? 1 : 0; }
  int wait() {
    waiter = std::this_thread::get_id();
    sendLock().lock();
    return waitForEvent(done);
  }
  Platform::Event done;
  std::atomic<bool> aborted{false};
  std::thread::id waiter;
  std::mutex lock;
  std::vector<int32_t> handled;
  std::vector<bool> onWaiter;
};
} // namespace

TEST(ThreadQueue, WaitForEventHandlesMessagesUntilSignalled) {
  {
    EventWaiter w; // never initialised
    std::thread poster([&] {
      Platform::sleepMs(30);
      w.postMessage(ConnectionId{}, TM_PING, 0, 0, 0, nullptr, 0);
      w.postMessage(ConnectionId{}, TM_RUN_SESSION, 0, 0, 0, nullptr, 0);
      w.postMessage(ConnectionId{}, TM_SERVER_STATUS, 0, 0, 0, nullptr, 0);
    });
    EXPECT_EQ(w.wait(), 1);
    poster.join();
    EXPECT_EQ(w.handled, (std::vector<int32_t>{TM_PING, TM_RUN_SESSION}));
    EXPECT_EQ(w.onWaiter, (std::vector<bool>{true, true}));
    EXPECT_EQ(w.processQueued(), 1); // the message after the signal stays queued
  }
  {
    EventWaiter w;
    const uint32_t start = Platform::getTickCount();
    std::thread other([&] {
      Platform::sleepMs(150); // past the first look: the waiter waits for a message
      w.done.set();
      Platform::sleepMs(300);
      w.postMessage(ConnectionId{}, TM_PING, 0, 0, 0, nullptr, 0);
    });
    EXPECT_EQ(w.wait(), 1);
    const uint32_t took = Platform::getTickCount() - start;
    other.join();
    EXPECT_GE(took, 440u) << "the wait for a message lasts up to the reply time-out";
    EXPECT_EQ(w.handled, std::vector<int32_t>{TM_PING});
  }
  {
    EventWaiter w;
    const uint32_t start = Platform::getTickCount();
    std::thread aborter([&] {
      Platform::sleepMs(100);
      w.aborted.store(true);
    });
    EXPECT_EQ(w.wait(), 0);
    aborter.join();
    EXPECT_LT(Platform::getTickCount() - start, 2000u) << "an abort is not held by the message wait";
    EXPECT_TRUE(w.handled.empty());
  }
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

// With a session of its own, a queued message of any other session, 0
// among them, is not taken; one of its own session is. A direct message is
// handled at once, and the handler's non-zero answer is passed on as 1 (a
// shared-memory reader stops on it), its 0 as 0.
TEST(ThreadQueue, SessionsAndTheDirectHandlersAnswer) {
  Probe lone; // never initialised: the error answer goes nowhere
  lone.setSession(5);
  const auto message = [](int32_t session, int32_t type, int32_t mode) {
    AppMessage a;
    a.connection = ConnectionId{7, 7};
    a.sessionId = session;
    a.messageType = type;
    a.deliveryMode = mode;
    return a;
  };
  for (const int32_t other : {0, 9}) {
    AppMessage foreign = message(other, TM_SERVER_MESSAGE, 0);
    EXPECT_EQ(lone.onAppMessage(foreign), 2) << other;
    EXPECT_EQ(lone.processQueued(), 0) << other;
  }
  AppMessage own = message(5, TM_SERVER_MESSAGE, 0);
  EXPECT_EQ(lone.onAppMessage(own), 0);
  EXPECT_EQ(lone.processQueued(), 1);

  const struct {
    int answer;
    int passed;
  } rows[] = {{0, 0}, {1, 1}, {2, 1}};
  for (const auto &row : rows) {
    lone.answer.store(row.answer);
    AppMessage direct = message(5, TM_PING, 1);
    EXPECT_EQ(lone.onAppMessage(direct), row.passed) << row.answer;
  }
  EXPECT_EQ(lone.seen(), (std::vector<int32_t>{TM_SERVER_MESSAGE, TM_PING, TM_PING, TM_PING}));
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
  // All three prefixes: line number, thread id, then the time stamp.
  CaptureConsole all;
  all.setOptions(PConsole::kLineNumber | PConsole::kThreadId | PConsole::kTimeStamp);
  all.printLine("t");
  EXPECT_EQ(all.out.rfind("   0:  [TID:0x", 0), 0u) << all.out;
  const size_t stampAt = all.out.find("] [");
  ASSERT_NE(stampAt, std::string::npos) << all.out;
  EXPECT_NE(all.out.find("]    t\r\n", stampAt + 3), std::string::npos) << all.out;
  c.out.clear();
  c.setEnabled(false);
  c.print("gone");
  EXPECT_TRUE(c.out.empty());
}

} // namespace
