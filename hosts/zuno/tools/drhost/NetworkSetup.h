#ifndef DRHOST_NETWORK_SETUP_H
#define DRHOST_NETWORK_SETUP_H
// Where drhost listens and announces: loopback unless --bind names another
// address, a free port for --port 0, and the port really bound.

#include <string>

namespace DrHost {

/// Sets the plug-in's bind address and broadcast destination for `bind`
/// (empty: loopback, 127.0.0.1 and 127.255.255.255). Another loopback
/// address announces on loopback too; any other address keeps the
/// broadcast destination the environment or the plug-in gives. False when
/// `bind` is no IPv4 address.
bool useBindAddress(const std::string &bind);

/// Holds a free TCP port of the bind address until it goes: bound with
/// SO_REUSEADDR and not listening, so the plug-in's listener (which sets
/// the option too) can take it while no other program is handed it.
class FreePort {
public:
  FreePort();
  ~FreePort();
  FreePort(const FreePort &) = delete;
  FreePort &operator=(const FreePort &) = delete;
  /// The port, or 0 when none could be had.
  int port() const noexcept { return port_; }

private:
  int socket_ = -1;
  int port_ = 0;
};

/// The port of this process's listening TCP socket, or 0 when it has none.
int listeningPort();

/// Plays the program outside the plug-in that answers host searches: one
/// TM_FOUND_HOST datagram (64 bytes, session 0, param1 `flag`, delivery 2)
/// to ZUNO_DR_SUBNET (else 255.255.255.255) on the broadcast port 20203.
/// False when it could not be sent.
bool broadcastFoundHost(int flag);

} // namespace DrHost

#endif // DRHOST_NETWORK_SETUP_H
