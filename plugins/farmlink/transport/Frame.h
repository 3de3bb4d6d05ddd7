#pragma once
// The DR frame: a 32-byte header, a payload and a 4-byte trailer, all
// little-endian. Application messages and stream steps have payload headers
// of their own.

#include <cstddef>
#include <cstdint>

namespace Farmlink {

inline constexpr uint32_t FRAME_MAGIC = 0x63270900u;
inline constexpr uint32_t FRAME_TRAILER = 0x63270901u;
inline constexpr uint32_t FRAME_FORMAT = 0x123u;
inline constexpr uint32_t kFrameHeaderSize = 32;
inline constexpr uint32_t kFrameOverhead = 36;
inline constexpr uint32_t kAppHeaderSize = 28;
inline constexpr uint32_t kStreamHeaderSize = 24;
inline constexpr uint32_t kMaxChunk = 1000000;
/// Largest payload the process's frame budget (FrameBudget::kProcessLimit,
/// 512 MiB) could hold: a frame that claims more can never be taken whole,
/// so its connection is dropped at its header rather than after 512 MiB of
/// its bytes.
inline constexpr uint64_t kMaxPayload = 512ull * 1024 * 1024 - kFrameOverhead;

enum TransportType : uint32_t {
  NET_APP_MESSAGE = 1002,
  NET_IGNORED = 1003,
  NET_STREAM_START = 1004,
  NET_STREAM_END = 1005,
  NET_STREAM_NEXT = 1006,
  NET_STREAM_CHUNK = 1007,
  NET_HOST_NAME_REQUEST = 1008,
  NET_HOST_NAME = 1009,
  NET_STREAM_ERROR = 1010,
};

struct FrameHeader {
  uint32_t magic = FRAME_MAGIC;
  uint32_t timeStamp = 0;
  uint32_t format = FRAME_FORMAT;
  uint32_t sequence = 0;
  uint32_t parameter = 0;
  uint32_t transportType = 0;
  uint32_t payloadLength = 0;
  uint32_t reserved = 0;
};

struct AppHeader {
  int32_t sessionId = 0;
  int32_t messageType = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int32_t param3 = 0;
  int32_t reserved = 0;
  int32_t deliveryMode = 0;
};

struct StreamHeader {
  uint32_t streamId = 0;
  uint32_t streamType = 0;
  int32_t sourceSlot = -1;
  int32_t sinkSlot = 0;
  uint32_t reserved = 0;
  uint32_t sourcePosition = 0;
};

inline uint32_t readU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeU32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint64_t readU64(const uint8_t *p) {
  return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}
inline void writeU64(uint8_t *p, uint64_t v) {
  writeU32(p, static_cast<uint32_t>(v));
  writeU32(p + 4, static_cast<uint32_t>(v >> 32));
}

void writeFrameHeader(uint8_t *p, const FrameHeader &h);
FrameHeader readFrameHeader(const uint8_t *p);
void writeAppHeader(uint8_t *p, const AppHeader &h);
AppHeader readAppHeader(const uint8_t *p);
void writeStreamHeader(uint8_t *p, const StreamHeader &h);
StreamHeader readStreamHeader(const uint8_t *p);

} // namespace Farmlink
