#pragma once
// Helpers of the HTTP tests: the process-wide context, a server started on
// 127.0.0.1, a scripted raw TCP peer there and a recording client callback
// set.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pellam_http_client.h"
#include "pellam_http_server.h"

namespace PnTest {

/// Initialises the networking context once for the test binary.
void ensureContext();

/// Starts server with at, reset to 127.0.0.1 on a free port, as its one
/// address (two threads); port is where it listens (0 when it did not start).
bool startOnLoopback(Pellam::Err &err, Pellam::Networking::HttpServer &server,
                     Pellam::Networking::HttpServer::ListeningAt &at, int &port);

/// Accepts connections on address (127.0.0.1, or an IPv6 literal) and answers each complete request
/// (headers plus Content-Length body) with reply(requestIndex, request);
/// an empty reply closes the connection, "<hang>" answers nothing, a reply
/// ending in "<close>" is sent without it and the connection closed. Every
/// request is recorded. Bounded: at most 64 connections, 10 s each.
class RawPeer {
public:
  using Reply = std::function<std::string(int index, const std::string &request)>;
  explicit RawPeer(Reply reply, const char *address = "127.0.0.1");
  ~RawPeer();
  int port() const { return port_; }
  std::vector<std::string> requests();
  int connections() const { return connections_.load(); }

private:
  void serve();
  Reply reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

/// A raw client on 127.0.0.1:port: sends the bytes (in pieces of at most
/// piece bytes, pauseMs apart; 0 = at once), then reads for at most waitMs.
/// closed tells whether the server ended the connection (end or reset).
struct RawReply {
  std::string bytes;
  bool closed = false;
};
RawReply rawExchange(int port, const std::string &request, int waitMs = 1500, size_t piece = 0, int pauseMs = 0);

/// Records what the client reports.
struct Recorder {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<int> statuses;
  std::vector<std::string> bodies;
  std::vector<uint32_t> errors;
  std::vector<int> osErrors;
  std::vector<std::string> details; ///< ResponseErrorInfo::detail, "" without
  int done = 0;
  void *userData = this;
  Pellam::Networking::HttpClient::Callbacks callbacks();
  bool waitDone(int count, int ms = 8000);
};

} // namespace PnTest
