#pragma once
// The server end of the message pump over HTTP: an endpoint added to an
// HttpServer that accepts downstream GETs through the application's
// connect callback and feeds upstream POSTs into their sessions.

#include <cstdint>

#include "pellam_address.h"
#include "pellam_http_server.h"
#include "pellam_pump_session.h"

namespace Pellam::Networking {

class PumpServerSide;
struct SessionTable;

class PELLAM_API IncomingPumpConnectionRequest {
public:
  enum Flags : uint32_t { PCR_SecretIds = 0x100000, PCR_PayloadChecksums = 0x200000 };
  enum GCIPResult { GCIP_NoPeer = 0, GCIP_Direct = 1, GCIP_Forwarded = 2, GCIP_BadHeader = 3 };

  explicit IncomingPumpConnectionRequest(PumpRequestRecord *request) : request_(request) {}
  const char *getUrlParam(const char *name) const;
  ZnUtils::CharString getUrlExtensions() const;
  Headers &requestHeaders();
  Headers &responseHeaders();
  bool isSsl() const;
  GCIPResult getOriginatingClientIP(IP &clientIP, IP &proxyIP) const;
  /// At most 198 characters are kept.
  void setRefuseMessage(const char *format, ...) PELLAM_PRINTF(2, 3);

  uint32_t flags = PCR_SecretIds;
  ZnUtils::CharString refuseMessage;

private:
  PumpRequestRecord *request_;
};

struct PumpEndpointCallbacks {
  uint64_t size = 16;
  /// 0 accepts (callbacks must then hold a MessageFactory); any other value
  /// refuses and is the reply's status.
  int (*connect)(IncomingPumpConnectionRequest &request, void *endpointUserData, PumpCallbacks *callbacks,
                 void **sessionUserData) = nullptr;
};

class PELLAM_API ServerPumpEndpoint final : public PumpEndpointBase {
public:
  /// Sessions an endpoint holds at once; a downstream beyond them gets 503.
  static constexpr int kDefaultMaxSessions = 1024;

  ServerPumpEndpoint(const ZnUtils::CharString &path, void *userData);
  ~ServerPumpEndpoint() override;

  bool hasConnectCallback() const override { return callbacks.connect != nullptr; }
  bool handleDownstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) override;
  bool handleUpstreamRequest(ServerConnectionRecord &connection, PumpRequestRecord &request) override;
  void detachConnection(void *session, ServerConnectionRecord &connection) override;

  /// Sessions registered now.
  int sessionCount() const;

  PumpEndpointCallbacks callbacks;
  int maxSessions = kDefaultMaxSessions;
  SessionTable *sessions;
};

} // namespace Pellam::Networking
