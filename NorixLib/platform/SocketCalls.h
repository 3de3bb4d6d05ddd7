#pragma once
// The system's BSD sockets, resolver and interface list behind small calls
// for net/. Every socket is created close-on-exec; sends never raise SIGPIPE;
// waits use poll (no descriptor limit). Calls return 0 or the errno value
// (the resolver calls return its own code); errorText turns either into text.
// Addresses travel as 128-byte blocks holding a system socket address.

#include <cstdint>
#include <string>
#include <vector>

namespace Norix::Platform::Sock {

inline constexpr int kInvalidHandle = -1;
inline constexpr int kAddressBlockSize = 128;

enum class Family : int32_t { Inet, Inet6, Unspecified, Other };

/// errno text of the system.
std::string errorText(int code);
/// Text of a resolver (getaddrinfo / getnameinfo) code.
std::string resolverErrorText(int code);

// Address blocks
Family familyOf(const unsigned char* block);
/// 16 for IPv4, 28 for IPv6, 0 for anything else.
uint32_t addressLength(const unsigned char* block);
/// Resolves `host` (UTF-8) for the family; `service` may be null. Stores the
/// first result in `block` (zeroed first). Returns 0 or the resolver code.
int resolve(const char* host, const char* service, Family family, bool allAddresses, unsigned char* block);
/// Numeric or named host and service texts; a null output is not asked for.
int nameInfo(const unsigned char* block, std::string* host, std::string* service, bool numericHost,
             bool numericService);
void fillAny(unsigned char* block, Family family, uint16_t port);
void fillBroadcast(unsigned char* block, uint16_t port);
bool isLimitedBroadcast(const unsigned char* block);
/// Same family, address and port (IPv6 flow and scope ignored).
bool sameEndpoint(const unsigned char* a, const unsigned char* b);
/// Numeric text of the address part alone.
std::string numericHost(const unsigned char* block);

// Sockets
int create(bool stream, Family family, int& handle);
int setTimeout(int handle, bool receive, int64_t milliseconds);
int setLinger(int handle, int seconds);
int setNonBlocking(int handle, bool on);
int setReuseAddress(int handle);
int setBroadcast(int handle);
int setNoDelay(int handle);
/// A listening socket hands out a connection once its peer has sent data, or after about `seconds`.
int setDeferAccept(int handle, int seconds);
int connect(int handle, const unsigned char* block);
int bind(int handle, const unsigned char* block);
int listen(int handle, int backlog);
int accept(int handle, int& accepted);
/// accept with the peer's address in `block` (zeroed first).
int acceptFrom(int handle, int& accepted, unsigned char* block);
int shutdownSend(int handle);
bool isNotConnected(int code);
/// Closes once; EINTR is not retried (the descriptor is gone either way).
int close(int handle);
/// 1 ready, 0 time ran out; negative milliseconds wait without limit.
int wait(int handle, bool forWrite, int64_t milliseconds, int& ready);
int available(int handle, int64_t& count);
int receive(int handle, void* buffer, int64_t length, int64_t& received);
int send(int handle, const void* data, int64_t length, int64_t& sent);
/// receive and send that never wait, whatever the socket's mode.
int receiveNow(int handle, void* buffer, int64_t length, int64_t& received);
int sendNow(int handle, const void* data, int64_t length, int64_t& sent);
/// The code of a call that would have had to wait.
bool isWouldBlock(int code);
/// The code a blocking receive gives when its time-out ran out.
int receiveTimedOutCode();
int receiveFrom(int handle, void* buffer, int64_t length, unsigned char* sender, int64_t& received);
int sendTo(int handle, const void* data, int64_t length, const unsigned char* destination, int64_t& sent);
int pendingError(int handle, int& error);
int localAddress(int handle, unsigned char* block);
int peerAddress(int handle, unsigned char* block);

// Interfaces
struct Adapter {
    std::string name;
    bool up = false;
    bool ethernet = false;  ///< a wired (or virtual wired) link
    bool wireless = false;
    /// Numeric texts in the system's order, each with its family.
    std::vector<std::pair<Family, std::string>> addresses;
};
int listAdapters(bool ipv4, bool ipv6, std::vector<Adapter>& adapters);
std::string computerName();

} // namespace Norix::Platform::Sock
