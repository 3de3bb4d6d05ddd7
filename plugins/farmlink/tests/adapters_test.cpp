// The adapter list and its lookup by address, in a network namespace of the
// test's own: loopback, plus aliases on it that the test adds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/farmlink/dr/NetworkAdapterList.h"
#include "plugins/farmlink/platform/Adapters.h"
#include "support/TestSupport.h"

using namespace Farmlink;

namespace {

// Gives loopback the alias `name` with the address (first octet highest).
bool addAlias(const char *name, uint32_t address) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0)
    return false;
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  std::memcpy(&request.ifr_addr, &a, sizeof a);
  const bool ok = ioctl(s, SIOCSIFADDR, &request) == 0;
  close(s);
  return ok;
}

constexpr uint32_t kLoopback = 0x7F000001;   // 127.0.0.1
constexpr uint32_t kFirst = 0x0A000005;      // 10.0.0.5
constexpr uint32_t kLater = 0xC0A80114;      // 192.168.1.20
constexpr uint32_t kNowhere = 0x0A000063;    // 10.0.0.99

TEST(NetworkAdapters, ListAndLookUpByAddress) {
  if (!Farmlink::Test::privateNetwork())
    GTEST_SKIP() << "no network namespace here";
  ASSERT_TRUE(addAlias("lo:1", kFirst));

  std::vector<Platform::AdapterInfo> all;
  ASSERT_TRUE(Platform::listAdapters(all));
  int loopback = -1, alias = -1;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].address == kLoopback)
      loopback = static_cast<int>(i);
    if (all[i].address == kFirst)
      alias = static_cast<int>(i);
  }
  ASSERT_GE(loopback, 0);
  ASSERT_GE(alias, 0);
  EXPECT_STREQ(all[static_cast<size_t>(loopback)].caption, "lo");
  EXPECT_STREQ(all[static_cast<size_t>(alias)].caption, "lo:1");

  // The first lookup lists the adapters; the list then stays as it was.
  NetworkAdapterList list;
  EXPECT_EQ(list.findAddress(kLoopback), loopback);
  EXPECT_EQ(list.findAddress(kFirst), alias);
  EXPECT_EQ(list.findAddress(kNowhere), -1);
  EXPECT_EQ(list.findAddress(htonl(kFirst)), -1) << "the first octet is the highest byte";
  ASSERT_TRUE(addAlias("lo:2", kLater));
  EXPECT_EQ(list.findAddress(kLater), -1);
  EXPECT_TRUE(list.enumerate());
  EXPECT_GE(list.findAddress(kLater), 0);
}

} // namespace
