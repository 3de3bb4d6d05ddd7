#pragma once
// TCP and UDP sockets: connect, listen and accept, time-outs on every wait,
// reads of what is available, whole-buffer writes, datagrams of 1 to 512
// bytes and an orderly close. Fallible calls return Expected with the system's
// error text; only the stream calls (readImpl, writeImpl, flush) throw. A
// TcpSocket is a binary input and output stream of the io layer.

#include <cstdint>
#include <variant>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/string/String.h"

namespace Norix::Net {

/// Success without a value.
using Done = std::monostate;

enum class SocketType : int32_t { Tcp = 0, Udp = 1 };
enum class UdpSocketFlags : uint32_t { Broadcast = 1 };

class NORIX_API Socket {
public:
    struct Impl;

    explicit Socket(SocketType type);
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();

    Expected<bool, String> connect(const SocketAddress& address);
    /// Shuts down sending, drains what the peer still sends (each wait at most
    /// `drainWaitMs`, all of it bounded), then closes.
    Expected<Done, String> close(int64_t drainWaitMs = 100);
    bool isOpen() const;
    Expected<int64_t, String> availableBytes() const;
    /// Empty milliseconds: the socket's read (write) time-out.
    Expected<bool, String> waitForRead(Optional<int64_t> milliseconds = NONE) const;
    Expected<bool, String> waitForWrite(Optional<int64_t> milliseconds = NONE) const;
    /// `nonBlocking` goes to the system's non-blocking switch.
    Expected<bool, String> setBlocking(bool nonBlocking);
    Expected<bool, String> setReadTimeout(int64_t milliseconds);
    Expected<bool, String> setWriteTimeout(int64_t milliseconds);
    Expected<bool, String> setCloseTimeout(int64_t milliseconds);
    int64_t getReadTimeout() const;
    int64_t getWriteTimeout() const;

protected:
    Impl* m_impl;
};

class NORIX_API TcpSocket : public Socket, public Io::BinaryInputStream, public Io::BinaryOutputStream {
public:
    // Both stream bases bring the library's allocation: one is enough.
    using Io::BinaryInputStream::operator new;
    using Io::BinaryInputStream::operator delete;

    TcpSocket();
    /// Moves the connection and the bytes put back on it.
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    /// Binds and listens; `backlog` connections may wait to be accepted.
    Expected<bool, String> listen(const SocketAddress& address, bool reuseAddress, int32_t backlog = 50);
    Expected<TcpSocket, String> accept() const;
    /// For servers that count their system calls: accepts with the peer's
    /// address from the same call, NONE at once when no connection waits
    /// (the listening socket does not block). The system time-outs stay
    /// unset until setReadTimeout or setWriteTimeout: the waits of this class
    /// poll with the socket's own time-outs, but a blocking write of the new
    /// socket is bounded only once setWriteTimeout has been called.
    Expected<Optional<TcpSocket>, String> acceptFrom(SocketAddress& peer) const;
    Expected<SocketAddress, String> getAddress() const;
    Expected<SocketAddress, String> getPeerAddress() const;

    /// Waits up to the read time-out ("Read timeout"), then reads at most
    /// what is available; 0 once the peer has closed.
    Expected<int64_t, String> readRaw(void* buffer, int64_t length);
    Expected<Stack<uint8_t>, String> readBytes(Optional<int64_t> limit = NONE);
    Expected<String, String> readString(Optional<int64_t> limit = NONE);
    /// Sends everything; "Write timeout" when the write took longer than the
    /// write time-out, even when every byte went out.
    Expected<int64_t, String> writeRaw(const void* data, int64_t length);
    /// What has arrived, without waiting: NONE while nothing has, 0 once the
    /// peer has closed.
    Expected<Optional<int64_t>, String> readNow(void* buffer, int64_t length);
    /// As much as the send buffer takes now, without waiting (0 when full).
    Expected<int64_t, String> writeNow(const void* data, int64_t length);
    /// Closes at once, without shutting down and draining: for a connection
    /// whose input has been read to its end, where the close is orderly all
    /// the same.
    Expected<Done, String> closeNow();
    Expected<int64_t, String> writeBytes(ArrayView<const uint8_t> bytes);
    /// UTF-8; the empty text is sent as one zero byte.
    Expected<int64_t, String> writeString(const String& text);
    /// Disables the send delay for small segments.
    Expected<bool, String> setNoDelay();
    /// On a listening socket: accept hands out a connection only once its
    /// peer has sent data, or after about `seconds` without any.
    Expected<bool, String> setDeferAccept(int32_t seconds);

    // Stream side: failures throw Norix::Exception with the error text.
    int64_t readImpl(void* buffer, int64_t length) override;
    /// True when the connection is not open, or a read found it closed by the peer.
    bool eofImpl() const override;
    /// Waits until the socket takes more ("Write timeout" when it does not in time).
    void flush() override;
    void writeImpl(const void* data, int64_t length) override;
};

class NORIX_API UdpSocket : public Socket {
public:
    static constexpr int64_t kMaxPacketSize = 512;

    UdpSocket();
    explicit UdpSocket(Flags<UdpSocketFlags> flags);
    UdpSocket(UdpSocket&&) noexcept = default;
    UdpSocket& operator=(UdpSocket&&) noexcept = default;

    Expected<bool, String> bind(const SocketAddress& address);
    Expected<uint64_t, String> readRaw(void* buffer, uint64_t size, SocketAddress& sender);
    Expected<Stack<uint8_t>, String> readBytes(SocketAddress& sender, uint64_t size);
    Expected<String, String> readString(SocketAddress& sender, uint64_t size);
    Expected<uint64_t, String> writeRaw(const void* data, uint64_t size, const SocketAddress& destination);
    Expected<uint64_t, String> writeBytes(ArrayView<const uint8_t> bytes, const SocketAddress& destination);
    Expected<uint64_t, String> writeString(const String& text, const SocketAddress& destination);
    Expected<SocketAddress, String> getAddress() const;

private:
    Expected<Done, String> createAndInitialize(IpVersion version);
    bool m_broadcast = false;
};

} // namespace Norix::Net
