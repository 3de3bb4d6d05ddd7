/*
 * Holds IPv4 and IPv6 addresses in one eight-word form, with small growable lists, and fills them
 * from text, socket addresses, local interfaces and name lookup. An IPv4 address is told apart by
 * two tag words, so comparison, printing and scoring branch on isV4(). The lists own a heap block
 * that is made when something is first stored. DNSLookup() and listLocalInterfaces() return at
 * once when the error passed in is already set, and parseServerWithPort() leaves brackets on the
 * host, a form that setV6() accepts.
 */
#include "pellam_address.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include <event2/util.h>

#include "pellam_context.h"
#include "pellam_utils.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/address_and_port";

namespace {

constexpr uint16_t kTag0 = 0x6fff;
constexpr uint16_t kTag1 = 0xbfda;

// words[2] and words[3], where the four IPv4 bytes go, are left as they are for the caller to
// fill; the words after them are zeroed.
void setTag(IP &ip) {
  ip.words[0] = kTag0;
  ip.words[1] = kTag1;
  for (int i = 4; i < 8; ++i) ip.words[i] = 0;
}

// Capacity for `needed` entries: exactly the count the first time, then
// doubling until it fits.
int32_t grownCapacity(int32_t capacity, int32_t needed) {
  // Doubling cannot start from 0, so the first request is taken as it is. Later a capacity of 3
  // goes through 6 to 12 when 10 entries are needed.
  if (capacity == 0) return needed;
  while (capacity < needed) capacity *= 2;
  return capacity;
}

} // namespace

IP::IP() {
  std::memset(words, 0, sizeof words);
  setTag(*this);
}

namespace {
// ':' chooses IPv6, except after an explicit "ipv4:" prefix.
bool looksV6(const char *text) { return std::strncmp(text, "ipv4:", 5) != 0 && std::strchr(text, ':'); }
} // namespace

IP::IP(const char *text) : IP() {
  if (!text) return;
  while (*text == ' ') ++text;
  const bool ok = looksV6(text) ? setV6(text) : setV4(text);
  // What a failed parse leaves behind depends on the family, so the object goes back to the tagged
  // 0.0.0.0.
  if (!ok) *this = IP();
}

pmbool IP::set(const char *text) {
  if (!text) return setV4(text);
  while (*text == ' ') ++text;
  return looksV6(text) ? setV6(text) : setV4(text);
}

pmbool IP::setV4(const char *text) {
  if (!text) {
    *this = IP();
    return false;
  }
  if (std::strncmp(text, "ipv4:", 5) == 0) text += 5;
  setTag(*this);
  in_addr a;
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  std::memcpy(reinterpret_cast<uint8_t *>(words) + 4, &a, 4);
  return true;
}

pmbool IP::setV6(const char *text) {
  // Cleared first, so a refused text leaves all words zero, which reads as the IPv6 address :: and
  // no longer as IPv4.
  std::memset(words, 0, sizeof words);
  if (!text) return false;
  if (std::strncmp(text, "ipv6:", 5) == 0) text += 5;
  char buffer[64];
  if (*text == '[') {
    ++text;
    std::strncpy(buffer, text, 50);
    // strncpy() adds no terminator when the text has 50 characters or more. The last character
    // copied must be the bracket: [::1] becomes ::1, while [::1]:80 is refused.
    buffer[50] = 0;
    const size_t n = std::strlen(buffer);
    if (n == 0 || buffer[n - 1] != ']') return false;
    buffer[n - 1] = 0;
    text = buffer;
  }
  in6_addr a;
  if (inet_pton(AF_INET6, text, &a) != 1) return false;
  // Each word holds its group as a number, whatever the machine's byte order: bytes 0x20 and 0x01
  // give 0x2001.
  for (int i = 0; i < 8; ++i) words[i] = static_cast<uint16_t>(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
  return true;
}

pmbool IP::setFromSA(const sockaddr *address) {
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    setFromInAddrV4(reinterpret_cast<const sockaddr_in *>(address)->sin_addr);
    return true;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
    for (int i = 0; i < 8; ++i) words[i] = static_cast<uint16_t>(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
    return true;
  }
  return false;
}

void IP::setFromInAddrV4(const in_addr &address) {
  setTag(*this);
  std::memcpy(reinterpret_cast<uint8_t *>(words) + 4, &address, 4);
}

bool IP::isV4() const { return words[0] == kTag0 && words[1] == kTag1; }

const char *IP::toString(char *buffer) const {
  if (isV4()) {
    const uint8_t *b = v4Bytes();
    std::snprintf(buffer, kTextSize, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buffer;
  }
  // IPv4-mapped addresses get their dotted form here; a words[6] of 0xc0a8 prints as 192.168.
  if (!words[0] && !words[1] && !words[2] && !words[3] && !words[4] && words[5] == 0xffff) {
    std::snprintf(buffer, kTextSize, "::ffff:%u.%u.%u.%u", words[6] >> 8, words[6] & 0xff, words[7] >> 8,
                  words[7] & 0xff);
    return buffer;
  }
  in6_addr a;
  for (int i = 0; i < 8; ++i) {
    a.s6_addr[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    a.s6_addr[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
  if (!inet_ntop(AF_INET6, &a, buffer, kTextSize)) {
    // On failure the result is not the caller's buffer, so callers must use the returned pointer.
    static const char empty[] = "";
    return empty;
  }
  return buffer;
}

bool IP::operator==(const IP &other) const {
  // An IPv4 address and its ::ffff: mapped IPv6 form compare as different, since the mapped form
  // has no tag words.
  if (isV4() && other.isV4()) return std::memcmp(v4Bytes(), other.v4Bytes(), 4) == 0;
  return std::memcmp(words, other.words, sizeof words) == 0;
}

// --- IPPortPairs ---

IPPortPairs::IPPortPairs(const IPPortPairs &other) {
  if (!other.block_) return;
  resize(other.block_->count);
  for (int i = 0; i < other.block_->count; ++i) block_->entries[i] = other.block_->entries[i];
}

IPPortPairs::~IPPortPairs() {
  if (block_) {
    delete[] block_->entries;
    delete block_;
  }
}

int32_t IPPortPairs::count() const { return block_ ? block_->count : 0; }

void IPPortPairs::remove(int index) {
  if (!block_ || index < 0 || index >= block_->count) return;
  // Later entries move down one place, so the order is kept; the capacity does not shrink.
  for (int i = index; i + 1 < block_->count; ++i) block_->entries[i] = block_->entries[i + 1];
  --block_->count;
}

void IPPortPairs::resize(int32_t n) {
  if (n == count()) return;
  if (!block_) {
    if (n <= 0) return;
    block_ = new Block{0, -1, 0, nullptr};
  }
  if (n < 0) n = 0;
  if (n > block_->capacity) {
    const int32_t cap = grownCapacity(block_->capacity, n);
    auto *entries = new IPPort[static_cast<size_t>(cap)];
    for (int i = 0; i < block_->count; ++i) entries[i] = block_->entries[i];
    delete[] block_->entries;
    block_->entries = entries;
    block_->capacity = cap;
  }
  // Shrinking frees nothing, and growing within the capacity shows again whatever those entries
  // last held.
  block_->count = n;
}

// --- IPs ---

IPs &IPs::operator=(IPs &&other) noexcept {
  if (this != &other) {
    this->~IPs();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

IPs::~IPs() {
  if (block_) {
    delete[] block_->entries;
    delete block_;
    block_ = nullptr;
  }
}

void IPs::append(const IP &ip) {
  if (!block_) block_ = new Block{0, -1, 0, nullptr};
  if (block_->count + 1 > block_->capacity) {
    const int32_t cap = grownCapacity(block_->capacity, block_->count + 1);
    auto *entries = new IP[static_cast<size_t>(cap)];
    for (int i = 0; i < block_->count; ++i) entries[i] = block_->entries[i];
    delete[] block_->entries;
    block_->entries = entries;
    block_->capacity = cap;
  }
  block_->entries[block_->count++] = ip;
}

// --- Interfaces ---

void NetworkInterfaceInfo::Array::clear() {
  delete[] elements;
  elements = nullptr;
  count = 0;
}

const NetworkInterfaceInfo *NetworkInterfaceInfo::Array::findLikelyRealPublicInterface() const {
  // Stays null for an empty list; on equal scores the earlier interface wins.
  const NetworkInterfaceInfo *best = nullptr;
  for (int i = 0; i < count; ++i)
    if (!best || elements[i].score > best->score) best = &elements[i];
  return best;
}

int32_t NetworkInterfaceInfo::scoreAddress(const IP &address, const char *description) {
  if (!address.isV4()) {
    static const uint16_t loop6[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(address.words, loop6, sizeof loop6) == 0 ? 0 : 100;
  }
  const uint8_t *b = address.v4Bytes();
  if (b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1) return 0;
  if (b[0] == 169 && b[1] == 254) return 1;
  if (b[0] == 192 && b[1] == 168) {
    const char *d = description ? description : "";
    const size_t n = std::strlen(d);
    if (n > 31 && std::strncmp(d, "VMware Virtual Ethernet Adapter", 31) == 0) return 20;
    if (n > 11 && std::strncmp(d, "TAP-Windows", 11) == 0) return 10;
    return 50;
  }
  return 100;
}

pmbool NetworkInterfaceInfo::listLocalInterfaces(Err &err, Array &out) {
  if (err.code) return false;
  out.clear();
  std::vector<Platform::InterfaceAddress> found;
  if (!Platform::listIPv4Interfaces(found)) return PN_SET_ERROR(err, kErrSystem, nullptr);
  if (found.empty()) return true;
  out.elements = new NetworkInterfaceInfo[found.size()];
  out.count = static_cast<int32_t>(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    NetworkInterfaceInfo &info = out.elements[i];
    in_addr a;
    std::memcpy(&a, found[i].address, 4);
    info.address.setFromInAddrV4(a);
    std::memcpy(&a, found[i].mask, 4);
    info.mask.setFromInAddrV4(a);
    std::memcpy(&a, found[i].broadcast, 4);
    info.broadcast.setFromInAddrV4(a);
    info.index = found[i].index;
    info.flags = kPrimary | (found[i].up ? 0u : static_cast<uint32_t>(kDisconnected));
    info.description = found[i].name.c_str();
    info.score = scoreAddress(info.address, info.description.c_str());
  }
  return true;
}

// --- Name lookup ---

IPs NetworkingContext::DNSLookup(Err &err, const char *name, unsigned flags) {
  IPs result;
  // Flag 1 asks for IPv4 only and flag 2 for IPv6 only; both together give an empty list without
  // setting an error.
  if (err.code || !name || (flags & 3) == 3) return result;
  evutil_addrinfo hints{};
  // Without a socket type, the lookup may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = EVUTIL_AI_ADDRCONFIG;
  hints.ai_family = (flags & 1) ? AF_INET : (flags & 2) ? AF_INET6 : AF_UNSPEC;
  evutil_addrinfo *answers = nullptr;
  const int rc = evutil_getaddrinfo(name, nullptr, &hints, &answers);
  if (rc != 0) {
    const char *text = evutil_gai_strerror(rc);
    int code;
    switch (rc) {
    case EVUTIL_EAI_SOCKTYPE:
    case EVUTIL_EAI_FAMILY: code = kErrDnsFamily; break;
    case EVUTIL_EAI_NONAME: code = kErrDnsNoName; break;
    case EVUTIL_EAI_NODATA: code = kErrDnsNoData; break;
    case EVUTIL_EAI_AGAIN: code = kErrDnsAgain; break;
    default:
      PN_SET_ERROR(err, kErrOther, "evutil_getaddrinfo error %d: %s - underlying error %d", rc, text,
                   Platform::lastSocketError());
      return result;
    }
    PN_SET_ERROR(err, code, "evutil_getaddrinfo error %d: %s", rc, text);
    return result;
  }
  if (!answers) {
    PN_SET_ERROR(err, kErrDnsNoData, "No addresses returned for %s", name);
    return result;
  }
  // At most 32 different addresses are kept, in the order of the answers, which also keeps the
  // linear search for duplicates short.
  for (evutil_addrinfo *a = answers; a && result.count() < 32; a = a->ai_next) {
    IP ip;
    if (!ip.setFromSA(a->ai_addr)) continue;
    if ((flags & 1) && !ip.isV4()) continue;
    if ((flags & 2) && ip.isV4()) continue;
    bool seen = false;
    for (int i = 0; i < result.count() && !seen; ++i) seen = result[i] == ip;
    if (!seen) result.append(ip);
  }
  evutil_freeaddrinfo(answers);
  return result;
}

// --- Server texts ---

pmbool parseServerWithPort(const char *begin, const char *end, ZnUtils::CharString &host, int &port) {
  host.release();
  port = -1;
  if (!begin || !*begin || begin == end) return false;
  const size_t length = end ? static_cast<size_t>(end - begin) : std::strlen(begin);
  std::string text(begin, length);
  size_t cut = text.size();
  // Scans from the end, so the last colon splits off the port: host:80 gives host and 80. A
  // closing bracket met first means there is no port, so [::1] leaves it at -1. An IPv6 address
  // needs its brackets here, because the final 1 of a bare ::1 is read as a port.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == ']') break;
    if (text[i] == ':') {
      int value = 0;
      if (!ZnUtils::parseInt(value, text.c_str() + i + 1)) return false;
      port = value;
      cut = i;
      break;
    }
  }
  text.resize(cut);
  // A port already read stays written when the host part is refused.
  if (text.empty()) return false;
  if (text[0] == '[') {
    // Something must stand between the brackets, and the first bracket after the opening one must
    // be the last character, so [] and [a]b] are refused.
    const bool ok = text.size() >= 3 && text.back() == ']' &&
                    text.find_first_of("[]", 1) == text.size() - 1;
    if (!ok) return false;
  } else if (text.back() == ']') {
    return false;
  }
  host = text.c_str();
  return true;
}

// Returns 0 with out filled, -1 for a negative descriptor, -3 when getpeername() fails, as on an
// unconnected socket, and -4 for other families such as Unix sockets. out is written only on 0.
int getPeerIP(int socket, IP &out) {
  if (socket < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(socket, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return -3;
  if (ss.ss_family != AF_INET && ss.ss_family != AF_INET6) return -4;
  out.setFromSA(reinterpret_cast<sockaddr *>(&ss));
  return 0;
}

} // namespace Pellam::Networking
