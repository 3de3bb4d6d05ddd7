#pragma once
// Reading one channel's stored data, shared by voxel loading and the
// reader's primitive counts.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshChannel.h"

namespace ZnUtils {

class PStream;

/// Reads (or, with skip, passes over) the stored data of `channel` at the
/// stream position. Without a buffer the channel gets an owned one. Sizes
/// are checked against the bytes the stream still holds; on failure owned
/// data is freed and `data` is null.
ErrorCode readChannelData(PStream *stream, MeshChannel &channel, bool skip);

/// One stored channel header (kChannelHeaderSize bytes); flag 0x400 is cleared.
MeshChannel decodeChannelHeader(const uint8_t *bytes);

/// Reads the u32 channel count and the channel headers of a voxel record,
/// checking the count against the bytes left; flag 0x400 is cleared.
ErrorCode readChannelHeaders(PStream *stream, MeshChannel *&channels, int32_t &count);

} // namespace ZnUtils
