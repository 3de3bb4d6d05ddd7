/*
 * Lists the machine's IPv4 addresses on Linux, each with its interface name and, where the kernel
 * reports one, its hardware address.
 */
#include "plugins/farmlink/platform/Adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Farmlink::Platform {

// Appends without clearing out; an interface with two IPv4 addresses gives two entries.
bool listAdapters(std::vector<AdapterInfo> &out) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return false;
  // Sends nothing: the ioctl below just needs a socket descriptor. Without one, adapters are still
  // listed, their mac not filled in.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
      continue;
    AdapterInfo info;
    std::snprintf(info.caption, sizeof info.caption, "%s", a->ifa_name ? a->ifa_name : "");
    info.address = ntohl(reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
    if (probe >= 0 && a->ifa_name) {
      ifreq request{};
      std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", a->ifa_name);
      if (ioctl(probe, SIOCGIFHWADDR, &request) == 0)
        std::memcpy(info.mac, request.ifr_hwaddr.sa_data, 6);
    }
    out.push_back(info);
  }
  if (probe >= 0)
    ::close(probe);
  freeifaddrs(list);
  return true;
}

} // namespace Farmlink::Platform
