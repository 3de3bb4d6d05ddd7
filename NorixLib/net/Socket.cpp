/*
 * Wraps the platform's socket calls in TCP and UDP sockets that share one Impl, which owns the
 * handle, the time-outs and the connection flags. A handle comes into being in Impl::create,
 * reached through connect, listen, bind or the first UDP write, or is taken over from an accept.
 * Plain calls return failures as an Expected holding a text, while the stream hooks of TcpSocket
 * call the same reads and writes and throw that text as an Exception. Reads wait for readiness
 * first and then take what has arrived; the Now variants do not wait for readiness.
 */
#include "NorixLib/net/Socket.h"

#include <cstring>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/platform/SocketCalls.h"
#include "NorixLib/utility/Timer.h"

namespace Norix::Net {

namespace Sock = Platform::Sock;

namespace {

const String kInvalidAddress(u"Socket address is invalid");
const String kReadTimeout(u"Read timeout");
const String kWriteTimeout(u"Write timeout");
const String kPacketSize(u"Packet size is wrong");
// Limits for the drain in Impl::close: half a second and 1048576 bytes, whichever is reached
// first.
constexpr int64_t kDrainMs = 500;
constexpr int64_t kDrainBytes = 1 << 20;

Unexpected<String> systemError(int code) {
    std::string text = Sock::errorText(code);
    return Unexpected(String::fromUtf8(text.data(), int(text.size()), '?'));
}

// A value outside the three enumerators stops the program instead of opening a socket of an
// arbitrary family.
Sock::Family familyOf(IpVersion version) {
    switch (version) {
    case IpVersion::Ipv4: return Sock::Family::Inet;
    case IpVersion::Ipv6: return Sock::Family::Inet6;
    case IpVersion::Unspecified: return Sock::Family::Unspecified;
    }
    NORIX_STOP();
}

} // namespace

// The state behind a Socket. The time-outs live here rather than just in the system's socket, so
// they can be set before a handle exists and are applied again to each handle that create makes.
struct Socket::Impl {
    int handle = Sock::kInvalidHandle;
    SocketType type;
    // Set by connect, listen and the accepts, and cleared by the closes. For a listening socket it
    // means that listening began, not that there is a peer.
    bool connected = false;
    int64_t readTimeout = 1000;
    int64_t writeTimeout = 1000;
    // While unset, the system's own linger setting is left alone.
    Optional<int64_t> closeTimeout;
    /// A read found the connection closed by the peer (readable, nothing to read).
    bool peerClosed = false;

    explicit Impl(SocketType socketType) : type(socketType) {}
    // A destructor cannot return the error, so a failed close is logged, and just in a development
    // environment. Destroying an open socket can take as long as the drain in close.
    ~Impl() {
        Expected<Done, String> closed = close();
        if (!closed && isDevelopmentEnviro()) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String(u"Norix::Net::Socket::Impl::~Impl"),
                        String(u"socket"))
                << "Close socket failed in destructor:" << closed.error();
        }
    }

    // The option counts whole seconds, so the milliseconds are divided and cut: 2500 becomes 2 and
    // 999 becomes 0. Without a handle nothing happens yet; create calls this again once there is
    // one.
    Expected<Done, String> applyLinger() {
        if (closeTimeout && handle != Sock::kInvalidHandle) {
            if (int rc = Sock::setLinger(handle, int(uint16_t(*closeTimeout / 1000)))) {
                return systemError(rc);
            }
        }
        return Done{};
    }

    // Replaces a handle still open, so one Socket can be connected or bound again. If a step after
    // the creation fails, the new handle stays in the Impl and is released by the next create, a
    // close or the destructor.
    Expected<Done, String> create(IpVersion version, bool nonBlocking) {
        if (handle != Sock::kInvalidHandle) {
            Expected<Done, String> closed = close();
            if (!closed) {
                return closed;
            }
        }
        if (type != SocketType::Tcp && type != SocketType::Udp) {
            NORIX_STOP();
        }
        // closeNow does not touch this flag, and close returns early without a handle, so a reused
        // socket has to clear it here; otherwise the new connection would count as ended.
        peerClosed = false;
        if (int rc = Sock::create(type == SocketType::Tcp, familyOf(version), handle)) {
            handle = Sock::kInvalidHandle;
            return systemError(rc);
        }
        if (int rc = Sock::setTimeout(handle, true, readTimeout)) {
            return systemError(rc);
        }
        if (int rc = Sock::setTimeout(handle, false, writeTimeout)) {
            return systemError(rc);
        }
        Expected<Done, String> lingering = applyLinger();
        if (!lingering) {
            return lingering;
        }
        if (nonBlocking) {
            if (int rc = Sock::setNonBlocking(handle, true)) {
                return systemError(rc);
            }
        }
        return Done{};
    }

    // A negative time is turned into 0, a mere poll, so no caller can ask for an endless wait this
    // way. The result is false when the time ran out.
    Expected<bool, String> wait(bool forWrite, int64_t milliseconds) const {
        int ready = 0;
        if (int rc = Sock::wait(handle, forWrite, milliseconds < 0 ? 0 : milliseconds, ready)) {
            return systemError(rc);
        }
        return ready != 0;
    }

    // Ends the sending side first, then reads and discards until the peer closes, falls silent for
    // drainWaitMs or a drain limit is reached. Closing a TCP socket with unread input can make the
    // system reset the connection, and the peer may then lose the last data sent to it. With the
    // default of 100 a silent peer costs about 100 ms, one that keeps sending about 500 ms at
    // most. Without a handle the call succeeds at once.
    Expected<Done, String> close(int64_t drainWaitMs = 100) {
        if (handle == Sock::kInvalidHandle) {
            return Done{};
        }
        int shutdownError = Sock::shutdownSend(handle);
        if (shutdownError == 0) {
            // Drain what the peer still sends so the close is orderly, bounded
            // in time and bytes: a peer that never stops cannot hold the close.
            Timer drainTime(kDrainMs);
            int64_t drained = 0;
            while (drained < kDrainBytes) {
                int64_t left = kDrainMs - drainTime.getElapsed();
                int ready = 0;
                // Each wait is the smaller of the remaining total and drainWaitMs: with 470 ms
                // gone and a drainWaitMs of 100, it is 30. A spent total is tested first and ends
                // the loop before another wait.
                if (left <= 0 || Sock::wait(handle, false, std::min<int64_t>(left, drainWaitMs), ready) != 0 || !ready) {
                    break;
                }
                char scrap[128];
                int64_t received = 0;
                // Zero bytes means that the peer has closed its side too, so there is nothing more
                // to drain.
                if (Sock::receive(handle, scrap, sizeof scrap, received) != 0 || received <= 0) {
                    break;
                }
                drained += received;
            }
        } else if (Sock::isNotConnected(shutdownError)) {
            // A socket without a peer, such as an unconnected UDP socket, has no sending side to
            // shut down; that is no failure of the close.
            shutdownError = 0;
        }
        int closeError = Sock::close(handle);
        // The handle is forgotten before the errors are looked at. Even after a failed close its
        // number may already belong to another socket, so a second close must not reach it.
        handle = Sock::kInvalidHandle;
        connected = false;
        peerClosed = false;
        // When both steps failed, the error of the close itself is the one reported.
        if (closeError) {
            return systemError(closeError);
        }
        if (shutdownError) {
            return systemError(shutdownError);
        }
        return Done{};
    }
};

Socket::Socket(SocketType type) : m_impl(new Impl(type)) {}

// The source is left with a null m_impl. It can still be destroyed, assigned to or asked isOpen,
// but the other calls use m_impl without a test.
Socket::Socket(Socket&& other) noexcept : m_impl(other.m_impl) { other.m_impl = nullptr; }

// Deleting the old Impl closes its connection, drain included, before the new one is taken over.
// Without the self test a socket assigned to itself would delete the state it is about to keep.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        delete m_impl;
        m_impl = other.m_impl;
        other.m_impl = nullptr;
    }
    return *this;
}

Socket::~Socket() { delete m_impl; }

// Makes a fresh blocking handle on each call, closing the former one. After a refused connection
// that handle stays, but connected is still false, so isOpen reports false.
Expected<bool, String> Socket::connect(const SocketAddress& address) {
    if (!address.isValid()) {
        return Unexpected(kInvalidAddress);
    }
    IpVersion version = address.ipVersion() == IpVersion::Ipv6 ? IpVersion::Ipv6 : IpVersion::Ipv4;
    Expected<Done, String> created = m_impl->create(version, false);
    if (!created) {
        return Unexpected(created.error());
    }
    if (int rc = Sock::connect(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    m_impl->connected = true;
    return true;
}

Expected<Done, String> Socket::close(int64_t drainWaitMs) { return m_impl->close(drainWaitMs); }

// Checks the flags and then the error pending on the socket. An orderly close by the peer raises
// no error and so does not show here; eofImpl looks at peerClosed for that.
bool Socket::isOpen() const {
    if (!m_impl || !m_impl->connected || m_impl->handle == Sock::kInvalidHandle) {
        return false;
    }
    int error = 0;
    return Sock::pendingError(m_impl->handle, error) == 0 && error == 0;
}

Expected<int64_t, String> Socket::availableBytes() const {
    int64_t count = 0;
    if (int rc = Sock::available(m_impl->handle, count)) {
        return systemError(rc);
    }
    return count;
}

// Without an argument the stored read time-out applies; an explicit 0 just polls.
Expected<bool, String> Socket::waitForRead(Optional<int64_t> milliseconds) const {
    return m_impl->wait(false, milliseconds ? *milliseconds : m_impl->readTimeout);
}

Expected<bool, String> Socket::waitForWrite(Optional<int64_t> milliseconds) const {
    return m_impl->wait(true, milliseconds ? *milliseconds : m_impl->writeTimeout);
}

// The argument goes straight to setNonBlocking: true makes the socket non-blocking, false makes it
// blocking again. The mode is not stored, so a handle made later by create does not inherit it.
Expected<bool, String> Socket::setBlocking(bool nonBlocking) {
    if (int rc = Sock::setNonBlocking(m_impl->handle, nonBlocking)) {
        return systemError(rc);
    }
    return true;
}

// The value is stored even when no handle exists or the system call fails. waitForRead uses the
// stored value, and the next create applies it to the new handle.
Expected<bool, String> Socket::setReadTimeout(int64_t milliseconds) {
    m_impl->readTimeout = milliseconds;
    if (m_impl->handle != Sock::kInvalidHandle) {
        if (int rc = Sock::setTimeout(m_impl->handle, true, milliseconds)) {
            return systemError(rc);
        }
    }
    return true;
}

Expected<bool, String> Socket::setWriteTimeout(int64_t milliseconds) {
    m_impl->writeTimeout = milliseconds;
    if (m_impl->handle != Sock::kInvalidHandle) {
        if (int rc = Sock::setTimeout(m_impl->handle, false, milliseconds)) {
            return systemError(rc);
        }
    }
    return true;
}

// May be called before connecting: without a handle the value is just stored, and create applies
// it.
Expected<bool, String> Socket::setCloseTimeout(int64_t milliseconds) {
    m_impl->closeTimeout = milliseconds;
    Expected<Done, String> applied = m_impl->applyLinger();
    if (!applied) {
        return Unexpected(applied.error());
    }
    return true;
}

int64_t Socket::getReadTimeout() const { return m_impl->readTimeout; }
int64_t Socket::getWriteTimeout() const { return m_impl->writeTimeout; }

// TCP

TcpSocket::TcpSocket() : Socket(SocketType::Tcp) {}

// The source is moved from twice, but each base takes just its own part: Socket the Impl,
// BinaryInputStream its stream state. The output stream starts fresh.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : Socket(std::move(other)), Io::BinaryInputStream(std::move(other)), Io::BinaryOutputStream() {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    Socket::operator=(std::move(other));
    Io::BinaryInputStream::operator=(std::move(other));
    return *this;
}

// The handle is made non-blocking so that an accept with no connection waiting returns at once
// instead of holding the caller. The reuse option has to be set before bind, because bind is where
// an address in use is refused.
Expected<bool, String> TcpSocket::listen(const SocketAddress& address, bool reuseAddress, int32_t backlog) {
    if (!address.isValid()) {
        return Unexpected(kInvalidAddress);
    }
    Expected<Done, String> created = m_impl->create(address.ipVersion(), true);
    if (!created) {
        return Unexpected(created.error());
    }
    // Without SO_REUSEADDR the system refuses an address in use: exclusive use.
    if (reuseAddress) {
        if (int rc = Sock::setReuseAddress(m_impl->handle)) {
            return systemError(rc);
        }
    }
    if (int rc = Sock::bind(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    if (int rc = Sock::listen(m_impl->handle, backlog)) {
        return systemError(rc);
    }
    // isOpen, and through it eofImpl, would otherwise take the listening socket for a closed one.
    m_impl->connected = true;
    return true;
}

// An accept that finds no connection waiting comes back as an error here; acceptFrom reports that
// case apart from failures.
Expected<TcpSocket, String> TcpSocket::accept() const {
    int accepted = Sock::kInvalidHandle;
    if (int rc = Sock::accept(m_impl->handle, accepted)) {
        return systemError(rc);
    }
    // The listening socket goes (back) to non-blocking mode. The accepted
    // connection stays blocking: its writes must not be cut short.
    if (int rc = Sock::setNonBlocking(m_impl->handle, true)) {
        // No TcpSocket owns the accepted handle yet, so it must be closed by hand on this path.
        // From the assignment below on, the destructor of the new socket does it.
        Sock::close(accepted);
        return systemError(rc);
    }
    TcpSocket socket;
    socket.m_impl->handle = accepted;
    socket.m_impl->connected = true;
    Sock::setTimeout(accepted, true, socket.m_impl->readTimeout);
    Sock::setTimeout(accepted, false, socket.m_impl->writeTimeout);
    return Expected<TcpSocket, String>(std::move(socket));
}

// Has three outcomes: an error, an empty Optional when no connection is waiting, or the new socket
// with the peer's address in peer. Unlike accept it sets no system time-outs on the connection,
// but the stored defaults of 1000 ms still govern its waits.
Expected<Optional<TcpSocket>, String> TcpSocket::acceptFrom(SocketAddress& peer) const {
    int accepted = Sock::kInvalidHandle;
    if (int rc = Sock::acceptFrom(m_impl->handle, accepted, peer.data())) {
        if (Sock::isWouldBlock(rc)) {
            return Optional<TcpSocket>();
        }
        return systemError(rc);
    }
    TcpSocket socket;
    socket.m_impl->handle = accepted;
    socket.m_impl->connected = true;
    return Optional<TcpSocket>(std::move(socket));
}

// After listening on port 0 this is how the port picked by the system is learned.
Expected<SocketAddress, String> TcpSocket::getAddress() const {
    SocketAddress address;
    if (int rc = Sock::localAddress(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    return address;
}

Expected<SocketAddress, String> TcpSocket::getPeerAddress() const {
    SocketAddress address;
    if (int rc = Sock::peerAddress(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    return address;
}

// Reads what has arrived, not the full length: with 10 bytes waiting and a length of 4 it takes 4,
// with 3 waiting it takes 3. For a length above 0, a result of 0 means that the peer closed, while
// silence for the whole read time-out is an error.
Expected<int64_t, String> TcpSocket::readRaw(void* buffer, int64_t length) {
    Expected<bool, String> ready = waitForRead();
    if (!ready) {
        return Unexpected(ready.error());
    }
    if (!*ready) {
        return Unexpected(kReadTimeout);
    }
    Expected<int64_t, String> available = availableBytes();
    if (!available) {
        return Unexpected(available.error());
    }
    int64_t wanted = std::min(*available, length);
    // A length of 0 while data waits returns 0 here, before the code that would take a zero result
    // for a close.
    if (wanted <= 0 && *available > 0) {
        return int64_t(0);
    }
    // Readable with nothing waiting means the peer closed: recv returns 0.
    int64_t received = 0;
    // With nothing waiting, one byte is asked for, because a receive of 0 bytes could not tell a
    // close from an empty request. Should data arrive just then, that byte is returned as a normal
    // short read.
    if (int rc = Sock::receive(m_impl->handle, buffer, wanted > 0 ? wanted : (length > 0 ? 1 : 0), received)) {
        return systemError(rc);
    }
    if (received == 0 && length > 0) {
        m_impl->peerClosed = true;
    }
    return received;
}

// Returns the bytes of a single receive. An empty result means that the peer closed or that the
// limit was 0 or less; a limit of 0 still waits for the socket to become readable first.
Expected<Stack<uint8_t>, String> TcpSocket::readBytes(Optional<int64_t> limit) {
    Expected<bool, String> ready = waitForRead();
    if (!ready) {
        return Unexpected(ready.error());
    }
    if (!*ready) {
        return Unexpected(kReadTimeout);
    }
    Expected<int64_t, String> available = availableBytes();
    if (!available) {
        return Unexpected(available.error());
    }
    if (*available == 0) {
        m_impl->peerClosed = true; // readable with nothing to read
    }
    int64_t count = limit ? std::min(*available, *limit) : *available;
    Stack<uint8_t> bytes;
    if (count <= 0) {
        return bytes;
    }
    // Stack sizes are int32_t, so one call takes at most INT32_MAX bytes; what is beyond stays in
    // the socket for the next read.
    bytes.resize(int32_t(std::min<int64_t>(count, INT32_MAX)));
    int64_t received = 0;
    if (int rc = Sock::receive(m_impl->handle, bytes.data(), bytes.size(), received)) {
        return systemError(rc);
    }
    bytes.resize(int32_t(received));
    return bytes;
}

// The text ends at the first zero byte, though the bytes after it have been taken from the socket
// as well. The single zero byte that writeString sends for an empty text thus reads back as an
// empty text.
Expected<String, String> TcpSocket::readString(Optional<int64_t> limit) {
    Expected<Stack<uint8_t>, String> bytes = readBytes(limit);
    if (!bytes) {
        return Unexpected(bytes.error());
    }
    const char* text = reinterpret_cast<const char*>(bytes->data());
    int length = int(strnlen(text, size_t(bytes->size())));
    return String::fromUtf8(text, length, '?');
}

// Sends everything or fails: a success always returns length. After an error part of the data may
// already have gone out, and how much is not reported. A length of 0 returns at once without
// touching the socket.
Expected<int64_t, String> TcpSocket::writeRaw(const void* data, int64_t length) {
    Timer timer(m_impl->writeTimeout);
    int64_t written = 0;
    const char* bytes = static_cast<const char*>(data);
    while (written < length) {
        int64_t sent = 0;
        if (int rc = Sock::send(m_impl->handle, bytes + written, length - written, sent)) {
            return systemError(rc);
        }
        // Each send is followed by a wait until the socket takes more; the
        // write has failed once it took longer than the write time-out, even
        // when the last bytes went out. The wait ends just past that time:
        // running out means the time is over either way.
        const int64_t left = m_impl->writeTimeout - timer.getElapsed() + 1;
        // With a time-out of 1000 and 300 ms gone, left is 701. It drops to 0 or below once the
        // time-out has been passed, and then the check after the wait reports the failure.
        if (left > 0) {
            Expected<bool, String> ready = m_impl->wait(true, left);
            if (!ready) {
                return Unexpected(ready.error());
            }
        }
        if (timer.getElapsed() > m_impl->writeTimeout) {
            return Unexpected(kWriteTimeout);
        }
        written += sent;
    }
    return length;
}

// An empty Optional means that nothing has arrived yet; a 0 for a positive length means that the
// peer closed. The close is not recorded in peerClosed, so the caller has to act on the 0 itself.
Expected<Optional<int64_t>, String> TcpSocket::readNow(void* buffer, int64_t length) {
    int64_t received = 0;
    if (int rc = Sock::receiveNow(m_impl->handle, buffer, length, received)) {
        if (Sock::isWouldBlock(rc)) {
            return Optional<int64_t>();
        }
        return systemError(rc);
    }
    return Optional<int64_t>(received);
}

// May take fewer bytes than given, and none when the send buffer is full, which is a result of 0
// and not an error. The caller keeps the rest and tries again once the socket is writable.
Expected<int64_t, String> TcpSocket::writeNow(const void* data, int64_t length) {
    int64_t sent = 0;
    if (int rc = Sock::sendNow(m_impl->handle, data, length, sent)) {
        if (Sock::isWouldBlock(rc)) {
            return int64_t(0);
        }
        return systemError(rc);
    }
    return sent;
}

// Skips the shutdown and the drain of close, so a slow peer cannot hold the caller there. Without
// a handle the call succeeds, and a later close or the destructor finds nothing left to do.
Expected<Done, String> TcpSocket::closeNow() {
    if (m_impl->handle == Sock::kInvalidHandle) {
        return Done{};
    }
    int closeError = Sock::close(m_impl->handle);
    m_impl->handle = Sock::kInvalidHandle;
    m_impl->connected = false;
    if (closeError) {
        return systemError(closeError);
    }
    return Done{};
}

Expected<int64_t, String> TcpSocket::writeBytes(ArrayView<const uint8_t> bytes) {
    return writeRaw(bytes.data(), bytes.size());
}

namespace {
/// The UTF-8 bytes to send for a text: the empty text goes out as one zero byte.
std::string wireText(const String& text) { return text.isEmpty() ? std::string(1, '\0') : text.toStdString(); }
} // namespace

// The result counts bytes, not characters, and is 1 for an empty text because of its zero byte.
// Other texts go out without a terminator.
Expected<int64_t, String> TcpSocket::writeString(const String& text) {
    std::string utf8 = wireText(text);
    return writeRaw(utf8.data(), int64_t(utf8.size()));
}

// Acts on the present handle and is not remembered, unlike the time-outs: call it after
// connecting, and again after each new connect.
Expected<bool, String> TcpSocket::setNoDelay() {
    if (int rc = Sock::setNoDelay(m_impl->handle)) {
        return systemError(rc);
    }
    return true;
}

// Must follow listen, since listen makes a new handle and would lose the setting.
Expected<bool, String> TcpSocket::setDeferAccept(int32_t seconds) {
    if (int rc = Sock::setDeferAccept(m_impl->handle, seconds)) {
        return systemError(rc);
    }
    return true;
}

// A stream has no Expected to return, so a read time-out and a system error both surface as an
// Exception. A closed peer gives 0 and makes eofImpl true.
int64_t TcpSocket::readImpl(void* buffer, int64_t length) {
    Expected<int64_t, String> read = readRaw(buffer, length);
    if (!read) {
        throw Exception(read.error());
    }
    return *read;
}

// A peer's close leaves the socket open without an error: without the flag a
// copy to the end of the connection would read no bytes for ever.
bool TcpSocket::eofImpl() const { return !isOpen() || m_impl->peerClosed; }

// No bytes are buffered in this class; flushing waits, up to the write time-out, until the socket
// can take more. It does not tell that the peer has received anything.
void TcpSocket::flush() {
    Expected<bool, String> ready = waitForWrite();
    if (!ready) {
        throw Exception(ready.error());
    }
    if (!*ready) {
        throw Exception(kWriteTimeout);
    }
}

void TcpSocket::writeImpl(const void* data, int64_t length) {
    Expected<int64_t, String> written = writeRaw(data, length);
    if (!written) {
        throw Exception(written.error());
    }
}

// UDP

UdpSocket::UdpSocket() : Socket(SocketType::Udp) {}

// The flag is just stored here, because the option needs a handle; createAndInitialize sets it on
// each one it makes.
UdpSocket::UdpSocket(Flags<UdpSocketFlags> flags)
    : Socket(SocketType::Udp), m_broadcast(flags.has(UdpSocketFlags::Broadcast)) {}

Expected<Done, String> UdpSocket::createAndInitialize(IpVersion version) {
    Expected<Done, String> created = m_impl->create(version, false);
    if (!created) {
        return created;
    }
    if (m_broadcast) {
        if (int rc = Sock::setBroadcast(m_impl->handle)) {
            return systemError(rc);
        }
    }
    return Done{};
}

Expected<bool, String> UdpSocket::bind(const SocketAddress& address) {
    // The socket is made first: for an address of neither family that
    // creation is what fails, with the system's text.
    IpVersion version = address.isValid() ? address.ipVersion() : IpVersion::Unspecified;
    Expected<Done, String> created = createAndInitialize(version);
    if (!created) {
        return Unexpected(created.error());
    }
    // Reached with an invalid address when the system did make a socket for the unspecified
    // family.
    if (!address.isValid()) {
        return Unexpected(kInvalidAddress);
    }
    if (int rc = Sock::bind(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    return true;
}

// Reads one datagram and fills in its sender. A result of 0 is an empty datagram, not the end of a
// connection as with TCP.
Expected<uint64_t, String> UdpSocket::readRaw(void* buffer, uint64_t size, SocketAddress& sender) {
    if (size < 1 || size > uint64_t(kMaxPacketSize)) {
        return Unexpected(kPacketSize);
    }
    // The wait stands in for the receive time-out (a time-out of 0 would
    // block the system's receive for ever) and reports it in the system's
    // words for a timed-out receive.
    Expected<bool, String> ready = waitForRead();
    if (!ready) {
        return Unexpected(ready.error());
    }
    if (!*ready) {
        return systemError(Sock::receiveTimedOutCode());
    }
    int64_t received = 0;
    if (int rc = Sock::receiveFrom(m_impl->handle, buffer, int64_t(size), sender.data(), received)) {
        return systemError(rc);
    }
    return uint64_t(received);
}

Expected<Stack<uint8_t>, String> UdpSocket::readBytes(SocketAddress& sender, uint64_t size) {
    // Tested here as well as in readRaw, because the buffer is allocated from size first: an
    // unchecked huge value would be cut by the cast to int32_t.
    if (size < 1 || size > uint64_t(kMaxPacketSize)) {
        return Unexpected(kPacketSize);
    }
    Stack<uint8_t> bytes;
    bytes.resize(int32_t(size));
    Expected<uint64_t, String> read = readRaw(bytes.data(), size, sender);
    if (!read) {
        return Unexpected(read.error());
    }
    // The buffer was made for the largest packet the caller accepts; this trims it to the bytes of
    // the datagram received.
    bytes.resize(int32_t(*read));
    return bytes;
}

Expected<String, String> UdpSocket::readString(SocketAddress& sender, uint64_t size) {
    Expected<Stack<uint8_t>, String> bytes = readBytes(sender, size);
    if (!bytes) {
        return Unexpected(bytes.error());
    }
    const char* text = reinterpret_cast<const char*>(bytes->data());
    return String::fromUtf8(text, int(strnlen(text, size_t(bytes->size()))), '?');
}

// The first write makes the socket if bind has not done so, in the family of the destination.
// Later writes keep that handle, whatever family their destination has. The creation comes before
// the address test, so for an invalid destination a failed creation is what gets reported.
Expected<uint64_t, String> UdpSocket::writeRaw(const void* data, uint64_t size, const SocketAddress& destination) {
    if (size < 1 || size > uint64_t(kMaxPacketSize)) {
        return Unexpected(kPacketSize);
    }
    if (m_impl->handle == Sock::kInvalidHandle) {
        Expected<Done, String> created = createAndInitialize(destination.ipVersion());
        if (!created) {
            return Unexpected(created.error());
        }
    }
    if (!destination.isValid()) {
        return Unexpected(kInvalidAddress);
    }
    int64_t sent = 0;
    if (int rc = Sock::sendTo(m_impl->handle, data, int64_t(size), destination.data(), sent)) {
        return systemError(rc);
    }
    // The datagram has been handed over by now. A failed wait is returned as an error, but a wait
    // that merely runs out of time is not, and the byte count is returned.
    Expected<bool, String> ready = waitForWrite();
    if (!ready) {
        return Unexpected(ready.error());
    }
    return uint64_t(sent);
}

Expected<uint64_t, String> UdpSocket::writeBytes(ArrayView<const uint8_t> bytes, const SocketAddress& destination) {
    return writeRaw(bytes.data(), uint64_t(bytes.size()), destination);
}

// The text has to fit into one datagram: above kMaxPacketSize the write fails instead of splitting
// it. An empty text passes the minimum of 1 because it is sent as one zero byte.
Expected<uint64_t, String> UdpSocket::writeString(const String& text, const SocketAddress& destination) {
    std::string utf8 = wireText(text);
    return writeRaw(utf8.data(), uint64_t(utf8.size()), destination);
}

// Needs a handle, so it follows a bind or a first write; after binding to port 0 it gives the port
// the system picked.
Expected<SocketAddress, String> UdpSocket::getAddress() const {
    SocketAddress address;
    if (int rc = Sock::localAddress(m_impl->handle, address.data())) {
        return systemError(rc);
    }
    return address;
}

} // namespace Norix::Net
