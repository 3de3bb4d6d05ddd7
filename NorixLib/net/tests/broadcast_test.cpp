#include <gtest/gtest.h>

#include <chrono>

#include "NorixLib/net/Broadcast.h"

using Norix::String;
using namespace Norix::Net;
using Set = BroadcastSocketSet;

TEST(NetworkAdapters, FlagsSelectFamiliesAndTypes) {
    EXPECT_EQ(getNetworkAdapters({})->size(), 0); // no family asked for
    EXPECT_EQ(getNetworkAdapters(Norix::Flags<AdapterFlag>(AdapterFlag::AdapterIpv4) | AdapterFlag::OperationalOnly)->size(), 0);
    Norix::Expected<Norix::Stack<AdapterInfo>, String> all =
        getNetworkAdapters(Norix::Flags<AdapterFlag>::fromRaw(1 | 2 | 8 | 16));
    ASSERT_TRUE(all.hasValue());
    for (const AdapterInfo& adapter : *all) {
        EXPECT_NE(adapter.name.toStdString(), "lo"); // loopback is neither wired nor wireless
    }
    EXPECT_TRUE(getLocalIpAddress(IpVersion::Unspecified).hasValue() ||
                !getLocalIpAddress(IpVersion::Unspecified).error().isEmpty());
}

TEST(BroadcastSocketSet, RepliesComeWithTheirSenderInOrder) {
    Norix::Stack<String> local;
    local.push(String(u"127.0.0.1"));
    local.push(String(u"no-such-host.invalid"));
    int failures = 0;
    auto set = Set::createOn(local, [&](Set::ConstructionError error, const String&) {
        EXPECT_EQ(error, Set::ConstructionError::SocketFailed);
        ++failures;
    });
    ASSERT_TRUE(set.hasValue()) << set.error().toStdString();
    EXPECT_EQ(failures, 1);
    ASSERT_EQ((*set)->sockets().size(), 1);
    (*set)->setReadTimeout(100);

    // Sizes outside 1..512 fail on every socket before anything is sent.
    int sendFailures = 0;
    uint8_t big[513] = {};
    EXPECT_FALSE((*set)->broadcast(9, Norix::ArrayView<const uint8_t>(), [&](const String&) { ++sendFailures; }));
    EXPECT_FALSE((*set)->broadcast(9, Norix::ArrayView<const uint8_t>(big, 513), [&](const String& text) {
        EXPECT_EQ(text.toStdString(), "There was an error sending data from 255.255.255.255 to port 9");
        ++sendFailures;
    }));
    EXPECT_EQ(sendFailures, 2);

    SocketAddress target = *(*set)->sockets()[0].getAddress();
    UdpSocket peer;
    EXPECT_TRUE(peer.writeString(String(u"one"), target).hasValue());
    EXPECT_TRUE(peer.writeString(String(u"two"), target).hasValue());
    SocketAddress peerAddress = *peer.getAddress();

    Set::ReplyIterator replies = (*set)->processReplies(Set::IterationBehavior::SinglePass, 0);
    for (const char* expected : {"one", "two"}) {
        Norix::Optional<Set::Reply> reply = replies.getNext();
        ASSERT_TRUE(reply.hasValue());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data()), size_t(reply->data.size())), expected);
        EXPECT_EQ(*reply->sender.getPort(), *peerAddress.getPort());
    }
    EXPECT_FALSE(replies.getNext().hasValue()); // one pass, then nothing for good
    EXPECT_FALSE(replies.getNext().hasValue());

    auto start = std::chrono::steady_clock::now();
    Set::ReplyIterator cycling = (*set)->processReplies(Set::IterationBehavior::Cycle, 700);
    EXPECT_FALSE(cycling.getNext().hasValue());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), 600);
    EXPECT_LT(took.count(), 2000);
}

TEST(BroadcastSocketSet, NoSocketIsAnErrorOrTheDocumentedException) {
    Norix::Stack<String> none;
    none.push(String(u"no-such-host.invalid"));
    auto set = Set::createOn(none);
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().toStdString(), "No sockets could be bound!");
}
