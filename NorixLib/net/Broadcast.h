#pragma once
// UDP broadcast over every usable network adapter (one broadcast socket bound
// to each adapter's IPv4 address), the replies collected with their senders,
// and the machine's adapter list.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/net/Socket.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Timer.h"

namespace Norix::Net {

enum class AdapterFlag : uint32_t {
    AdapterIpv4 = 1,
    AdapterIpv6 = 2,
    OperationalOnly = 4,
    Ethernet = 8, ///< wired links (virtual wired links included)
    Wireless = 16,
};

struct AdapterInfo {
    String name;
    String friendlyName;
    Stack<String> addresses;
};

NORIX_API Expected<Stack<AdapterInfo>, String> getNetworkAdapters(Flags<AdapterFlag> flags);
NORIX_API Expected<String, String> getLocalIpAddress(IpVersion version);

class NORIX_API BroadcastSocketSet {
public:
    enum class ConstructionError : int32_t { SocketFailed = 0, AdapterQueryFailed = 1 };
    enum class IterationBehavior : int32_t { SinglePass = 0, Cycle = 1 };
    using ErrorCallback = Function<void(ConstructionError, const String&)>;

    struct Reply {
        Stack<uint8_t> data;
        SocketAddress sender;
    };

    class NORIX_API ReplyIterator {
    public:
        Optional<Reply> getNext();

    private:
        friend class BroadcastSocketSet;
        BroadcastSocketSet* m_set = nullptr;
        IterationBehavior m_behavior = IterationBehavior::SinglePass;
        int32_t m_current = 0;
        Optional<Timer> m_deadline;
    };

    /// Throws Norix::Exception "No sockets could be bound!" when none opened.
    BroadcastSocketSet();
    explicit BroadcastSocketSet(ErrorCallback callback);
    /// The same without the exception: the error text when no socket opened.
    static Expected<AutoPtr<BroadcastSocketSet>, String> create(ErrorCallback callback = {});
    /// Sockets bound to the given local IPv4 addresses only.
    static Expected<AutoPtr<BroadcastSocketSet>, String> createOn(const Stack<String>& localAddresses,
                                                                  ErrorCallback callback = {});
    /// As the constructor does from an adapter list already read (or the
    /// error of reading it): a socket on the first address of each adapter
    /// that has one; the limited broadcast address only when the list could
    /// not be read.
    static Expected<AutoPtr<BroadcastSocketSet>, String>
    createFromAdapters(const Expected<Stack<AdapterInfo>, String>& adapters, ErrorCallback callback = {});

    bool broadcast(uint16_t port, ArrayView<const uint8_t> data, Function<void(const String&)> callback = {});
    ReplyIterator processReplies(IterationBehavior behavior, int64_t milliseconds);
    const Stack<UdpSocket>& sockets() const noexcept { return m_sockets; }
    /// Time-out of each reply read (the sockets' read time-out).
    void setReadTimeout(int64_t milliseconds);

private:
    struct NoThrow {};
    BroadcastSocketSet(NoThrow, const Stack<String>* addresses, const ErrorCallback& callback);
    BroadcastSocketSet(NoThrow, const Expected<Stack<AdapterInfo>, String>& adapters, const ErrorCallback& callback);
    void bindListed(const Stack<String>& addresses, const ErrorCallback& callback);
    void openFromAdapters(const Expected<Stack<AdapterInfo>, String>& adapters, const ErrorCallback& callback);
    bool bindOne(const SocketAddress& address);
    Stack<UdpSocket> m_sockets;
};

} // namespace Norix::Net
