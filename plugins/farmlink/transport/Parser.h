#pragma once
// Turns the frames a chop cut into calls on the network manager: the frame
// checks, then dispatch; and the connection hooks of the manager's jobs.

#include <atomic>
#include <cstdint>

#include "plugins/farmlink/transport/MessageData.h"
#include "zuno/dr/DrTypes.h"

namespace Farmlink {

using Zuno::ConnectionId;
class PChop;
class ZNNetMan;

class PParser {
public:
  virtual ~PParser() = default;
  virtual int onConnected(ConnectionId id, int flag, PChop *chop);
  virtual int onDisconnected(ConnectionId id, int flag, PChop *chop);
  /// 1 when dispatch answered 1; 0 ignored or handled; -3 without manager.
  virtual int onFrame(const uint8_t *frame, int64_t lengthToTrailer, ConnectionId id, PChop *chop,
                      const uint8_t peer[4]);
  /// A frame whose large body was received apart: `prefix` holds its
  /// headers, `body` the rest of its payload (the trailer was checked).
  /// Answers as onFrame; a body nobody takes is released.
  virtual int onBody(const uint8_t *prefix, int64_t prefixLength, MessageData body, ConnectionId id,
                     PChop *chop, const uint8_t peer[4]);
  virtual void onBadData(const uint8_t *bytes, int64_t count, ConnectionId id, PChop *chop);
  virtual PChop *createChop();
  virtual void destroyChop(PChop *chop);
};

/// The parser of a ZNNetMan.
class ZNNetParser final : public PParser {
public:
  explicit ZNNetParser(ZNNetMan *manager) : manager_(manager) {}
  int onConnected(ConnectionId id, int flag, PChop *chop) override;
  int onDisconnected(ConnectionId id, int flag, PChop *chop) override;
  int onFrame(const uint8_t *frame, int64_t lengthToTrailer, ConnectionId id, PChop *chop,
              const uint8_t peer[4]) override;
  int onBody(const uint8_t *prefix, int64_t prefixLength, MessageData body, ConnectionId id,
             PChop *chop, const uint8_t peer[4]) override;
  void onBadData(const uint8_t *, int64_t, ConnectionId, PChop *) override {}

  void detach() { manager_.store(nullptr); }

private:
  std::atomic<ZNNetMan *> manager_;
};

} // namespace Farmlink
