/*
 * Wraps socket, resolver and interface calls so that callers deal in int codes, plain handles and
 * address blocks they own. Most wrappers pass the system's return value through result; the data
 * calls also set their byte count to 0 on failure. Blocks are filled by resolve, the fill
 * functions or the kernel, and addressLength later derives from the stored family the length that
 * connect, bind, sendTo and nameInfo need. A handle from create or an accept call belongs to the
 * caller until it is given to close.
 */
#include "NorixLib/platform/SocketCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace Norix::Platform::Sock {

namespace {

// Unspecified and Other both become AF_UNSPEC, which lets resolve return either family; create
// needs Inet or Inet6.
int familyValue(Family family) {
    switch (family) {
    case Family::Inet: return AF_INET;
    case Family::Inet6: return AF_INET6;
    default: return AF_UNSPEC;
    }
}

const sockaddr* asAddress(const unsigned char* block) { return reinterpret_cast<const sockaddr*>(block); }
sockaddr* asAddress(unsigned char* block) { return reinterpret_cast<sockaddr*>(block); }

// errno means something only after a failure, so it is ignored when rc is 0. Wrap the system call
// directly: another call in between could overwrite errno.
int result(int rc) { return rc == 0 ? 0 : errno; }

} // namespace

std::string errorText(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text and may leave the buffer unused, so the return value
    // counts, not `buffer`.
    return strerror_r(code, buffer, sizeof buffer);
}

std::string resolverErrorText(int code) {
    // EAI_SYSTEM means the cause is in errno, so ask for the text before another system call
    // changes it.
    if (code == EAI_SYSTEM) {
        return errorText(errno);
    }
    return gai_strerror(code); // returns a constant text: safe from several threads
}

Family familyOf(const unsigned char* block) {
    sa_family_t family;
    // Copied out because a byte block promises no alignment for a socket address type.
    std::memcpy(&family, block, sizeof family);
    return family == AF_INET ? Family::Inet : family == AF_INET6 ? Family::Inet6 : Family::Other;
}

uint32_t addressLength(const unsigned char* block) {
    switch (familyOf(block)) {
    case Family::Inet: return sizeof(sockaddr_in);
    case Family::Inet6: return sizeof(sockaddr_in6);
    default: return 0;
    }
}

int resolve(const char* host, const char* service, Family family, bool allAddresses, unsigned char* block) {
    addrinfo hints{};
    hints.ai_family = familyValue(family);
    if (allAddresses) {
        hints.ai_flags = AI_ALL;
    }
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host, service, &hints, &found);
    if (rc != 0) {
        return rc;
    }
    // A failed lookup has already returned, leaving the caller's block as it was.
    std::memset(block, 0, kAddressBlockSize);
    // An address too long for the block is not copied; the block then stays zero and familyOf
    // reports Other.
    if (found->ai_addrlen <= socklen_t(kAddressBlockSize)) {
        std::memcpy(block, found->ai_addr, found->ai_addrlen);
    }
    freeaddrinfo(found);
    return 0;
}

int nameInfo(const unsigned char* block, std::string* host, std::string* service, bool numericHost,
             bool numericService) {
    char hostText[1025] = {};
    char serviceText[32] = {};
    int flags = (numericHost ? NI_NUMERICHOST : 0) | (numericService ? NI_NUMERICSERV : 0);
    uint32_t length = addressLength(block);
    if (length == 0) {
        return EAI_FAMILY;
    }
    // A null output goes with size 0, which tells getnameinfo to skip that text. At least one must
    // be asked for, as getnameinfo fails when both are absent. The outputs are written only on
    // success.
    int rc = getnameinfo(asAddress(block), length, host ? hostText : nullptr, host ? sizeof hostText : 0,
                         service ? serviceText : nullptr, service ? sizeof serviceText : 0, flags);
    if (rc == 0) {
        if (host) *host = hostText;
        if (service) *service = serviceText;
    }
    return rc;
}

// The zeroed address field is already the wildcard address, so only family and port are set. For a
// family other than Inet and Inet6 the block stays all zero and its addressLength is 0.
void fillAny(unsigned char* block, Family family, uint16_t port) {
    std::memset(block, 0, kAddressBlockSize);
    if (family == Family::Inet) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        std::memcpy(block, &address, sizeof address);
    } else if (family == Family::Inet6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        std::memcpy(block, &address, sizeof address);
    }
}

void fillBroadcast(unsigned char* block, uint16_t port) {
    fillAny(block, Family::Inet, port);
    sockaddr_in address;
    std::memcpy(&address, block, sizeof address);
    // All 32 bits are set, so the value is the same in either byte order and needs no htonl.
    address.sin_addr.s_addr = INADDR_BROADCAST;
    std::memcpy(block, &address, sizeof address);
}

bool isLimitedBroadcast(const unsigned char* block) {
    if (familyOf(block) != Family::Inet) {
        return false;
    }
    sockaddr_in address;
    std::memcpy(&address, block, sizeof address);
    return address.sin_addr.s_addr == INADDR_BROADCAST;
}

bool sameEndpoint(const unsigned char* a, const unsigned char* b) {
    Family family = familyOf(a);
    if (family != familyOf(b)) {
        return false;
    }
    // Compared field by field, so the padding in sin_zero cannot make equal endpoints differ.
    if (family == Family::Inet) {
        sockaddr_in x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x.sin_addr.s_addr == y.sin_addr.s_addr && x.sin_port == y.sin_port;
    }
    sockaddr_in6 x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0 && x.sin6_port == y.sin6_port;
}

// The code of nameInfo is dropped: a block without an IPv4 or IPv6 address gives an empty text.
std::string numericHost(const unsigned char* block) {
    std::string host;
    nameInfo(block, &host, nullptr, true, false);
    return host;
}

int create(bool stream, Family family, int& handle) {
    // SOCK_CLOEXEC is part of the call itself, so no other thread can fork and exec between
    // creation and a later flag change. On failure the handle is -1, the value of kInvalidHandle.
    handle = ::socket(familyValue(family), (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    return handle < 0 ? errno : 0;
}

int setTimeout(int handle, bool receive, int64_t milliseconds) {
    // A zero timeval means no time-out to the kernel, so 0 and negative values switch it off. 1500
    // ms becomes 1 s and 500000 µs.
    timeval value{};
    if (milliseconds > 0) {
        value.tv_sec = time_t(milliseconds / 1000);
        value.tv_usec = suseconds_t((milliseconds % 1000) * 1000);
    }
    return result(setsockopt(handle, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &value, sizeof value));
}

int setLinger(int handle, int seconds) {
    // Lingering is always switched on here. With 0 seconds, closing a TCP connection drops unsent
    // data and resets it; a positive value lets close wait up to that long for the data to go out.
    linger value{1, seconds};
    return result(setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value));
}

int setNonBlocking(int handle, bool on) {
    int value = on ? 1 : 0;
    return result(ioctl(handle, FIONBIO, &value));
}

// Takes effect for a later bind, so call it first.
int setReuseAddress(int handle) {
    int one = 1;
    return result(setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one));
}

// Without this option, sending to an address from fillBroadcast fails with EACCES.
int setBroadcast(int handle) {
    int one = 1;
    return result(setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one));
}

// Switches off Nagle's algorithm, so small writes go out at once instead of being gathered. The
// handle must be a TCP socket.
int setNoDelay(int handle) {
    int one = 1;
    return result(setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one));
}

int setDeferAccept(int handle, int seconds) {
    return result(setsockopt(handle, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds));
}

// On a non-blocking socket this usually returns EINPROGRESS. The outcome then comes from wait for
// writing, followed by pendingError.
int connect(int handle, const unsigned char* block) {
    return result(::connect(handle, asAddress(block), addressLength(block)));
}

int bind(int handle, const unsigned char* block) {
    return result(::bind(handle, asAddress(block), addressLength(block)));
}

int listen(int handle, int backlog) { return result(::listen(handle, backlog)); }

// A non-blocking listener with no connection queued gives a code that isWouldBlock accepts, and
// `accepted` is -1.
int accept(int handle, int& accepted) {
    // Blocking and close-on-exec whatever the listening socket's mode.
    accepted = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    return accepted < 0 ? errno : 0;
}

int acceptFrom(int handle, int& accepted, unsigned char* block) {
    std::memset(block, 0, kAddressBlockSize);
    socklen_t length = kAddressBlockSize;
    accepted = ::accept4(handle, asAddress(block), &length, SOCK_CLOEXEC);
    return accepted < 0 ? errno : 0;
}

// The peer reads end of stream after the data already sent, while this side can still receive.
int shutdownSend(int handle) { return result(::shutdown(handle, SHUT_WR)); }

bool isNotConnected(int code) { return code == ENOTCONN; }

int close(int handle) { return result(::close(handle)); }

int wait(int handle, bool forWrite, int64_t milliseconds, int& ready) {
    ready = 0;
    if (handle < 0) {
        return EBADF; // poll would skip it and wait the whole time
    }
    pollfd entry{handle, short(forWrite ? POLLOUT : POLLIN), 0};
    // poll takes an int, so longer waits are cut to INT32_MAX: 3000000000 ms becomes 2147483647
    // ms, about 24.8 days.
    int timeout = milliseconds < 0 ? -1 : milliseconds > INT32_MAX ? INT32_MAX : int(milliseconds);
    int rc;
    // A signal is neither readiness nor time-out, so poll is called again with the same time-out.
    do {
        rc = ::poll(&entry, 1, timeout);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return errno;
    }
    // poll reports a closed descriptor through revents with a positive count, not as a failed
    // call.
    if (rc > 0 && (entry.revents & POLLNVAL)) {
        return EBADF;
    }
    // Errors and hang-ups also count as ready, since poll reports them unasked; the next call on
    // the socket then shows what happened.
    ready = rc > 0 ? 1 : 0;
    return 0;
}

// `count` is 0 both when nothing is waiting and when the call fails; only the return code tells
// them apart.
int available(int handle, int64_t& count) {
    int value = 0;
    int rc = result(ioctl(handle, FIONREAD, &value));
    count = value;
    return rc;
}

// On a stream, 0 bytes with code 0 for a non-zero length means that the peer has finished sending.
// `length` must not be negative, as it is converted to size_t.
int receive(int handle, void* buffer, int64_t length, int64_t& received) {
    ssize_t n = ::recv(handle, buffer, size_t(length), 0);
    received = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

// May take fewer bytes than `length`, so the caller has to send the rest from `sent` on. A
// connection closed by the peer shows up as EPIPE.
int send(int handle, const void* data, int64_t length, int64_t& sent) {
    ssize_t n = ::send(handle, data, size_t(length), MSG_NOSIGNAL);
    sent = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

// MSG_DONTWAIT holds for this one call and leaves the socket's mode alone.
int receiveNow(int handle, void* buffer, int64_t length, int64_t& received) {
    ssize_t n = ::recv(handle, buffer, size_t(length), MSG_DONTWAIT);
    received = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

int sendNow(int handle, const void* data, int64_t length, int64_t& sent) {
    ssize_t n = ::send(handle, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    sent = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

// Both names have one value on Linux, but POSIX lets them differ.
bool isWouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

// The same code as for an empty non-blocking socket, so the caller must know the socket's mode to
// tell a time-out from that.
int receiveTimedOutCode() { return EAGAIN; }

// A datagram longer than `length` is cut and its rest is lost. When the system supplies no sender,
// the block stays zero and familyOf gives Other.
int receiveFrom(int handle, void* buffer, int64_t length, unsigned char* sender, int64_t& received) {
    std::memset(sender, 0, kAddressBlockSize);
    socklen_t senderLength = kAddressBlockSize;
    ssize_t n = ::recvfrom(handle, buffer, size_t(length), 0, asAddress(sender), &senderLength);
    received = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

int sendTo(int handle, const void* data, int64_t length, const unsigned char* destination, int64_t& sent) {
    ssize_t n = ::sendto(handle, data, size_t(length), MSG_NOSIGNAL, asAddress(destination),
                         addressLength(destination));
    sent = n < 0 ? 0 : n;
    return n < 0 ? errno : 0;
}

// Two separate codes: the return value is that of the query, `error` is the socket's own. Reading
// the socket's error also clears it, so keep the value.
int pendingError(int handle, int& error) {
    socklen_t length = sizeof error;
    return result(getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length));
}

// After a bind to port 0 this is the way to learn the port the kernel chose.
int localAddress(int handle, unsigned char* block) {
    std::memset(block, 0, kAddressBlockSize);
    socklen_t length = kAddressBlockSize;
    return result(getsockname(handle, asAddress(block), &length));
}

int peerAddress(int handle, unsigned char* block) {
    std::memset(block, 0, kAddressBlockSize);
    socklen_t length = kAddressBlockSize;
    return result(getpeername(handle, asAddress(block), &length));
}

namespace {

// Link type from sysfs: ARPHRD_ETHER (1) for wired and virtual wired links;
// a "wireless" entry marks an 802.11 device.
void classify(Adapter& adapter) {
    std::string base = "/sys/class/net/" + adapter.name;
    std::ifstream typeFile(base + "/type");
    // Stays 0 when the file cannot be read, so the adapter then counts as not ethernet.
    int type = 0;
    typeFile >> type;
    struct stat info;
    adapter.wireless = ::stat((base + "/wireless").c_str(), &info) == 0 ||
                       ::stat((base + "/phy80211").c_str(), &info) == 0;
    // Wireless devices commonly report type 1 too, so `wireless` has to be settled first.
    adapter.ethernet = type == 1 && !adapter.wireless;
}

} // namespace

int listAdapters(bool ipv4, bool ipv6, std::vector<Adapter>& adapters) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return errno;
    }
    // getifaddrs gives one entry per address, so a name can come back several times; this maps
    // each name to its place in `adapters`.
    std::map<std::string, size_t> index;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // emplace keeps the stored place when the name is known; for a new name, size() is the
        // place push_back is about to fill. Entries lo, eth0, lo on an empty vector give 0, 1, 0.
        auto [place, inserted] = index.emplace(entry->ifa_name, adapters.size());
        if (inserted) {
            Adapter adapter;
            adapter.name = entry->ifa_name;
            adapter.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
            classify(adapter);
            adapters.push_back(std::move(adapter));
        }
        // Taken after push_back, which may move the elements; the reference holds for this round
        // only.
        Adapter& adapter = adapters[place->second];
        // An interface without an address stays in the list with no address texts.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET && ipv4) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            adapter.addresses.emplace_back(Family::Inet, text);
        } else if (entry->ifa_addr->sa_family == AF_INET6 && ipv6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
            adapter.addresses.emplace_back(Family::Inet6, text);
        }
    }
    freeifaddrs(list);
    return 0;
}

std::string computerName() {
    char name[256] = {};
    // One byte is held back because a cut name may come without a terminator; the zeroed last byte
    // ends it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

} // namespace Norix::Platform::Sock
