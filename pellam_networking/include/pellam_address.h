#pragma once
// Addresses: IP (IPv4 and IPv6 in one 16-byte value), IPPort and its list
// IPPortPairs, the result list IPs of a name lookup, parseServerWithPort,
// and the machine's IPv4 interfaces with a guess of the real adapter.
//
// IP layout: eight 16-bit words. IPv6: the address words in host order.
// IPv4: words 0 and 1 hold the tag 0x6fff, 0xbfda; bytes 4-7 the address in
// network order; bytes 8-15 zero. The default value is the IPv4 tag with
// 0.0.0.0 (no address).

#include <cstdint>

#include "pellam_err.h"
#include "znutils/core/CharString.h"

struct sockaddr;
struct in_addr;

namespace Pellam::Networking {

class PELLAM_API IP {
public:
  static constexpr int kTextSize = 50;

  IP();
  /// Leading spaces skipped; ':' chooses IPv6; 0.0.0.0 when it fails.
  explicit IP(const char *text);
  pmbool set(const char *text);
  /// "ipv4:" may lead; the dotted form must be the whole text.
  pmbool setV4(const char *text);
  /// "ipv6:" may lead; "[...]" must close; all zero on failure.
  pmbool setV6(const char *text);
  pmbool setFromSA(const sockaddr *address);
  void setFromInAddrV4(const in_addr &address);
  bool isV4() const;
  /// The text form into a caller's buffer of at least kTextSize bytes.
  const char *toString(char *buffer) const;
  /// The four address bytes of an IPv4 value.
  const uint8_t *v4Bytes() const { return reinterpret_cast<const uint8_t *>(words) + 4; }
  bool operator==(const IP &other) const;
  bool operator!=(const IP &other) const { return !(*this == other); }

  uint16_t words[8];
};

struct PELLAM_API IPPort {
  IP ip;
  int32_t port = -1;
};

/// Growable list of IPPort (first growth to the count, then doubling).
class PELLAM_API IPPortPairs {
public:
  IPPortPairs() = default;
  IPPortPairs(const IPPortPairs &other);
  IPPortPairs &operator=(const IPPortPairs &) = delete;
  ~IPPortPairs();
  int32_t count() const;
  const IPPort &operator[](int index) const { return block_->entries[index]; }
  void set(int index, const IPPort &entry) { block_->entries[index] = entry; }
  /// Out-of-range indexes do nothing; later entries move down.
  void remove(int index);
  void resize(int32_t count);

private:
  struct Block {
    int32_t count;
    int32_t step;
    int32_t capacity;
    IPPort *entries;
  };
  Block *block_ = nullptr;
};

/// Result of a name lookup.
class PELLAM_API IPs {
public:
  IPs() = default;
  IPs(IPs &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  IPs(const IPs &) = delete;
  IPs &operator=(const IPs &) = delete;
  IPs &operator=(IPs &&other) noexcept;
  ~IPs();
  int32_t count() const { return block_ ? block_->count : 0; }
  const IP &operator[](int index) const { return block_->entries[index]; }
  void append(const IP &ip);

private:
  struct Block {
    int32_t count;
    int32_t step;
    int32_t capacity;
    IP *entries;
  };
  Block *block_ = nullptr;
};

struct PELLAM_API NetworkInterfaceInfo {
  enum Flags : uint32_t { kPrimary = 1, kDynamic = 2, kDisconnected = 4 };
  IP address;
  IP mask;
  int32_t score = 0;
  IP broadcast;
  uint32_t index = 0;
  uint32_t flags = 0;
  ZnUtils::CharString description; ///< the interface name here

  struct PELLAM_API Array {
    NetworkInterfaceInfo *elements = nullptr;
    int32_t count = 0;
    Array() = default;
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    ~Array() { clear(); }
    void clear();
    /// Highest score, the first on ties; null when empty.
    const NetworkInterfaceInfo *findLikelyRealPublicInterface() const;
  };

  static pmbool listLocalInterfaces(Err &err, Array &out);
  /// The ranking: loopback 0, link-local 1, 192.168 by adapter kind 10, 20
  /// or 50, anything else (IPv6 included) 100.
  static int32_t scoreAddress(const IP &address, const char *description);
};

/// Splits "host[:port]" (IPv6 in brackets, kept); a null end means up to
/// the terminating zero. host is emptied and port set to -1 first.
PELLAM_API pmbool parseServerWithPort(const char *begin, const char *end, ZnUtils::CharString &host, int &port);

/// Peer address of a connected socket: 0 success, -1 no socket given, -3 the
/// query failed, -4 another family.
int getPeerIP(int socket, IP &out);

} // namespace Pellam::Networking
