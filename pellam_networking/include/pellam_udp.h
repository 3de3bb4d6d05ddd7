#pragma once
// UdpListener receives datagrams of at most 509 bytes on a list of IPv4
// ports, on a long-lived thread that runs an event loop engine, and hands
// each to the caller's callback with the local port and the sender.
// sendUdpPacket sends one datagram; the address 0.0.0.0 becomes the limited
// broadcast 255.255.255.255.
//
// The listener binds the address it is given (0.0.0.0 = every interface);
// tests bind 127.0.0.1.

#include <cstdint>

#include "pellam_address.h"
#include "pellam_err.h"

namespace Pellam {
class LongLivedThreadCache;
}

namespace Pellam::Networking {

class UdpListenerImpl;

class PELLAM_API UdpListener {
public:
  static constexpr int kMaxDatagram = 509;
  /// Called on the listening thread; bytes (zero-terminated) are valid only
  /// during the call.
  using Callback = void (*)(const unsigned char *bytes, int length, int localPort, const IPPort &sender,
                            void *userData);

  explicit UdpListener(LongLivedThreadCache *cache);
  virtual ~UdpListener();
  UdpListener(const UdpListener &) = delete;
  UdpListener &operator=(const UdpListener &) = delete;

  /// Listens on every interface.
  pmbool startListening(Err &err, const int *ports, int count, Callback callback, void *userData);
  /// Listens on one local IPv4 address (loopback in tests).
  pmbool startListening(Err &err, const IP &bindAddress, const int *ports, int count, Callback callback,
                        void *userData);
  static pmbool sendUdpPacket(Err &err, const IPPort &destination, const void *bytes, int length);

private:
  friend struct UdpListenerTestAccess;
  bool isListening() const { return impl_ != nullptr; }
  void stopAndDestroy();
  UdpListenerImpl *impl_ = nullptr;
  LongLivedThreadCache *cache_;
};

} // namespace Pellam::Networking
