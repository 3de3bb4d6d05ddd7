/*
 * Runs the TCP and UDP sockets over the loopback interface of the real system, with no network
 * replaced by a fake. Listeners bind to port 0, so the system picks a free port, and the tests ask
 * the socket for the address before connecting or sending. Raw calls report failure in their
 * result, while the stream calls built on them throw. Several tests use a second thread or a time
 * limit, because a blocking call that goes wrong would otherwise hang the run. Time checks use
 * wide upper bounds to allow for a busy machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/net/Socket.h"

using Norix::String;
using namespace Norix::Net;

namespace {

/// A listening socket on 127.0.0.1 and a client connected to it.
struct Pair {
    // Kept open beside the two connected ends for as long as the pair lives.
    TcpSocket listener;
    TcpSocket client;
    TcpSocket server;

    Pair() {
        EXPECT_TRUE(listener.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
        // The socket was bound to port 0, so the port to connect to is known only after listen.
        SocketAddress bound = *listener.getAddress();
        // One thread is enough here: the system completes the connection in the listener's queue
        // before accept is called.
        EXPECT_TRUE(client.connect(bound).hasValue());
        // For a listening socket, being readable means that a connection is waiting, so the accept
        // below has one to take.
        EXPECT_TRUE(*listener.waitForRead(2000));
        server = listener.accept().value();
    }
};

// Uses the steady clock, so a change of the system time cannot distort a measured wait.
int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(TcpSocket, UnconnectedAndClosedSockets) {
    TcpSocket socket;
    EXPECT_EQ(socket.getReadTimeout(), 1000);
    EXPECT_EQ(socket.getWriteTimeout(), 1000);
    EXPECT_EQ(UdpSocket().getReadTimeout(), 1000);
    EXPECT_FALSE(socket.isOpen());
    // A socket that was never connected counts as being at its end.
    EXPECT_TRUE(socket.eofImpl());
    char byte;
    EXPECT_FALSE(socket.readRaw(&byte, 1).hasValue());
    // Closing succeeds on a socket that was never opened, and again when repeated.
    EXPECT_TRUE(socket.close().hasValue());
    EXPECT_TRUE(socket.close().hasValue());
    Norix::Expected<bool, String> connected = socket.connect(SocketAddress());
    ASSERT_FALSE(connected.hasValue());
    EXPECT_EQ(connected.error().toStdString(), "Socket address is invalid");
    EXPECT_EQ(socket.listen(SocketAddress(), true).error().toStdString(), "Socket address is invalid");
    // The time-out can be set and read back although no connect or listen has succeeded on this
    // socket.
    EXPECT_TRUE(socket.setReadTimeout(250).hasValue());
    EXPECT_EQ(socket.getReadTimeout(), 250);
}

TEST(TcpSocket, ReadTimesOutThenSeesThePeerClose) {
    Pair pair;
    EXPECT_TRUE(pair.server.isOpen());
    EXPECT_FALSE(pair.server.eofImpl());
    pair.server.setReadTimeout(200);
    char buffer[16];
    auto start = std::chrono::steady_clock::now();
    // Nothing is sent, so the call must run into its 200 ms limit. The lower bound of 150 ms shows
    // that it really waited and did not fail at once.
    Norix::Expected<int64_t, String> read = pair.server.readRaw(buffer, sizeof buffer);
    int64_t took = elapsedMs(start);
    ASSERT_FALSE(read.hasValue());
    EXPECT_EQ(read.error().toStdString(), "Read timeout");
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 1500);
    // The stream-layer read throws where the raw read returns an error.
    EXPECT_THROW(pair.server.readImpl(buffer, 1), Norix::Exception);

    pair.client.close();
    // An orderly close by the peer is a successful read of 0 bytes, which keeps it apart from a
    // time-out.
    EXPECT_EQ(*pair.server.readRaw(buffer, sizeof buffer), 0);
}

TEST(TcpSocket, ReadsAndWrites) {
    Pair pair;
    EXPECT_EQ(*pair.client.writeString(String()), 1); // the empty text is one zero byte
    const uint8_t bytes[] = {0x41, 0x00, 0x42};
    EXPECT_EQ(*pair.client.writeBytes(Norix::ArrayView<const uint8_t>(bytes, 3)), 3);
    ASSERT_TRUE(*pair.server.waitForRead(1000));
    // The wait above ends as soon as the first byte is there. The pause gives both writes time to
    // arrive, so that 1 + 3 = 4 bytes are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(*pair.server.availableBytes(), 4);
    // Asking for 0 bytes gives an empty result and takes nothing: the zero byte sent first is
    // still there for the next read.
    EXPECT_EQ(pair.server.readBytes(0)->size(), 0);
    char zero = 'x';
    EXPECT_EQ(*pair.server.readRaw(&zero, 1), 1);
    EXPECT_EQ(zero, '\0');
    // The text ends at the zero byte, so 0x41 0x00 reads as "A" and 0x42 is not part of it.
    EXPECT_EQ(pair.server.readString()->toStdString(), "A");

    // A large write to the blocking accepted socket goes out whole, and reports
    // no time-out once everything was sent.
    std::string big(8 << 20, 'x');
    // The 8 MiB are read at the same time as they are written; with nobody reading, the writer
    // could fill the socket buffers and stall. The loop also ends on an error or a closed
    // connection, so the join below cannot wait for missing bytes for ever.
    std::thread reader([&] {
        int64_t total = 0;
        char chunk[65536];
        while (total < int64_t(big.size())) {
            Norix::Expected<int64_t, String> n = pair.client.readRaw(chunk, sizeof chunk);
            if (!n || *n == 0) {
                break;
            }
            total += *n;
        }
        EXPECT_EQ(total, int64_t(big.size()));
    });
    pair.server.setWriteTimeout(10000);
    Norix::Expected<int64_t, String> written = pair.server.writeRaw(big.data(), int64_t(big.size()));
    // Joins before the assertion, because a failed ASSERT returns from the test and destroying a
    // thread that is still joinable ends the program.
    reader.join();
    ASSERT_TRUE(written.hasValue()) << written.error().toStdString();
    EXPECT_EQ(*written, int64_t(big.size()));
}

TEST(TcpSocket, WriteToAStalledPeerTimesOut) {
    Pair pair;
    pair.server.setWriteTimeout(300);
    std::string big(64 << 20, 'x'); // far beyond the socket buffers
    auto start = std::chrono::steady_clock::now();
    Norix::Expected<int64_t, String> written = pair.server.writeRaw(big.data(), int64_t(big.size()));
    ASSERT_FALSE(written.hasValue());
    // A write that was cut short is an error as a whole, even though part of the data had already
    // left; the result carries no count of the bytes sent.
    EXPECT_EQ(written.error().toStdString(), "Write timeout");
    EXPECT_LT(elapsedMs(start), 3000);
}

TEST(TcpSocket, AWriteThatTookLongerThanItsTimeoutFailsThoughEverythingWentOut) {
    Pair pair;
    // Every write takes longer than a negative time-out: the bytes arrive,
    // the write still reports the time-out.
    pair.client.setWriteTimeout(-1);
    Norix::Expected<int64_t, String> written = pair.client.writeRaw("late", 4);
    ASSERT_FALSE(written.hasValue());
    EXPECT_EQ(written.error().toStdString(), "Write timeout");
    char buffer[8];
    ASSERT_TRUE(*pair.server.waitForRead(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // All four bytes are here although the writer was told of a failure, so a caller that simply
    // repeats such a write may send its data twice.
    EXPECT_EQ(*pair.server.readRaw(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

// A required read from a connection waits for bytes that arrive in pieces;
// it fails only when the peer ends the stream or the read time-out passes.
TEST(TcpSocket, RequiredReadsWaitForBytesArrivingInPieces) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces; ///< sent 200 ms apart
        bool closeAfter;
        const char* error; ///< null: the eight bytes arrive
    } cases[] = {
        {"four and four", {"abcd", "efgh"}, false, nullptr},
        {"one at a time", {"ab", "c", "defgh"}, false, nullptr},
        {"peer closes early", {"abcd"}, true, "Could not extract the required number of bytes from the input stream"},
        {"peer goes silent", {"abcd"}, false, "Read timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        // 600 ms is well above the 200 ms between pieces, so a slow sender passes. In the silent
        // case the first four bytes arrive and the wait for the rest runs out.
        pair.server.setReadTimeout(600);
        // The thread uses the pair and the case by reference, so it has to be joined before this
        // round of the loop ends.
        std::thread peer([&] {
            for (size_t i = 0; i < c.pieces.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                pair.client.writeRaw(c.pieces[i].data(), int64_t(c.pieces[i].size()));
            }
            if (c.closeAfter) pair.client.close();
        });
        char bytes[8] = {};
        std::string error;
        try {
            // A failure is kept as text and not asserted here, so that the thread is joined on
            // every path first.
            Norix::Io::readRequired(pair.server, bytes, 8);
        } catch (const Norix::Exception& failure) {
            error = Norix::exceptionToString(failure).toStdString();
        }
        peer.join();
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(std::string(bytes, 8), "abcdefgh");
        // The eight bytes count as one read: they can be given back whole.
        pair.server.putBack(bytes, 8);
        char again[8] = {};
        // Nothing more was sent, so these eight bytes can come only from what was put back.
        EXPECT_EQ(pair.server.read(again, 8), 8);
        EXPECT_EQ(std::string(again, 8), "abcdefgh");
    }
}

TEST(TcpSocket, IsABinaryStreamOfTheIoLayer) {
    Pair pair;
    Norix::Io::BinaryOutputStream& out = pair.client;
    {
        // Text streams write through the connection; the socket is not theirs to own.
        Norix::Io::TextOutputStream text(
            Norix::AutoPtr<Norix::Io::BinaryOutputStream>(new Norix::Io::ForwardingBinaryOutputStream(out)),
            Norix::Io::TextEncoding::Utf8);
        text.write(u"head");
        // Flushed before the direct write below, so that "head" is on the connection ahead of
        // "-body".
        text.flush();
    }
    out.write("-body", 5);
    out.flush();
    // The copy further down runs until the end of the stream, so without this close it would not
    // finish.
    pair.client.close();

    Norix::Io::BinaryInputStream& in = pair.server;
    char head[4];
    Norix::Io::readRequired(in, head, 4);
    EXPECT_EQ(std::string(head, 4), "head");
    // Returns the "ad" of "head" to the stream. The copy then starts with these 2 bytes and goes
    // on with the 5 of "-body", 7 in all.
    in.putBack(head + 2, 2);
    // The copy ends when the peer has closed: the stream then reports its end.
    Norix::Io::ArrayOutputStream copy;
    // Runs on another thread so that a copy that misses the end of the stream becomes a test
    // failure and not a hang.
    std::future<int64_t> copied = std::async(std::launch::async, [&] { return Norix::Io::forwardStreamTo(in, copy); });
    if (copied.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        pair.server.closeNow(); // ends the copy with an error
        // The task uses local objects by reference, so it must have ended before the test returns.
        copied.wait();
        FAIL() << "the copy did not see the end of the connection";
    }
    EXPECT_EQ(copied.get(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data().data()), 7), "ad-body");
    EXPECT_TRUE(in.eof());
    // Reading past the end throws even for a single byte, since a required read cannot be
    // satisfied with less.
    EXPECT_THROW(Norix::Io::readRequired(in, head, 1), Norix::Exception);

    // Moving a socket keeps the bytes put back on it.
    Pair other;
    ASSERT_TRUE(other.client.writeRaw("xy", 2).hasValue());
    ASSERT_TRUE(*other.server.waitForRead(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char two[2];
    ASSERT_EQ(other.server.read(two, 2), 2);
    other.server.putBack(two, 2);
    TcpSocket moved = std::move(other.server);
    EXPECT_EQ(moved.read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "xy");
}

TEST(TcpSocket, CallsThatNeverWait) {
    TcpSocket listener;
    ASSERT_TRUE(listener.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
    SocketAddress peer;
    // The result has two layers: an error means that the call failed, while an empty optional
    // means that no connection is waiting right now.
    Norix::Expected<Norix::Optional<TcpSocket>, String> none = listener.acceptFrom(peer);
    ASSERT_TRUE(none.hasValue());
    EXPECT_FALSE(*none) << "no connection waits";

    TcpSocket client;
    ASSERT_TRUE(client.connect(*listener.getAddress()).hasValue());
    ASSERT_TRUE(*listener.waitForRead(2000));
    Norix::Expected<Norix::Optional<TcpSocket>, String> accepted = listener.acceptFrom(peer);
    ASSERT_TRUE(accepted.hasValue() && *accepted);
    // Unwraps both layers and moves the socket out, so the connection now belongs to the local
    // variable.
    TcpSocket server = std::move(**accepted);
    // The address reported for the peer is the client's own local address, including the port the
    // system gave it.
    EXPECT_EQ(peer.describe().toStdString(), client.getAddress()->describe().toStdString());

    char buffer[16];
    Norix::Expected<Norix::Optional<int64_t>, String> nothing = server.readNow(buffer, sizeof buffer);
    ASSERT_TRUE(nothing.hasValue());
    EXPECT_FALSE(*nothing) << "nothing has arrived";
    ASSERT_TRUE(client.writeRaw("ping", 4).hasValue());
    ASSERT_TRUE(*server.waitForRead(2000));
    Norix::Expected<Norix::Optional<int64_t>, String> got = server.readNow(buffer, sizeof buffer);
    ASSERT_TRUE(got.hasValue() && *got);
    EXPECT_EQ(std::string(buffer, size_t(**got)), "ping");
    // Returns how many bytes the system took. Four bytes fit easily into the send buffer of a
    // fresh connection.
    EXPECT_EQ(*server.writeNow("pong", 4), 4);
    EXPECT_TRUE(server.closeNow().hasValue());
    EXPECT_FALSE(server.isOpen());
    EXPECT_TRUE(server.closeNow().hasValue()) << "closing twice is harmless";

    // The client reads the answer, then the orderly end.
    ASSERT_TRUE(*client.waitForRead(2000));
    EXPECT_EQ(*client.readRaw(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
    // The end of a connection also makes a socket readable, so this wait returns without any
    // further data.
    ASSERT_TRUE(*client.waitForRead(2000));
    Norix::Expected<Norix::Optional<int64_t>, String> end = client.readNow(buffer, sizeof buffer);
    ASSERT_TRUE(end.hasValue() && *end);
    // A present 0 means that the peer has closed, whereas the empty optional seen earlier means
    // that nothing has arrived yet. A caller must not treat the two alike.
    EXPECT_EQ(**end, 0);
}

TEST(UdpSocket, PacketSizesAndLoopbackDatagrams) {
    UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4)).hasValue());
    EXPECT_FALSE(receiver.isOpen()); // bound, not connected
    SocketAddress destination = *receiver.getAddress();
    UdpSocket sender;
    char buffer[600] = {};
    SocketAddress from;
    // 0 and 513 lie just outside the accepted packet sizes of 1 to 512. The buffer has 600 bytes,
    // so it is the size rule and not the buffer that is tested.
    for (uint64_t size : {uint64_t(0), uint64_t(513)}) {
        EXPECT_EQ(sender.writeRaw(buffer, size, destination).error().toStdString(), "Packet size is wrong");
        EXPECT_EQ(receiver.readRaw(buffer, size, from).error().toStdString(), "Packet size is wrong");
    }
    EXPECT_EQ(*sender.writeString(String(), destination), 1u); // one zero byte
    EXPECT_EQ(*receiver.readRaw(buffer, 16, from), 1u);
    EXPECT_EQ(buffer[0], '\0');
    // The sender already has a socket from the write above, so here the check of the address is
    // what fails.
    EXPECT_EQ(sender.writeRaw(buffer, 1, SocketAddress()).error().toStdString(), "Socket address is invalid");
    // Without a socket yet, the socket of neither family is made first and
    // its creation is what fails, in the system's words; bind likewise.
    const std::string noFamily = std::strerror(EAFNOSUPPORT);
    EXPECT_EQ(UdpSocket().writeRaw(buffer, 1, SocketAddress()).error().toStdString(), noFamily);
    EXPECT_EQ(UdpSocket().bind(SocketAddress()).error().toStdString(), noFamily);

    // Both datagrams are sent before either is read. Each receive takes exactly one, so the 512
    // bytes and "hi" stay separate and are not joined as they would be on a TCP stream.
    EXPECT_EQ(*sender.writeRaw(buffer, 512, destination), 512u);
    EXPECT_EQ(*sender.writeString(String(u"hi"), destination), 2u);
    EXPECT_EQ(*receiver.readRaw(buffer, 512, from), 512u);
    EXPECT_EQ(*from.toHumanReadableString(), String(u"127.0.0.1"));
    EXPECT_EQ(receiver.readString(from, 512)->toStdString(), "hi");

    receiver.setReadTimeout(150);
    // A receive that timed out reads as the system reports one.
    EXPECT_EQ(receiver.readRaw(buffer, 16, from).error().toStdString(), std::strerror(EAGAIN));

    UdpSocket v6; // the first write to an IPv6 destination makes an IPv6 socket
    UdpSocket v6receiver;
    // The IPv6 checks run only if the bind works, so a machine without an IPv6 loopback skips them
    // and does not fail.
    if (v6receiver.bind(SocketAddress(String(u"::1"), 0, IpVersion::Ipv6))) {
        EXPECT_EQ(*v6.writeString(String(u"six"), *v6receiver.getAddress()), 3u);
        EXPECT_EQ(v6.getAddress()->ipVersion(), IpVersion::Ipv6);
    }
}

TEST(TcpSocket, APeerThatNeverStopsSendingCannotHoldTheClose) {
    Pair pair;
    std::atomic<bool> stop{false};
    // Three things end the loop: a failed write once the other side is gone, the stop flag, or
    // 100000 chunks. The flag is atomic because two threads use it.
    std::thread flood([&] {
        std::string chunk(4096, 'f');
        for (int i = 0; i < 100000 && !stop; ++i) {
            if (!pair.client.writeRaw(chunk.data(), int64_t(chunk.size()))) {
                break;
            }
        }
    });
    // Lets the flood get going, so that the close meets a connection with data still coming in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = std::chrono::steady_clock::now();
    pair.server.close();
    EXPECT_LT(elapsedMs(start), 2000);
    // Set before the join, so that the thread ends even if its writes still succeed.
    stop = true;
    flood.join();
}

// A UDP receive waits at most its read time-out, 0 included (the system's own
// receive time-out of 0 would wait for ever), and a wait that runs out gives
// the system's text for a timed-out receive.
TEST(UdpSocket, AReceiveWaitsAtMostItsReadTimeout) {
    for (int64_t timeout : {int64_t(0), int64_t(200)}) {
        UdpSocket receiver;
        // Bound but with no sender, so the receive below can only run out of time.
        ASSERT_TRUE(receiver.bind(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4)).hasValue());
        ASSERT_TRUE(receiver.setReadTimeout(timeout).hasValue());
        char buffer[16];
        SocketAddress from;
        const auto start = std::chrono::steady_clock::now();
        Norix::Expected<uint64_t, String> received = receiver.readRaw(buffer, sizeof buffer, from);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_FALSE(received.hasValue()) << timeout;
        EXPECT_EQ(received.error().toStdString(), std::strerror(EAGAIN)) << timeout;
        // Only the upper limit is checked, with 2000 ms to spare: 2000 ms for a time-out of 0 and
        // 2200 ms for 200.
        EXPECT_LT(took.count(), timeout + 2000) << timeout;
    }
}
