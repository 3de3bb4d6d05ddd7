// Address texts: IP parsing and printing, server texts with ports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pellam_address.h"

using namespace Pellam::Networking;

// Runs one text through the IP parsers and the server-with-port parser, and aborts when a
// successful setter leaves the other address family or an accepted server text yields no host.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *t = text.c_str();
  char buffer[IP::kTextSize];
  IP a(t);
  if (std::strlen(a.toString(buffer)) >= IP::kTextSize) std::abort();
  IP b;
  b.set(t);
  b.toString(buffer);
  if (b.setV4(t) && !b.isV4()) std::abort();
  if (b.setV6(t) && b.isV4()) std::abort();
  b.toString(buffer);
  ZnUtils::CharString host;
  int port = 0;
  if (parseServerWithPort(t, nullptr, host, port) && host.empty()) std::abort();
  // The explicit end also covers bytes after an embedded NUL, where t as a C string ends.
  parseServerWithPort(text.data(), text.data() + size, host, port);
  return 0;
}
