// Client pool, requestSync, the cached file (against Debian's nginx on a
// loopback port) and the pump helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "pellam_http_caching.h"
#include "pellam_http_client.h"
#include "pellam_pump_helpers.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PnTest::RawPeer;

namespace {

std::string ok(const std::string &body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The library reads its work folder once per process: every cache test
// uses this one.
const PnTest::TempDir &cacheWork() {
  static PnTest::TempDir dir;
  // Function statics are set up in order on the first call, so the folder exists before its path
  // goes into the environment, and later calls change nothing. A cache test must call cacheWork()
  // before its first init(), or the library could settle on another folder for the whole process.
  static const bool set = setenv("PELLAM_GROUP_WORK_DIR", dir.path().c_str(), 1) == 0;
  (void)set;
  return dir;
}

struct PoolTest : ::testing::Test {
  void SetUp() override { PnTest::ensureContext(); }
};

TEST_F(PoolTest, InitializeRoundRobinAndEmptyPool) {
  HttpClientPool pool;
  Err err;
  EXPECT_FALSE(pool.setMode(err, 2));
  EXPECT_EQ(err.code, kErrNotInitialized);
  EXPECT_FALSE(pool.initialize(0));
  ASSERT_TRUE(pool.initialize(3));
  EXPECT_FALSE(pool.initialize(3));
  int index = -2;
  std::vector<int> got;
  // No request is started, so every client stays idle and the choice rests on the turn alone: with
  // three clients the fourth call wraps round to 0.
  for (int i = 0; i < 4; ++i) {
    pool.findAvailable(&index);
    got.push_back(index);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(PoolTest, WaitAvailableWakesWhenAClientGoesIdle) {
  // The delay keeps both clients busy long enough for the null result of findAvailable below to be
  // seen; answers sent at once could free a client first.
  RawPeer peer([](int, const std::string &) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return ok("slow");
  });
  HttpClientPool pool;
  ASSERT_TRUE(pool.initialize(2));
  PnTest::Recorder rec;
  Err err;
  IP ip;
  ASSERT_TRUE(pool.setServer(err, "localhost", peer.port(), &ip));
  EXPECT_TRUE(ip.isV4()); // resolved once, written back and shared
  ASSERT_TRUE(pool.setCallbacks(err, rec.callbacks(), &rec));
  for (int i = 0; i < 2; ++i) {
    HttpClient *c = pool.findAvailable(nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->request(err, "/", HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(1), nullptr, nullptr));
  }
  EXPECT_EQ(pool.findAvailable(nullptr), nullptr);
  int index = -2;
  HttpClient *next = pool.waitAvailable(&index);
  ASSERT_NE(next, nullptr);
  EXPECT_GE(index, 0);
  EXPECT_TRUE(next->flags.load() & HttpClient::kIdle);
  // Destroyed by hand while rec still exists: rec was declared after the pool and so would go
  // first at the end of the scope, while the second client may still report to it.
  pool.destroy();
}

TEST_F(PoolTest, RequestSync) {
  RawPeer peer([](int, const std::string &) { return ok("abc"); });
  Err err;
  {
    HttpClient c;
    ASSERT_TRUE(c.setMode(err, HttpClient::kClassic));
    ASSERT_TRUE(c.setServer(err, "127.0.0.1", peer.port(), nullptr));
    HttpSyncResult *r = c.requestSync(err, "/", HttpClient::kGet, nullptr);
    ASSERT_NE(r, nullptr) << err.getFullErrMsg().ptr();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->bodySize, 3);
    // Compares four bytes for a body of three: the fourth is the terminating NUL, which lies
    // behind the body and is not counted in bodySize.
    EXPECT_EQ(std::memcmp(r->body, "abc", 4), 0);
    EXPECT_FALSE(r->headers.find("Content-Length", -1).atEnd());
    HttpSyncResult::Delete(r);
    EXPECT_EQ(r, nullptr);
  }
  int port;
  { RawPeer gone([](int, const std::string &) { return std::string(); }); port = gone.port(); }
  HttpClient c;
  ASSERT_TRUE(c.setServer(err, "127.0.0.1", port, nullptr));
  HttpSyncResult *r = c.requestSync(err, "/", HttpClient::kGet, nullptr);
  ASSERT_NE(r, nullptr);
  // A request that never got a response still returns a result object, which must be deleted too;
  // -1 marks the missing status, and the error code and message tell the cause.
  EXPECT_EQ(r->status, -1);
  EXPECT_EQ(r->errorCode, 0x3008u);
  EXPECT_STREQ(r->getUserErrorMsg().ptr(), ("OS error " + std::to_string(ECONNREFUSED) + "; connection refused").c_str());
  HttpSyncResult::Delete(r);
}

// nginx from Debian, on its own loopback port with its config in a temporary
// folder.
class Nginx {
public:
  // The port is one that a RawPeer held a moment before and gave back, so nginx can bind it. The
  // pid file, the logs and the temporary folders all lie in dir, so nginx needs no system folder
  // to write to.
  explicit Nginx(const std::string &root, const std::string &dir) {
    port_ = 0;
    { RawPeer probe([](int, const std::string &) { return std::string(); }); port_ = probe.port(); }
    PnTest::writeFile(dir + "/nginx.conf",
                      "daemon off; pid " + dir + "/nginx.pid; error_log " + dir + "/error.log;\n"
                      "events { worker_connections 64; }\n"
                      "http { access_log " + dir + "/access.log; client_body_temp_path " + dir + "/tmp;\n"
                      "  proxy_temp_path " + dir + "/tmp; fastcgi_temp_path " + dir + "/tmp; uwsgi_temp_path " + dir + "/tmp;\n"
                      "  scgi_temp_path " + dir + "/tmp;\n"
                      "  server { listen 127.0.0.1:" + std::to_string(port_) + "; root " + root + "; } }\n");
    // With "daemon off" nginx stays the process that was forked, so pid_ is the one the destructor
    // signals and waits for.
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), (char *)nullptr);
      // Reached only when execl fails. _exit leaves out the exit handlers and static destructors,
      // which the child copied from the test process and must not run a second time.
      _exit(127);
    }
    // curl prints 000 as long as it gets no HTTP response; any real status, even an error for "/",
    // shows that nginx is serving. These probes land in the access log as well, so a test has to
    // compare counts instead of expecting a fixed number.
    PnTest::waitUntil([&] { return PnTest::runCommand("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" +
                                                      std::to_string(port_) + "/") != "000"; }, 5000);
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure nginx has ended before the caller's temporary
    // folders, declared earlier, are destroyed.
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  int requests(const std::string &dir) const {
    const std::string log = PnTest::readFile(dir + "/access.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

private:
  int port_;
  pid_t pid_;
};

TEST_F(PoolTest, CachedFileFromNginx) {
  if (access("/usr/sbin/nginx", X_OK) != 0 || !PnTest::haveTool("curl")) GTEST_SKIP() << "nginx or curl missing";
  PnTest::TempDir root, conf;
  const PnTest::TempDir &work = cacheWork();
  PnTest::writeFile(root.file("data.txt"), "version 1");
  chmod(root.path().c_str(), 0755); // nginx workers may run as another user
  chmod(root.file("data.txt").c_str(), 0644);
  Nginx nginx(root.path(), conf.path());
  const std::string url = "http://127.0.0.1:" + std::to_string(nginx.port());
  CachedHttpFile cached((url + "/data.txt").c_str(), "sub/data.txt", 1);
  Err err = cached.init();
  ASSERT_FALSE(err.isError()) << err.getFullErrMsg().ptr();
  EXPECT_EQ(PnTest::readFile(work.file("sub/data.txt")), "version 1");
  const int before = nginx.requests(conf.path());
  PnTest::writeFile(root.file("data.txt"), "version 2");
  chmod(root.file("data.txt").c_str(), 0644);
  EXPECT_FALSE(cached.init().isError()); // fresh: no request
  EXPECT_EQ(nginx.requests(conf.path()), before);
  // Older than a maximum age of 0 hours: downloaded again.
  utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
  // Setting the modification time back two minutes ages the copy without waiting.
  utime(work.file("sub/data.txt").c_str(), &old);
  CachedHttpFile again((url + "/data.txt").c_str(), "sub/data.txt", 0);
  EXPECT_FALSE(again.init().isError());
  EXPECT_EQ(PnTest::readFile(work.file("sub/data.txt")), "version 2");
  // A 404 keeps the old copy.
  utime(work.file("sub/data.txt").c_str(), &old);
  CachedHttpFile missing((url + "/nothing.txt").c_str(), "sub/data.txt", 0);
  Err e404 = missing.init();
  EXPECT_EQ(e404.code, kErrBadResponse);
  EXPECT_STREQ(e404.getErrMsg(), "Bad http server response code(404) - .");
  EXPECT_EQ(PnTest::readFile(work.file("sub/data.txt")), "version 2");
  // The first climbs out at once, the second is absolute, and the third goes down one folder and
  // up two: a, then the work folder, then its parent.
  for (const char *bad : {"../escape.txt", "/etc/passwd", "a/../../b"}) {
    CachedHttpFile escape((url + "/data.txt").c_str(), bad, 0);
    EXPECT_EQ(escape.init().code, kErrInvalidArgument) << bad;
  }
}

// A download that fails says why as a synchronous request does: the
// error's kind and what failed (here a body still arriving when the
// request time-out ends the whole response). The old copy stays.
TEST_F(PoolTest, CachedFileFailureNamesWhatFailed) {
  const PnTest::TempDir &work = cacheWork();
  PnTest::writeFile(work.file("slow.txt"), "old copy");
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads it back into at for the
  // URL.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &len);
  std::thread slow([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char request[4096];
    (void)::recv(c, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string piece(1000, 'x');
    for (int i = 0; i < 4; ++i) { // a piece every 0.5 s: 2 s in all
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // The client gives up after 1 s, so later pieces may meet a closed connection. MSG_NOSIGNAL
      // turns that into a failed send instead of a SIGPIPE that would end the test process.
      if (::send(c, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(c);
  });
  CachedHttpFile cached(("http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/slow.txt").c_str(), "slow.txt", 0);
  // Lies between the first piece at 0.5 s and the whole body at 2 s. Data keeps arriving, so only
  // a limit on the whole response can end the download here.
  cached.setRequestTimeoutMs(1000);
  utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
  utime(work.file("slow.txt").c_str(), &old);
  const Err e = cached.init();
  // Must be joined before the listener is closed and before the test can return: destroying a
  // joinable thread ends the process.
  slow.join();
  ::close(listener);
  EXPECT_EQ(e.code, kErrBadResponse);
  EXPECT_STREQ(e.getErrMsg() ? e.getErrMsg() : "", "timeout: no complete response within the request time-out of 1000 ms");
  EXPECT_EQ(PnTest::readFile(work.file("slow.txt")), "old copy");
}

// A download whose bytes cannot be written (the temporary file is
// /dev/full) fails with -823 and the deletion's report, empty when the
// deletion succeeded; the old copy stays.
TEST_F(PoolTest, CachedFileWriteFailureKeepsTheOldCopy) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const PnTest::TempDir &work = cacheWork();
  PnTest::writeFile(work.file("full.txt"), "old copy");
  utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
  utime(work.file("full.txt").c_str(), &old);
  // The download writes to the target name plus ".part" first. The link makes that name lead to
  // /dev/full, where each write fails as if the disk were full.
  ASSERT_EQ(symlink("/dev/full", work.file("full.txt.part").c_str()), 0);
  RawPeer peer([](int, const std::string &) { return ok(std::string(100000, 'y')); });
  CachedHttpFile cached(("http://127.0.0.1:" + std::to_string(peer.port()) + "/full.txt").c_str(), "full.txt", 0);
  const Err e = cached.init();
  EXPECT_EQ(e.code, kErrBadResponse);
  EXPECT_STREQ(e.getErrMsg() ? e.getErrMsg() : "(null)", "");
  EXPECT_EQ(PnTest::readFile(work.file("full.txt")), "old copy");
  // access follows links and /dev/full exists, so a failure here means the link itself was
  // removed.
  EXPECT_NE(access(work.file("full.txt.part").c_str(), F_OK), 0);
}

TEST(PumpHelpers, SortCodes) {
  struct Case {
    std::vector<MessageCode> in;
    // Both ends are inclusive, and what lies outside them must stay: {5, 4, 3} with 1, 1 sorts one
    // element and changes nothing. The case with 0x80000000 would come out wrong under a signed
    // 32-bit comparison.
    int first, last;
  } cases[] = {
      {{5, 4, 3}, 1, 1},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, 9},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, 10},
      {{0x80000001u, 0x7FFFFFFFu, 3, 3, 0x80000000u, 1}, 0, 5},
      {{4, 4, 4, 1, 4, 4, 2, 4, 4, 4, 4, 4}, 0, 11},
  };
  for (auto &c : cases) {
    std::vector<MessageCode> v = c.in, want = c.in;
    std::sort(want.begin() + c.first, want.begin() + c.last + 1);
    MessageCodeSet::sortCodes(v.data(), c.first, c.last);
    EXPECT_EQ(v, want);
  }
  for (int n : {1000, 100000}) { // ascending, descending and sawtooth, deep enough to show bad recursion
    std::vector<MessageCode> up(n), down(n), saw(n);
    for (int i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = n - i;
      // Only 17 different values: at 100000 elements each occurs more than 5880 times, which
      // strains a partition that handles equal keys badly.
      saw[i] = i % 17;
    }
    for (auto *v : {&up, &down, &saw}) {
      MessageCodeSet::sortCodes(v->data(), 0, n - 1);
      EXPECT_TRUE(std::is_sorted(v->begin(), v->end()));
    }
  }
  AttachmentFragmentPlan plan;
  EXPECT_EQ(plan.fileDescriptor, nullptr);
  EXPECT_EQ(plan.fragments, nullptr);
  EXPECT_EQ(plan.fragmentSize, 0u);
  EXPECT_EQ(plan.fragmentCount, 0u);
  ChunkReader reader(reinterpret_cast<IncomingChunk *>(&plan));
  EXPECT_EQ(reader.chunk, reinterpret_cast<IncomingChunk *>(&plan));
  EXPECT_EQ(reader.failureKind, -1);
  EXPECT_EQ(reader.bodyLength, -1);
  // The OR is 0 only if each of the five fields is 0.
  EXPECT_EQ(reader.headerWord | reader.priority | reader.messageCode | reader.fragmentNumber | reader.fragmentTotalCount, 0u);
  EXPECT_EQ(reader.messageId, 0u);
}

} // namespace
