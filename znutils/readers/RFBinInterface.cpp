/*
 * Loads a chunked little-endian mesh into the vertex, face, map channel and velocity arrays. After
 * the id code and version 4, readFile dispatches on a 32-bit chunk id until the end chunk returns
 * success. Texture and velocity chunks hold no vertex count: they are sized by the vertices read
 * so far, so geometry has to come before them. Counts are compared with the bytes left in the
 * stream before they drive an allocation or a loop.
 */
#include "znutils/readers/RFBinInterface.h"

#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/PStream.h"
#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

namespace {
constexpr const char *kContext = "ZnUtils::RFBinInterface::readFile";

// Little-endian reads from the buffered stream(). A missing value reads as 0,
// which ends the chunk loop with "Unknown chunk ID: 0".
class BinSource {
public:
  explicit BinSource(PStream &s) : stream_(s), size_(s.getSize()) {}
  uint32_t u32() {
    uint8_t b[4] = {0, 0, 0, 0};
    int32_t got = 0;
    if (stream_.Read(b, 4, &got) || got != 4)
      return 0;
    return loadU32(b);
  }
  float f32() { return detail::fromBits<float>(u32()); }
  void skip(int64_t n) { (void)stream_.SeekOff(n); }
  /// Whether count records of recordSize bytes can still be read.
  bool fits(int64_t count, int64_t recordSize) const {
    // Dividing the bytes left avoids the overflow that count * recordSize could cause. With 100
    // bytes left and 12-byte records, 100 / 12 allows at most 8.
    const int64_t left = size_ - stream_.getPosition();
    return count >= 0 && left >= 0 && (recordSize == 0 || count <= left / recordSize);
  }

private:
  PStream &stream_;
  int64_t size_;
};
} // namespace

RFBinInterface::RFBinInterface(ProgressCallback *progressCallback)
    : FileFormatInterface(progressCallback) {
  // The texture branch of readFile writes to mapChannels[0] without checking, so this entry must
  // exist before any read.
  GeoChannel uv;
  uv.name = "uv";
  mapChannels.push_back(std::move(uv));
}

ErrorCode RFBinInterface::readFile() {
  if (progress) {
    progress->setProgressText("Reading .bin file");
    // One step per 10,000 bytes, so 25,000 bytes give 2; small files still get a total of 1.
    progress->setTotal(static_cast<int>(std::max<int64_t>(1, stream().getSize() / 10000)));
    progress->progressStart();
  }
  BinSource in(stream());
  const uint32_t id = in.u32();
  if (id != kIdCode)
    return ErrorCode(kContext, 2, "Wrong ID code: %x", id);
  const uint32_t version = in.u32();
  if (version != 4)
    return ErrorCode(kContext, 2, "Unsupported version: %i", static_cast<int>(version));
  for (;;) {
    const uint32_t chunk = in.u32();
    if (chunk == kGeometryChunk) {
      // A negative count reads no element, like a count of 0.
      const int32_t nv = std::max(0, static_cast<int32_t>(in.u32()));
      // A vertex is three 4-byte floats. Testing before reserve keeps a corrupt count from
      // requesting a huge allocation.
      if (!in.fits(nv, 12))
        return ErrorCode(kContext, 2, "Vertex count %i exceeds the file size", nv);
      const size_t base = vertices.size();
      vertices.reserve(base + static_cast<size_t>(nv));
      for (int32_t i = 0; i < nv; ++i) {
        const float x = in.f32(), y = in.f32(), z = in.f32();
        vertices.push_back(Vector{x * scale, y * scale, z * scale});
      }
      const int32_t nf = std::max(0, static_cast<int32_t>(in.u32()));
      if (!in.fits(nf, 12))
        return ErrorCode(kContext, 2, "Face count %i exceeds the file size", nf);
      faces.reserve(faces.size() + static_cast<size_t>(nf));
      for (int32_t i = 0; i < nf; ++i) {
        FaceIndices f;
        for (int k = 0; k < 3; ++k) {
          f[k] = static_cast<int32_t>(in.u32());
          // Indices of 0x80000000 and above turn negative in the cast, so the sign is tested
          // before the widening to size_t.
          if (f[k] < 0 || static_cast<size_t>(f[k]) >= vertices.size())
            return ErrorCode(kContext, 2, "Face %i refers to vertex %i of %i", i, f[k],
                             static_cast<int>(vertices.size()));
        }
        faces.push_back(f);
      }
    } else if (chunk == kTextureChunk) {
      const int32_t fields = static_cast<int32_t>(in.u32());
      if (vertices.empty())
        continue;
      // Each record is fields - 1 skipped values plus three floats, or fields + 2 values: 2 fields
      // make 16 bytes. Requiring at least 1 also keeps the skip below from going backwards.
      if (fields < 1 || !in.fits(static_cast<int64_t>(vertices.size()), (int64_t(fields) + 2) * 4))
        return ErrorCode(kContext, 2, "Texture chunk of %i fields exceeds the file size", fields);
      hasMapChannels = 1;
      std::vector<Vector> &uv = mapChannels[0].values;
      // A repeated texture chunk replaces the earlier values, keeping one entry per vertex.
      uv.clear();
      for (size_t i = 0; i < vertices.size(); ++i) {
        in.skip(int64_t(fields - 1) * 4);
        const float u = in.f32(), v = in.f32(), w = in.f32();
        uv.push_back(Vector{u, v, w});
      }
    } else if (chunk == kVelocityChunk) {
      if (vertices.empty())
        continue;
      if (!in.fits(static_cast<int64_t>(vertices.size()), 12))
        return ErrorCode(kContext, 2, "Velocity chunk exceeds the file size");
      hasVelocities = 1;
      velocities.clear();
      // Velocities take the same length scale as the positions, on top of the velocity factor.
      const float k = velocityScale() * scale;
      for (size_t i = 0; i < vertices.size(); ++i) {
        const float x = in.f32(), y = in.f32(), z = in.f32();
        velocities.push_back(Vector{x * k, y * k, z * k});
      }
    } else if (chunk == kEndChunk) {
      if (progress)
        progress->progressEnd();
      return {};
    } else {
      return ErrorCode(kContext, 2, "Unknown chunk ID: %x", chunk);
    }
  }
}

bool RFBinInterface::sniff(const uint8_t *head, size_t size) noexcept {
  return size >= 4 && loadU32(head) == kIdCode;
}

} // namespace ZnUtils
