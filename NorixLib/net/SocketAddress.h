#pragma once
// One IPv4 or IPv6 endpoint (address and port) in a 128-byte block holding the
// system's socket address. Host texts are resolved by the system resolver,
// nothing is cached; a failed resolution leaves the empty (invalid) address.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix::Net {

enum class IpVersion : int32_t { Ipv4 = 0, Ipv6 = 1, Unspecified = 2 };

class NORIX_API SocketAddress {
public:
    static constexpr int kBlockSize = 128;

    SocketAddress();
    SocketAddress(const String& host, uint16_t port, IpVersion version);
    SocketAddress(const SocketAddress& other);
    SocketAddress(SocketAddress&& other) noexcept;
    SocketAddress& operator=(const SocketAddress& other);
    SocketAddress& operator=(SocketAddress&& other) noexcept;
    ~SocketAddress();

    static SocketAddress anyAddress(uint16_t port, IpVersion version);
    static SocketAddress broadcast(uint16_t port);
    static SocketAddress localhost(uint16_t port, IpVersion version);

    bool isValid() const;
    static bool isValid(const String& host);
    IpVersion ipVersion() const;
    bool isBroadcast() const;
    /// Address and port; comparing two addresses of no known family stops.
    bool operator==(const SocketAddress& other) const;

    /// "address:port", numeric; "unknown-address:unknown-port" at worst.
    String describe() const;
    Expected<String, String> toHumanReadableString() const;
    Expected<String, String> getHostName() const;
    Expected<uint16_t, String> getPort() const;

    /// The system block (128 bytes); null only for a moved-from address.
    const unsigned char* data() const noexcept { return m_block; }
    unsigned char* data() noexcept { return m_block; }

private:
    unsigned char* m_block;
};

namespace Detail {
NORIX_API String formatUInt16(uint16_t value);
/// Skips leading white space, reads decimal digits, ignores the rest.
NORIX_API Optional<uint16_t> parseUInt16(const String& text);
} // namespace Detail

} // namespace Norix::Net
