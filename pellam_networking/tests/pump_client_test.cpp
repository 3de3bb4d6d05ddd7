// The client side of the pump over HTTP against this library's own server
// endpoint on 127.0.0.1: creation checks, a refusal, and sessions that
// exchange prioritised, fragmented messages with an attachment both ways,
// over 1 and 6 upstreams, pipelined and not, with and without secrets and
// checksums; abort ends both ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "PumpTestSupport.h"
#include "pellam_networking_private/PumpFragments.h"
#include "pellam_pump_server.h"
#include "pellam_pump_session.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Session callbacks arrive from other threads, so the tests poll for a condition, by default for
// up to 8 seconds, instead of looking once. The result tells whether the condition came true in
// time.
template <typename F> bool waitFor(F &&ready, int ms = 8000) { return PnTest::waitFor(ready, ms, 5); }

using Blob = PnTest::TextMessage;

// Both ends install this factory, connectCb for the server and clientCallbacks for the client. The
// Blob it makes reaches the test through a receive, and the test releases it there.
Message *factory(const PumpSession *, void *, MessageCode code) { return new Blob(code); }

// The record both ends report into: connectCb hands it to the server's session as user data,
// newClient to the client's. The lock guards the server handle and the error fields, while the
// counters are atomic and can be polled without it.
struct Ends {
  std::mutex lock;
  PumpSessionRef server;
  std::atomic<int> accepted{0}, serverFinis{0}, clientFinis{0}, clientErrors{0};
  std::vector<int> errorTypes;
  std::string errorText;
  int errorCode = 0;
  // Copied into the connection request by connectCb, so a test has to set it before the client
  // connects.
  uint32_t flags = IncomingPumpConnectionRequest::PCR_SecretIds;
  // Zero accepts the connection; any other value is returned by connectCb as the refusal's status,
  // 403 in the refusal test.
  int refuse = 0;
  std::atomic<int> serverArrived{0}, clientArrived{0}; ///< messages that became receivable
  /// Client sessions made with this record as their user data (newClient),
  /// and those whose OnSessionUltimateFini ran. A session that ended on its
  /// own finishes its teardown on its worker after its last handle went,
  /// and its callbacks use this record until then: the record waits for
  /// them before it goes.
  std::atomic<int> clientsMade{0}, clientsGone{0};
  ~Ends() {
    EXPECT_TRUE(PnTest::waitFor([&] { return clientsGone.load() == clientsMade.load(); }, 10000))
        << "a client session still runs its teardown";
  }
};

// Decides on an incoming session. A nonzero result refuses it with the message set here, and the
// callbacks are then left unfilled. Zero accepts it, with cb as the session's callbacks and *data
// as the pointer they are given. No userTimedCb is set, which the timer test relies on.
int connectCb(IncomingPumpConnectionRequest &r, void *user, PumpCallbacks *cb, void **data) {
  auto *e = static_cast<Ends *>(user);
  if (e->refuse) {
    r.setRefuseMessage("closed for %s", "maintenance");
    return e->refuse;
  }
  r.flags = e->flags;
  cb->MessageFactory = factory;
  cb->maxChunkPayload = 0x10000; // many chunks for the attachment
  cb->OnSessionAccepted = [](PumpSession *s, void *u) {
    auto *ends = static_cast<Ends *>(u);
    // The handle is stored and the count raised under one lock, so a test that has seen accepted
    // reach 1 and then takes the lock finds the handle set.
    std::lock_guard<std::mutex> g(ends->lock);
    ends->server.set(s);
    ++ends->accepted;
  };
  cb->OnSessionFini = [](PumpSession *, unsigned, void *u) { ++static_cast<Ends *>(u)->serverFinis; };
  cb->MessageReceived = [](PumpSession *, PumpCallbacks::MsgReceivedInfo &, void *u) {
    ++static_cast<Ends *>(u)->serverArrived;
  };
  *data = e;
  return 0;
}

PumpCallbacks clientCallbacks() {
  PumpCallbacks cb;
  cb.MessageFactory = factory;
  cb.maxChunkPayload = 0x10000;
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) { ++static_cast<Ends *>(u)->clientFinis; };
  cb.OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *u) {
    auto *ends = static_cast<Ends *>(u);
    // The count is raised last and under the lock. A test that waits for clientErrors and then
    // takes the lock reads the type, text and code of a completely recorded error.
    std::lock_guard<std::mutex> g(ends->lock);
    ends->errorTypes.push_back(e.type);
    // The callback's own text comes first, then the message of its error record, then the empty
    // text, so the string is never assigned from a null pointer.
    ends->errorText = e.text.ptr() ? e.text.ptr() : (e.err.getErrMsg() ? e.err.getErrMsg() : "");
    ends->errorCode = e.err.code;
    ++ends->clientErrors;
  };
  cb.MessageReceived = [](PumpSession *, PumpCallbacks::MsgReceivedInfo &, void *u) {
    ++static_cast<Ends *>(u)->clientArrived;
  };
  // This must stay the last use of the record, since ~Ends may return as soon as this count
  // matches clientsMade.
  cb.OnSessionUltimateFini = [](PumpSession *, void *u) { ++static_cast<Ends *>(u)->clientsGone; };
  return cb;
}

/// A client session with clientCallbacks (or a variant) hearing of e.
bool newClient(Err &err, const PumpSession::PumpConnectInfo &info, const PumpCallbacks &cb, Ends &e,
               PumpSessionRef &client) {
  if (!PumpSession::NewClientSide(err, info, &cb, &e, client, nullptr)) return false;
  // Counted after creation succeeded. Counting a refused creation would make ~Ends wait its full
  // ten seconds for a session that does not exist, and then report a failure.
  ++e.clientsMade;
  return true;
}

// Callers check the result for null before using it and release the message when done.
Blob *poll(PumpSession *s, int ms = 8000) { return PnTest::pollMessage<Blob>(s, ms); }

// Runs a server on the loopback address with one pump endpoint that reports into ends. Members are
// destroyed in reverse order, so ends goes before server; TearDown therefore stops the server
// while the record its sessions point to still exists.
struct PumpClientTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
  HttpServer server;
  HttpServer::ListeningAt at;
  ServerPumpEndpoint *ep = nullptr;
  Ends ends;
  int port = 0;
  // Endpoints a test adds itself go in before this call, as it also starts the server. The ASSERT
  // macros return from this function alone, so a failure here is recorded but does not stop the
  // test that called it.
  void start() {
    Err err;
    ep = new ServerPumpEndpoint("/pump/", &ends);
    // Set before the server starts listening, so that no request can reach the endpoint without
    // its connect callback.
    ep->callbacks.connect = connectCb;
    ASSERT_TRUE(server.addEndpoint(err, ep));
    ASSERT_TRUE(PnTest::startOnLoopback(err, server, at, port)) << err.getFullErrMsg().ptr();
  }
  // Takes the port as it stands at the call. A test calls start() or assigns port first; otherwise
  // the description would carry port 0.
  PumpSession::PumpConnectInfo info(int upstreams = 3, bool pipelined = true) {
    PumpSession::PumpConnectInfo i;
    i.serverHost = ZnUtils::CharString("127.0.0.1");
    i.serverPort = port;
    i.endpoint = ZnUtils::CharString("/pump/");
    i.upstreamConnections = upstreams;
    i.allowPipelining = pipelined ? 1 : 0;
    i.requestTimeout = timeval{10, 0};
    return i;
  }
  void TearDown() override {
    {
      // The inner scope gives the lock back before the server stops. A callback that takes the
      // same lock, such as OnSessionAccepted, could otherwise block while this thread waits for
      // the stop.
      std::lock_guard<std::mutex> g(ends.lock);
      ends.server.reset();
    }
    server.stop(0);
  }
};

TEST_F(PumpClientTest, CreationChecks) {
  // No server is started here. The port gets a value so that the cases differ from a valid
  // description just in what they change themselves.
  port = 1;
  const PumpCallbacks cb = clientCallbacks();
  PumpCallbacks noFactory = cb;
  noFactory.MessageFactory = nullptr;
  struct Case {
    const char *name;
    PumpSession::PumpConnectInfo info;
    const PumpCallbacks *callbacks;
    const char *text;
  };
  // Makes a valid description, lets the caller spoil one field in place and returns it, so a case
  // fails for that field alone.
  auto with = [&](auto change) {
    PumpSession::PumpConnectInfo i = info();
    change(i);
    return i;
  };
  Case cases[] = {
      {"no callbacks", info(), nullptr, "callbacks cannot be null"},
      {"no factory", info(), &noFactory, "messageFactory callback cannot be null for non-local pumps"},
      {"no host", with([](auto &i) { i.serverHost = ZnUtils::CharString(); }), &cb,
       "serverHost and serverPort must be filled in"},
      {"empty endpoint", with([](auto &i) { i.endpoint = ZnUtils::CharString(); }), &cb,
       "Pump endpoint cannot be empty string"},
      {"two slashes", with([](auto &i) { i.endpoint = ZnUtils::CharString("//"); }), &cb,
       "Pump endpoint [//]: the endpoint cannot be at the server root"},
      {"no trailing slash", with([](auto &i) { i.endpoint = ZnUtils::CharString("/p"); }), &cb,
       "Pump endpoint [/p]: must end in /"},
      {"0 upstreams", info(0), &cb, "incorrect upstream connections count: must be between 1 and 6"},
      {"7 upstreams", info(7), &cb, "incorrect upstream connections count: must be between 1 and 6"},
  };
  for (const Case &c : cases) {
    // A new error record and handle for each case, so the text and the empty handle checked below
    // come from this case and not from an earlier one.
    Err err;
    PumpSessionRef ref;
    // Called directly and not through newClient, because the cases include null callbacks and no
    // session comes about that ~Ends would have to wait for.
    EXPECT_FALSE(PumpSession::NewClientSide(err, c.info, c.callbacks, nullptr, ref, nullptr)) << c.name;
    EXPECT_STREQ(err.getErrMsg(), c.text) << c.name;
    EXPECT_FALSE(ref) << c.name;
  }
}

TEST_F(PumpClientTest, RefusalReachesTheClient) {
  start();
  ends.refuse = 403;
  const PumpCallbacks cb = clientCallbacks();
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, "?x=1")) << err.getErrMsg();
  // True means that the attempt is over, not that it succeeded: here the server refused it. Tests
  // that need a connection also check clientErrors or wait for accepted.
  EXPECT_TRUE(client->waitConnectDone());
  {
    std::lock_guard<std::mutex> g(ends.lock);
    ASSERT_EQ(ends.errorTypes.size(), 1u);
    EXPECT_EQ(ends.errorTypes[0], 4);
    EXPECT_EQ(ends.errorText, "closed for maintenance");
  }
  SendMessageOptions o;
  o.message = new Blob(100, "x");
  EXPECT_FALSE(client->send(err, o)); // never connected
  o.message->release(); // a refused send leaves the message with its caller
  o.message = nullptr;
  client->abort();
  client.reset();
  // Waiting after the handle is gone is possible because the count lives in ends. It shows that a
  // session that never connected still gets its OnSessionFini once.
  EXPECT_TRUE(waitFor([&] { return ends.clientFinis.load() == 1; }));
}

// Indexed through the timer's ID: slot 0 counts the client's timer, slot 1 the calls that must not
// happen.
std::atomic<int> g_timedCalls[2];

TEST_F(PumpClientTest, TimedCallbacksOnBothSidesRunOnTheirWorkers) {
  start();
  PumpCallbacks cb = clientCallbacks();
  // Writing *next arms the timer again, and leaving it alone ends it. Calls 1 and 2 ask for
  // another 20 ms and call 3 does not, so the count stops at 3.
  cb.userTimedCb = [](PumpSession *, void *, timeval *next, void *id) {
    // The ID is the address of an int that holds the counter's index. The ints are static so that
    // the address stays valid for as long as a timer might use it.
    const int which = *static_cast<int *>(id);
    if (++g_timedCalls[which] < 3) *next = timeval{0, 20000};
  };
  g_timedCalls[0] = g_timedCalls[1] = 0;
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(), cb, ends, client));
  // kServer and kRemoved both hold 1, so a call for the refused timer or for the removed one would
  // show up in the same slot, which must stay 0. Their addresses still differ, which keeps them
  // separate IDs.
  static int kClient = 0, kServer = 1, kRemoved = 1;
  const timeval soon{0, 20000}, later{30, 0};
  EXPECT_FALSE(client->installTimedCallback(err, nullptr, &soon));
  EXPECT_STREQ(err.getErrMsg(), "userEventId cannot be null");
  err.clear();
  ASSERT_TRUE(client->installTimedCallback(err, &kClient, &soon)); // armed once connected
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->waitConnectDone());
  ASSERT_TRUE(waitFor([&] { return ends.accepted.load() == 1; }));
  PumpSession *server;
  {
    std::lock_guard<std::mutex> g(ends.lock);
    // The plain pointer stays usable after the lock is given back, because ends.server holds its
    // handle until TearDown.
    server = ends.server.get();
  }
  // The server end was made without userTimedCb.
  EXPECT_FALSE(server->installTimedCallback(err, &kServer, &soon));
  EXPECT_STREQ(err.getErrMsg(), "userTimedCb callback has not been set");
  err.clear();
  // A timer installed and removed again never fires.
  ASSERT_TRUE(client->installTimedCallback(err, &kRemoved, &later));
  // A null interval removes the timer with this ID. Its 30 seconds are long enough that it cannot
  // fire between the two calls.
  ASSERT_TRUE(client->installTimedCallback(err, &kRemoved, nullptr));
  EXPECT_TRUE(waitFor([&] { return g_timedCalls[0].load() == 3; }));
  // 100 ms is five times the timer's interval, which leaves room for an unwanted fourth call to
  // show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(g_timedCalls[0].load(), 3); // left untouched: not called again
  EXPECT_EQ(g_timedCalls[1].load(), 0);
  client->abort();
  EXPECT_TRUE(waitFor([&] { return ends.clientFinis.load() == 1; }));
  client.reset();
}

// A timer installed again from another thread while its callback runs
// keeps the new interval, even when the running call ends the old one.
std::atomic<int> g_raceCalls{0};
// The two flags order the threads: firing tells the test that the first call is running, and
// installed lets that call return once the second install is done.
std::atomic<bool> g_raceFiring{false}, g_raceInstalled{false};

TEST_F(PumpClientTest, ATimerInstalledAgainWhileItFiresStays) {
  g_raceCalls = 0;
  g_raceFiring = g_raceInstalled = false;
  start();
  PumpCallbacks cb = clientCallbacks();
  // The first call stays inside until the test has installed the timer again, for at most 500
  // rounds of 10 ms, so a failed install cannot hold the session's thread for good. It leaves the
  // next interval unset, which asks for the old timer to end.
  cb.userTimedCb = [](PumpSession *, void *, timeval *, void *) {
    if (++g_raceCalls != 1) return; // later calls end the timer too
    g_raceFiring = true;
    for (int i = 0; i < 500 && !g_raceInstalled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->waitConnectDone());
  static int kTimer = 0;
  const timeval soon{0, 20000};
  ASSERT_TRUE(client->installTimedCallback(err, &kTimer, &soon));
  ASSERT_TRUE(waitFor([] { return g_raceFiring.load(); }));
  // Installs the same ID while its callback is still running. The call's end must then cancel the
  // old timer and not this one.
  ASSERT_TRUE(client->installTimedCallback(err, &kTimer, &soon)) << err.getErrMsg();
  g_raceInstalled = true;
  // No call asks for another interval, so a second call can come from the second install alone. If
  // the first call's end had removed the new timer, the count would stay at 1.
  EXPECT_TRUE(waitFor([] { return g_raceCalls.load() >= 2; }));
  client->abort();
  EXPECT_TRUE(waitFor([&] { return ends.clientFinis.load() == 1; }));
  client.reset();
}

struct Exchange {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char *name;
  int upstreams;
  bool pipelined;
  uint32_t flags;
};

class PumpClientExchange : public PumpClientTest, public ::testing::WithParamInterface<Exchange> {};

TEST_P(PumpClientExchange, MessagesBothWaysThenAbort) {
  start();
  // Set before the connect, because connectCb reads the flags when the request arrives. The client
  // is not told of them here; it learns them from the server.
  ends.flags = GetParam().flags;
  const PumpCallbacks cb = clientCallbacks();
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(GetParam().upstreams, GetParam().pipelined), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->waitConnectDone());
  // waitConnectDone returns true after a failed attempt too, so the error count is what shows that
  // the connection stands.
  ASSERT_EQ(ends.clientErrors.load(), 0) << ends.errorText;
  ASSERT_TRUE(waitFor([&] { return ends.accepted.load() == 1; }));

  std::vector<uint8_t> data(300000);
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (auto &b : data) b = static_cast<uint8_t>(rng());
  const int kCount = 20;
  for (int i = 0; i < kCount; ++i) {
    // The code 100 + i identifies the message on arrival, while the priority runs from 1 to 5:
    // message 7 gets priority 3. Messages of different priority may overtake each other, so the
    // receiver cannot expect the order of sending.
    auto *m = new Blob(100 + i, "message " + std::to_string(i), 1 + i % 5);
    // One message carries the 300000 bytes. With at most 65536 payload bytes in a chunk they need
    // five chunks or more, so the attachment has to be put together from fragments.
    if (i == 3) {
      Buffer a;
      a.append(data.data(), data.size());
      ASSERT_TRUE(m->addMemAttachment(err, 1, a));
    }
    SendMessageOptions o;
    o.message = m;
    ASSERT_TRUE(client->send(err, o)) << err.getErrMsg();
  }
  PumpSession *server;
  {
    std::lock_guard<std::mutex> g(ends.lock);
    server = ends.server.get();
  }
  // Indexed by the number taken from the message's code, not by the order of arrival.
  std::vector<bool> seen(kCount);
  for (int i = 0; i < kCount; ++i) {
    Blob *m = poll(server);
    ASSERT_NE(m, nullptr) << "message " << i;
    const int n = static_cast<int>(m->code) - 100;
    // The range is asserted before n is used as an index into seen.
    ASSERT_GE(n, 0);
    ASSERT_LT(n, kCount);
    EXPECT_EQ(m->text, "message " + std::to_string(n));
    seen[n] = true;
    if (n == 3) {
      Buffer a;
      ASSERT_TRUE(m->getMemAttachment(err, 1, a, true));
      ASSERT_EQ(a.getLength(), data.size());
      EXPECT_EQ(std::memcmp(a.pullup(SIZE_MAX), data.data(), data.size()), 0);
    }
    m->release();
  }
  // Exactly kCount messages were taken, so finding all kCount entries marked also proves that none
  // arrived twice.
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(seen[i]) << i;
  // And back down.
  SendMessageOptions o;
  o.message = new Blob(300, "reply");
  ASSERT_TRUE(server->send(err, o)) << err.getErrMsg();
  Blob *reply = poll(client.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->text, "reply");
  reply->release();
  EXPECT_EQ(ends.clientErrors.load(), 0) << ends.errorText;

  // The client aborts while its handle is still held, so OnSessionFini is caused by the abort and
  // not by the drop. The server is not told to end: its session goes because the client's
  // connections do.
  client->abort();
  EXPECT_TRUE(waitFor([&] { return ends.clientFinis.load() == 1; }));
  EXPECT_TRUE(waitFor([&] { return ends.serverFinis.load() == 1 && ep->sessionCount() == 0; }));
  client.reset();
}

// The flags cover all four combinations of secrets and checksums. They are the server's choice,
// while the upstream count and pipelining are the client's.
INSTANTIATE_TEST_SUITE_P(
    Variants, PumpClientExchange,
    ::testing::Values(
        Exchange{"OneUpstreamPipelinedSecrets", 1, true, IncomingPumpConnectionRequest::PCR_SecretIds},
        Exchange{"SixUpstreamsPlain", 6, false, 0},
        Exchange{"SixUpstreamsChecksumsAndSecrets", 6, false,
                 IncomingPumpConnectionRequest::PCR_SecretIds | IncomingPumpConnectionRequest::PCR_PayloadChecksums},
        Exchange{"OneUpstreamNotPipelinedChecksums", 1, false, IncomingPumpConnectionRequest::PCR_PayloadChecksums}),
    [](const ::testing::TestParamInfo<Exchange> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// Dropping the application's last handle of a connected client ends the
// session before the drop returns: OnSessionFini, then
// OnSessionUltimateFini, on the caller's thread; the server's session ends
// with its connections.
TEST_F(PumpClientTest, DroppingTheLastHandleEndsAConnectedSession) {
  start();
  // Takes the place of Ends as the user data, so the session is created directly rather than
  // through newClient, and the two closing callbacks are replaced by ones that cast to this type.
  struct Order {
    std::mutex lock;
    std::vector<std::string> calls;
    std::thread::id ultimateOn;
  } order;
  PumpCallbacks cb = clientCallbacks();
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) {
    auto *o = static_cast<Order *>(u);
    std::lock_guard<std::mutex> g(o->lock);
    o->calls.push_back("fini");
  };
  cb.OnSessionUltimateFini = [](PumpSession *, void *u) {
    auto *o = static_cast<Order *>(u);
    std::lock_guard<std::mutex> g(o->lock);
    o->calls.push_back("ultimate");
    o->ultimateOn = std::this_thread::get_id();
  };
  // The callback from clientCallbacks would treat the user data as an Ends, which it is not in
  // this test.
  cb.OnSessionError = nullptr;
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(PumpSession::NewClientSide(err, info(), &cb, &order, client, nullptr));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  EXPECT_TRUE(client->waitConnectDone());
  ASSERT_TRUE(waitFor([&] { return ends.accepted.load() == 1; }));
  client.reset();
  {
    std::lock_guard<std::mutex> g(order.lock);
    // Checked without any waiting: both callbacks must have run by the time reset() returned.
    // Polling here would hide a teardown that finishes late.
    EXPECT_EQ(order.calls, (std::vector<std::string>{"fini", "ultimate"}));
    EXPECT_EQ(order.ultimateOn, std::this_thread::get_id());
  }
  {
    std::lock_guard<std::mutex> g(ends.lock);
    ends.server.reset();
  }
  EXPECT_TRUE(waitFor([&] { return ends.serverFinis.load() == 1 && ep->sessionCount() == 0; }));
}

// A drop keeps its use until it has decided what the drop does: while the
// session's lock is held elsewhere, the application's last handle going
// beside the transport's use leaves the count as it was (a drop that gave
// its use up first and then looked at the session could find it freed by
// the transport's last drop in between), and it ends the session once the
// lock is free.
TEST_F(PumpClientTest, ADropKeepsItsUseUntilItHasDecided) {
  start();
  std::atomic<int> ultimate{0};
  PumpCallbacks cb = clientCallbacks();
  // These two would cast the user data to Ends, but here it is the plain counter.
  cb.OnSessionError = nullptr;
  cb.OnSessionFini = nullptr;
  cb.OnSessionUltimateFini = [](PumpSession *, void *u) { ++*static_cast<std::atomic<int> *>(u); };
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(PumpSession::NewClientSide(err, info(), &cb, &ultimate, client, nullptr));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  EXPECT_TRUE(client->waitConnectDone());
  ASSERT_TRUE(waitFor([&] { return ends.accepted.load() == 1; }));
  // Taken before the other thread starts, since that thread changes client and the handle cannot
  // be read from here meanwhile. The pointer stays good as long as the drop keeps its use, which
  // is what the test checks.
  PumpSession *session = client.get();
  ASSERT_EQ(2, session->useCount->load()); // the application's and the transport's
  // Holds the session's lock until replaceCallbackEnd gets the token back, so the drop in the
  // other thread has to stop at the lock.
  void *token = session->replaceCallbackBegin();
  std::thread drop([&] { client.reset(); });
  // Waits for a change that must not come, so a correct run spends the whole 300 ms here. The
  // bound is short for that reason.
  const bool decremented = waitFor([&] { return session->useCount->load() != 2; }, 300);
  // The lock has to be given back before the join, because the dropping thread needs it to finish.
  session->replaceCallbackEnd(token);
  drop.join();
  EXPECT_FALSE(decremented);
  EXPECT_EQ(1, ultimate.load());
}

} // namespace

namespace {

// A server that answers the downstream and then sends nothing does not
// keep the client waiting past its connect time-out.
TEST_F(PumpClientTest, NoAcceptedNoticeEndsTheSessionInTime) {
  // The reply is a complete header that announces chunks, followed by none. The downstream
  // therefore counts as answered, while the accepted notice is still missing.
  PnTest::RawPeer silent([](int, const std::string &) {
    return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  });
  port = silent.port();
  const PumpCallbacks cb = clientCallbacks();
  PumpSession::PumpConnectInfo i = info();
  i.connectTimeout = timeval{1, 0};
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, i, cb, ends, client));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  EXPECT_TRUE(client->waitConnectDone());
  // The 5 seconds lie between the connect time-out of 1 second and the request time-out of 10, so
  // finishing within them shows that the shorter one ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(waitFor([&] { return ends.clientErrors.load() == 1; }));
  {
    std::lock_guard<std::mutex> g(ends.lock);
    EXPECT_EQ(ends.errorText, "No PNetMsg_ConnectionAccepted from the server in time");
  }
  EXPECT_TRUE(client->isInAbortState());
  client.reset();
}

} // namespace

namespace {

// The client's checks of the server's upstream replies: a real pump
// endpoint accepts the session, a plain endpoint in front of it gives every
// upstream POST the reply under test; each bad reply ends the session with
// its own error (-821 and the text).
struct UpstreamReply {
  const char *name;
  int status;
  std::string body;
  const char *error;
};

// The endpoint is made without user data, so a case hands its reply over through these globals.
// They are set before the server starts; the lock guards the body, and the status is atomic.
std::atomic<int> g_replyStatus{200};
std::string g_replyBody;
std::mutex g_replyLock;

// The return value becomes the response's status, and the body goes out unchanged whatever the
// status is.
int answerUpstream(SimpleHttpRequest *r, void *) {
  std::lock_guard<std::mutex> g(g_replyLock);
  r->writeTextResponse(g_replyBody.c_str());
  return g_replyStatus.load();
}

class PumpClientUpstreamReplies : public PumpClientTest, public ::testing::WithParamInterface<UpstreamReply> {};

TEST_P(PumpClientUpstreamReplies, EndTheSessionWithTheirError) {
  const UpstreamReply &c = GetParam();
  {
    std::lock_guard<std::mutex> g(g_replyLock);
    g_replyBody = c.body;
  }
  g_replyStatus = c.status;
  Err err;
  // Upstream POSTs reach this endpoint, while the downstream request still goes to the real one at
  // /pump/. That is why the connection succeeds and just the acknowledgement is wrong.
  auto *fake = new SimpleHttpEndpoint("/pump/upstream", nullptr);
  fake->callbacks.requestCb = answerUpstream;
  ASSERT_TRUE(server.addEndpoint(err, fake));
  start();
  const PumpCallbacks cb = clientCallbacks();
  PumpSessionRef client;
  // One upstream without pipelining keeps the chunk numbers predictable: the first message travels
  // in chunk 1, which the expected texts name.
  ASSERT_TRUE(newClient(err, info(1, false), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->waitConnectDone());
  SendMessageOptions o;
  o.message = new Blob(100, "x");
  ASSERT_TRUE(client->send(err, o)) << err.getErrMsg();
  ASSERT_TRUE(waitFor([&] { return ends.clientErrors.load() >= 1; }));
  EXPECT_TRUE(waitFor([&] { return client->isInAbortState() != 0; }));
  // Declared after client, so it is released before the client's handle is dropped at the end of
  // the test. The other way round, a callback that needs this lock during the drop would wait for
  // it in vain.
  std::lock_guard<std::mutex> g(ends.lock);
  EXPECT_EQ(ends.errorCode, kErrMalformed);
  EXPECT_EQ(ends.errorText, c.error);
}

// A reply of 4 characters is long enough, as "OK 1" and "ERR1" get past the length check and fail
// later, while "ACK" with 3 does not. "ACK1:" with 120 more characters makes the 125 that is too
// long. "ACK99" parses, but its number differs from chunk 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpClientUpstreamReplies,
    ::testing::Values(
        UpstreamReply{"StatusOutsideSuccess", 500, "ACK1", "Upstream POST response failed with status code 500"},
        UpstreamReply{"NotFound", 404, "ACK1", "Upstream POST response failed with status code 404"},
        UpstreamReply{"TooShort", 200, "ACK", "Upstream POST response had invalid length 3"},
        UpstreamReply{"TooLong", 200, "ACK1:" + std::string(120, 'x'), "Upstream POST response had invalid length 125"},
        UpstreamReply{"NeitherAckNorErr", 200, "OK 1", "Upstream POST response [\"OK 1\"] malformed"},
        UpstreamReply{"Unparseable", 200, "ACKone", "Upstream POST response [\"ACKone\"] was unparseable"},
        UpstreamReply{"Mismatched", 200, "ACK99", "Upstream POST response for chunk id 1 was mismatched (99)"},
        UpstreamReply{"ErrText", 200, "ERR1:no room", "Upstream POST response for chunk 1 indicated error: \"no room\""},
        UpstreamReply{"ErrWithoutText", 200, "ERR1", "Upstream POST response for chunk 1 indicated error: \"<N/A>\""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The client's checks of the chunks of its downstream: a raw server sends
// the accepted notice (with the secret and the flags the case gives), then
// the chunk under test; the session ends with that chunk's error.
struct DownstreamChunk {
  const char *name;
  uint32_t acceptedValue;  ///< bit 0 secrets, bit 1 checksums
  bool acceptedSecret;     ///< the notice's chunk carries the secret
  std::string second;      ///< logical chunk bytes after the notice (may be empty)
  const char *error;
};

// The client merely compares this value with what later chunks carry, so it can be any number that
// differs from kOtherSecret.
constexpr uint64_t kSecret = 0x5EC2E7;

// Builds the header for the payload and returns header and payload as they go over the wire. A
// null secret leaves the secret out, and md5 decides whether the header carries a checksum.
std::string logicalChunk(Buffer &payload, uint64_t chunkId, const uint64_t *secret, bool md5, bool spoilMd5 = false) {
  LogicalChunkHeader h;
  LogicalChunkHeader::build(h, payload, chunkId, secret, md5 ? 1 : 0);
  // Flipped after build has computed the checksum, so the header is well formed in all else. XOR
  // with 0xFF changes each bit of the byte, so it cannot match by chance.
  if (spoilMd5) h.md5[0] ^= 0xFF;
  uint8_t bytes[kMaxChunkHeader];
  std::string out(reinterpret_cast<const char *>(bytes), LogicalChunkHeader::write(h, bytes));
  const size_t n = payload.getLength();
  if (n) out.append(static_cast<const char *>(payload.pullup(SIZE_MAX)), n);
  return out;
}

// Takes the fragment over and deletes it, so callers can pass a newly made one directly.
std::string fragmentBytes(OutgoingFragment0 *f) {
  Buffer out;
  int failed = 0;
  f->write(out, nullptr, &failed);
  delete f;
  return std::string(static_cast<const char *>(out.pullup(SIZE_MAX)), out.getLength());
}

// A keep-alive is a valid payload, which leaves the secret or the checksum in the chunk's header
// as the one thing a case can fail on.
std::string keepAliveChunk(uint64_t id, const uint64_t *secret, bool md5, bool spoil = false) {
  Buffer p;
  const std::string k = fragmentBytes(makeKeepAlive());
  p.append(k.data(), k.size());
  return logicalChunk(p, id, secret, md5, spoil);
}

// Frames the bytes for HTTP's chunked transfer coding: the length in hexadecimal, CR LF, the
// bytes, CR LF. Seven bytes are announced as "7" and 26 as "1a". The closing zero-length chunk is
// left out, so the response does not end in a regular way.
std::string httpChunk(const std::string &bytes) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

class PumpClientDownstreamChunks : public PumpClientTest, public ::testing::WithParamInterface<DownstreamChunk> {};

TEST_P(PumpClientDownstreamChunks, EndTheSessionWithTheirError) {
  const DownstreamChunk c = GetParam();
  PnTest::RawPeer peer([c](int, const std::string &) {
    Buffer accepted;
    const std::string notice = fragmentBytes(makeConnectionAccepted(77, c.acceptedValue));
    accepted.append(notice.data(), notice.size());
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The notice is chunk 1, and the chunk under test is numbered 2. The notice carries no
    // checksum even where its flags ask for checksums, so that demand applies to the chunks after
    // it.
    reply += httpChunk(logicalChunk(accepted, 1, c.acceptedSecret ? &kSecret : nullptr, false));
    // With an empty second chunk the notice itself has to cause the error, as in the case that
    // asks for secrets without supplying one.
    if (!c.second.empty()) reply += httpChunk(c.second);
    return reply;
  });
  port = peer.port();
  const PumpCallbacks cb = clientCallbacks();
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(waitFor([&] { return ends.clientErrors.load() >= 1; }));
  EXPECT_TRUE(waitFor([&] { return client->isInAbortState() != 0; }));
  std::lock_guard<std::mutex> g(ends.lock);
  EXPECT_EQ(ends.errorCode, kErrMalformed);
  EXPECT_EQ(ends.errorText, c.error);
}

// A named object, because keepAliveChunk takes the secret by address.
const uint64_t kOtherSecret = kSecret + 1;

// A case passes the checks that come before its own: both checksum cases carry the right secret,
// so they fail on the checksum and not on the secret. The seven loose bytes have an explicit
// length and hold no valid header.
INSTANTIATE_TEST_SUITE_P(
    Table, PumpClientDownstreamChunks,
    ::testing::Values(
        DownstreamChunk{"NotAChunk", 0, false, std::string("\x01\x02\x03\x04\x05\x06\x07", 7),
                        "Incoming logical chunk header at client was malformed"},
        DownstreamChunk{"SecretRequestedNotSupplied", 1, false, "",
                        "PNetMsg_ConnectionAccepted: secret ID connection requested but its value was not supplied by "
                        "server"},
        DownstreamChunk{"MissingSecret", 1, true, keepAliveChunk(2, nullptr, false),
                        "Incoming logical chunk 2 was missing secret ID"},
        DownstreamChunk{"MismatchingSecret", 1, true, keepAliveChunk(2, &kOtherSecret, false),
                        "Incoming logical chunk 2 has mismatching secret ID"},
        DownstreamChunk{"MissingChecksum", 3, true, keepAliveChunk(2, &kSecret, false),
                        "Incoming logical chunk 2 was missing required payload checksum"},
        DownstreamChunk{"WrongChecksum", 3, true, keepAliveChunk(2, &kSecret, true, true),
                        "Incoming logical chunk 2 had error in checksum"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Messages that arrived whole before their session ended stay receivable
// when the session ended without the receiver asking for it (the peer's
// connections closed, on either side): their sender had them
// acknowledged. A receiver's own abort drops them.
struct EndCase {
  const char *name;
  bool serverReceives; ///< else the client receives what the server sent
  bool peerEnds;       ///< else the receiving side aborts itself
  int receivable;      ///< messages its receives still give
};

class PumpClientReceiveAfterEnd : public PumpClientTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PumpClientReceiveAfterEnd, GivesWhatArrivedWholeUnlessAborted) {
  const EndCase &c = GetParam();
  start();
  const PumpCallbacks cb = clientCallbacks();
  Err err;
  PumpSessionRef client;
  ASSERT_TRUE(newClient(err, info(), cb, ends, client));
  ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
  ASSERT_TRUE(client->waitConnectDone());
  ASSERT_TRUE(waitFor([&] { return ends.accepted.load() == 1; }));
  PumpSessionRef server;
  {
    std::lock_guard<std::mutex> g(ends.lock);
    // A handle of its own keeps the server's session reachable after it has ended, when the test
    // still receives from it.
    server = ends.server;
  }
  PumpSession *sender = c.serverReceives ? client.get() : server.get();
  PumpSession *receiver = c.serverReceives ? server.get() : client.get();
  const int kSent = 3;
  for (int i = 0; i < kSent; ++i) {
    SendMessageOptions o;
    o.message = new Blob(100 + i, "message " + std::to_string(i));
    ASSERT_TRUE(sender->send(err, o)) << err.getErrMsg();
  }
  std::atomic<int> &arrived = c.serverReceives ? ends.serverArrived : ends.clientArrived;
  // Ending a session while messages are on their way would make the number received depend on
  // timing, so the test first waits until all three have arrived whole.
  ASSERT_TRUE(waitFor([&] { return arrived.load() == kSent; }));
  (c.peerEnds ? sender : receiver)->abort();
  // When the sender aborted, the receiver has to notice the closed connections first. Receiving
  // earlier would test a session that is still running.
  ASSERT_TRUE(waitFor([&] { return receiver->isInAbortState() != 0; }));

  std::vector<std::string> got;
  // One round more than there are messages. With three receivable the fourth round must report the
  // end of the session; after the receiver's own abort the first one does.
  for (int i = 0; i <= kSent; ++i) {
    ReceiveMessageOptions r;
    r.inputBits = ReceiveMessageOptions::RI_Wait; // an ended session never waits
    ASSERT_TRUE(receiver->receive(err, r)) << err.getErrMsg();
    if (r.outputBits & ReceiveMessageOptions::RO_SessionEnded) {
      EXPECT_EQ(r.message, nullptr);
      break;
    }
    ASSERT_NE(r.message, nullptr);
    got.push_back(static_cast<Blob *>(r.message)->text);
    r.message->release();
    r.message = nullptr;
  }
  std::vector<std::string> expected;
  for (int i = 0; i < c.receivable; ++i) expected.push_back("message " + std::to_string(i));
  // Order of arrival is not part of this test, so the texts are sorted. They differ in a single
  // digit, which makes the sorted order the order of sending.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  server.reset();
  client.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, PumpClientReceiveAfterEnd,
                         ::testing::Values(EndCase{"ServerAfterTheClientLeft", true, true, 3},
                                           EndCase{"ClientAfterTheServerLeft", false, true, 3},
                                           EndCase{"ServerAfterItsOwnAbort", true, false, 0},
                                           EndCase{"ClientAfterItsOwnAbort", false, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A downstream that fails names its reason in the error record: what
// failed, where, and the system's text for a system error.
int portNothingListensOn() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so the system picks a free one at the bind and getsockname reads it
  // back. The socket is closed without ever listening, so a connection to that port is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST_F(PumpClientTest, AFailedDownstreamNamesItsReason) {
  PnTest::RawPeer silent([](int, const std::string &) { return std::string("<hang>"); });
  struct Case {
    const char *name;
    int port;
    bool abortWhileWaiting;
    int type;
    std::string text;
  };
  // Found before the table is built, since both the case's port and its expected text contain it.
  const int closed = portNothingListensOn();
  const Case cases[] = {
      {"NothingListens", closed, false, 1,
       "Downstream to 127.0.0.1:" + std::to_string(closed) + " failed: connection refused, OS error " +
           ZnUtils::getErrnoText(ECONNREFUSED).ptr()},
      {"NeverAnswered", silent.port(), true, 2,
       "Downstream to 127.0.0.1:" + std::to_string(silent.port()) + " ended before the server accepted the session"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Each case has a record of its own, so its errors are counted from zero. It is declared
    // before client and thus destroyed after it: the handle is dropped first, and ~Ends then waits
    // for the session's teardown.
    Ends seen;
    port = k.port;
    const PumpCallbacks cb = clientCallbacks();
    Err err;
    PumpSessionRef client;
    ASSERT_TRUE(newClient(err, info(), cb, seen, client));
    ASSERT_TRUE(client->connectToServer(err, nullptr, nullptr)) << err.getErrMsg();
    if (k.abortWhileWaiting) {
      // The abort waits until the server has the connection. Any earlier, the client could end
      // while still connecting, which is not the state this case describes.
      ASSERT_TRUE(waitFor([&] { return silent.connections() >= 1; }));
      client->abort();
    }
    // The wait also returns when the client's own abort ended the attempt, so a thread waiting
    // here is not left behind.
    EXPECT_TRUE(client->waitConnectDone());
    ASSERT_TRUE(waitFor([&] { return seen.clientErrors.load() == 1; }));
    std::lock_guard<std::mutex> g(seen.lock);
    EXPECT_EQ(seen.errorTypes, std::vector<int>{k.type});
    EXPECT_EQ(seen.errorCode, kErrConnect);
    EXPECT_EQ(seen.errorText, k.text);
  }
}

} // namespace
