#pragma once
// Records that cross between the renderer core and the distributed-rendering
// plug-in. Their byte layouts are fixed: the plug-in and the core may be
// built apart.

#include <cstdint>

namespace Zuno {

/// 64-bit id of a connection or listener; 0 = none.
struct ConnectionId {
  uint32_t low = 0;
  uint32_t high = 0;

  bool isNull() const noexcept { return low == 0 && high == 0; }
  uint64_t value() const noexcept { return (static_cast<uint64_t>(high) << 32) | low; }
  friend bool operator==(const ConnectionId &a, const ConnectionId &b) noexcept {
    return a.low == b.low && a.high == b.high;
  }
};

/// The UDP broadcast pseudo-peer.
inline constexpr ConnectionId BROADCAST_PEER{1u, 1u};
/// Every host of a manager's host list (send operations only).
inline constexpr ConnectionId ALL_PEERS{0xFFFFFFFFu, 0xFFFFFFFFu};

/// IPv4 address: one octet per 32-bit integer, first octet first, and its
/// dotted text.
struct DrAddress {
  int32_t octets[4] = {0, 0, 0, 0};
  char text[20] = {};
};
static_assert(sizeof(DrAddress) == 36);

/// A render host: its address and TCP control port.
struct DrHost {
  DrAddress address;
  int32_t port = 0;
};
static_assert(sizeof(DrHost) == 40);

/// What a handler of the renderer is told about the message it answers.
struct DrMessageInfo {
  ConnectionId connection;
  int32_t sessionId = 0;
  int32_t type = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int32_t param3 = 0;
};

/// Option record ids asked of a sequence through queryInterface.
inline constexpr uint64_t kAssetOptionsId = 2012051701;
inline constexpr uint64_t kCacheLimitsId = 2013021801;
inline constexpr uint64_t kWaitOptionsId = 201706061509ull;
/// Interfaces asked of the DR interface and of the renderer.
inline constexpr uint64_t kSessionGuardId = 0x2019021401ull;
inline constexpr uint64_t kPollingId = 0x2019112001ull;
/// The renderer's AssetManager, asked of the renderer by the core.
inline constexpr uint64_t kAssetManagerId = 0x2012AA0001ull;

/// Option record 2012051701: asset transfer and caching allowed by the client.
struct AssetOptions {
  uint64_t id = kAssetOptionsId;
  int32_t transfer = 0;
  int32_t cache = 0;
};

/// Option record 2013021801: cache limits (limit type at 8, override at 12,
/// limit at 16).
struct CacheLimits {
  uint64_t id = kCacheLimitsId;
  int32_t limitType = 0;
  int32_t overrideValue = 0;
  float limit = 0.0f;
};
static_assert(sizeof(CacheLimits) == 24);

/// Option record 201706061509: wait flags at offset 8 (bit 0: wait after a
/// server dropped, bit 1: wait at the start).
struct WaitOptions {
  uint64_t id = kWaitOptionsId;
  uint32_t flags = 1;
};

/// How the cache folder is trimmed.
enum class CacheLimitType : int32_t { None = 0, Age = 1, SizeGb = 2, DiskPercent = 3 };

} // namespace Zuno
