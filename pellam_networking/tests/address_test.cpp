// Addresses: parsing and text forms, lists, server texts, name lookup,
// interface ranking.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>

#include "pellam_address.h"
#include "pellam_context.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// The returned string copies the characters before the local buffer goes out of scope.
std::string text(const IP &ip) {
  char buffer[IP::kTextSize];
  return ip.toString(buffer);
}

TEST(IPTest, ParsingTable) {
  const struct {
    const char *input;
    bool ok;
    const char *shown;
  } cases[] = {
      {"  10.1.2.3", true, "10.1.2.3"},       {"ipv4:127.0.0.1", true, "127.0.0.1"},
      {"1.2.3.4x", false, "0.0.0.0"},         {"1.2.3", false, "0.0.0.0"},
      {"[::1]", true, "::1"},                 {"ipv6:::1", true, "::1"},
      {"[::1", false, "::"},                  {"fe80::1:2", true, "fe80::1:2"},
      {"::ffff:192.168.1.2", true, "::ffff:192.168.1.2"},
      {"nonsense", false, "0.0.0.0"},
  };
  for (const auto &c : cases) {
    IP ip;
    EXPECT_EQ(c.ok, static_cast<bool>(ip.set(c.input))) << c.input;
    EXPECT_EQ(c.shown, text(ip)) << c.input;
  }
  EXPECT_EQ("0.0.0.0", text(IP("bad text")));
  EXPECT_EQ("10.1.2.3", text(IP("  10.1.2.3")));
  EXPECT_EQ("127.0.0.1", text(IP("ipv4:127.0.0.1"))); // not taken for IPv6 for its ':'

  IP failed;
  failed.setV6("[::1");
  for (uint16_t w : failed.words) EXPECT_EQ(0, w);
}

TEST(IPTest, V4LayoutEqualityAndSocketAddresses) {
  IP a("192.168.1.2");
  EXPECT_TRUE(a.isV4());
  EXPECT_EQ(0x6fff, a.words[0]);
  EXPECT_EQ(0xbfda, a.words[1]);
  EXPECT_EQ(192, a.v4Bytes()[0]);
  IP b = a;
  b.words[6] = 77; // the tail is not compared for IPv4 values
  EXPECT_TRUE(a == b);
  IP keep("1.2.3.4");
  EXPECT_FALSE(keep.setV4("999.1.1.1"));
  EXPECT_EQ("1.2.3.4", text(keep)); // the address bytes stay on failure
  sockaddr_in6 sa6{};
  sa6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "2001:db8::5", &sa6.sin6_addr);
  IP six;
  ASSERT_TRUE(six.setFromSA(reinterpret_cast<sockaddr *>(&sa6)));
  // The socket address holds the bytes 20 01 in network order. Expecting the number 0x2001 means
  // that setFromSA must store words in host order, also on a little-endian machine.
  EXPECT_EQ(0x2001, six.words[0]);
  EXPECT_EQ("2001:db8::5", text(six));
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_FALSE(six.setFromSA(&other));
}

TEST(ParseServerWithPortTest, Table) {
  const struct {
    const char *input;
    bool ok;
    const char *host;
    int port;
  } cases[] = {
      {"example:8080", true, "example", 8080}, {"[::1]:443", true, "[::1]", 443},
      {"[::1]", true, "[::1]", -1},             {"host", true, "host", -1},
      {"host:", false, "", -1},                 {"host]", false, "", -1},
      {"[a[b]:1", false, "", 1},                {"[]", false, "", -1},
      {":80", false, "", 80},                   {"h:-5", true, "h", -5},
      {"h:12x", false, "", -1},                 {"", false, "", -1},
  };
  for (const auto &c : cases) {
    // Both outputs start with values that no row expects, so a parser that left either of them
    // untouched would fail the checks below.
    ZnUtils::CharString host("junk");
    int port = 0;
    EXPECT_EQ(c.ok, static_cast<bool>(parseServerWithPort(c.input, nullptr, host, port))) << c.input;
    // A refused host part leaves the host empty and a port already read.
    EXPECT_STREQ(c.host, host.c_str()) << c.input;
    EXPECT_EQ(c.port, port) << c.input;
  }
  const char *s = "abc:1xyz";
  ZnUtils::CharString host;
  int port = 0;
  // The end pointer stops the parser after "abc:1", so "xyz" is not seen. Without that bound the
  // port text would be "1xyz", and the table refuses such a tail in "h:12x".
  EXPECT_TRUE(parseServerWithPort(s, s + 5, host, port)); // a bounded range
  EXPECT_STREQ("abc", host.c_str());
  EXPECT_EQ(1, port);
}

TEST(ListsTest, IPPortPairsResizeRemoveCopy) {
  IPPortPairs list;
  list.resize(0);
  EXPECT_EQ(0, list.count());
  list.resize(3);
  EXPECT_EQ(-1, list[0].port);
  IPPort e;
  e.ip = IP("1.1.1.1");
  e.port = 1;
  list.set(0, e);
  e.port = 2;
  list.set(1, e);
  e.port = 3;
  list.set(2, e);
  // Indexes just outside the list, -1 and 3 for three entries, must change nothing.
  list.remove(-1);
  list.remove(3);
  EXPECT_EQ(3, list.count());
  // Removing the first entry moves the others down: ports 1, 2, 3 become 2, 3, so index 0 now
  // holds port 2.
  list.remove(0);
  EXPECT_EQ(2, list.count());
  EXPECT_EQ(2, list[0].port);
  IPPortPairs copy(list);
  EXPECT_EQ(2, copy.count());
  EXPECT_EQ(3, copy[1].port);
}

TEST(DnsLookupTest, Localhost) {
  NetworkingContext &ctx = NetworkingContext::instance();
  Err err;
  IPs v4 = ctx.DNSLookup(err, "localhost", 1);
  ASSERT_EQ(0, err.code) << err.getErrMsg();
  ASSERT_GE(v4.count(), 1);
  EXPECT_EQ("127.0.0.1", text(v4[0]));
  for (int i = 0; i < v4.count(); ++i) EXPECT_TRUE(v4[i].isV4());
  // This family value yields an empty list with error code 0, so an empty list alone does not tell
  // a caller that the lookup failed.
  IPs none = ctx.DNSLookup(err, "localhost", 3);
  EXPECT_EQ(0, none.count());
  EXPECT_EQ(0, err.code);
  IPs numeric = ctx.DNSLookup(err, "127.0.0.1", 2); // IPv6 only of an IPv4 name
  EXPECT_EQ(0, numeric.count());
  // The .invalid domain is reserved and never resolves, which makes the failure repeatable. This
  // lookup comes last because all four share one Err, and the checks for code 0 above must not see
  // its error.
  IPs bad = ctx.DNSLookup(err, "no-such-host.invalid", 0);
  EXPECT_EQ(0, bad.count());
  EXPECT_NE(0, err.code);
  EXPECT_NE(nullptr, std::strstr(err.getErrMsg(), "evutil_getaddrinfo error"));
}

TEST(InterfacesTest, RankingAndListing) {
  const struct {
    const char *address;
    const char *description;
    int score;
  } cases[] = {
      {"127.0.0.1", "lo", 0},
      {"127.0.0.2", "lo", 100}, // only 127.0.0.1 is taken for the loopback
      {"169.254.3.4", "eth0", 1},
      {"169.10.0.1", "eth0", 100},
      {"192.168.1.5", "VMware Virtual Ethernet Adapter for VMnet8", 20},
      {"192.168.1.5", "TAP-Windows Adapter V9", 10},
      {"192.168.1.5", "TAP-Windows", 50},
      {"192.168.1.5", "eth0", 50},
      {"10.0.0.7", "eth1", 100},
      {"::1", "lo", 0},
      {"fe80::1", "eth0", 100},
  };
  for (const auto &c : cases) {
    IP ip;
    ip.set(c.address);
    EXPECT_EQ(c.score, NetworkInterfaceInfo::scoreAddress(ip, c.description)) << c.address << " " << c.description;
  }
  Err err;
  NetworkInterfaceInfo::Array list;
  ASSERT_TRUE(NetworkInterfaceInfo::listLocalInterfaces(err, list));
  bool sawLoopback = false;
  // The listing must keep the loopback address even though it scores 0; ranking is a separate step
  // from listing.
  for (int i = 0; i < list.count; ++i) sawLoopback |= text(list.elements[i].address) == "127.0.0.1";
  EXPECT_TRUE(sawLoopback);
  EXPECT_NE(nullptr, list.findLikelyRealPublicInterface());
  NetworkInterfaceInfo::Array empty;
  // An empty array has no candidate and gives null, so callers must test the pointer before using
  // it.
  EXPECT_EQ(nullptr, empty.findLikelyRealPublicInterface());
}

} // namespace
