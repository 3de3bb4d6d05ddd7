/*
 * Writes and checks the start of a znmesh file and follows its table offset. Reading depends on
 * stream order: readHeader runs first and stops exactly on the offset that
 * readTableOffsetAndSeekTo then consumes. The first failing step ends the work and its error is
 * returned with added context.
 */
#include "znutils/meshfile/MeshFileHeader.h"

#include <cinttypes>
#include <cstring>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

ErrorCode writeHeader(PStream *stream) {
  ErrorCode err = stream->WriteBuffer(kMeshMagic, 7);
  if (!err)
    err = writeU32(stream, kMeshVersion);
  if (err)
    err.push("writeHeader", err.getCode(), "Error writing znmesh header");
  return err;
}

ErrorCode readHeader(PStream *stream) {
  static const char *const kContext = "readHeader";
  uint8_t id[7];
  // Just four bytes are read at first because the old header ends there; reading seven would
  // swallow three bytes of the table offset behind it.
  ErrorCode err = stream->ReadBuffer(id, 4);
  if (err)
    return ErrorCode::chain(err, kContext, err.getCode(), "Error reading header ID");
  if (std::memcmp(id, kOldMeshMagic, 4) == 0)
    return {};
  err = stream->ReadBuffer(id + 4, 3);
  if (err)
    return ErrorCode::chain(err, kContext, err.getCode(), "Error reading new header ID");
  if (std::memcmp(id, kMeshMagic, 7) != 0)
    return ErrorCode(kContext, -1, "ID doesn't match");
  uint32_t version = 0;
  err = readU32(stream, &version);
  if (err)
    return ErrorCode::chain(err, kContext, err.getCode(), "Error reading header version");
  if (version > kMeshVersion)
    return ErrorCode(kContext, -1, "Unknown header version (%u)", version);
  return {};
}

ErrorCode readTableOffsetAndSeekTo(uint64_t *offset, PStream *stream) {
  static const char *const kContext = "readTableOffsetAndSeekTo";
  uint64_t value = 0;
  ErrorCode err = readU64(stream, &value);
  if (err)
    return ErrorCode::chain(err, kContext, err.getCode(), "Error reading table offset");
  // The value is handed out before it is checked, so the caller has it even when the zero test or
  // the seek fails.
  if (offset)
    *offset = value;
  if (value == 0)
    return ErrorCode(kContext, -1, "Unexpected 0 table offset");
  err = stream->Seek(static_cast<int64_t>(value));
  if (err)
    return ErrorCode::chain(err, kContext, err.getCode(), "Error seeking to table offset %" PRIu64,
                            value);
  return {};
}

} // namespace ZnUtils
