/*
 * Drives the HTTP client and server over real loopback sockets. A server started by
 * startOnLoopback can be sent exact bytes with rawExchange on the calling thread, while RawPeer
 * plays the server on a thread of its own and sends scripted replies. Recorder collects what the
 * client's callbacks report under one lock, and waitDone sleeps on its condition variable until
 * enough requests have ended.
 */
#include "HttpTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pellam_context.h"

using namespace Pellam::Networking;

namespace PnTest {

// The function-local static runs the lambda once, and threads that arrive meanwhile wait for it.
// The exit handler is registered after init is constructed, so it runs before init's destructor.
void ensureContext() {
  static bool done = [] {
    static NetworkingContextInitializerRAII init;
    ZnUtils::CharString text;
    const bool ok = init.initializeDefault("$$temp", text);
    std::atexit([] { init.deinitialize(false); });
    return ok;
  }();
  (void)done;
}

bool startOnLoopback(Pellam::Err &err, HttpServer &server, HttpServer::ListeningAt &at, int &port) {
  at = HttpServer::ListeningAt();
  at.address = IP("127.0.0.1");
  HttpServer::ServerSettings s;
  s.threadsPerAddress = 2;
  s.count = 1;
  s.entries = &at;
  port = 0;
  if (!server.start(err, s)) return false;
  const HttpServer::ListeningAt *e = nullptr;
  server.getListeningOn(e);
  if (e) port = e[0].port;
  return true;
}

// Port 0 in the zeroed address lets the system pick a free port, which getsockname reads back. The
// thread starts last because serve() uses the listening socket at once.
RawPeer::RawPeer(Reply reply, const char *address) : reply_(std::move(reply)) {
  const bool v6 = std::strchr(address, ':') != nullptr;
  fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in6 sa6{};
  sockaddr_in sa{};
  sockaddr *any = v6 ? reinterpret_cast<sockaddr *>(&sa6) : reinterpret_cast<sockaddr *>(&sa);
  socklen_t len = v6 ? sizeof sa6 : sizeof sa;
  sa6.sin6_family = AF_INET6;
  sa.sin_family = AF_INET;
  if (v6) ::inet_pton(AF_INET6, address, &sa6.sin6_addr);
  else ::inet_pton(AF_INET, address, &sa.sin_addr);
  ::bind(fd_, any, len);
  ::listen(fd_, 16);
  ::getsockname(fd_, any, &len);
  port_ = ntohs(v6 ? sa6.sin6_port : sa.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// serve() tests stop_ between polls of 50 ms, so the join is short unless a reply callback takes
// longer. The socket is closed after the join because the thread polls and accepts on it until
// then.
RawPeer::~RawPeer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

std::vector<std::string> RawPeer::requests() {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

// Returns the length of the first whole request in buf, or 0 while bytes are missing. With the
// blank line found at 40 and a Content-Length of 5, a request takes 40 + 4 + 5 = 49 bytes: 48
// buffered bytes give 0, while 60 give 49 and leave 11 for the next request.
static size_t completeRequest(const std::string &buf) {
  const size_t end = buf.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  size_t body = 0;
  const char *cl = strcasestr(buf.c_str(), "\r\nContent-Length:");
  // The match must lie before the blank line, or text in a body or a following request would count
  // as the header. 17 is the length of the searched text with its leading CR LF.
  if (cl && static_cast<size_t>(cl - buf.c_str()) < end) body = std::strtoul(cl + 17, nullptr, 10);
  return buf.size() >= end + 4 + body ? end + 4 + body : 0;
}

void RawPeer::serve() {
  // The index runs on across connections, so the first request of a second connection does not
  // start again at 0.
  int index = 0;
  for (int conn = 0; conn < 64 && !stop_; ) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) continue;
    ++conn;
    ++connections_;
    std::string buf;
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    while (open && !stop_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 50) <= 0) continue;
      char tmp[4096];
      const ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
      if (n <= 0) break;
      buf.append(tmp, static_cast<size_t>(n));
      while (size_t used = completeRequest(buf)) {
        const std::string req = buf.substr(0, used);
        buf.erase(0, used);
        {
          // The lock is released before reply_ runs, so a reply may call requests() and finds the
          // current request already there.
          std::lock_guard<std::mutex> g(lock_);
          requests_.push_back(req);
        }
        std::string answer = reply_(index++, req);
        if (answer == "<hang>") continue;
        if (answer.empty()) {
          open = false;
          break;
        }
        static const std::string kClose = "<close>";
        const bool cut = answer.size() >= kClose.size() && answer.compare(answer.size() - kClose.size(), kClose.size(), kClose) == 0;
        if (cut) answer.resize(answer.size() - kClose.size());
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (cut || answer.find("Connection: close") != std::string::npos) {
          open = false;
          break;
        }
      }
    }
    ::close(c);
  }
}

RawReply rawExchange(int port, const std::string &request, int waitMs, size_t piece, int pauseMs) {
  RawReply out;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    ::close(fd);
    out.closed = true;
    return out;
  }
  // A 10-byte request with piece 4 goes out as 4, 4 and 2 bytes with two pauses between them. An
  // empty request never enters the loop, so its step of 0 does no harm.
  const size_t step = piece ? piece : request.size();
  for (size_t at = 0; at < request.size(); at += step) {
    if (at && pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    const size_t n = std::min(step, request.size() - at);
    if (::send(fd, request.data() + at, n, MSG_NOSIGNAL) < 0) break;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char tmp[65536];
    const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) {
      out.closed = true;
      break;
    }
    out.bytes.append(tmp, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// The lambdas capture nothing and reach the recorder through info->userData, so a request must
// carry this Recorder's address there, and the Recorder must outlive it.
HttpClient::Callbacks Recorder::callbacks() {
  HttpClient::Callbacks cb;
  cb.responseCompletedCb = [](const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *, Response *r) {
    auto *self = static_cast<Recorder *>(info->userData);
    Pellam::Buffer body;
    r->getResponseData(body);
    std::string text(body.getLength(), '\0');
    if (!text.empty()) std::memcpy(text.data(), body.pullup(SIZE_MAX), text.size());
    std::lock_guard<std::mutex> g(self->lock);
    self->statuses.push_back(r->status);
    self->bodies.push_back(text);
  };
  cb.responseErrorCb = [](const HttpClient::Callbacks::RequestInfo *info,
                          const HttpClient::Callbacks::ResponseErrorInfo *e, ReqTokenGeneralType *) {
    auto *self = static_cast<Recorder *>(info->userData);
    std::lock_guard<std::mutex> g(self->lock);
    self->errors.push_back(e->code);
    self->osErrors.push_back(e->osError);
    self->details.push_back(e->detail ? e->detail : "");
  };
  cb.requestDoneCb = [](const HttpClient::Callbacks::RequestInfo *info, ReqTokenGeneralType *, bool) {
    auto *self = static_cast<Recorder *>(info->userData);
    std::lock_guard<std::mutex> g(self->lock);
    ++self->done;
    self->cv.notify_all();
  };
  return cb;
}

bool Recorder::waitDone(int count, int ms) {
  std::unique_lock<std::mutex> g(lock);
  return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return done >= count; });
}

} // namespace PnTest
