/*
 * Checks how address texts become socket addresses and how those turn back into text. A text goes
 * through shorthand normalisation and then resolution, where the requested family is a preference
 * and not a demand. An address that could not be made is still an object: it is invalid, describes
 * itself with fixed placeholder words and gives no host or port. The port parser and formatter are
 * tested on their own, and a last test joins both directions into a round trip.
 */
#include <gtest/gtest.h>

#include "NorixLib/net/SocketAddress.h"

using Norix::String;
using namespace Norix::Net;

TEST(SocketAddress, Ipv4ShorthandIsNormalisedBeforeResolving) {
    // Texts the pattern does not take reach the resolver unchanged, which
    // refuses them.
    struct Case {
        const char16_t* text;
        const char* described;
    } cases[] = {
        {u"127.1", "127.0.0.1:0"}, {u"10.1.2", "10.1.0.2:0"}, {u" 10 . 1 ", "10.0.0.1:0"},
        {u"1.2.3.4.5", "unknown-address:unknown-port"}, {u"256.1", "unknown-address:unknown-port"},
        {u"::1", "::1:0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketAddress(String(c.text), 0, IpVersion::Ipv4).describe().toStdString(), c.described)
            << String(c.text).toStdString();
    }
    // The shorthand and the full text must give equal addresses, not merely equal descriptions.
    EXPECT_TRUE(SocketAddress(String(u"127.1"), 80, IpVersion::Ipv4) ==
                SocketAddress(String(u"127.0.0.1"), 80, IpVersion::Ipv4));
    EXPECT_EQ(SocketAddress(String(u"10.1.2"), 0, IpVersion::Ipv4).describe().toStdString(), "10.1.0.2:0");
}

TEST(SocketAddress, ResolutionFallsBackToTheOtherFamily) {
    // Ipv4 is requested, but the text exists only in the other family, so the result reports Ipv6.
    SocketAddress v6(String(u"::1"), 8080, IpVersion::Ipv4);
    ASSERT_TRUE(v6.isValid());
    EXPECT_EQ(v6.ipVersion(), IpVersion::Ipv6);
    EXPECT_EQ(v6.describe().toStdString(), "::1:8080");
    // The top-level name "invalid" is reserved and never registered, so this lookup is meant to
    // fail in both families.
    SocketAddress failed(String(u"no-such-host.invalid"), 80, IpVersion::Ipv4);
    EXPECT_FALSE(failed.isValid());
    EXPECT_EQ(failed.ipVersion(), IpVersion::Unspecified);
    EXPECT_EQ(failed.describe().toStdString(), "unknown-address:unknown-port");
    EXPECT_FALSE(failed.toHumanReadableString().hasValue());
    EXPECT_FALSE(failed.getPort().hasValue());
}

TEST(SocketAddress, SpecialAddressesAndComparison) {
    // Without a family there is no wildcard or loopback address to choose, so the result is
    // invalid instead of defaulting to IPv4.
    EXPECT_FALSE(SocketAddress::anyAddress(5000, IpVersion::Unspecified).isValid());
    EXPECT_FALSE(SocketAddress::localhost(5000, IpVersion::Unspecified).isValid());
    EXPECT_EQ(SocketAddress::anyAddress(5000, IpVersion::Ipv4).describe().toStdString(), "0.0.0.0:5000");
    EXPECT_TRUE(SocketAddress::broadcast(7).isBroadcast());
    EXPECT_EQ(*SocketAddress::broadcast(7).getPort(), 7);
    // IPv6 has no broadcast addresses.
    EXPECT_FALSE(SocketAddress(String(u"::1"), 7, IpVersion::Ipv6).isBroadcast());
    SocketAddress local = SocketAddress::localhost(5000, IpVersion::Ipv4);
    EXPECT_EQ(*local.toHumanReadableString(), String(u"127.0.0.1"));
    // The port takes part in the comparison: the same host with 5000 and 5001 differs.
    EXPECT_FALSE(local == SocketAddress(String(u"127.0.0.1"), 5001, IpVersion::Ipv4));

    // IPv6 scope identifiers (bytes 24..27) are not compared.
    SocketAddress a(String(u"fe80::1"), 1, IpVersion::Ipv6);
    SocketAddress b(a);
    // Writes into the copy's own bytes, leaving the first address as it was. The scope follows 2
    // bytes of family, 2 of port, 4 of flow information and 16 of address, hence offset 24.
    b.data()[24] = 3;
    EXPECT_TRUE(a == b);
    // Two invalid addresses are not equal to each other; comparing them throws.
    EXPECT_ANY_THROW((void)(SocketAddress() == SocketAddress()));

    SocketAddress moved(std::move(a));
    EXPECT_TRUE(moved.isValid());
    a = moved; // a moved-from address can be assigned again
    EXPECT_TRUE(a == moved);
}

TEST(SocketAddress, PortTexts) {
    struct Case {
        const char16_t* text;
        // An int is wider than the port type, so -1 cannot be confused with the valid port 65535.
        int expected; // -1: nothing
    } cases[] = {{u"65535", 65535}, {u"65536", -1}, {u"abc", -1}, {u"", -1}, {u" 80", 80}, {u"80x", 80}, {u"0", 0},
                   // the number ends at the first unit that cannot continue it
                   {u"8+0", 8}, {u"80+", 80}, {u"+80", 80}, {u"-80", -1}, {u"8 0", 8}};
    for (const Case& c : cases) {
        // Leading blanks and one plus sign are accepted, and trailing text is ignored once a
        // number was read. 65536 is one above the largest port and gives nothing; it does not wrap
        // round to 0.
        Norix::Optional<uint16_t> value = Detail::parseUInt16(String(c.text));
        EXPECT_EQ(value ? int(*value) : -1, c.expected) << String(c.text).toStdString();
    }
    EXPECT_EQ(Detail::formatUInt16(0).toStdString(), "0");
    EXPECT_EQ(Detail::formatUInt16(8080).toStdString(), "8080");
}

// An address's text forms read back as the address: its numeric host and its
// port make the same address again, in every family and for the special ones.
TEST(SocketAddress, TextFormsReadBackAsTheAddress) {
    const SocketAddress addresses[] = {
        SocketAddress(String(u"192.168.1.2"), 5000, IpVersion::Ipv4),
        SocketAddress(String(u"127.1"), 65535, IpVersion::Ipv4),
        SocketAddress(String(u"::1"), 8080, IpVersion::Ipv6),
        SocketAddress(String(u"2001:db8::7"), 1, IpVersion::Unspecified),
        SocketAddress(String(u"10.0.0.1"), 0, IpVersion::Unspecified),
        SocketAddress::anyAddress(5000, IpVersion::Ipv4),
        SocketAddress::anyAddress(5000, IpVersion::Ipv6),
        SocketAddress::broadcast(7),
        SocketAddress::localhost(80, IpVersion::Ipv4),
    };
    for (const SocketAddress& address : addresses) {
        SCOPED_TRACE(address.describe().toStdString());
        ASSERT_TRUE(address.isValid());
        const Norix::Expected<String, String> host = address.toHumanReadableString();
        const Norix::Expected<uint16_t, String> port = address.getPort();
        ASSERT_TRUE(host.hasValue() && port.hasValue());
        // Passes the family that the address really has, since some of the entries were made with
        // Unspecified and the round trip should not depend on a preference.
        const SocketAddress back(*host, *port, address.ipVersion());
        EXPECT_TRUE(back == address);
        // The description is host, colon and port without brackets, so an IPv6 address reads like
        // "::1:8080".
        EXPECT_EQ(back.describe().toStdString(), host->toStdString() + ":" + std::to_string(*port));
        EXPECT_EQ(back.isBroadcast(), address.isBroadcast());
    }
    // The port's text form reads back whole at both ends of its range.
    for (uint16_t port : {uint16_t(0), uint16_t(1), uint16_t(8080), uint16_t(65535)}) {
        EXPECT_EQ(*Detail::parseUInt16(Detail::formatUInt16(port)), port);
    }
}
