/*
 * Picks the IPv4 address to listen on, reserves a port there, reads back the port a listener
 * really took, and sends the host-found datagram. The parts share state through the environment:
 * useBindAddress writes ZUNO_DR_BIND_ADDRESS and ZUNO_DR_SUBNET, which FreePort and
 * broadcastFoundHost read, so it has to run before them for its choice to take effect.
 */
#include "NetworkSetup.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace DrHost {

bool useBindAddress(const std::string &bind) {
  const std::string address = bind.empty() ? "127.0.0.1" : bind;
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    return false;
  setenv("ZUNO_DR_BIND_ADDRESS", address.c_str(), 1);
  if ((ntohl(parsed.s_addr) >> 24) == 127)
    setenv("ZUNO_DR_SUBNET", "127.255.255.255", 1);
  return true;
}

FreePort::FreePort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0)
    return;
  const int on = 1;
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  const char *bind = std::getenv("ZUNO_DR_BIND_ADDRESS");
  if (!bind || inet_pton(AF_INET, bind, &at.sin_addr) != 1)
    at.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof at;
  // The port is still 0 in the zeroed address, so the kernel picks a free one, which getsockname
  // reads back. If either call fails, port_ stays 0.
  if (::bind(socket_, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
      getsockname(socket_, reinterpret_cast<sockaddr *>(&at), &length) == 0)
    port_ = ntohs(at.sin_port);
}

FreePort::~FreePort() {
  if (socket_ >= 0)
    close(socket_);
}

int listeningPort() {
  DIR *fds = opendir("/proc/self/fd");
  if (!fds)
    return 0;
  int port = 0;
  while (dirent *e = readdir(fds)) {
    char *end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are no numbers, and the descriptor this directory scan itself
    // holds.
    if (*end != '\0' || fd == dirfd(fds))
      continue;
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
      continue;
    size = sizeof listening;
    // SO_ACCEPTCONN is set once listen has been called, so a socket that is merely bound, as in
    // FreePort, is passed over.
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
      continue;
    sockaddr_in at{};
    socklen_t length = sizeof at;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr *>(&at), &length) == 0 &&
        at.sin_family == AF_INET) {
      port = ntohs(at.sin_port);
      break;
    }
  }
  closedir(fds);
  return port;
}

namespace {
void putU32(unsigned char *p, uint32_t v) {
  // Lowest byte first whatever the machine's own order: 0x123 becomes 23 01 00 00.
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}
} // namespace

bool broadcastFoundHost(int flag) {
  // Frame header, application header, trailer: all little-endian words.
  const uint32_t words[16] = {0x63270900u, static_cast<uint32_t>(std::time(nullptr)), 0x123u, 0, 0, 1002, 28, 0,
                              0,           0x301u, static_cast<uint32_t>(flag), 0, 0, 0, 2, 0x63270901u};
  unsigned char frame[64];
  for (int i = 0; i < 16; ++i)
    putU32(frame + 4 * i, words[i]);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(20203);
  const char *subnet = std::getenv("ZUNO_DR_SUBNET");
  if (!subnet || inet_pton(AF_INET, subnet, &to.sin_addr) != 1)
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return false;
  const int on = 1;
  // Without this option the kernel refuses to send to a broadcast address.
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const bool sent = sendto(s, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
                    static_cast<ssize_t>(sizeof frame);
  close(s);
  return sent;
}

} // namespace DrHost
