/*
 * Turns a host text, port and IP version into the system's socket address, and such an address
 * back into text. Construction expands short IPv4 forms, then lets the system resolver fill a heap
 * block that the object owns; the text and port queries hand that block to the system's reverse
 * lookup. A failed resolution is wiped to zeros, which is the empty address. Moving passes the
 * block on and leaves null behind, so queries check for null before reading it, and copy-assigning
 * to a moved-from address gives it a block again.
 */
#include "NorixLib/net/SocketAddress.h"

#include <cstring>
#include <new>

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/platform/SocketCalls.h"
#include "NorixLib/utility/RegExp.h"

namespace Norix::Net {

namespace Sock = Platform::Sock;

namespace {

// The block comes from the aligned form of operator new, so it has to be released through
// freeBlock, which passes the same alignment of 16. Zero filling makes a fresh block equal to the
// empty address.
unsigned char* newBlock() {
    auto* block = static_cast<unsigned char*>(::operator new(SocketAddress::kBlockSize, std::align_val_t(16)));
    std::memset(block, 0, SocketAddress::kBlockSize);
    return block;
}

// Null is accepted because a moved-from address has no block when it is destroyed or assigned to.
void freeBlock(unsigned char* block) {
    if (block) {
        ::operator delete(block, std::align_val_t(16));
    }
}

String fromStd(const std::string& text) { return String::fromUtf8(text.data(), int(text.size()), '?'); }

Sock::Family familyFor(IpVersion version) {
    switch (version) {
    case IpVersion::Ipv4: return Sock::Family::Inet;
    case IpVersion::Ipv6: return Sock::Family::Inet6;
    case IpVersion::Unspecified: return Sock::Family::Unspecified;
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    NORIX_STOP();
}

/// 127.1 -> 127.0.0.1, 10.1.2 -> 10.1.0.2; other texts unchanged.
String normalizeIpv4Text(const String& text) {
    // Two to four numbers of 0 to 255 separated by dots, with white space allowed around each. A
    // lone number such as "127" does not match and goes to the resolver as it stands.
    static const RegExp pattern(
        String(u"(^(\\s*(([01]?\\d{1,2})|(2[0-4]\\d)|(25[0-5]))\\s*(\\.|$)){2,4}$)"));
    if (!pattern.match(text)) {
        return text;
    }
    Stack<StringView> parts = text.view().explode(u".");
    // The padding below inserts at size - 1 and the join reads exactly four numbers, so both rely
    // on one to four parts.
    if (parts.size() < 1 || parts.size() > 4) {
        return text;
    }
    Stack<int> numbers;
    for (StringView part : parts) {
        // The pattern lets spaces through, and the digit loop would take a space for a digit.
        StringView trimmed = part.getTrimmed();
        int value = 0;
        for (char16_t unit : trimmed) {
            // Plain decimal, leading zeros included: "010" gives 0, 1, 10, not the octal 8.
            value = value * 10 + (unit - u'0');
        }
        numbers.push(value);
    }
    while (numbers.size() < 4) {
        // Zeros go in before the last number, so the last part stays the host part: 10.1.2 becomes
        // 10, 1, 0, 2, and 127.1 takes two rounds to become 127, 0, 0, 1.
        numbers.insert(numbers.size() - 1, 0);
    }
    std::string joined;
    for (int32_t i = 0; i < 4; ++i) {
        joined += (i ? "." : "") + std::to_string(numbers[i]);
    }
    return String::fromAscii(joined.c_str());
}

// Tries the requested family first and the other one second, so the result can have a different IP
// version than the one asked for; ipVersion() tells which it became. When both attempts fail the
// callers clear the block themselves.
bool resolveAddress(unsigned char* block, const String& host, uint16_t port, IpVersion version) {
    std::string text = normalizeIpv4Text(host).toStdString();
    Sock::Family family = familyFor(version);
    std::string service = Detail::formatUInt16(port).toStdString();
    // Port 0 is passed as no service at all. The pointer refers to the local string above, which
    // must outlive both resolve calls.
    const char* serviceText = port == 0 ? nullptr : service.c_str();
    if (Sock::resolve(text.c_str(), serviceText, family, false, block) == 0) {
        return true;
    }
    // IPv4 falls back to IPv6; IPv6 and Unspecified both fall back to IPv4.
    Sock::Family retry = family == Sock::Family::Inet ? Sock::Family::Inet6 : Sock::Family::Inet;
    return Sock::resolve(text.c_str(), serviceText, retry, false, block) == 0;
}

} // namespace

SocketAddress::SocketAddress() : m_block(newBlock()) {}

SocketAddress::SocketAddress(const String& host, uint16_t port, IpVersion version) : m_block(newBlock()) {
    if (!resolveAddress(m_block, host, port, version)) {
        std::memset(m_block, 0, kBlockSize);
    }
}

SocketAddress::SocketAddress(const SocketAddress& other) : m_block(newBlock()) {
    // Copying a moved-from address yields the empty address with a block of its own, not another
    // null.
    if (other.m_block) {
        std::memcpy(m_block, other.m_block, kBlockSize);
    }
}

SocketAddress::SocketAddress(SocketAddress&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }

SocketAddress& SocketAddress::operator=(const SocketAddress& other) {
    if (this != &other) {
        // A moved-from target has lost its block and needs a new one before the copy.
        if (!m_block) {
            m_block = newBlock();
        }
        if (other.m_block) {
            std::memcpy(m_block, other.m_block, kBlockSize);
        } else {
            std::memset(m_block, 0, kBlockSize);
        }
    }
    return *this;
}

SocketAddress& SocketAddress::operator=(SocketAddress&& other) noexcept {
    // Without this check a self-move would free the block and then keep the dangling pointer.
    if (this != &other) {
        freeBlock(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

SocketAddress::~SocketAddress() { freeBlock(m_block); }

SocketAddress SocketAddress::anyAddress(uint16_t port, IpVersion version) {
    SocketAddress address;
    // Unspecified has no wildcard address to fill in, so the result stays empty.
    if (version == IpVersion::Ipv4 || version == IpVersion::Ipv6) {
        Sock::fillAny(address.m_block, familyFor(version), port);
    }
    return address;
}

SocketAddress SocketAddress::broadcast(uint16_t port) {
    SocketAddress address;
    Sock::fillBroadcast(address.m_block, port);
    return address;
}

SocketAddress SocketAddress::localhost(uint16_t port, IpVersion version) {
    SocketAddress address;
    if (version == IpVersion::Ipv4 || version == IpVersion::Ipv6) {
        // Goes through the resolver like other host names, including the fallback to the other
        // family.
        if (!resolveAddress(address.m_block, String(u"localhost"), port, version)) {
            std::memset(address.m_block, 0, kBlockSize);
        }
    }
    return address;
}

bool SocketAddress::isValid() const { return m_block && Sock::familyOf(m_block) != Sock::Family::Other; }

// Host names count as valid when the resolver finds them, so the call may wait for a name lookup.
// The resolved block is scratch space and is dropped.
bool SocketAddress::isValid(const String& host) {
    unsigned char block[kBlockSize];
    std::string text = normalizeIpv4Text(host).toStdString();
    return Sock::resolve(text.c_str(), nullptr, Sock::Family::Unspecified, false, block) == 0;
}

IpVersion SocketAddress::ipVersion() const {
    if (!m_block) {
        return IpVersion::Unspecified;
    }
    switch (Sock::familyOf(m_block)) {
    case Sock::Family::Inet: return IpVersion::Ipv4;
    case Sock::Family::Inet6: return IpVersion::Ipv6;
    default: return IpVersion::Unspecified;
    }
}

bool SocketAddress::isBroadcast() const { return m_block && Sock::isLimitedBroadcast(m_block); }

bool SocketAddress::operator==(const SocketAddress& other) const {
    IpVersion mine = ipVersion();
    IpVersion theirs = other.ipVersion();
    if (mine == IpVersion::Unspecified && theirs == IpVersion::Unspecified) {
        NORIX_STOP();
    }
    // Past the stop, equal versions mean that both families are known and hence both blocks are
    // non-null. If just one side is empty the versions differ and sameEndpoint is not reached.
    return mine == theirs && Sock::sameEndpoint(m_block, other.m_block);
}

String SocketAddress::describe() const {
    std::string host = "unknown-address";
    std::string port = "unknown-port";
    if (m_block) {
        std::string h, s;
        // First host and port together, both numeric; if that fails, the host alone, which leaves
        // "unknown-port" in place. An IPv6 host gets no brackets, so ::1 with port 80 reads
        // "::1:80".
        if (Sock::nameInfo(m_block, &h, &s, true, true) == 0) {
            host = h;
            port = s;
        } else if (Sock::nameInfo(m_block, &h, nullptr, true, false) == 0) {
            host = h;
        }
    }
    return fromStd(host + ":" + port);
}

Expected<String, String> SocketAddress::toHumanReadableString() const {
    std::string host;
    // The -1 merely marks a moved-from address as failed; its error text is looked up with -6
    // instead.
    int rc = m_block ? Sock::nameInfo(m_block, &host, nullptr, true, false) : -1;
    if (rc != 0) {
        return Unexpected(fromStd(Sock::resolverErrorText(m_block ? rc : -6)));
    }
    return fromStd(host);
}

Expected<String, String> SocketAddress::getHostName() const {
    std::string host;
    // Unlike toHumanReadableString, this does not ask for the numeric form, so it can wait for a
    // reverse name lookup.
    int rc = m_block ? Sock::nameInfo(m_block, &host, nullptr, false, false) : -1;
    if (rc != 0) {
        return Unexpected(fromStd(Sock::resolverErrorText(m_block ? rc : -6)));
    }
    return fromStd(host);
}

Expected<uint16_t, String> SocketAddress::getPort() const {
    std::string service;
    // The port is fetched as numeric service text and parsed back, which leaves the layout of the
    // block to the system calls.
    int rc = m_block ? Sock::nameInfo(m_block, nullptr, &service, false, true) : -1;
    if (rc != 0) {
        return Unexpected(fromStd(Sock::resolverErrorText(m_block ? rc : -6)));
    }
    Optional<uint16_t> port = Detail::parseUInt16(fromStd(service));
    if (!port) {
        return Unexpected(String(u"Cannot parse '") + fromStd(service) + u"' as a uint16.");
    }
    return *port;
}

namespace Detail {

String formatUInt16(uint16_t value) {
    SimpleTextSerializer serializer;
    serializer.serializeUInt(value, 2);
    return serializer.getResult();
}

Optional<uint16_t> parseUInt16(const String& text) {
    // No number, or one that needs more than 16 bits: nothing, unreported.
    try {
        // The 2 is the width in bytes, matching formatUInt16. A failing parse throws, and the
        // catch turns it into NONE.
        SimpleTextDeserializer deserializer(text);
        return uint16_t(deserializer.deserializeUInt(2));
    } catch (...) {
        return NONE;
    }
}

} // namespace Detail

} // namespace Norix::Net
