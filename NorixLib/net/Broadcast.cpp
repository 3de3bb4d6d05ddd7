/*
 * Opens one UDP broadcast socket for each chosen local IPv4 address, sends a datagram through all
 * of them and collects what comes back. The constructors and factories fill m_sockets through
 * bindOne, either from a list of addresses or, when the adapters cannot be read, with a single
 * limited broadcast socket. On an empty set the public constructors throw, while the factories
 * return an error. After that, broadcast writes once per socket, and an iterator from
 * processReplies reads the same sockets one at a time. The iterator keeps a plain pointer to the
 * set, so the set has to outlive it.
 */
#include "NorixLib/net/Broadcast.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/SocketCalls.h"
#include "NorixLib/thread/ThreadUtils.h"

namespace Norix::Net {

namespace Sock = Platform::Sock;

namespace {

String fromStd(const std::string& text) { return String::fromUtf8(text.data(), int(text.size()), '?'); }

const String kNoSockets(u"No sockets could be bound!");

} // namespace

// The link-type flags select rather than exclude: a call that sets neither Ethernet nor Wireless
// gets an empty list, whatever adapters exist. An empty list still counts as success; only a
// failed query gives the error text.
Expected<Stack<AdapterInfo>, String> getNetworkAdapters(Flags<AdapterFlag> flags) {
    Stack<AdapterInfo> list;
    bool ipv4 = flags.has(AdapterFlag::AdapterIpv4);
    bool ipv6 = flags.has(AdapterFlag::AdapterIpv6);
    if (!ipv4 && !ipv6) {
        return list;
    }
    std::vector<Sock::Adapter> adapters;
    if (int rc = Sock::listAdapters(ipv4, ipv6, adapters)) {
        return Unexpected(fromStd(Sock::errorText(rc)));
    }
    for (const Sock::Adapter& adapter : adapters) {
        if (flags.has(AdapterFlag::OperationalOnly) && !adapter.up) {
            continue;
        }
        if (!((flags.has(AdapterFlag::Ethernet) && adapter.ethernet) ||
              (flags.has(AdapterFlag::Wireless) && adapter.wireless))) {
            continue;
        }
        AdapterInfo info;
        info.name = fromStd(adapter.name);
        info.friendlyName = info.name;
        for (const auto& [family, text] : adapter.addresses) {
            info.addresses.push(fromStd(text));
        }
        list.push(std::move(info));
    }
    return list;
}

// Resolves the computer's own name and returns the result as numeric text. resolve fills block and
// numericHost reads it, so the return code has to be checked in between. A version that is neither
// Ipv4 nor Ipv6 leaves the family unspecified.
Expected<String, String> getLocalIpAddress(IpVersion version) {
    unsigned char block[SocketAddress::kBlockSize];
    Sock::Family family = version == IpVersion::Ipv4   ? Sock::Family::Inet
                          : version == IpVersion::Ipv6 ? Sock::Family::Inet6
                                                       : Sock::Family::Unspecified;
    std::string name = Sock::computerName();
    if (int rc = Sock::resolve(name.c_str(), nullptr, family, true, block)) { // all addresses, in every family
        return Unexpected(fromStd(Sock::resolverErrorText(rc)));
    }
    return fromStd(Sock::numericHost(block));
}

BroadcastSocketSet::BroadcastSocketSet() : BroadcastSocketSet(ErrorCallback()) {}

BroadcastSocketSet::BroadcastSocketSet(ErrorCallback callback) {
    // 29 is 1 + 4 + 8 + 16, so AdapterIpv6 (2) stays off and the addresses suit the IPv4 binding
    // in bindListed.
    openFromAdapters(getNetworkAdapters(Flags<AdapterFlag>::fromRaw(29)), callback); // IPv4, up, wired and wireless
    if (m_sockets.size() == 0) {
        throw Exception(kNoSockets);
    }
}

// Leaves an empty set for create and createOn to detect. A null addresses has the adapters queried
// here, while an empty list binds nothing.
BroadcastSocketSet::BroadcastSocketSet(NoThrow, const Stack<String>* addresses, const ErrorCallback& callback) {
    if (addresses) {
        bindListed(*addresses, callback);
    } else {
        openFromAdapters(getNetworkAdapters(Flags<AdapterFlag>::fromRaw(29)), callback);
    }
}

BroadcastSocketSet::BroadcastSocketSet(NoThrow, const Expected<Stack<AdapterInfo>, String>& adapters,
                                       const ErrorCallback& callback) {
    openFromAdapters(adapters, callback);
}

Expected<AutoPtr<BroadcastSocketSet>, String>
BroadcastSocketSet::createFromAdapters(const Expected<Stack<AdapterInfo>, String>& adapters, ErrorCallback callback) {
    AutoPtr<BroadcastSocketSet> set(new BroadcastSocketSet(NoThrow{}, adapters, callback));
    if (set->m_sockets.size() == 0) {
        return Unexpected(kNoSockets);
    }
    return Expected<AutoPtr<BroadcastSocketSet>, String>(std::move(set));
}

Expected<AutoPtr<BroadcastSocketSet>, String> BroadcastSocketSet::create(ErrorCallback callback) {
    AutoPtr<BroadcastSocketSet> set(new BroadcastSocketSet(NoThrow{}, nullptr, callback));
    if (set->m_sockets.size() == 0) {
        return Unexpected(kNoSockets);
    }
    return Expected<AutoPtr<BroadcastSocketSet>, String>(std::move(set));
}

Expected<AutoPtr<BroadcastSocketSet>, String> BroadcastSocketSet::createOn(const Stack<String>& localAddresses,
                                                                           ErrorCallback callback) {
    AutoPtr<BroadcastSocketSet> set(new BroadcastSocketSet(NoThrow{}, &localAddresses, callback));
    if (set->m_sockets.size() == 0) {
        return Unexpected(kNoSockets);
    }
    return Expected<AutoPtr<BroadcastSocketSet>, String>(std::move(set));
}

// A socket joins the set only once its bind has succeeded, so the other methods can rely on
// m_sockets holding bound sockets. On failure the set is unchanged.
bool BroadcastSocketSet::bindOne(const SocketAddress& address) {
    UdpSocket socket(UdpSocketFlags::Broadcast);
    if (!socket.bind(address)) {
        socket.close();
        return false;
    }
    m_sockets.push(std::move(socket));
    return true;
}

void BroadcastSocketSet::bindListed(const Stack<String>& addresses, const ErrorCallback& callback) {
    for (const String& text : addresses) {
        // Port 0 lets the system pick a free port for each socket. Answers to the sender reach
        // that port, because broadcast sends from the same socket that getNext reads.
        SocketAddress address(text, 0, IpVersion::Ipv4);
        // The bind stands first in the condition so that it runs even without a callback. The loop
        // goes on after a failure, so one unusable address does not cost the others.
        if (!bindOne(address) && callback) {
            Expected<String, String> shown = address.toHumanReadableString();
            callback(ConstructionError::SocketFailed,
                     String(u"Could not open directed broadcast socket ") + (shown ? *shown : shown.error()));
        }
    }
}

void BroadcastSocketSet::openFromAdapters(const Expected<Stack<AdapterInfo>, String>& adapters,
                                          const ErrorCallback& callback) {
    if (adapters) {
        // A list without a usable adapter opens nothing: the caller hears
        // "No sockets could be bound!".
        Stack<String> local;
        for (const AdapterInfo& adapter : *adapters) {
            if (adapter.addresses.size() > 0) {
                // An adapter with several addresses still gets one socket, so a broadcast leaves
                // through it once.
                local.push(adapter.addresses[0]);
            }
        }
        bindListed(local, callback);
        return;
    }
    if (callback) {
        callback(ConstructionError::AdapterQueryFailed, adapters.error());
    }
    SocketAddress limited = SocketAddress::broadcast(0);
    if (!bindOne(limited) && callback) {
        Expected<String, String> shown = limited.toHumanReadableString();
        callback(ConstructionError::SocketFailed,
                 String(u"Could not open limited broadcast socket ") + (shown ? *shown : shown.error()));
    }
}

void BroadcastSocketSet::setReadTimeout(int64_t milliseconds) {
    for (UdpSocket& socket : m_sockets) {
        socket.setReadTimeout(milliseconds);
    }
}

// True means that at least one socket took the data, so a partial failure shows only through
// callback, which runs once for each failed socket. An empty set returns false without calling it.
bool BroadcastSocketSet::broadcast(uint16_t port, ArrayView<const uint8_t> data,
                                   Function<void(const String&)> callback) {
    SocketAddress destination = SocketAddress::broadcast(port);
    bool any = false;
    for (UdpSocket& socket : m_sockets) {
        if (socket.writeBytes(data, destination)) {
            any = true;
        } else if (callback) {
            Expected<String, String> shown = destination.toHumanReadableString();
            callback(String(u"There was an error sending data from ") + (shown ? *shown : shown.error()) +
                     u" to port " + Detail::formatUInt16(port));
        }
    }
    return any;
}

BroadcastSocketSet::ReplyIterator BroadcastSocketSet::processReplies(IterationBehavior behavior,
                                                                     int64_t milliseconds) {
    ReplyIterator iterator;
    iterator.m_set = this;
    iterator.m_behavior = behavior;
    // The deadline is set here and shared by all getNext calls on this iterator. Zero or a
    // negative value leaves it unset, and a Cycle iterator then keeps trying until a reply
    // arrives.
    if (milliseconds > 0) {
        iterator.m_deadline = Timer(milliseconds);
    }
    return iterator;
}

// Returns one reply per call. m_current moves on only after a failed read, so a socket that
// delivered is read again by the next call and is drained before its neighbour gets a turn.
Optional<BroadcastSocketSet::Reply> BroadcastSocketSet::ReplyIterator::getNext() {
    int32_t count = m_set->m_sockets.size();
    // Without sockets the index and the modulo below would be invalid. After a finished single
    // pass m_current stays at count, so further calls end here too.
    if (count == 0 || (m_behavior == IterationBehavior::SinglePass && m_current >= count)) {
        return NONE;
    }
    int64_t failures = 0;
    for (;;) {
        // Tested between reads only, so a read that blocks can overrun the deadline.
        if (m_deadline && m_deadline->check()) {
            return NONE;
        }
        Reply reply;
        Expected<Stack<uint8_t>, String> data =
            m_set->m_sockets[m_current].readBytes(reply.sender, uint64_t(UdpSocket::kMaxPacketSize));
        if (data) {
            reply.data = std::move(*data);
            return reply;
        }
        ++failures;
        // Pauses after each full round of failures within this call: with 3 sockets, after the
        // 3rd, the 6th and so on. Without the pause, reads that fail at once would turn this into
        // a busy loop.
        if (m_behavior == IterationBehavior::Cycle && failures % count == 0) {
            Norix::sleep(200);
        }
        if (++m_current >= count) {
            if (m_behavior == IterationBehavior::SinglePass) {
                return NONE;
            }
            m_current = 0;
        }
    }
}

} // namespace Norix::Net
