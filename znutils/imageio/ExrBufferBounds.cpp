#include "znutils/imageio/ExrBufferBounds.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfTileDescription.h>
#include <OpenEXR/ImfVersion.h>

#include "znutils/core/ImageErrors.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

/// How a coding groups scan lines into a chunk, and the most bytes one
/// stored byte of it decodes to.
struct ExrCoding {
  int64_t linesPerBlock;
  int64_t ratio;
};

/// RLE: a count and a value give up to 128 bytes. PIZ: Huffman codes of at
/// least a bit, a run code with its 8-bit count repeats a 16-bit value 255
/// times (510 bytes from 9 bits). PXR24: deflated 24-bit floats widen to 32
/// bits. B44: a flat 4 x 4 block of halves (32 bytes) is stored in 3. DWA:
/// an 8 x 8 block of halves (128 bytes) from one deflated 2-byte value.
/// False for a coding this table does not know (the library refuses it).
bool exrCoding(Imf::Compression compression, ExrCoding &coding) {
  using namespace detail;
  switch (compression) {
  case Imf::NO_COMPRESSION: coding = {1, kVerbatimRatio}; return true;
  case Imf::RLE_COMPRESSION: coding = {1, 64}; return true;
  case Imf::ZIPS_COMPRESSION: coding = {1, kDeflateRatio}; return true;
  case Imf::ZIP_COMPRESSION: coding = {16, kDeflateRatio}; return true;
  case Imf::PIZ_COMPRESSION: coding = {32, 454}; return true;
  case Imf::PXR24_COMPRESSION: coding = {16, kDeflateRatio * 4 / 3}; return true;
  case Imf::B44_COMPRESSION:
  case Imf::B44A_COMPRESSION: coding = {32, 11}; return true;
  case Imf::DWAA_COMPRESSION: coding = {32, 64 * kDeflateRatio}; return true;
  case Imf::DWAB_COMPRESSION: coding = {256, 64 * kDeflateRatio}; return true;
  default: return false;
  }
}

int64_t sampleBytes(Imf::PixelType type) { return type == Imf::HALF ? 2 : 4; }

/// A tile larger than its image on a side is only sound while that side
/// stays small, and a tile taller than its image while the buffer the
/// library keeps of a whole row of tiles (the image's width x the tile's
/// height, a float for each of at most four channels read) does: that row
/// is sized by the tile, not by the image.
constexpr int64_t kLargestTileSide = 1 << 16;

bool tilesOutgrowTheImage(const Imf::Header &header, int64_t width, int64_t height) {
  const Imf::TileDescription &tiles = header.tileDescription();
  const auto outgrows = [](int64_t tile, int64_t image) { return tile > image && tile > kLargestTileSide; };
  if (outgrows(tiles.xSize, width) || outgrows(tiles.ySize, height))
    return true;
  int64_t channels = 0;
  for (auto it = header.channels().begin(); it != header.channels().end() && channels < 4; ++it)
    ++channels;
  const int64_t tileRowBytes = detail::sizeProduct(width * tiles.ySize, 4 * channels);
  return tiles.ySize > height && tileRowBytes > kExrBufferBytesAlwaysTaken;
}

int32_t loadLe32(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
}

} // namespace

EXRHeaderRefusal::EXRHeaderRefusal(ErrorCode error, const Imf::Header &header)
    : Iex::InputExc(std::string(error.getText().c_str())), error_(std::move(error)), header_(header) {}

int64_t exrLargestExpansion(Imf::Compression compression) {
  ExrCoding coding;
  return exrCoding(compression, coding) ? coding.ratio : 0;
}

ErrorCode exrBufferError(const Imf::Header &header, bool tiled, int64_t bytesAfterHeader) {
  const Imath::Box2i &window = header.dataWindow();
  const int64_t width = int64_t(window.max.x) - window.min.x + 1;
  const int64_t height = int64_t(window.max.y) - window.min.y + 1;
  if (tiled && tilesOutgrowTheImage(header, width, height))
    return detail::imageError(kImageFormatError);
  ExrCoding coding;
  if (!exrCoding(header.compression(), coding))
    return {};
  int64_t chunkWidth = 0, chunkHeight = 0, chunkBytes = 0;
  if (tiled) {
    const Imf::TileDescription &tiles = header.tileDescription();
    chunkWidth = tiles.xSize;
    chunkHeight = tiles.ySize;
    int64_t pixelBytes = 0;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
      pixelBytes += sampleBytes(it.channel().type);
    chunkBytes = detail::sizeProduct(detail::sizeProduct(pixelBytes, chunkWidth), chunkHeight);
  } else {
    // The widest line holds a sample of every channel (subsampled channels
    // count their share of the width).
    chunkWidth = width;
    chunkHeight = coding.linesPerBlock;
    int64_t lineBytes = 0;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
      const int64_t step = std::max(1, it.channel().xSampling);
      lineBytes += sampleBytes(it.channel().type) * ((width + step - 1) / step);
    }
    chunkBytes = detail::sizeProduct(lineBytes, chunkHeight);
  }
  if (chunkBytes <= kExrBufferBytesAlwaysTaken ||
      detail::storedDataCovers(bytesAfterHeader, chunkBytes, coding.ratio))
    return {};
  return ErrorCode(nullptr, kImageReadError,
                   "error reading file: %s of %lld x %lld pixels need %lld bytes each, which the %lld "
                   "bytes left in the file cannot hold",
                   tiled ? "tiles" : "scan-line blocks", static_cast<long long>(chunkWidth),
                   static_cast<long long>(chunkHeight), static_cast<long long>(chunkBytes),
                   static_cast<long long>(bytesAfterHeader));
}

std::string refuseOversizedBuffers(Imf::IStream &stream, int64_t fileSize) {
  const uint64_t start = stream.tellg();
  Imf::Header header;
  std::string type;
  bool tiled = false, checked = false;
  int64_t bytesAfterHeader = -1;
  try {
    char head[8];
    stream.read(head, 8);
    int version = loadLe32(head + 4);
    if (Imf::isImfMagic(head) && Imf::getVersion(version) == Imf::EXR_VERSION &&
        Imf::supportsFlags(Imf::getFlags(version))) {
      header.readFrom(stream, version);
      if (header.hasType())
        type = header.type();
      const bool multiPart = Imf::isMultiPart(version);
      const bool deep = header.hasType() && Imf::isDeepData(header.type());
      tiled = multiPart ? header.hasType() && Imf::isTiled(header.type()) : Imf::isTiled(version);
      if (!deep) {
        header.sanityCheck(tiled, multiPart);
        if (fileSize >= 0)
          bytesAfterHeader = std::max<int64_t>(0, fileSize - int64_t(stream.tellg()));
        checked = true;
      }
    }
  } catch (const std::exception &) {
    checked = false;
  }
  stream.seekg(start);
  if (!checked)
    return type;
  if (ErrorCode error = exrBufferError(header, tiled, bytesAfterHeader))
    throw EXRHeaderRefusal(std::move(error), header);
  return type;
}

} // namespace ZnUtils
