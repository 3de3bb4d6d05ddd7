// Event loop engine: the notification record, delivery across threads and
// split receives, doEvents states, loop exit, events, timers, work events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include <event2/event.h>

#include "TestSupport.h"
#include "pellam_eventloop.h"
#include "pellam_networking_private/EventLoopInternal.h"
#include "pellam_networking_private/WorkEvents.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Runs real engines and watches what comes out of the socket channel that carries 12-byte records
// to the worker. LoopThread is the usual harness: its thread initializes the engine, runs the loop
// and shuts the engine down, while its callbacks store what they receive under a lock and the
// tests poll those lists. Events meant for the worker are constructed before start, since the
// engine makes them during its initialization. Other tests initialize an engine without running
// its loop, which leaves the channel unread so that it can be filled.
struct Received {
  int command;
  int value;
  uint64_t payload;
};

/// An engine run by a plain std::thread in doEvents(kRunLoop).
class LoopThread : public IEventLoopThread {
public:
  EventLoopEngine engine;
  // Guards received and fired, which the worker appends to while the test thread reads them.
  std::mutex lock;
  std::vector<Received> received;
  std::vector<std::pair<EventLoopEvent *, bool>> fired;
  // Runs on the worker. Like onStart it is set before start, because nothing protects a later
  // assignment.
  std::function<void(EventLoopEvent *, bool)> onEvent;
  std::function<void()> onStart;
  // Set on failure too, so start does not wait in vain; done then tells the two outcomes apart.
  std::atomic<bool> ready{false};
  std::atomic<bool> done{false};
  std::thread thread;

  EventLoopEngine *getEventLoopEngine() override { return &engine; }
  pmbool notificationReceived(int command, int value, uint64_t payload) override {
    // Commands from kCmdFirstOwn up belong to the thread class and are stored. The lower ones are
    // the engine's own and go to the base class, without which exits and event signals would not
    // be handled.
    if (command >= EventLoopEngine::kCmdFirstOwn) {
      std::lock_guard<std::mutex> g(lock);
      received.push_back({command, value, payload});
      return true;
    }
    return IEventLoopThread::notificationReceived(command, value, payload);
  }
  void onEventLoopEvent(EventLoopEvent *event, pmbool timedOut) override {
    {
      // The inner block frees the lock before onEvent runs. A handler may hold the worker for a
      // long time, and the counting methods would block with it.
      std::lock_guard<std::mutex> g(lock);
      fired.emplace_back(event, static_cast<bool>(timedOut));
    }
    if (onEvent) onEvent(event, timedOut);
  }

  void start() {
    thread = std::thread([this] {
      if (!engine.initializeOnWorker(nullptr, this)) {
        // done is set before ready, so a test that sees ready after a failed start also sees done.
        done = true;
        ready = true;
        return;
      }
      // Runs on the worker after initialization but before the loop, which allows worker-only
      // calls such as starting timers. ready follows it, so its effects are in place when start
      // returns.
      if (onStart) onStart();
      ready = true;
      engine.doEvents(EventLoopEngine::kRunLoop);
      // Shutdown happens on the same thread that initialized the engine and ran the loop, and done
      // is set only once it has finished.
      engine.shutdownOnWorker();
      done = true;
    });
    PnTest::waitUntil([this] { return ready.load(); });
  }
  // May be called again, or after a test has joined the thread itself: the joinable check then
  // skips the join.
  void stop() {
    engine.requestLoopExit();
    if (thread.joinable()) thread.join();
  }
  // The thread uses the engine and the other members, so it must be joined before they are
  // destroyed.
  ~LoopThread() { stop(); }
  size_t receivedCount() {
    std::lock_guard<std::mutex> g(lock);
    return received.size();
  }
  size_t firedCount() {
    std::lock_guard<std::mutex> g(lock);
    return fired.size();
  }
};

TEST(NotificationRecord, LayoutAndValueCut) {
  unsigned char out[12];
  // The first byte holds the command shifted left by 3 plus the top two value bits: 5 * 8 + 3 =
  // 0x2B. The other 24 value bits follow, high byte first, and the payload is stored low byte
  // first, so 258 becomes 02 01.
  EventLoopEngine::encodeNotification(5, 0x3FFFFFF, 258, out);
  const unsigned char expected[12] = {0x2B, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(out, expected, 12));
  // 0x7000000 has bits 24 to 26 set. Only 26 value bits fit, so bit 26 is dropped and does not
  // spill into the command.
  EventLoopEngine::encodeNotification(4, 0x7000000, 0, out);
  EXPECT_EQ(0x23, out[0]); // command 4, value bits 24-25 = 3
  EXPECT_EQ(0, out[1]);
}

TEST(EventLoopEngineTest, DeliversOwnCommandsFromOtherThreadsInOrder) {
  LoopThread t;
  t.start();
  ASSERT_FALSE(t.done.load());
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s)
    senders.emplace_back([&t, s] {
      // The value carries sender and position: 3049 is record 49 of sender 3, which the check
      // below splits again with / and % 1000.
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(t.engine.sendNotify(4, s * 1000 + i, 0x0102030405060708ull));
    });
  for (auto &s : senders) s.join();
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.receivedCount() == 200; }));
  std::lock_guard<std::mutex> g(t.lock);
  // Starts at -1 so that position 0 passes the greater-than test. Order between different senders
  // is not checked, as their records may interleave.
  int last[4] = {-1, -1, -1, -1};
  for (const Received &r : t.received) {
    EXPECT_EQ(0x0102030405060708ull, r.payload);
    const int s = r.value / 1000;
    EXPECT_GT(r.value % 1000, last[s]); // each sender's records stay in order
    last[s] = r.value % 1000;
  }
}

TEST(EventLoopEngineTest, SendersRacingTheShutdownFailCleanly) {
  auto t = std::make_unique<LoopThread>();
  // Constructed before start so that it gets its record, and declared after t so that it is
  // destroyed while the engine still exists.
  EventLoopEvent e(t->engine, EventLoopEvent::kSignalOnly);
  t->start();
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s)
    senders.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 500; ++i) {
        // The results are ignored because during the race a send may succeed or fail; only after
        // the shutdown must both calls return false.
        t->engine.sendNotify(5, i, 0);
        e.signal(static_cast<uint64_t>(i));
      }
    });
  // Releases the four senders together, and the 2 ms pause lets some sends go through before the
  // channel closes.
  go = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  t->stop(); // the worker shuts the channel while senders still send
  for (auto &s : senders) s.join();
  EXPECT_FALSE(t->engine.sendNotify(5, 0, 0));
  EXPECT_FALSE(e.signal());
}

TEST(EventLoopEngineTest, ShutdownIsNotHeldByASenderWaitingForRoom) {
  // This thread is the worker and never reads: with the channel full, a
  // sender waits for room holding the send lock, for up to 20 s here.
  struct Idle : IEventLoopThread {
    EventLoopEngine engine;
    EventLoopEngine *getEventLoopEngine() override { return &engine; }
  } idle;
  ASSERT_TRUE(idle.engine.initializeOnWorker(nullptr, &idle));
  // Far longer than the 5 s allowed for the shutdown below, so a shutdown that waits for the
  // sender cannot pass by luck.
  idle.engine.setSendTimeout(20000);
  Pellam::Networking::Detail::EngineRecord *rec = idle.engine.internals();
  unsigned char record[EventLoopEngine::kRecordSize];
  EventLoopEngine::encodeNotification(5, 0, 0, record);
  // Writes straight to the socket without waiting, past sendNotify, until a whole record no longer
  // fits.
  while (::send(rec->sendSocket.load(), record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) ==
         static_cast<ssize_t>(sizeof record)) {
  }
  std::atomic<int> sent{-1};
  std::thread sender([&] { sent = idle.engine.sendNotify(5, 1, 0) ? 1 : 0; });
  // A lock that cannot be taken while sent is still -1 shows the sender inside its send. If the
  // lock is free it is given back at once and the check repeats.
  ASSERT_TRUE(PnTest::waitUntil([&] {
    if (!rec->sendLock.try_lock()) return sent.load() < 0;
    rec->sendLock.unlock();
    return false;
  }));
  // Held, the shutdown would take the sender's 20 s; it must not wait for it.
  auto shutdown = std::async(std::launch::async, [&] { idle.engine.shutdownOnWorker(); });
  EXPECT_EQ(std::future_status::ready, shutdown.wait_for(std::chrono::seconds(5)));
  shutdown.get();
  sender.join();
  // The sender did not get its record through: the closing channel ended its wait with a failure.
  EXPECT_EQ(0, sent.load());
  EXPECT_FALSE(idle.engine.sendNotify(5, 2, 0));
}

TEST(EventLoopEngineTest, RecordsSplitOverThreeReceivesArriveOnceInOrder) {
  LoopThread t;
  t.start();
  unsigned char bytes[24];
  EventLoopEngine::encodeNotification(6, 111, 1, bytes);
  EventLoopEngine::encodeNotification(7, 222, 2, bytes + 12);
  // Writing to the raw socket lets the test choose where the byte stream is cut, which sendNotify
  // would not allow.
  const int fd = t.engine.internals()->sendSocket.load();
  ASSERT_GE(fd, 0);
  // The pieces are 5, 12 and 7 bytes. The second one completes the first record with 7 bytes and
  // brings the first 5 of the next, so the reader has to keep a partial record twice.
  const size_t cuts[4] = {0, 5, 17, 24};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(static_cast<ssize_t>(cuts[i + 1] - cuts[i]), send(fd, bytes + cuts[i], cuts[i + 1] - cuts[i], 0));
    // The pause gives the worker time to read each piece by itself; sent back to back they could
    // arrive joined.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.receivedCount() >= 2; }));
  // Leaves time for a wrongly repeated record to show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard<std::mutex> g(t.lock);
  ASSERT_EQ(2u, t.received.size());
  EXPECT_EQ(6, t.received[0].command);
  EXPECT_EQ(111, t.received[0].value);
  EXPECT_EQ(1u, t.received[0].payload);
  EXPECT_EQ(7, t.received[1].command);
  EXPECT_EQ(222, t.received[1].value);
}

TEST(EventLoopEngineTest, DoEventsRefusesBadTypesAndASecondRun) {
  EventLoopEngine idle;
  EXPECT_EQ(EventLoopEngine::kDoEvNoEvents, idle.doEvents(EventLoopEngine::kRunLoop)); // no base
  LoopThread t;
  t.start();
  // 0 and 4 lie just outside the valid types 1 to 3.
  EXPECT_EQ(EventLoopEngine::kDoEvFailed, t.engine.doEvents(static_cast<EventLoopEngine::DoEventsType>(0)));
  EXPECT_EQ(EventLoopEngine::kDoEvFailed, t.engine.doEvents(static_cast<EventLoopEngine::DoEventsType>(4)));
  // Waits until the worker is inside its loop; before that the second doEvents would not meet a
  // running one.
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.engine.internals()->doEventsState.load() == 2; }));
  EXPECT_EQ(EventLoopEngine::kDoEvFailed, t.engine.doEvents(EventLoopEngine::kPollOnce));
}

TEST(EventLoopEngineTest, ExitFromAnotherThreadEndsTheLoopAndIdleExitDoesNothing) {
  LoopThread t;
  t.start();
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.engine.internals()->doEventsState.load() == 2; }));
  t.engine.exitDoEventsLoop();
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.done.load(); }));
  // Joined here, so the stop in the destructor finds nothing left to join.
  t.thread.join();

  // Without a running loop the call changes nothing.
  EventLoopEngine engine;
  struct Owner : IEventLoopThread {
    EventLoopEngine *e;
    EventLoopEngine *getEventLoopEngine() override { return e; }
  } owner;
  // Must be set before the engine is initialized, which refuses an owner whose getEventLoopEngine
  // returns another engine.
  owner.e = &engine;
  event_base *base = event_base_new();
  ASSERT_TRUE(engine.initializeOnWorker(base, &owner));
  engine.exitDoEventsLoop();
  EXPECT_EQ(0, engine.internals()->doEventsState.load());
  // A poll that still succeeds shows that the idle exit left no request behind.
  EXPECT_EQ(EventLoopEngine::kDoEvOk, engine.doEvents(EventLoopEngine::kPollOnce));
  engine.shutdownOnWorker();
  event_base_free(base); // not owned by the engine
}

TEST(EventLoopEngineTest, EarlyExitRequestIsNotLost) {
  LoopThread t;
  // Here the request comes before doEvents is entered, so the engine has to remember it; otherwise
  // the loop would run on.
  t.onStart = [&t] { t.engine.requestLoopExit(); }; // before the loop runs
  t.start();
  EXPECT_TRUE(PnTest::waitUntil([&] { return t.done.load(); }));
}

TEST(EventLoopEngineTest, SendingToAStuckWorkerGivesUp) {
  EventLoopEngine engine;
  struct Owner : IEventLoopThread {
    EventLoopEngine *e;
    EventLoopEngine *getEventLoopEngine() override { return e; }
  } owner;
  owner.e = &engine;
  ASSERT_TRUE(engine.initializeOnWorker(nullptr, &owner)); // nobody runs the loop
  // Each send waits at most 20 ms for room, which keeps the final, failing one short.
  engine.setSendTimeout(20);
  int sent = 0;
  while (engine.sendNotify(4, 0, 0) && sent < 1000000) ++sent;
  EXPECT_GT(sent, 0);
  // The upper bound stops the test from looping on if the channel never filled.
  EXPECT_LT(sent, 1000000); // the channel filled up and the send gave up
  engine.shutdownOnWorker();
}

TEST(EventLoopEngineTest, InitializeRefusesAForeignOwner) {
  EventLoopEngine a, b;
  struct Owner : IEventLoopThread {
    EventLoopEngine *e;
    EventLoopEngine *getEventLoopEngine() override { return e; }
  } owner;
  // The owner answers with b, so a must refuse it; a null owner is refused as well.
  owner.e = &b;
  EXPECT_FALSE(a.initializeOnWorker(nullptr, &owner));
  EXPECT_FALSE(a.initializeOnWorker(nullptr, nullptr));
  EXPECT_FALSE(a.sendNotify(4, 0, 0)); // no channel
}

TEST(EventLoopEventTest, ValueQueue) {
  EventLoopEngine engine;
  EventLoopEvent e(engine, EventLoopEvent::kPlain); // pending: the worker has not started
  uint64_t v = 0;
  EXPECT_EQ(EventLoopEvent::kPopEmpty, e.popValue(v));
  // Each push goes to the front, so 8 comes out before 7. The pop result tells whether values
  // remain: kPopMore for 8, kPopLast for 7, then kPopEmpty.
  e.pushValueAtFront(7);
  e.pushValueAtFront(8);
  EXPECT_EQ(EventLoopEvent::kPopMore, e.popValue(v));
  EXPECT_EQ(8u, v);
  EXPECT_EQ(EventLoopEvent::kPopLast, e.popValue(v));
  EXPECT_EQ(7u, v);
  EXPECT_EQ(EventLoopEvent::kPopEmpty, e.popValue(v));
}

TEST(EventLoopEventTest, InactivityTimeoutArguments) {
  EventLoopEngine engine;
  EventLoopEvent oneShot(engine, EventLoopEvent::kOneShotTimer);
  EventLoopEvent inactivity(engine, EventLoopEvent::kInactivity);
  // Two separate refusals: a negative time-out, and an event that was not made with kInactivity.
  EXPECT_FALSE(inactivity.setInactivityTimeout(-1));
  EXPECT_FALSE(oneShot.setInactivityTimeout(100));
  EXPECT_TRUE(inactivity.setInactivityTimeout(100));
}

TEST(EventLoopEventTest, PendingEventsAreMadeOnTheWorkerAndSignalled) {
  LoopThread t;
  EventLoopEvent plain(t.engine, EventLoopEvent::kPlain);
  EventLoopEvent signalOnly(t.engine, EventLoopEvent::kSignalOnly);
  EventLoopEvent timer(t.engine, EventLoopEvent::kOneShotTimer);
  t.start();
  // Ids follow the order in which the pending events were constructed, counted from 0.
  EXPECT_EQ(0, plain.getId());
  EXPECT_EQ(1, signalOnly.getId());
  EXPECT_TRUE(plain.signal());
  EXPECT_TRUE(signalOnly.signal(42));
  EXPECT_FALSE(timer.signal()); // one-shot timers cannot be signalled
  // Exactly two firings are expected, since the refused timer signal must not produce one.
  ASSERT_TRUE(PnTest::waitUntil([&] { return t.firedCount() == 2; }));
  std::lock_guard<std::mutex> g(t.lock);
  EXPECT_EQ(&plain, t.fired[0].first);
  EXPECT_FALSE(t.fired[0].second);
  EXPECT_EQ(&signalOnly, t.fired[1].first);

  // Made on another thread while the worker runs: no record.
  EventLoopEvent late(t.engine, EventLoopEvent::kPlain);
  EXPECT_FALSE(late.hasRecord());
  EXPECT_FALSE(late.signal());
}

TEST(EventLoopEventTest, OneShotTimerFiresOnceAndRestartsFromItsCallback) {
  LoopThread t;
  EventLoopEvent timer(t.engine, EventLoopEvent::kOneShotTimer);
  std::atomic<int> firings{0};
  t.onEvent = [&](EventLoopEvent *e, bool timedOut) {
    EXPECT_TRUE(timedOut);
    // Only the first firing starts the timer again, so the total must stop at 2.
    if (++firings == 1) {
      timeval again{0, 1000};
      EXPECT_TRUE(e->startTimer(again)); // applied when the callback ends
    }
  };
  t.onStart = [&] {
    timeval tv{0, 1000};
    EXPECT_TRUE(timer.startTimer(tv));
  };
  t.start();
  ASSERT_TRUE(PnTest::waitUntil([&] { return firings.load() == 2; }));
  // Many times the 1 ms interval, so an unwanted third firing would have time to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(2, firings.load());
}

// A start outside the callback arms that start alone: callEventAdd then
// adds the event with the stored time-out, none here, so it never fires
// again by itself.
TEST(EventLoopEventTest, StartOutsideTheCallbackLeavesTheStoredTimeOut) {
  LoopThread t;
  EventLoopEvent plain(t.engine, EventLoopEvent::kPlain);
  std::atomic<int> firings{0};
  t.onEvent = [&](EventLoopEvent *e, bool timedOut) {
    // Only time-outs are counted, and the first one adds the event again through callEventAdd.
    if (timedOut && ++firings == 1) e->callEventAdd();
  };
  t.onStart = [&] {
    // Starts the event on the worker with a 20 ms time-out. The 150 ms wait below would be long
    // enough for several more firings if that value had been kept.
    timeval tv{0, 20000};
    EXPECT_TRUE(plain.startTimer(tv));
  };
  t.start();
  ASSERT_TRUE(PnTest::waitUntil([&] { return firings.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(1, firings.load());
}

// A loop exit asked for from another thread is not lost on a channel that
// stays full longer than a send may wait: nothing else would end the loop.
// The worker is held in an event callback while the channel is filled; the
// exit is asked for with sends that give up after 100 ms, and the worker is
// let go only after 400 ms.
TEST(EventLoopEngineTest, LoopExitGetsThroughAFullChannel) {
  LoopThread t;
  EventLoopEvent holder(t.engine, EventLoopEvent::kSignalOnly);
  // 0 means the callback has not run, 1 that it holds the worker, and 2 that the test lets it go.
  std::atomic<int> gate{0};
  t.onEvent = [&](EventLoopEvent *, bool) {
    gate.store(1);
    // Gives up after about 10 s, so the worker can be joined even when an assertion leaves the
    // test early.
    for (int i = 0; i < 1000 && gate.load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  t.start();
  ASSERT_TRUE(holder.signal());
  ASSERT_TRUE(PnTest::waitUntil([&] { return gate.load() == 1; }));
  // With no waiting allowed, the first send that finds no room fails at once and ends the filling.
  t.engine.setSendTimeout(0);
  int filled = 0;
  while (filled < 1000000 && t.engine.sendNotify(EventLoopEngine::kCmdFirstOwn, 0, 0)) ++filled;
  ASSERT_LT(filled, 1000000);
  // Shows that the sends stopped because the channel was full and not because it had closed.
  ASSERT_TRUE(t.engine.isChannelOpen());
  t.engine.setSendTimeout(100);
  // Asked from a thread of its own, because the request may block until the worker reads again.
  std::thread asker([&] { t.engine.requestLoopExit(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(t.done.load());
  gate.store(2);
  asker.join();
  for (int i = 0; i < 1000 && !t.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!t.done.load()) {
    // The exit was dropped: the loop runs on and joining would wait for
    // ever, so the process ends here, failing.
    std::fprintf(stderr, "the loop did not end within 10 s of the channel draining (%d records filled it)\n", filled);
    std::fflush(nullptr);
    std::_Exit(1);
  }
  // Each record that was accepted while filling was also delivered before the loop ended.
  EXPECT_EQ(static_cast<size_t>(filled), t.receivedCount());
}

TEST(EventLoopEventTest, InactivityTimerRearmsItself) {
  LoopThread t;
  EventLoopEvent idle(t.engine, EventLoopEvent::kInactivity);
  // Set before the worker starts, so the time-out has to be kept until the event is made there.
  // Three firings without any new start show that it repeats.
  ASSERT_TRUE(idle.setInactivityTimeout(2));
  std::atomic<int> firings{0};
  t.onEvent = [&](EventLoopEvent *, bool timedOut) {
    if (timedOut) ++firings;
  };
  timeval tv{0, 1000};
  EXPECT_FALSE(idle.startTimer(tv)); // refused in mode 2
  t.start();
  EXPECT_TRUE(PnTest::waitUntil([&] { return firings.load() >= 3; }));
}

TEST(EventLoopEventTest, DestroyedFromAnotherThreadWhileTheWorkerRuns) {
  LoopThread t;
  auto *e = new EventLoopEvent(t.engine, EventLoopEvent::kPlain);
  auto *kept = new EventLoopEvent(t.engine, EventLoopEvent::kPlain);
  t.start();
  EXPECT_TRUE(e->signal());
  delete e; // released on the worker through the channel
  // Slot 0 belongs to the event constructed first. It is emptied later by the worker, so the test
  // polls it, holding the engine's lock for each look.
  ASSERT_TRUE(PnTest::waitUntil([&] {
    Platform::CsLock g(t.engine.internals()->lock);
    return t.engine.internals()->events[0] == nullptr;
  }));
  // Releasing one event must leave its neighbour in the table working.
  EXPECT_TRUE(kept->signal());
  ASSERT_TRUE(PnTest::waitUntil([&] {
    std::lock_guard<std::mutex> g(t.lock);
    for (auto &f : t.fired)
      if (f.first == kept) return true;
    return false;
  }));
  t.stop();
  delete kept; // after the worker: the engine already dropped its table
}

// Adds up the flags it is given, so the total shows which signals reached the worker: 3 + 4 = 7.
bool countWork(short flags, void *context) {
  static_cast<std::atomic<int> *>(context)->fetch_add(flags);
  return true;
}

TEST(DoWorkEventTest, SignalRunsTheWorkOnTheWorkerAndZeroFlagsSendNothing) {
  LoopThread t;
  std::atomic<int> total{0};
  DoWorkEvent<countWork> work(eventDetachCallback, &total);
  EXPECT_FALSE(work.signal(1)); // no engine yet
  // Attached on the worker before its loop runs; until then a signal is refused.
  t.onStart = [&] { work.attach(&t.engine); };
  t.start();
  EXPECT_TRUE(work.signal(0));
  EXPECT_TRUE(work.signal(3));
  EXPECT_TRUE(work.signal(4));
  ASSERT_TRUE(PnTest::waitUntil([&] { return total.load() == 7; }));
  // The worker is stopped first, so no work can be running when the event is unregistered.
  t.stop();
  work.unregister();
}

TEST(PlatformSocketsTest, OwnBindReportsAddressInUse) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = -1;
  // The port in sa is 0, so the system picks a free one.
  const int first = Platform::bindTcpListener(reinterpret_cast<sockaddr *>(&sa), sizeof sa, 16, false, error);
  ASSERT_GE(first, 0) << error;
  socklen_t len = sizeof sa;
  // Puts the chosen port into sa; without it the second bind would ask for another free port and
  // succeed.
  getsockname(first, reinterpret_cast<sockaddr *>(&sa), &len);
  EXPECT_EQ(-1, Platform::bindTcpListener(reinterpret_cast<sockaddr *>(&sa), sizeof sa, 16, false, error));
  EXPECT_EQ(EADDRINUSE, error);
  // With the listener gone, nothing accepts on that port and the connect below is refused.
  close(first);
  // A refused connect leaves its error on the socket.
  const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  // The socket does not block, so the refusal may come after connect has returned and has to be
  // polled for.
  ASSERT_TRUE(PnTest::waitUntil([&] { return Platform::socketError(c) != 0; }, 2000));
  close(c);
}

TEST(DeferOnLoopTest, RunsAfterTheCurrentCallback) {
  event_base *base = event_base_new();
  int ran = 0;
  EXPECT_TRUE(deferOnLoop(base, [](void *p) { ++*static_cast<int *>(p); }, &ran));
  // Still 0, because the call only schedules the function; the single loop pass below runs it.
  EXPECT_EQ(0, ran);
  event_base_loop(base, EVLOOP_ONCE);
  EXPECT_EQ(1, ran);
  EXPECT_FALSE(deferOnLoop(nullptr, [](void *) {}, nullptr));
  event_base_free(base);
}

// The engine's commands, loop types and results, event modes and value
// queue results, row by row.
TEST(EventLoopTables, CommandsModesAndResults) {
  // Each row pairs a constant with its number, and the name tells in a failure which row it was.
  // The event modes go from 2 to 4 with no mode 3.
  const struct {
    const char *name;
    int value, expected;
  } rows[] = {
      {"run a work event", EventLoopEngine::kCmdWork, 1},
      {"exit the loop", EventLoopEngine::kCmdExit, 2},
      {"signal an event", EventLoopEngine::kCmdSignalEvent, 3},
      {"first of the thread class", EventLoopEngine::kCmdFirstOwn, 4},
      {"poll once", EventLoopEngine::kPollOnce, 1},
      {"wait once", EventLoopEngine::kWaitOnce, 2},
      {"run the loop", EventLoopEngine::kRunLoop, 3},
      {"loop ran", EventLoopEngine::kDoEvOk, 0},
      {"no events", EventLoopEngine::kDoEvNoEvents, 1},
      {"failed", EventLoopEngine::kDoEvFailed, 2},
      {"plain event", EventLoopEvent::kPlain, 0},
      {"one-shot timer", EventLoopEvent::kOneShotTimer, 1},
      {"inactivity time-out", EventLoopEvent::kInactivity, 2},
      {"signal only", EventLoopEvent::kSignalOnly, 4},
      {"popped the last", EventLoopEvent::kPopLast, 0},
      {"more follow", EventLoopEvent::kPopMore, 1},
      {"queue empty", EventLoopEvent::kPopEmpty, 2},
      {"record size", static_cast<int>(EventLoopEngine::kRecordSize), 12},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

} // namespace
