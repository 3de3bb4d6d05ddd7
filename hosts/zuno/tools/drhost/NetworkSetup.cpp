#include "NetworkSetup.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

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
    if (*end != '\0' || fd == dirfd(fds))
      continue;
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
      continue;
    size = sizeof listening;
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

} // namespace DrHost
