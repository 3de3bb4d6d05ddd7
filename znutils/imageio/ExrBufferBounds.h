#pragma once
// What an OpenEXR header may make the library allocate before it reads a
// pixel. Building its input file, OpenEXR sizes a buffer and a decompressor
// for one chunk (a tile, or a block of the coding's scan lines) from the
// header alone, and later a buffer for a whole row of tiles: a few hundred
// bytes of header could ask for gigabytes. The header is read ahead, through
// OpenEXR's own parser, and refused before the library sees it when those
// sizes are beyond what the file can justify.

#include <cstdint>
#include <string>

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

/// A header refused before OpenEXR built anything from it: the loader's
/// error, and the header for what the loader reports about the image.
class EXRHeaderRefusal : public Iex::InputExc {
public:
  EXRHeaderRefusal(ErrorCode error, const Imf::Header &header);
  const ErrorCode &error() const noexcept { return error_; }
  const Imf::Header &header() const noexcept { return header_; }

private:
  ErrorCode error_;
  Imf::Header header_;
};

/// Buffers of at most this many bytes are taken whatever the file's length:
/// small images are often written with tiles or line blocks far larger than
/// their data, and such a buffer costs little.
inline constexpr int64_t kExrBufferBytesAlwaysTaken = int64_t(64) << 20;

/// The error for a checked header (of a tiled part when `tiled`) followed by
/// `bytesAfterHeader` bytes (negative: unknown, not compared), empty when
/// its buffers are sound:
/// - 3 when a tile is larger than the data window on a side and longer than
///   65,536 pixels there, or taller than it with a row of tiles (the
///   window's width x the tile's height, 4 bytes for each of at most four
///   channels) above kExrBufferBytesAlwaysTaken;
/// - 2 when one chunk as the library holds it (tile width x height, or the
///   coding's scan lines per block x the widest line, x bytes per pixel of
///   every channel) is above kExrBufferBytesAlwaysTaken and more than those
///   bytes decode to at the coding's largest expansion.
ErrorCode exrBufferError(const Imf::Header &header, bool tiled, int64_t bytesAfterHeader);

/// The most bytes one stored byte of the coding decodes to, 0 for a coding
/// the library does not know.
int64_t exrLargestExpansion(Imf::Compression compression);

/// Reads the first part's header at the stream's position through OpenEXR
/// and throws EXRHeaderRefusal when exrBufferError refuses it; `fileSize`
/// is the stream's whole length (negative: unknown). A header OpenEXR cannot
/// read or finds unsound (or a deep part) is left for the library to
/// report. Leaves the position where it was. Returns the first part's type
/// ("deeptile", ...; empty when the header has none or cannot be read).
std::string refuseOversizedBuffers(Imf::IStream &stream, int64_t fileSize);

} // namespace ZnUtils
