#pragma once
// Starts a benchmark's in-process HttpServer on 127.0.0.1 at a free port.

#include "pellam_http_server.h"

namespace PnBench {

/// The port the server bound, or 0 when it did not start (err says why).
inline int startOnLoopback(Pellam::Err &err, Pellam::Networking::HttpServer &server) {
  using Pellam::Networking::HttpServer;
  HttpServer::ListeningAt at;
  at.address = Pellam::Networking::IP("127.0.0.1");
  HttpServer::ServerSettings s;
  s.count = 1;
  s.entries = &at;
  if (!server.start(err, s))
    return 0;
  const HttpServer::ListeningAt *bound = nullptr;
  server.getListeningOn(bound);
  return bound ? bound[0].port : 0;
}

} // namespace PnBench
