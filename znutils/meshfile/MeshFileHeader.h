#pragma once
// Header and table-offset steps of the znmesh file, shared by the reader
// and by the append path of the incremental save.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class PStream;

/// The 7-byte magic and the version 4096.
ErrorCode writeHeader(PStream *stream);
/// Accepts the old 4-byte "zuno" header or the current one with a version
/// up to 4096; leaves the stream at the table offset.
ErrorCode readHeader(PStream *stream);
/// Reads the u64 table offset (0 is an error) and seeks to it.
ErrorCode readTableOffsetAndSeekTo(uint64_t *offset, PStream *stream);

} // namespace ZnUtils
