// Rules of the render server and the render client, driven through their
// handlers and operations directly: whom the server believes, what an
// aborting server still tells, when it announces itself, the control port
// from the environment, and the client's host counts.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "plugins/farmlink/dr/Messages.h"
#include "plugins/farmlink/dr/RenderClient.h"
#include "plugins/farmlink/dr/RenderServer.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/util/FileOps.h"
#include "plugins/farmlink/util/Md5.h"
#include "support/TestSupport.h"
#include "zuno/dr/RendererObjects.h"
#include "zuno/dr/Services.h"
#include "znutils/core/ThreadManager.h"

using namespace Farmlink;
using namespace Farmlink::Test;

namespace {

// A fresh folder under /tmp whose "cache" subfolder ZUNO_ASSETS_CACHE_FOLDER
// names while the guard lives; the variable and the folder go with it.
class AssetsCacheFolder {
public:
  AssetsCacheFolder() {
    if (mkdtemp(m_dir) != nullptr)
      setenv("ZUNO_ASSETS_CACHE_FOLDER", (std::string(m_dir) + "/cache").c_str(), 1);
    else
      m_dir[0] = '\0';
  }
  ~AssetsCacheFolder() {
    if (!made())
      return;
    unsetenv("ZUNO_ASSETS_CACHE_FOLDER");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  AssetsCacheFolder(const AssetsCacheFolder &) = delete;
  AssetsCacheFolder &operator=(const AssetsCacheFolder &) = delete;
  bool made() const { return m_dir[0] != '\0'; }

private:
  char m_dir[32] = "/tmp/farmlink_rules_XXXXXX";
};

class LinesLog final : public Zuno::ProgressCallback {
public:
  void reset() override {}
  int getAbortState() override { return 0; }
  void setAbort(int) override {}
  void vprint(int level, const char *format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> g(lock);
    lines.emplace_back(level, text);
  }
  int count(int level, const std::string &text) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const auto &l : lines)
      n += l.first == level && l.second == text;
    return n;
  }
  std::mutex lock;
  std::vector<std::pair<int, std::string>> lines;
};

ThreadMessage message(ConnectionId from, int32_t session, int32_t type, int32_t param1 = 0,
                      int32_t param2 = 0) {
  ThreadMessage m;
  m.connection = from;
  m.sessionId = session;
  m.type = type;
  m.param1 = param1;
  m.param2 = param2;
  return m;
}

int32_t ourWord(int32_t assetBits) {
  return static_cast<int32_t>(((Zuno::getCurrentDRZunoVersion() & 0xFFFFFFu) << 2) | assetBits);
}

std::string md5Of(const std::string &text) {
  char hex[33];
  md5Hex(text.c_str(), static_cast<uint32_t>(text.size()), hex);
  return hex;
}

const ConnectionId kClient{7, 0};
const ConnectionId kStranger{9, 0};

} // namespace

// What the server holds of its client (version word, cache limits) comes
// from the session client's connection only.
TEST(ServerRules, ClientFactsOnlyFromTheSessionClient) {
  RenderServer server;
  server.init(nullptr, nullptr, 20204, nullptr);
  ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(1));
  server.handleMessage(start);
  ASSERT_EQ(server.clientConnection(), kClient);
  const uint64_t word = server.clientVersionWord();
  EXPECT_EQ(word, static_cast<uint64_t>(static_cast<uint32_t>(ourWord(1))));

  for (ConnectionId from : {kStranger, ConnectionId{}}) {
    for (int32_t session : {0, 5}) {
      ThreadMessage caps = message(from, session, TM_CAPABILITIES, 0x1230, 0x45);
      server.handleMessage(caps);
      ThreadMessage info = message(from, session, TM_RENDERER_INFO, 0x0302, 0x3F800000);
      server.handleMessage(info);
    }
  }
  EXPECT_EQ(server.clientVersionWord(), word);
  EXPECT_EQ(server.clientCacheWord(), 0);

  ThreadMessage caps = message(kClient, 5, TM_CAPABILITIES, ourWord(3), 0);
  server.handleMessage(caps);
  EXPECT_EQ(server.clientVersionWord(), static_cast<uint64_t>(static_cast<uint32_t>(ourWord(3))));
  ThreadMessage info = message(kClient, 5, TM_RENDERER_INFO, 0x0302, 0x3F800000);
  server.handleMessage(info);
  EXPECT_EQ(server.clientCacheWord(), 0x0302);
}

// An asset the aborting server does not start fails with an empty text,
// which is logged and sent like every other failure text.
TEST(ServerRules, AnAssetRefusedWhileAbortingLogsItsEmptyText) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  AssetsCacheFolder cacheFolder;
  ASSERT_TRUE(cacheFolder.made());
  LinesLog log;
  {
    RenderServer server;
    server.init(nullptr, nullptr, 20204, &log);
    ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
    ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(1));
    server.handleMessage(start);
    server.enableAssets(true);
    server.setServerRunning(true);
    server.abortRender();
    ZnUtils::CharString path("/scenes/tex.bin");
    EXPECT_EQ(server.fetchAsset(path, "tex.bin", 0, nullptr), 0);
    EXPECT_STREQ(path.c_str(), "/scenes/tex.bin");
    EXPECT_EQ(log.count(Zuno::kLogWarning, ""), 1);
  }
}

// fetchAsset answers 0 at once while the server is not running (set by
// initServer), even with a network manager, a session and assets enabled.
// Assets disabled while the asset is being checked (here: the session ends
// while the client's hash is awaited) make the transfer "Asset was
// rejected.", logged and sent to the client.
TEST(ServerRules, AssetsNeedARunningServerAndAreRejectedOnceDisabled) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  AssetsCacheFolder cacheFolder;
  ASSERT_TRUE(cacheFolder.made());
  LinesLog log;
  {
    RenderServer server;
    server.init(nullptr, nullptr, 20204, &log);
    ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
    ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(3)); // transfer and cache
    server.handleMessage(start);
    ThreadMessage run; // the session run it posted: not run here
    ASSERT_TRUE(server.getMessage(run, 1000, nullptr));
    ASSERT_EQ(run.type, TM_RUN_SESSION);
    server.enableAssets(true);

    const size_t before = log.lines.size();
    ZnUtils::CharString path("/scenes/tex.bin");
    EXPECT_EQ(server.fetchAsset(path, "tex.bin", 0, nullptr), 0);
    EXPECT_STREQ(path.c_str(), "/scenes/tex.bin");
    EXPECT_EQ(log.lines.size(), before) << "not running: nothing tried";

    // A cached copy whose stamp the client's answer does not match.
    char folder[1024];
    ASSERT_TRUE(Zuno::getAssetsCacheFolder(folder, sizeof folder, true));
    const std::string local =
        std::string(folder) + "/20204_" + md5Of("/scenes/tex.bin") + "_tex.bin";
    FILE *f = std::fopen(local.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("cached", f);
    std::fclose(f);
    server.setServerRunning(true);
    // A target whose folder cannot be made: the error is logged, and path
    // names the local file it was to be.
    const std::string blocker = std::string(folder) + "/20204";
    f = std::fopen(blocker.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    path = "/scenes/tex.bin";
    EXPECT_EQ(server.fetchAsset(path, "sub/tex.bin", 0, nullptr), 0);
    EXPECT_EQ(std::string(path.c_str()), blocker + "/sub/tex.bin");
    int folderErrors = 0;
    for (const auto &l : log.lines)
      folderErrors += l.first == Zuno::kLogError &&
                      l.second.rfind("Error creating folder for cached asset " + blocker + "/sub/tex.bin : ", 0) == 0;
    EXPECT_EQ(folderErrors, 1);
    std::remove(blocker.c_str());

    std::thread client([&] {
      Platform::sleepMs(150);
      AppMessage end;
      end.connection = kClient;
      end.sessionId = 5;
      end.messageType = TM_END_RENDER;
      end.deliveryMode = 1;
      server.onAppMessage(end);
      AppMessage hash;
      hash.connection = kClient;
      hash.sessionId = 5;
      hash.messageType = TM_GET_ASSET_HASH;
      hash.length = 20;
      auto *bytes = static_cast<uint8_t *>(std::calloc(1, 20));
      bytes[0] = 20;
      bytes[8] = 8; // stamp 0: far from the copy's
      hash.data = bytes;
      server.onAppMessage(hash);
    });
    path = "/scenes/tex.bin";
    EXPECT_EQ(server.fetchAsset(path, nullptr, 0, nullptr), 0);
    client.join();
    EXPECT_STREQ(path.c_str(), "/scenes/tex.bin");
    EXPECT_EQ(log.count(Zuno::kLogWarning, "Asset was rejected."), 1);
  }
}

// A transfer whose stream request cannot even be sent (the client's
// connection is no host of the transport any more, and no stream notice
// will come) ends as not received, instead of holding the renderer's
// thread until the session is aborted.
TEST(ServerRules, AnAssetWhoseStreamCannotStartIsNotReceived) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  AssetsCacheFolder cacheFolder;
  ASSERT_TRUE(cacheFolder.made());
  LinesLog log;
  RenderServer server;
  server.init(nullptr, nullptr, 20204, &log);
  ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
  ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(1));
  server.handleMessage(start);
  ThreadMessage run; // the session run it posted: not run here
  ASSERT_TRUE(server.getMessage(run, 1000, nullptr));
  ASSERT_EQ(run.type, TM_RUN_SESSION);
  server.enableAssets(true);
  server.setServerRunning(true);
  std::atomic<bool> done{false};
  int result = -1;
  std::thread renderer([&] {
    ZnUtils::CharString path("/scenes/tex.bin");
    result = server.fetchAsset(path, "tex.bin", 0, nullptr);
    done.store(true);
  });
  const bool ended = eventually([&] { return done.load(); }, 5000);
  if (!ended)
    server.abortRender(); // lets the waiting thread go
  renderer.join();
  EXPECT_TRUE(ended) << "the transfer waited for a stream that never started";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.count(Zuno::kLogWarning, "Asset \"/scenes/tex.bin\" was not received."), 1);
}

// Method 0 (also for an out-of-range ZUNO_ASSETS_VERIFICATION_METHOD, with
// its warning at each check): a cached copy whose stamp differs from the
// client's by 1 is reused; by 2 it is transferred again.
TEST(ServerRules, ACachedCopyIsReusedWithinOneSecondOfTheClientsStamp) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  AssetsCacheFolder cacheFolder;
  ASSERT_TRUE(cacheFolder.made());
  setenv("ZUNO_ASSETS_VERIFICATION_METHOD", "3", 1);
  LinesLog log;
  {
    RenderServer server;
    server.init(nullptr, nullptr, 20204, &log);
    ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
    ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(3));
    server.handleMessage(start);
    ThreadMessage run;
    ASSERT_TRUE(server.getMessage(run, 1000, nullptr));
    server.enableAssets(true);
    server.setServerRunning(true);
    char folder[1024];
    ASSERT_TRUE(Zuno::getAssetsCacheFolder(folder, sizeof folder, true));
    const std::string local = std::string(folder) + "/20204_" + md5Of("/scenes/tex.bin") + "_tex.bin";
    FILE *f = std::fopen(local.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("cached", f);
    std::fclose(f);
    const int64_t stamp = 1000000;
    setFileTime(local.c_str(), stamp);
    ASSERT_EQ(getFileTime(local.c_str()), stamp);
    const std::string warning = "The value of ZUNO_ASSETS_VERIFICATION_METHOD is out of range.";
    struct {
      int64_t clientStamp;
      int result;
      bool local;
    } cases[] = {{stamp + 1, 1, true}, {stamp + 2, 0, false}};
    int check = 0;
    for (const auto &c : cases) {
      std::thread client([&] {
        Platform::sleepMs(150);
        AppMessage hash;
        hash.connection = kClient;
        hash.sessionId = 5;
        hash.messageType = TM_GET_ASSET_HASH;
        hash.length = 20;
        auto *bytes = static_cast<uint8_t *>(std::calloc(1, 20));
        bytes[0] = 20;
        bytes[8] = 8;
        writeU64(bytes + 12, static_cast<uint64_t>(c.clientStamp));
        hash.data = bytes;
        server.onAppMessage(hash);
      });
      ZnUtils::CharString path("/scenes/tex.bin");
      EXPECT_EQ(server.fetchAsset(path, nullptr, 0, nullptr), c.result) << c.clientStamp - stamp;
      client.join();
      EXPECT_EQ(std::string(path.c_str()), c.local ? local : std::string("/scenes/tex.bin"));
      EXPECT_EQ(log.count(Zuno::kLogWarning, warning), ++check);
    }
    EXPECT_EQ(log.count(Zuno::kLogWarning, "Asset \"/scenes/tex.bin\" was not received."), 1);
  }
  unsetenv("ZUNO_ASSETS_VERIFICATION_METHOD");
}

// Methods 1 and 2: the cached copy is reused only when the client's hash
// has the same non-zero length and the same bytes as the local one; a value
// one off (enough for method 0), a shorter hash with the same first bytes
// or an empty one sends the server to the client for the file.
TEST(ServerRules, ContentMethodsReuseACopyOnlyOnEqualBytes) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  AssetsCacheFolder cacheFolder;
  ASSERT_TRUE(cacheFolder.made());
  for (const char *method : {"1", "2"}) {
    SCOPED_TRACE(method);
    setenv("ZUNO_ASSETS_VERIFICATION_METHOD", method, 1);
    LinesLog log;
    RenderServer server;
    server.init(nullptr, nullptr, 20204, &log);
    ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
    ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(3));
    server.handleMessage(start);
    ThreadMessage run;
    ASSERT_TRUE(server.getMessage(run, 1000, nullptr));
    server.enableAssets(true);
    server.setServerRunning(true);
    char folder[1024];
    ASSERT_TRUE(Zuno::getAssetsCacheFolder(folder, sizeof folder, true));
    const std::string local = std::string(folder) + "/20204_" + md5Of("/scenes/tex.bin") + "_tex.bin";
    FILE *f = std::fopen(local.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("cached", f);
    std::fclose(f);
    Zuno::AssetHashManager hashes;
    int length = 0;
    const uint8_t *bytes = nullptr;
    ASSERT_EQ(hashes.getHash(local.c_str(), std::atoi(method), &length, &bytes, false), 0);
    const std::vector<uint8_t> same(bytes, bytes + length);
    std::vector<uint8_t> oneOff = same;
    oneOff[0] = static_cast<uint8_t>(oneOff[0] ^ 1);
    const std::vector<uint8_t> shorter(same.begin(), same.begin() + 4);
    struct {
      std::vector<uint8_t> answer;
      int result;
    } cases[] = {{same, 1}, {oneOff, 0}, {shorter, 0}, {{}, 0}};
    for (const auto &c : cases) {
      std::thread client([&] {
        Platform::sleepMs(150);
        AppMessage hash;
        hash.connection = kClient;
        hash.sessionId = 5;
        hash.messageType = TM_GET_ASSET_HASH;
        hash.length = static_cast<uint32_t>(12 + c.answer.size());
        auto *answer = static_cast<uint8_t *>(std::calloc(1, hash.length));
        answer[0] = 20;
        answer[8] = static_cast<uint8_t>(c.answer.size());
        if (!c.answer.empty())
          std::memcpy(answer + 12, c.answer.data(), c.answer.size());
        hash.data = answer;
        server.onAppMessage(hash);
      });
      ZnUtils::CharString path("/scenes/tex.bin");
      EXPECT_EQ(server.fetchAsset(path, nullptr, 0, nullptr), c.result) << c.answer.size();
      client.join();
      EXPECT_EQ(std::string(path.c_str()), c.result ? local : std::string("/scenes/tex.bin"));
    }
    std::remove(local.c_str());
  }
  unsetenv("ZUNO_ASSETS_VERIFICATION_METHOD");
}

// The status record, field by field: its size, the state (1 idle, 2 in a
// session), the render threads, the renderer version, the client's address
// (zero without a known client), the reserved bytes and the build stamp
// ("Mmm dd yyyy hh:mm:ss", zero-terminated in its 50 bytes).
TEST(ServerRules, StatusRecordLayout) {
  RenderServer server;
  server.init(nullptr, nullptr, 20204, nullptr);
  for (int state : {1, 2}) {
    if (state == 2) {
      ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(1));
      server.handleMessage(start);
    }
    uint8_t r[RenderServer::kStatusSize];
    std::memset(r, 0xEE, sizeof r);
    server.buildStatus(r);
    EXPECT_EQ(readU32(r), 102u);
    EXPECT_EQ(readU32(r + 4), static_cast<uint32_t>(state));
    EXPECT_EQ(readU32(r + 8), static_cast<uint32_t>(ZnUtils::getNumDefaultThreads()));
    EXPECT_EQ(readU32(r + 12), Zuno::getZunoVersion_1017());
    for (int i = 16; i < 52; ++i)
      EXPECT_EQ(r[i], 0) << "byte " << i << " (no client address is known here)";
    const std::string stamp(reinterpret_cast<const char *>(r + 52));
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(stamp.substr(0, 3)), std::string::npos);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[6], ' ');
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp[14], ':');
    EXPECT_EQ(stamp[17], ':');
    for (int i = 52 + 21; i < 102; ++i)
      EXPECT_EQ(r[i], 0) << "byte " << i;
  }
}

// ZUNO_DR_HACK_TOBRUN is read once per process: set, the server presents a
// client's version whose bits 18-25 reach 0x140000 (here in the status
// record) instead of its own; below that, and unset, its own. Each case
// runs in a process of its own.
TEST(ServerRulesDeathTest, VersionOverrideFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char *value;
    uint32_t clientVersion;
    bool presentsClients;
  } rows[] = {{"1", 0x50000, true}, {"1", 0x4FFFF, false}, {"0", 0x50000, false}, {nullptr, 0x50000, false}};
  for (const auto &r : rows) {
    EXPECT_EXIT(
        {
          if (r.value)
            setenv("ZUNO_DR_HACK_TOBRUN", r.value, 1);
          else
            unsetenv("ZUNO_DR_HACK_TOBRUN");
          RenderServer server;
          server.init(nullptr, nullptr, 20204, nullptr);
          ThreadMessage start = message(kClient, 5, TM_START_RENDER, static_cast<int32_t>(r.clientVersion << 2));
          server.handleMessage(start);
          uint8_t status[RenderServer::kStatusSize];
          server.buildStatus(status);
          const uint32_t want = r.presentsClients ? r.clientVersion : Zuno::getZunoVersion_1017();
          std::exit(readU32(status + 12) == want ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (r.value ? r.value : "(unset)") << " " << r.clientVersion;
  }
}

// An asset list is the answer of the session's client to this request:
// another peer's answer is not taken, and an answer without text after an
// earlier one is no list (the earlier one is not handed out again).
TEST(ServerRules, AListIsTheClientsAnswerToThisRequest) {
  if (!privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  RenderServer server;
  server.init(nullptr, nullptr, 20204, nullptr);
  ASSERT_EQ(server.InitNM(&server, 5000, 0, 32000, 0), 0);
  ThreadMessage start = message(kClient, 5, TM_START_RENDER, ourWord(1));
  server.handleMessage(start);
  ThreadMessage run;
  ASSERT_TRUE(server.getMessage(run, 1000, nullptr));
  server.enableAssets(true);
  server.setServerRunning(true);
  auto answer = [&](ConnectionId from, const char *text) {
    AppMessage a;
    a.connection = from;
    a.sessionId = 5;
    a.messageType = TM_GET_ASSETS_LIST;
    if (text) {
      a.length = static_cast<int32_t>(std::strlen(text) + 1);
      a.data = std::malloc(static_cast<size_t>(a.length));
      std::memcpy(a.data, text, static_cast<size_t>(a.length));
    }
    server.onAppMessage(a);
  };
  const struct {
    std::vector<std::pair<ConnectionId, const char *>> answers;
    const char *list;
  } rounds[] = {{{{kStranger, "/etc/passwd"}, {kClient, "a.exr;b.exr"}}, "a.exr;b.exr"},
                {{{kClient, nullptr}}, ""}};
  for (const auto &r : rounds) {
    std::thread client([&] {
      Platform::sleepMs(100);
      for (const auto &a : r.answers)
        answer(a.first, a.second);
    });
    ZnUtils::CharString list;
    EXPECT_EQ(server.getAssetsList(list, "textures"), 1) << r.list;
    client.join();
    EXPECT_STREQ(list.ptr() ? list.c_str() : "", r.list);
  }
  server.setServerRunning(false);
}

// The first idle call more than 5000 ms after start announces the server
// once; a server started again announces itself again.
TEST(ServerRules, AStartedServerAnnouncesOncePerStart) {
  Zuno::setDRTimeScale(0.01); // 5000 ms become 50 ms
  LinesLog log;
  const std::string line = "Broadcasting TM_SERVER_STARTED after render";
  {
    RenderServer server;
    server.init(nullptr, nullptr, 20204, &log);
    server.onIdle();
    EXPECT_EQ(log.count(Zuno::kLogDebug, line), 0); // not yet
    usleep(80000);
    server.onIdle();
    server.onIdle();
    EXPECT_EQ(log.count(Zuno::kLogDebug, line), 1);
    server.init(nullptr, nullptr, 20205, &log); // stopped and started again
    server.onIdle();
    EXPECT_EQ(log.count(Zuno::kLogDebug, line), 1);
    usleep(80000);
    server.onIdle();
    EXPECT_EQ(log.count(Zuno::kLogDebug, line), 2);
  }
  Zuno::setDRTimeScale(1.0);
}

// ZUNO_DR_CONTROLPORT names the control port when it holds a port number;
// anything else leaves the default.
TEST(ServerRules, ControlPortFromTheEnvironment) {
  const struct {
    const char *value;
    int port;
  } cases[] = {{nullptr, 20204}, {"20300", 20300}, {"1", 1},        {"65535", 65535}, {"65536", 20204},
               {"70000", 20204}, {"0", 20204},     {"-5", 20204},   {"abc", 20204},   {"", 20204}};
  for (const auto &c : cases) {
    if (c.value)
      setenv("ZUNO_DR_CONTROLPORT", c.value, 1);
    else
      unsetenv("ZUNO_DR_CONTROLPORT");
    EXPECT_EQ(ZNNetMan::getDRControlPort(), c.port) << (c.value ? c.value : "(unset)");
  }
  unsetenv("ZUNO_DR_CONTROLPORT");
}

namespace {

class ClientRules : public ::testing::Test {
protected:
  void SetUp() override {
    if (!privateNetwork())
      GTEST_SKIP() << "no network namespace here";
    listener = loopbackListen(20231);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(client.InitNM(&client, 2000, 0, 0x10000, 0), 0);
  }
  void TearDown() override {
    if (listener >= 0)
      close(listener);
  }
  static Zuno::DrHost host(int port) {
    Zuno::DrHost h;
    h.address.octets[0] = 127;
    h.address.octets[3] = 1;
    h.port = port;
    return h;
  }
  int listener = -1;
  RenderClient client;
};

} // namespace

// A host added to a session counts as taking part once it is connected:
// one that cannot be reached leaves the count as it was, so that it is
// connected (not put on the waiting list) when it announces itself later.
TEST_F(ClientRules, AnUnreachableAddedHostIsNotCounted) {
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  client.startDR(hosts, 1, nullptr);
  ASSERT_EQ(client.connectedCount(), 1);
  EXPECT_EQ(client.addHost(host(20232)), 0); // nothing listens there
  EXPECT_EQ(client.connectedCount(), 1);
  ASSERT_EQ(client.hostTable().size(), 2u);
  EXPECT_TRUE(client.hostTable()[1].connection.isNull());

  // The host comes up and announces itself: it is connected at once.
  const int second = loopbackListen(20232);
  ASSERT_GE(second, 0);
  ThreadMessage started = message(Zuno::BROADCAST_PEER, 0, TM_SERVER_STARTED, 0x1235, 20232);
  started.address.octets[0] = 127;
  started.address.octets[3] = 1;
  client.handleMessage(started);
  EXPECT_EQ(client.connectedCount(), 2);
  EXPECT_FALSE(client.hostTable()[1].connection.isNull());
  EXPECT_EQ(client.hostTable()[1].state, 0u);
  client.endDR();
  close(second);
}

// An announcement of a host that then cannot be reached leaves it
// unconnected and uncounted, also without a DR interface to tell.
TEST_F(ClientRules, AnAnnouncedHostThatCannotBeReachedIsNotCounted) {
  LinesLog log;
  client.log = &log;
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  hosts.append(host(20232)); // nothing listens there
  client.startDR(hosts, 2, nullptr);
  ASSERT_EQ(client.connectedCount(), 1);
  ThreadMessage started = message(Zuno::BROADCAST_PEER, 0, TM_SERVER_STARTED, 0x1235, 20232);
  started.address.octets[0] = 127;
  started.address.octets[3] = 1;
  client.handleMessage(started);
  EXPECT_EQ(client.connectedCount(), 1);
  EXPECT_TRUE(client.hostTable()[1].connection.isNull());
  EXPECT_EQ(log.count(Zuno::kLogInfo, "Render host 127.0.0.1:20232 added"), 0);
  client.endDR();
  client.log = nullptr;
}

// The inactive hosts are those of the table that share address and port
// with no active one.
TEST_F(ClientRules, InactiveHostsAreThoseLikeNoActiveOne) {
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  hosts.append(host(20233));
  hosts.append(host(20231)); // the same host twice: beyond the maximum, waiting
  client.startDR(hosts, 1, nullptr);
  ASSERT_EQ(client.connectedCount(), 1);
  Zuno::DrHostTable active, inactive;
  client.getActiveHosts(active);
  client.getInactiveHosts(inactive);
  ASSERT_EQ(active.count, 1);
  EXPECT_EQ(active[0].port, 20231);
  ASSERT_EQ(inactive.count, 1);
  EXPECT_EQ(inactive[0].port, 20233);
  client.endDR();
}

// A server's message that asks to be excluded marks the entry of its
// address and port, whichever connection carried it.
TEST_F(ClientRules, AnExcludingServerMessageMarksTheHostOfItsAddressAndPort) {
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  hosts.append(host(20233));
  client.startDR(hosts, 1, nullptr);
  ASSERT_EQ(client.hostTable().size(), 2u);
  const char text[] = "done here";
  ThreadMessage m = message(ConnectionId{}, 0, TM_SERVER_MESSAGE, 1);
  m.address.octets[0] = 127;
  m.address.octets[3] = 1;
  m.port = 20233;
  m.data = const_cast<char *>(text);
  m.length = sizeof text;
  client.handleMessage(m);
  EXPECT_EQ(client.hostTable()[0].state, 0u);
  EXPECT_EQ(client.hostTable()[1].state, 2u);
  client.endDR();
}

// An announcement matches a 127.x.x.x entry of its port only when it comes
// from an address of this machine's adapters (127.0.0.2 is none here).
TEST_F(ClientRules, AnAnnouncementFromAnotherLoopbackAddressIsNotTheLocalHost) {
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  hosts.append(host(20232)); // not up yet
  client.startDR(hosts, 2, nullptr);
  ASSERT_EQ(client.connectedCount(), 1);
  const int second = loopbackListen(20232);
  ASSERT_GE(second, 0);
  ThreadMessage started = message(Zuno::BROADCAST_PEER, 0, TM_SERVER_STARTED, 0x1235, 20232);
  started.address.octets[0] = 127;
  started.address.octets[3] = 2;
  client.handleMessage(started);
  EXPECT_EQ(client.connectedCount(), 1);
  EXPECT_TRUE(client.hostTable()[1].connection.isNull());
  started.address.octets[3] = 1; // the adapter's own address
  client.handleMessage(started);
  EXPECT_EQ(client.connectedCount(), 2);
  EXPECT_FALSE(client.hostTable()[1].connection.isNull());
  client.endDR();
  close(second);
}

// Removing a host that never connected leaves the count of those taking
// part as it is, so no waiting host is taken on beyond the maximum.
TEST_F(ClientRules, RemovingAnUnconnectedHostKeepsTheCount) {
  const int third = loopbackListen(20234);
  ASSERT_GE(third, 0);
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  hosts.append(host(20232)); // unreachable
  hosts.append(host(20234));
  client.startDR(hosts, 2, nullptr);
  ASSERT_EQ(client.connectedCount(), 2);
  EXPECT_EQ(client.removeHost(host(20232)), 1);
  EXPECT_EQ(client.connectedCount(), 2);
  EXPECT_EQ(client.hostTable().size(), 2u);
  client.endDR();
  close(third);
}

// A host search collects, for its 2 s, every TM_FOUND_HOST that arrives, in
// arrival order and each time it arrives, with whether its param1 is
// non-zero in the record's port field; the client itself sends no search.
TEST_F(ClientRules, AHostSearchCollectsEveryAnswerWithItsFlag) {
  Zuno::DrHostTable found;
  std::thread search([&] { EXPECT_EQ(client.findHosts(found), 1); });
  usleep(500 * 1000);
  const struct {
    uint8_t last;
    int32_t param1;
  } answers[] = {{5, 20204}, {6, 0}, {5, 20204}, {7, -1}};
  for (const auto &a : answers) {
    ThreadMessage m = message(Zuno::BROADCAST_PEER, 0, TM_FOUND_HOST, a.param1);
    m.address.octets[0] = 10;
    m.address.octets[3] = a.last;
    client.handleMessage(m);
  }
  search.join();
  const struct {
    const char *text;
    int port;
  } expected[] = {{"10.0.0.5", 1}, {"10.0.0.6", 0}, {"10.0.0.5", 1}, {"10.0.0.7", 1}};
  ASSERT_EQ(found.count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(found[i].address.text, expected[i].text) << i;
    EXPECT_EQ(found[i].port, expected[i].port) << i;
  }
  // Outside a search an answer is not kept.
  ThreadMessage late = message(Zuno::BROADCAST_PEER, 0, TM_FOUND_HOST, 1);
  client.handleMessage(late);
  Zuno::DrHostTable again;
  std::thread second([&] { client.findHosts(again); });
  second.join();
  EXPECT_EQ(again.count, 0);
}

// A session id is an odd number nobody can foresee: not the tick count
// with bit 0 set, and another one for each session.
TEST_F(ClientRules, SessionIdsAreOddAndUnforeseeable) {
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    const uint32_t tick = Platform::getTickCount();
    client.startDR(hosts, 1, nullptr);
    const int32_t id = client.sessionId();
    EXPECT_EQ(id & 1, 1);
    EXPECT_GT(static_cast<uint32_t>(id) - (tick | 1u), 10000u) << "the tick count";
    for (int32_t earlier : ids)
      EXPECT_NE(id, earlier);
    ids.push_back(id);
    client.endDR();
  }
}

namespace {

// A renderer whose sequence carries cache limits, for the client's answer
// to a capabilities request.
class LimitsRenderer final : public Zuno::ZunoRenderer {
public:
  class Sequence final : public Zuno::ZunoSequenceData {
  public:
    const void *queryInterface(uint64_t id) override { return id == Zuno::kCacheLimitsId ? &limits : nullptr; }
    Zuno::ProgressCallback *getProgress() override { return nullptr; }
    void setServerMark() override {}
    void setResumeMark() override {}
    Zuno::CacheLimits limits;
  };
  void *queryInterface(uint64_t) override { return nullptr; }
  void beginSequence(Zuno::ZunoSequenceData *) override {}
  void beginFrame(Zuno::ZunoFrameData *) override {}
  void renderImage(void *) override {}
  void endFrame() override {}
  void endSequence() override {}
  int requestData(const Zuno::DrMessageInfo *, const void *, void **, int32_t *, int) override { return 1; }
  void onRendererNotification(const Zuno::DrMessageInfo *, int, int, int, int, const void *, int32_t) override {}
  void onHostRemoved(ConnectionId, const Zuno::DrHost &, int) override {}
  Zuno::ZunoSequenceData *getSequenceData() override { return &sequence; }
  Sequence sequence;
};

} // namespace

// Asked for its capabilities, the client answers with its version word and,
// as its sequence has cache limits, TM_RENDERER_INFO: param1 the override
// value shifted left by 8 OR the whole limit type, param2 the limit's bits.
TEST_F(ClientRules, RendererInfoCarriesTheCacheLimits) {
  LimitsRenderer renderer;
  renderer.sequence.limits.limitType = 0x103; // above 8 bits: not cut
  renderer.sequence.limits.overrideValue = 2;
  renderer.sequence.limits.limit = 1.5f;
  client.renderer = &renderer;
  Zuno::DrHostTable hosts;
  hosts.append(host(20231));
  client.startDR(hosts, 1, nullptr);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_FALSE(client.hostTable()[0].connection.isNull());
  ThreadMessage ask = message(client.hostTable()[0].connection, client.sessionId(), TM_GET_CAPABILITIES);
  client.handleMessage(ask);
  timeval tv{2, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::vector<uint8_t> got;
  bool found = false;
  int32_t param1 = 0, param2 = 0;
  for (int i = 0; i < 50 && !found; ++i) {
    uint8_t buffer[4096];
    const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    got.insert(got.end(), buffer, buffer + n);
    for (size_t at = 0; at + kFrameHeaderSize + 28 <= got.size();) {
      const FrameHeader h = readFrameHeader(got.data() + at);
      if (h.transportType == NET_APP_MESSAGE &&
          static_cast<int32_t>(readU32(got.data() + at + 36)) == TM_RENDERER_INFO) {
        param1 = static_cast<int32_t>(readU32(got.data() + at + 40));
        param2 = static_cast<int32_t>(readU32(got.data() + at + 44));
        found = true;
        break;
      }
      at += kFrameHeaderSize + h.payloadLength + 4;
    }
  }
  close(peer);
  ASSERT_TRUE(found);
  EXPECT_EQ(param1, 0x303);
  EXPECT_EQ(param2, 0x3FC00000); // 1.5f
  client.endDR();
  client.renderer = nullptr;
}

// The client's lines for the hash, asset-list and file-list requests are
// log lines at debug level, naming the sender's address and port.
TEST(ClientLog, AssetRequestsAreDebugLines) {
  LinesLog log;
  RenderClient client;
  client.log = &log;
  for (const auto &[type, line] : std::vector<std::pair<int32_t, std::string>>{
           {TM_GET_ASSET_HASH, "Received TM_GET_ASSET_HASH from 10.0.0.5:20204"},
           {TM_GET_ASSETS_LIST, "Received TM_GET_ASSETS_LIST from 10.0.0.5:20204"},
           {TM_GET_FILE_LIST_IN_DIR_WILDCARD, "Received TM_GET_FILE_LIST_IN_DIR_WILDCARD from 10.0.0.5:20204"}}) {
    ThreadMessage m = message(kStranger, 0, type);
    m.address.octets[0] = 10;
    m.address.octets[3] = 5;
    ZNNetMan::formatAddress(m.address);
    m.port = 20204;
    client.handleMessage(m);
    EXPECT_EQ(log.count(Zuno::kLogDebug, line), 1) << line;
  }
}
