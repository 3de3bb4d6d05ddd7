#pragma once
// The TM message set of render servers and render clients, the stream
// types, and the time constants (scaled by the core's test time scale).

#include <cstdint>

namespace Farmlink {

enum TmType : int32_t {
  TM_STOP = 0,
  TM_PING = 0x100,
  TM_FIND_HOST = 0x300,
  TM_FOUND_HOST = 0x301,
  TM_START_RENDER = 0x1000,
  TM_RENDERER_DATA_REQUEST = 0x1001,
  TM_RENDERER_NOTIFICATION = 0x1002,
  TM_GET_SCENE = 0x1003,
  TM_END_RENDER = 0x1005,
  TM_RENDER_STATE = 0x1006,
  TM_RUN_SESSION = 0x1007,
  TM_SERVER_MESSAGE = 0x1008,
  TM_SERVER_STARTED = 0x1009,
  TM_GET_ASSETS_LIST = 0x100A,
  TM_GET_FILE_LIST_IN_DIR_WILDCARD = 0x100C,
  TM_SERVER_STATUS = 0x1010,
  TM_GET_CAPABILITIES = 0x1011,
  TM_CAPABILITIES = 0x1012,
  TM_START_ASSET = 0x1013,
  TM_GET_ASSET_HASH = 0x1014,
  TM_RENDERER_INFO = 0x1015,
  TM_RENDERER_EVENT = 0x1016,
  TM_RENDERER_EVENT_VALUE = 0x1017,
  TM_REPLY_OK = 0x2000,
  TM_REPLY_CODE_3 = 0x2001,
  TM_REPLY_NOT_READY = 0x2002,
  TM_REPLY_FAILED = 0x2003,
  TM_REPLY_ERROR = 0x2004,
  TM_PROCESS_STREAM = -16,
  TM_STREAM_ERROR = -15,
};

inline bool isReplyType(int32_t t) { return t >= TM_REPLY_OK && t <= TM_REPLY_ERROR; }

inline constexpr uint32_t kStreamScene = 0x1000;
inline constexpr uint32_t kStreamAsset = 0x2000;
inline constexpr uint32_t kStreamData = 0x3000;

// Time constants in milliseconds before scaling.
inline constexpr uint32_t kIdlePeriodMs = 20000;
inline constexpr uint32_t kPingPeriodMs = 20000;
inline constexpr uint32_t kReplyTimeoutMs = 50000;
inline constexpr uint32_t kPingDropMs = 600000;
inline constexpr uint32_t kFirstAnnouncementMs = 5000;
/// Longest a scene stream may go without a byte of it arriving.
inline constexpr uint32_t kSceneStreamStallMs = 600000;

/// ms times the core's DR time scale, at least 1.
uint32_t scaledMs(uint32_t ms);

} // namespace Farmlink
