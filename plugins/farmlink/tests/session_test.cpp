// Render server and render client in one process, through the plug-in's
// own init and done functions: sessions end to end, the soak, and what a
// hostile peer may not make the server do.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "plugins/farmlink/dr/DrApi.h"
#include "plugins/farmlink/dr/Messages.h"
#include "plugins/farmlink/dr/RenderClient.h"
#include "plugins/farmlink/dr/RenderServer.h"
#include "plugins/farmlink/transport/Frame.h"
#include "support/TestSupport.h"
#include "zuno/dr/ScriptedRenderer.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

int threadCount() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d))
      n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The names of the process's threads, for a failure message.
std::string threadNames() {
  std::string names;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d)) {
      if (e->d_name[0] == '.')
        continue;
      std::string name;
      std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"), name);
      names += (names.empty() ? "" : ", ") + name;
    }
    closedir(d);
  }
  return names;
}

// A joined thread can stay listed in /proc for a moment after it exited
// (on a loaded machine, one join in a few thousand): counts are waited
// for, and the threads left are named when the count does not come.

// The count before a test starts anything: runtimes that keep a helper
// thread (ThreadSanitizer's) start it with the first thread, whose own
// entry is waited out.
int baselineThreadCount() {
  pid_t first = 0;
  std::thread([&] { first = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
  const std::string entry = "/proc/self/task/" + std::to_string(first);
  eventually([&] { return access(entry.c_str(), F_OK) != 0; }, 5000);
  return threadCount();
}

::testing::AssertionResult threadsBackTo(int baseline) {
  if (eventually([&] { return threadCount() == baseline; }, 5000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << threadCount() << " threads where " << baseline
                                       << " were before: " << threadNames();
}

std::vector<uint8_t> appFrame(int32_t session, int32_t type, int32_t mode, const std::vector<uint8_t> &data,
                              int32_t param1 = 0) {
  std::vector<uint8_t> f(36 + 28 + data.size());
  FrameHeader h;
  h.transportType = NET_APP_MESSAGE;
  h.payloadLength = static_cast<uint32_t>(28 + data.size());
  writeFrameHeader(f.data(), h);
  AppHeader a;
  a.sessionId = session;
  a.messageType = type;
  a.param1 = param1;
  a.deliveryMode = mode;
  writeAppHeader(f.data() + 32, a);
  if (!data.empty())
    std::memcpy(f.data() + 60, data.data(), data.size());
  writeU32(f.data() + 60 + data.size(), FRAME_TRAILER);
  return f;
}

class Session : public ::testing::Test {
protected:
  void SetUp() override {
    if (!privateNetwork())
      GTEST_SKIP() << "no network namespace here";
    char dir[] = "/tmp/farmlink_session_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    work = dir;
    setenv("ZUNO_ASSETS_CACHE_FOLDER", (work + "/cache").c_str(), 1);
    setenv("ZUNO_DR_SUBNET", "127.255.255.255", 1);
    Zuno::setDRTimeScale(0.05);
    log = std::fopen("/dev/null", "w");
    clientSink = std::fopen("/dev/null", "w");
    serverLog = std::make_unique<Zuno::JsonLog>(log, "server");
    clientLog = std::make_unique<Zuno::JsonLog>(clientSink, "client");
    serverRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Server, *serverLog);
    clientRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Client, *clientLog);
    std::ofstream(work + "/tex.bin") << std::string(300000, 'x');
    std::ofstream(work + "/scene.txt") << "frames 2\nframe_ms 1\nasset " << work << "/tex.bin\n";
    std::string error;
    ASSERT_TRUE(clientRenderer->loadScene(work + "/scene.txt", &error)) << error;
  }
  void TearDown() override {
    if (work.empty())
      return;
    std::system(("rm -rf " + work).c_str());
    if (log)
      std::fclose(log);
    if (clientSink)
      std::fclose(clientSink);
    Zuno::setDRTimeScale(1.0);
  }
  void startServer() {
    ZnUtils::ErrorCode errors;
    initServer(serverRenderer.get(), serverRenderer.get(), &serverApi, 20204, serverLog.get(), 0, &errors);
    ASSERT_FALSE(errors) << errors.getText().c_str();
    serverRenderer->setApi(serverApi);
  }
  void startClient() {
    ZnUtils::ErrorCode errors;
    initClient(clientRenderer.get(), clientRenderer.get(), &clientApi, 20204, clientLog.get(), nullptr, 0, 0,
               &errors);
    ASSERT_FALSE(errors) << errors.getText().c_str();
  }
  bool runSession() {
    Zuno::DrHostTable hosts;
    Zuno::DrHost h;
    h.address.octets[0] = 127;
    h.address.octets[3] = 1;
    h.port = 20204;
    hosts.append(h);
    std::string error;
    clientRenderer->loadScene(work + "/scene.txt", &error);
    const int before = serverRenderer->sessionsRun();
    clientApi->startDR(clientRenderer.get(), hosts, 1, clientLog.get());
    const bool done = eventually([&] { return clientRenderer->allFramesDone(); }, 20000) &&
                      eventually([&] { return serverRenderer->sessionsRun() > before; }, 20000);
    clientApi->endDR(clientRenderer.get());
    return done;
  }
  void stopAll() {
    doneClient(clientRenderer.get(), &clientApi, nullptr);
    doneServer(&serverApi, nullptr);
  }

  std::string work;
  FILE *log = nullptr;
  // The client's log stays open while a test points the server's elsewhere.
  FILE *clientSink = nullptr;
  std::unique_ptr<Zuno::JsonLog> serverLog, clientLog;
  std::unique_ptr<Zuno::ScriptedRenderer> serverRenderer, clientRenderer;
  Zuno::ZunoDR1API *serverApi = nullptr, *clientApi = nullptr;
};

// Sessions one after another; every thread of the plug-in ends with it.
// FARMLINK_SOAK_SESSIONS sets the count (the long soak runs 200 under the
// sanitizer build).
TEST_F(Session, RepeatedSessionsLeaveNoThreadBehind) {
  const int baseline = baselineThreadCount();
  const char *n = std::getenv("FARMLINK_SOAK_SESSIONS");
  const int sessions = n ? std::atoi(n) : 10;
  startServer();
  startClient();
  for (int i = 0; i < sessions; ++i)
    ASSERT_TRUE(runSession()) << "session " << i;
  stopAll();
  EXPECT_EQ(clientApi, nullptr);
  EXPECT_TRUE(threadsBackTo(baseline));
}

// A second initServer while the server runs only hands out the API object
// again, as a second initClient does for its client: the running server's
// renderer, log and threads stay as they are, and doneServer leaves no
// thread behind.
TEST_F(Session, ASecondInitServerLeavesTheRunningServerAlone) {
  const int baseline = baselineThreadCount();
  startServer();
  const int running = threadCount();
  Zuno::ZunoDR1API *again = nullptr;
  ZnUtils::ErrorCode errors;
  initServer(clientRenderer.get(), clientRenderer.get(), &again, 20204, clientLog.get(), 0, &errors);
  EXPECT_EQ(again, serverApi);
  EXPECT_FALSE(errors) << errors.getText().c_str();
  EXPECT_TRUE(threadsBackTo(running));
  EXPECT_EQ(renderServer().log(), serverLog.get());
  doneServer(&serverApi, nullptr);
  EXPECT_TRUE(threadsBackTo(baseline));
}

TEST_F(Session, ApiObjectAndPeerNames) {
  startClient();
  Zuno::ZunoDR1API *again = nullptr;
  initClient(clientRenderer.get(), clientRenderer.get(), &again, 20204, clientLog.get(), nullptr, 0, 0, nullptr);
  EXPECT_EQ(again, clientApi); // the second init only hands the object out again
  Zuno::DrAddress a;
  a.octets[0] = 127;
  a.octets[1] = 5;
  EXPECT_TRUE(clientApi->isLocalHost(a));
  a.octets[0] = 10;
  a.octets[3] = 127;
  EXPECT_FALSE(clientApi->isLocalHost(a));
  char name[64];
  EXPECT_TRUE(clientApi->getPeerName(clientRenderer.get(), ConnectionId{}, name, sizeof name));
  EXPECT_FALSE(clientApi->getPeerName(clientRenderer.get(), ConnectionId{3, 4}, name, sizeof name));
  EXPECT_STREQ(name, "unknown");
  EXPECT_TRUE(clientApi->getPeerName(clientRenderer.get(), ConnectionId{3, 4}, name, sizeof name)); // cached
  EXPECT_STREQ(name, "unknown");
  // A short buffer cuts the answer, not the cached name.
  EXPECT_FALSE(clientApi->getPeerName(clientRenderer.get(), ConnectionId{5, 6}, name, 4));
  EXPECT_STREQ(name, "unk");
  EXPECT_TRUE(clientApi->getPeerName(clientRenderer.get(), ConnectionId{5, 6}, name, sizeof name));
  EXPECT_STREQ(name, "unknown");
  const struct {
    const char *value;
    int expected;
  } timeouts[] = {{"-5", 50000}, {"abc", 50000}, {"1234", 1234}};
  for (const auto &t : timeouts) {
    setenv("ZUNO_DR_SOCKET_SEND_TIMEOUT", t.value, 1);
    EXPECT_EQ(clientApi->getSendTimeout(), t.expected) << t.value;
  }
  unsetenv("ZUNO_DR_SOCKET_SEND_TIMEOUT");
  doneClient(clientRenderer.get(), &clientApi, nullptr);
  EXPECT_EQ(clientApi, nullptr);
}

namespace {
// The warnings a log was given.
class Warnings final : public Zuno::ProgressCallback {
public:
  void reset() override {}
  int getAbortState() override { return 0; }
  void setAbort(int) override {}
  void vprint(int level, const char *format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (level == Zuno::kLogWarning)
      lines.emplace_back(text);
  }
  std::vector<std::string> lines;
};
} // namespace

// The environment of the entry points: a negative send time-out is named in
// a warning of the side that reads it and the default is used; a client
// keeps a broadcast listener unless ZUNO_DR_CLIENT_NO_LISTEN holds a
// non-zero integer or the caller asks for none.
TEST_F(Session, EnvironmentOfTheEntryPoints) {
  setenv("ZUNO_DR_SOCKET_SEND_TIMEOUT", "-5", 1);
  Warnings clientWarnings, serverWarnings;
  initClient(clientRenderer.get(), clientRenderer.get(), &clientApi, 20204, &clientWarnings, nullptr, 0, 1,
             nullptr);
  ZnUtils::ErrorCode errors;
  initServer(serverRenderer.get(), serverRenderer.get(), &serverApi, 20204, &serverWarnings, 0, &errors);
  unsetenv("ZUNO_DR_SOCKET_SEND_TIMEOUT");
  EXPECT_EQ(clientWarnings.lines,
            std::vector<std::string>{"Render client network send timeout (from environment variable "
                                     "ZUNO_DR_SOCKET_SEND_TIMEOUT) is negative: -5. Reverting to the default "
                                     "value of 50000 milliseconds."});
  EXPECT_EQ(serverWarnings.lines,
            std::vector<std::string>{"Render server network send timeout (from environment variable "
                                     "ZUNO_DR_SOCKET_SEND_TIMEOUT) is negative: -5. Reverting to the default "
                                     "value of 50000 milliseconds."});
  doneServer(&serverApi, nullptr);
  doneClient(clientRenderer.get(), &clientApi, nullptr);

  const struct {
    const char *value;
    int flag;
    bool listens;
  } rows[] = {{nullptr, 1, true}, {"0", 1, true},  {"abc", 1, true}, {"1", 1, false},
              {"-3", 1, false},   {nullptr, 0, false}, {"0", 0, false}};
  for (const auto &r : rows) {
    if (r.value)
      setenv("ZUNO_DR_CLIENT_NO_LISTEN", r.value, 1);
    else
      unsetenv("ZUNO_DR_CLIENT_NO_LISTEN");
    initClient(clientRenderer.get(), clientRenderer.get(), &clientApi, 20204, clientLog.get(), nullptr, 0,
               r.flag, nullptr);
    EXPECT_EQ(!findClient(clientRenderer.get())->broadcastListener.isNull(), r.listens)
        << (r.value ? r.value : "(unset)") << " " << r.flag;
    doneClient(clientRenderer.get(), &clientApi, nullptr);
  }
  unsetenv("ZUNO_DR_CLIENT_NO_LISTEN");
}

// A raw peer speaking to the server: a stream start of its own names no
// file of the server, internal messages from the network are ignored, and
// a type-0 message does not end the server's message thread.
TEST_F(Session, HostilePeerCannotDriveTheServer) {
  startServer();
  const std::string victim = work + "/victim.txt";
  std::ofstream(victim) << "keep";
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(20204);
  to.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  // NET_STREAM_START of an asset stream whose request names the victim.
  const std::string clientPath = "x";
  std::vector<uint8_t> request(12 + clientPath.size() + 1 + victim.size() + 1);
  writeU32(request.data(), 1);
  writeU32(request.data() + 4, static_cast<uint32_t>(clientPath.size() + 1));
  writeU32(request.data() + 8, static_cast<uint32_t>(victim.size() + 1));
  std::memcpy(request.data() + 12, clientPath.c_str(), clientPath.size() + 1);
  std::memcpy(request.data() + 12 + clientPath.size() + 1, victim.c_str(), victim.size() + 1);
  std::vector<uint8_t> payload(24 + 4 + request.size());
  StreamHeader sh;
  sh.streamType = 0x2000;
  writeStreamHeader(payload.data(), sh);
  writeU32(payload.data() + 24, static_cast<uint32_t>(request.size()));
  std::memcpy(payload.data() + 28, request.data(), request.size());
  std::vector<uint8_t> frame(36 + payload.size());
  FrameHeader h;
  h.transportType = NET_STREAM_START;
  h.parameter = 1;
  h.payloadLength = static_cast<uint32_t>(payload.size());
  writeFrameHeader(frame.data(), h);
  std::memcpy(frame.data() + 32, payload.data(), payload.size());
  writeU32(frame.data() + 32 + payload.size(), FRAME_TRAILER);
  std::vector<uint8_t> bytes = frame;
  // Stream notices are the transport's own: a peer's, queued or direct,
  // with data that would stand for the stream, are not taken.
  const std::vector<uint8_t> fake(64, 0x41);
  for (const auto &f : {appFrame(0, TM_STOP, 0, {}), appFrame(0, TM_RUN_SESSION, 0, {}),
                        appFrame(0, TM_START_ASSET, 0, request), appFrame(0, TM_PROCESS_STREAM, 0, fake, 0x1000),
                        appFrame(0, TM_STREAM_ERROR, 1, fake, 0x1000), appFrame(0, TM_PROCESS_STREAM, 1, {}, 0x2000),
                        appFrame(0, TM_SERVER_STATUS, 0, {})})
    bytes.insert(bytes.end(), f.begin(), f.end());
  ASSERT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // The status answer proves the message thread outlived the type-0 message.
  timeval tv{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::vector<uint8_t> got;
  bool status = false;
  for (int i = 0; i < 50 && !status; ++i) {
    uint8_t buffer[4096];
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    got.insert(got.end(), buffer, buffer + n);
    for (size_t at = 0; at + 64 <= got.size(); ++at)
      if (readU32(got.data() + at) == FRAME_MAGIC && readU32(got.data() + at + 20) == NET_APP_MESSAGE &&
          static_cast<int32_t>(readU32(got.data() + at + 36)) == TM_SERVER_STATUS) {
        status = readU32(got.data() + at + 60) == RenderServer::kStatusSize &&
                 readU32(got.data() + at + 64) == 1; // idle
        break;
      }
  }
  close(s);
  EXPECT_TRUE(status);
  std::ifstream in(victim);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(serverRenderer->sessionsRun(), 0);
  doneServer(&serverApi, nullptr);
}

// A renderer that keeps polling for sequence changes holds the session in
// that loop only until the server is aborted: abortRender sets the abort
// flag (this server has no log whose state could say so), and the next
// request fails on it.
TEST_F(Session, AbortEndsASessionThatPollsForSequenceChanges) {
  std::ofstream(work + "/scene.txt") << "frames 1\nframe_ms 1\nsequence_changes_later\n";
  std::string error;
  ASSERT_TRUE(clientRenderer->loadScene(work + "/scene.txt", &error)) << error;
  serverRenderer->setPolling(true);
  ZnUtils::ErrorCode errors;
  initServer(serverRenderer.get(), serverRenderer.get(), &serverApi, 20204, nullptr, 0, &errors);
  ASSERT_FALSE(errors) << errors.getText().c_str();
  serverRenderer->setApi(serverApi);
  startClient();
  Zuno::DrHostTable hosts;
  Zuno::DrHost h;
  h.address.octets[0] = 127;
  h.address.octets[3] = 1;
  h.port = 20204;
  hosts.append(h);
  clientApi->startDR(clientRenderer.get(), hosts, 1, clientLog.get());
  ASSERT_TRUE(eventually([&] { return !renderServer().clientConnection().isNull(); }, 10000));
  usleep(300000); // the scene is through and the server asks again and again
  EXPECT_FALSE(renderServer().clientConnection().isNull());
  serverApi->abortRender();
  EXPECT_TRUE(eventually([&] { return renderServer().clientConnection().isNull(); }, 10000));
  EXPECT_EQ(clientRenderer->framesDone(), 0);
  clientApi->endDR(clientRenderer.get());
  stopAll();
}

// Targets come with the scene from the client: only relative ones inside
// the cache folder are taken.
TEST_F(Session, AssetTargetsStayInsideTheCache) {
  std::fclose(log);
  log = std::fopen((work + "/server.log").c_str(), "w");
  serverLog = std::make_unique<Zuno::JsonLog>(log, "server");
  serverRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Server, *serverLog);
  std::ofstream(work + "/scene.txt") << "frames 1\nframe_ms 1\n"
                                     << "asset_to ../../escape.bin " << work << "/tex.bin\n"
                                     << "asset_to " << work << "/abs.bin " << work << "/tex.bin\n"
                                     << "asset_to sub/ok.bin " << work << "/tex.bin\n";
  startServer();
  startClient();
  ASSERT_TRUE(runSession());
  stopAll();
  std::fflush(log);
  std::ifstream in(work + "/server.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Asset target \\\"../../escape.bin\\\" is outside the asset cache; refused."), std::string::npos);
  EXPECT_NE(text.find("\"ok\":1"), std::string::npos);
  EXPECT_NE(text.find("/cache/20204/sub/ok.bin"), std::string::npos);
  EXPECT_EQ(text.find("\"local\":\"" + work + "/abs.bin\",\"ok\":1"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((work + "/escape.bin").c_str(), &st), 0);
  EXPECT_NE(stat((work + "/abs.bin").c_str(), &st), 0);
}

// A frame-changes answer of success without data drops the frame: the
// server renders nothing and ends the session.
TEST_F(Session, FrameChangesWithoutDataDropTheFrame) {
  std::fclose(log);
  log = std::fopen((work + "/server.log").c_str(), "w");
  serverLog = std::make_unique<Zuno::JsonLog>(log, "server");
  serverRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Server, *serverLog);
  std::ofstream(work + "/scene.txt") << "frames 2\nframe_ms 1\nempty_frame_changes\n";
  startServer();
  startClient();
  std::string error;
  ASSERT_TRUE(clientRenderer->loadScene(work + "/scene.txt", &error)) << error;
  Zuno::DrHostTable hosts;
  Zuno::DrHost h;
  h.address.octets[0] = 127;
  h.address.octets[3] = 1;
  h.port = 20204;
  hosts.append(h);
  clientApi->startDR(clientRenderer.get(), hosts, 1, clientLog.get());
  EXPECT_TRUE(eventually([&] { return serverRenderer->sessionsRun() > 0; }, 20000));
  clientApi->endDR(clientRenderer.get());
  EXPECT_FALSE(clientRenderer->allFramesDone());
  stopAll();
  std::fflush(log);
  std::ifstream in(work + "/server.log");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[DR] frame data is NULL, aborting"), std::string::npos);
  EXPECT_EQ(text.find("[DR] Calling renderImage()"), std::string::npos);
}

// A server message from the renderer reaches the client whole, however
// long it is.
TEST_F(Session, ServerMessagesReachTheClientWhole) {
  std::fclose(log);
  log = std::fopen((work + "/both.log").c_str(), "w");
  serverLog = std::make_unique<Zuno::JsonLog>(log, "server");
  clientLog = std::make_unique<Zuno::JsonLog>(log, "client");
  serverRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Server, *serverLog);
  clientRenderer = std::make_unique<Zuno::ScriptedRenderer>(Zuno::ScriptedRenderer::Role::Client, *clientLog);
  std::ofstream(work + "/scene.txt") << "frames 1\nframe_ms 800\n";
  std::string error;
  ASSERT_TRUE(clientRenderer->loadScene(work + "/scene.txt", &error)) << error;
  startServer();
  startClient();
  Zuno::DrHostTable hosts;
  Zuno::DrHost h;
  h.address.octets[0] = 127;
  h.address.octets[3] = 1;
  h.port = 20204;
  hosts.append(h);
  clientApi->startDR(clientRenderer.get(), hosts, 1, clientLog.get());
  ASSERT_TRUE(eventually([&] { return serverApi->getClientAddress().port != 0; }, 10000));
  std::string text(700, 'q');
  text += "END";
  serverApi->sendServerMessage(text.c_str());
  const auto arrived = [&] {
    std::fflush(log);
    std::ifstream in(work + "/both.log");
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
  };
  EXPECT_TRUE(eventually(arrived, 10000));
  clientApi->endDR(clientRenderer.get());
  stopAll();
}

// A cache folder that another user could have planted stops the server's
// start with an error naming it; nothing listens.
TEST_F(Session, AnUnsafeCacheFolderStopsTheStart) {
  ASSERT_EQ(symlink(work.c_str(), (work + "/cache").c_str()), 0);
  ZnUtils::ErrorCode errors;
  initServer(serverRenderer.get(), serverRenderer.get(), &serverApi, 20204, serverLog.get(), 0, &errors);
  ASSERT_TRUE(errors);
  EXPECT_NE(std::string(errors.getText().c_str()).find(work + "/cache is not a directory"), std::string::npos)
      << errors.getText().c_str();
  EXPECT_FALSE(serverApi->isServerRunning());
  EXPECT_LT(loopbackConnect(20204), 0) << "nothing listens";
  doneServer(&serverApi, nullptr);
}

} // namespace

namespace {
std::atomic<bool> handlerInside{false};
std::atomic<bool> handlerRelease{false};
void holdingSink(const char *text) {
  if (std::strstr(text, "TM_FOUND_HOST") && !handlerRelease.load()) {
    handlerInside.store(true);
    while (!handlerRelease.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
} // namespace

// doneClient takes the client down while it is still registered, as
// designed: while it waits for a running handler, a call for its renderer
// finds that client, stopping (its abort query answers 1), and makes no
// second one; the client leaves the list when it is down.
TEST_F(Session, AClientGoingDownStaysRegisteredUntilItIsDown) {
  startClient();
  RenderClient *client = findClient(clientRenderer.get());
  ASSERT_EQ(clientCount(), 1);
  const Zuno::DebuggerOutputSink before = Zuno::getDebuggerOutputSink();
  handlerInside.store(false);
  handlerRelease.store(false);
  Zuno::setDebuggerOutputSink(&holdingSink);
  std::thread handler([&] {
    ThreadMessage m;
    m.type = TM_FOUND_HOST; // outside a host search: traced, nothing kept
    client->handleMessage(m);
  });
  ASSERT_TRUE(eventually([] { return handlerInside.load(); }));
  std::thread done([&] { doneClient(clientRenderer.get(), &clientApi, nullptr); });
  Platform::sleepMs(200); // doneClient waits for the handler
  EXPECT_EQ(clientCount(), 1);
  EXPECT_EQ(findClient(clientRenderer.get()), client);
  EXPECT_EQ(clientCount(), 1);
  EXPECT_EQ(client->isAborted(), 1);
  handlerRelease.store(true);
  handler.join();
  done.join();
  Zuno::setDebuggerOutputSink(before);
  EXPECT_EQ(clientCount(), 0);
  EXPECT_EQ(clientApi, nullptr);
  while (clientCount() > 0) // one the old order made
    doneClient(nullptr, &clientApi, nullptr);
}
