#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/net/Broadcast.h"

using Norix::String;
using namespace Norix::Net;
using Set = BroadcastSocketSet;

TEST(NetworkAdapters, FlagsSelectFamiliesAndTypes) {
    EXPECT_EQ(getNetworkAdapters({})->size(), 0); // no family asked for
    // A family alone selects nothing either; an adapter type has to be asked for as well.
    EXPECT_EQ(getNetworkAdapters(Norix::Flags<AdapterFlag>(AdapterFlag::AdapterIpv4) | AdapterFlag::OperationalOnly)->size(), 0);
    Norix::Expected<Norix::Stack<AdapterInfo>, String> all =
        getNetworkAdapters(Norix::Flags<AdapterFlag>::fromRaw(1 | 2 | 8 | 16));
    ASSERT_TRUE(all.hasValue());
    for (const AdapterInfo& adapter : *all) {
        EXPECT_NE(adapter.name.toStdString(), "lo"); // loopback is neither wired nor wireless
    }
    // A machine may have no suitable address, so an error is accepted as long as it carries a
    // text.
    EXPECT_TRUE(getLocalIpAddress(IpVersion::Unspecified).hasValue() ||
                !getLocalIpAddress(IpVersion::Unspecified).error().isEmpty());
}

TEST(BroadcastSocketSet, RepliesComeWithTheirSenderInOrder) {
    Norix::Stack<String> local;
    local.push(String(u"127.0.0.1"));
    // The top-level domain "invalid" is reserved and does not resolve, which makes this entry fail
    // without affecting the first one.
    local.push(String(u"no-such-host.invalid"));
    int failures = 0;
    auto set = Set::createOn(local, [&](Set::ConstructionError error, const String&) {
        EXPECT_EQ(error, Set::ConstructionError::SocketFailed);
        ++failures;
    });
    // Fatal, because the lines below dereference the set.
    ASSERT_TRUE(set.hasValue()) << set.error().toStdString();
    EXPECT_EQ(failures, 1);
    ASSERT_EQ((*set)->sockets().size(), 1);
    (*set)->setReadTimeout(100);

    // Sizes outside 1..512 fail on every socket before anything is sent.
    int sendFailures = 0;
    // One byte more than UdpSocket::kMaxPacketSize; the empty view covers the other end of the
    // range.
    uint8_t big[513] = {};
    EXPECT_FALSE((*set)->broadcast(9, Norix::ArrayView<const uint8_t>(), [&](const String&) { ++sendFailures; }));
    EXPECT_FALSE((*set)->broadcast(9, Norix::ArrayView<const uint8_t>(big, 513), [&](const String& text) {
        EXPECT_EQ(text.toStdString(), "There was an error sending data from 255.255.255.255 to port 9");
        ++sendFailures;
    }));
    // The set holds one socket, so each of the two rejected broadcasts reports once.
    EXPECT_EQ(sendFailures, 2);

    // The system picked the port, so it has to be read back from the socket.
    SocketAddress target = *(*set)->sockets()[0].getAddress();
    UdpSocket peer;
    // Both datagrams are sent before the iterator exists; they wait in the socket's receive
    // buffer, and the single pass must deliver both.
    EXPECT_TRUE(peer.writeString(String(u"one"), target).hasValue());
    EXPECT_TRUE(peer.writeString(String(u"two"), target).hasValue());
    // Read after the sends, since an unbound UDP socket gets its port from the system with the
    // first one.
    SocketAddress peerAddress = *peer.getAddress();

    Set::ReplyIterator replies = (*set)->processReplies(Set::IterationBehavior::SinglePass, 0);
    for (const char* expected : {"one", "two"}) {
        Norix::Optional<Set::Reply> reply = replies.getNext();
        ASSERT_TRUE(reply.hasValue());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data()), size_t(reply->data.size())), expected);
        // Compares ports only: the peer is not bound to a particular address, so its own address
        // need not equal the sender address seen by the receiver.
        EXPECT_EQ(*reply->sender.getPort(), *peerAddress.getPort());
    }
    EXPECT_FALSE(replies.getNext().hasValue()); // one pass, then nothing for good
    EXPECT_FALSE(replies.getNext().hasValue());

    auto start = std::chrono::steady_clock::now();
    Set::ReplyIterator cycling = (*set)->processReplies(Set::IterationBehavior::Cycle, 700);
    EXPECT_FALSE(cycling.getNext().hasValue());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The limit is 700 ms: 600 tolerates coarse timing, and 2000 leaves room for a slow machine
    // while still catching an iterator that ignores its limit.
    EXPECT_GE(took.count(), 600);
    EXPECT_LT(took.count(), 2000);
}

// With Cycle and no time limit the iterator reads on over empty passes (a
// 200 ms sleep after each) until a reply comes, however late it is.
TEST(BroadcastSocketSet, CycleWithoutTimeLimitWaitsForTheReply) {
    Norix::Stack<String> local;
    local.push(String(u"127.0.0.1"));
    auto set = Set::createOn(local);
    ASSERT_TRUE(set.hasValue()) << set.error().toStdString();
    (*set)->setReadTimeout(0);
    SocketAddress target = *(*set)->sockets()[0].getAddress();
    // The target is captured by value, so the thread holds its own copy of the address. The 900 ms
    // delay makes the iterator go through several empty passes first.
    std::thread late([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        UdpSocket peer;
        (void)peer.writeString(String(u"late"), target);
    });
    auto start = std::chrono::steady_clock::now();
    Set::ReplyIterator replies = (*set)->processReplies(Set::IterationBehavior::Cycle, 0);
    Norix::Optional<Set::Reply> reply = replies.getNext();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable would terminate the program.
    late.join();
    ASSERT_TRUE(reply.hasValue());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data()), size_t(reply->data.size())), "late");
    // Below the 900 ms of the sleep because the thread starts before the clock is read.
    EXPECT_GE(took.count(), 800);
}

TEST(BroadcastSocketSet, NoSocketIsAnErrorOrTheDocumentedException) {
    Norix::Stack<String> none;
    none.push(String(u"no-such-host.invalid"));
    // Created without an error callback, so the failure has to show in the returned error alone.
    auto set = Set::createOn(none);
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().toStdString(), "No sockets could be bound!");
}

TEST(BroadcastSocketSet, SocketsFollowTheAdapterList) {
    struct Call {
        Set::ConstructionError error;
        std::string text;
    };
    std::vector<Call> calls;
    // Keeps the calls in order, so that the tests below can check their number as well as their
    // content.
    auto record = [&](Set::ConstructionError error, const String& text) { calls.push_back({error, text.toStdString()}); };

    // A list without a usable adapter opens nothing: no limited-broadcast fallback.
    Norix::Stack<AdapterInfo> unusable;
    // An adapter with an empty address list; the loop runs the same checks on it and on a list
    // with no adapters.
    unusable.push(AdapterInfo{String(u"eth9"), String(u"eth9"), {}});
    for (const Norix::Stack<AdapterInfo>& list : {Norix::Stack<AdapterInfo>(), unusable}) {
        calls.clear();
        auto set = Set::createFromAdapters(list, record);
        ASSERT_FALSE(set.hasValue());
        EXPECT_EQ(set.error().toStdString(), "No sockets could be bound!");
        // Having nothing to bind is not reported through the callback, just through the returned
        // error.
        EXPECT_TRUE(calls.empty());
    }

    // The first address of each adapter that has one.
    Norix::Stack<AdapterInfo> loopback;
    AdapterInfo adapter{String(u"lo"), String(u"lo"), {}};
    adapter.addresses.push(String(u"127.0.0.1"));
    adapter.addresses.push(String(u"127.0.0.2"));
    loopback.push(adapter);
    calls.clear();
    auto bound = Set::createFromAdapters(loopback, record);
    ASSERT_TRUE(bound.hasValue()) << bound.error().toStdString();
    // Two addresses on one adapter still give one socket, bound to the first of them.
    ASSERT_EQ((*bound)->sockets().size(), 1);
    EXPECT_EQ((*bound)->sockets()[0].getAddress()->toHumanReadableString()->toStdString(), "127.0.0.1");
    EXPECT_TRUE(calls.empty());

    // A list that could not be read: reported, then the limited broadcast address.
    calls.clear();
    auto fallback = Set::createFromAdapters(Norix::Unexpected(String(u"boom")), record);
    // Fatal, because calls[0] is read next.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].error, Set::ConstructionError::AdapterQueryFailed);
    EXPECT_EQ(calls[0].text, "boom");
    // Whether the limited broadcast address can be bound depends on the system. Success leaves the
    // adapter error as the single report; failure adds a second one for the socket.
    if (fallback.hasValue()) {
        EXPECT_EQ((*fallback)->sockets().size(), 1);
        EXPECT_EQ(calls.size(), 1u);
    } else {
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].error, Set::ConstructionError::SocketFailed);
        EXPECT_EQ(calls[1].text, "Could not open limited broadcast socket 255.255.255.255");
    }
}
