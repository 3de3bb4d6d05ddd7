#include "znutils/readers/PrtInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/HalfFloat.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/StreamIO.h"
#include "znutils/core/platform/System.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/readers/ReaderSupport.h"

namespace ZnUtils {

namespace {
constexpr const char *kContext = "ZnUtils::PrtInterface::init";
constexpr int kChannelRecordSize = 44;
// zlib cannot expand data by more than about 1032:1.
constexpr uint64_t kMaxInflateRatio = 1100;

int typeSize(int32_t type) {
  static const int sizes[] = {2, 4, 8, 2, 4, 8, 2, 4, 8, 1, 1};
  return type >= 0 && type <= 10 ? sizes[type] : 0;
}

// One value of a channel type at p, as single precision.
float convert(int32_t type, const uint8_t *p) {
  switch (type) {
  case 0: return float(loadLE<int16_t>(p));
  case 1: return float(loadLE<int32_t>(p));
  case 2: return float(loadLE<int64_t>(p));
  case 3: return halfToFloat(loadLE<uint16_t>(p));
  case 4: return loadLE<float>(p);
  case 5: return float(loadLE<double>(p));
  case 6: return float(loadLE<uint16_t>(p));
  case 7: return float(loadLE<uint32_t>(p));
  case 8: return float(loadLE<uint64_t>(p));
  case 9: return float(int8_t(p[0]));
  default: return float(p[0]);
  }
}

struct PrtChannel {
  char name[33] = {};
  int32_t type = 0;
  int32_t arity = 0;
  int32_t offset = 0;
};

Vector flip(Vector v, int32_t axisFlip) {
  if (axisFlip == 1)
    return {v.x, v.z, v.y};
  if (axisFlip == 2)
    return {v.x, -v.z, v.y};
  if (axisFlip == 3)
    return {v.z, v.y, v.x};
  return v;
}
/// The fixed header and the channel table of a PRT file.
struct PrtLayout {
  std::vector<PrtChannel> channels;
  int64_t count = 0;      ///< particles
  int64_t recordSize = 0; ///< bytes of one particle record
  size_t body = 0;        ///< offset of the compressed records
};

ErrorCode readPrtLayout(const uint8_t *data, size_t size, PrtLayout &layout) {
  if (size < 56)
    return ErrorCode(kContext, 2, "File is shorter than its header");
  // The table below is laid out as versions 0 and 1 write it; read as such,
  // any other file gave counts taken from unrelated bytes.
  if (!PrtInterface::sniff(data, size))
    return ErrorCode(kContext, 2, "Format error: magic number not found");
  const int32_t headerLength = loadLE<int32_t>(data + 8);
  const int32_t version = loadLE<int32_t>(data + 44);
  if (version < 0 || version > 1)
    return ErrorCode(kContext, 2, "Unsupported version: %i", static_cast<int>(version));
  layout.count = loadLE<int64_t>(data + 48);
  size_t pos = 56;
  if (version >= 1 && headerLength > 56)
    pos = size_t(headerLength);
  if (pos > size || size - pos < 12)
    return ErrorCode(kContext, 2, "File is shorter than its header");
  const int32_t channelCount = loadLE<int32_t>(data + pos + 4);
  pos += 12;
  if (channelCount < 0 || uint64_t(channelCount) * kChannelRecordSize > size - pos)
    return ErrorCode(kContext, 2, "Channel table of %i channels exceeds the file", channelCount);
  std::vector<PrtChannel> &channels = layout.channels;
  channels.assign(static_cast<size_t>(channelCount), PrtChannel{});
  int64_t recordSize = 0;
  for (PrtChannel &c : channels) {
    std::memcpy(c.name, data + pos, 32);
    c.type = loadLE<int32_t>(data + pos + 32);
    c.arity = loadLE<int32_t>(data + pos + 36);
    c.offset = loadLE<int32_t>(data + pos + 40);
    pos += kChannelRecordSize;
    // Every channel counts size x arity, a negative arity too; a converted
    // channel is checked against the record this gives before it is read.
    recordSize += int64_t(typeSize(c.type)) * c.arity;
    if (recordSize > (int64_t(1) << 62) || recordSize < -(int64_t(1) << 62))
      return ErrorCode(kContext, 2, "Particle records of %lld bytes are too large", static_cast<long long>(recordSize));
  }
  layout.recordSize = recordSize;
  layout.body = pos;
  return {};
}

/// Bytes that grow as they are produced (realloc keeps large blocks in
/// place or remaps them, so growth copies little).
class GrowingBytes {
public:
  GrowingBytes() = default;
  GrowingBytes(const GrowingBytes &) = delete;
  GrowingBytes &operator=(const GrowingBytes &) = delete;
  ~GrowingBytes() { std::free(data_); }

  /// Capacity of at least `size` bytes; false when it cannot be allocated.
  bool reserve(uint64_t size) {
    if (size <= capacity_)
      return true;
    if (size > SIZE_MAX)
      return false;
    void *grown = std::realloc(data_, size_t(size));
    if (!grown)
      return false;
    data_ = static_cast<uint8_t *>(grown);
    capacity_ = size;
    return true;
  }
  uint8_t *data() const noexcept { return data_; }
  uint64_t capacity() const noexcept { return capacity_; }

private:
  uint8_t *data_ = nullptr;
  uint64_t capacity_ = 0;
};

} // namespace

/// Where the bytes of a file come from: a stream read piece by piece, or a
/// file already in memory.
class PrtSource {
public:
  virtual ~PrtSource() = default;
  /// Up to n bytes into to; 0 at the end of the input.
  virtual ErrorCode read(uint8_t *to, size_t n, size_t &got) = 0;
  /// Bytes left to read, as far as the source knows; -1 when it does not.
  virtual int64_t remaining() = 0;
};

namespace {

class StreamSource : public PrtSource {
public:
  StreamSource(PStream &stream, const char *name) : stream_(stream), name_(name ? name : "") {}
  ErrorCode read(uint8_t *to, size_t n, size_t &got) override {
    got = 0;
    while (got < n) {
      const int32_t chunk = static_cast<int32_t>(std::min<size_t>(n - got, size_t(1) << 30));
      int32_t read = 0;
      if (ErrorCode err = stream_.Read(to + got, chunk, &read))
        return ErrorCode::chain(err, kContext, 1, "Cannot read file \"%s\"", name_);
      if (read <= 0)
        break;
      got += size_t(read);
    }
    return {};
  }
  int64_t remaining() override { return streamBytesLeft(&stream_); }

private:
  PStream &stream_;
  const char *name_;
};

class MemorySource : public PrtSource {
public:
  explicit MemorySource(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  ErrorCode read(uint8_t *to, size_t n, size_t &got) override {
    got = std::min(n, bytes_.size() - pos_);
    if (got)
      std::memcpy(to, bytes_.data() + pos_, got);
    pos_ += got;
    return {};
  }
  int64_t remaining() override { return int64_t(bytes_.size() - pos_); }

private:
  const std::vector<uint8_t> &bytes_;
  size_t pos_ = 0;
};

/// The fixed header and the channel table, read from the source as far as
/// their lengths say (never more than the source holds), then parsed.
ErrorCode readPrtHead(PrtSource &source, PrtLayout &layout) {
  const int64_t left = source.remaining();
  const uint64_t available = left < 0 ? UINT64_MAX : uint64_t(left);
  std::vector<uint8_t> head;
  bool ended = false;
  auto fillTo = [&](uint64_t size) -> ErrorCode {
    size = std::min(size, available);
    while (!ended && head.size() < size) {
      const size_t old = head.size(), want = size_t(std::min<uint64_t>(size - old, 1 << 20));
      head.resize(old + want);
      size_t got = 0;
      if (ErrorCode err = source.read(head.data() + old, want, got))
        return err;
      head.resize(old + got);
      ended = got == 0;
    }
    return {};
  };
  if (ErrorCode err = fillTo(56))
    return err;
  if (head.size() >= 56) {
    const int32_t headerLength = loadLE<int32_t>(head.data() + 8);
    const int32_t version = loadLE<int32_t>(head.data() + 44);
    const uint64_t pos = version >= 1 && headerLength > 56 ? uint64_t(headerLength) : 56;
    if (ErrorCode err = fillTo(pos + 12))
      return err;
    if (head.size() >= pos + 12) {
      const int32_t channelCount = loadLE<int32_t>(head.data() + pos + 4);
      if (channelCount > 0)
        if (ErrorCode err = fillTo(pos + 12 + uint64_t(channelCount) * kChannelRecordSize))
          return err;
    }
  }
  return readPrtLayout(head.data(), head.size(), layout);
}

/// The zlib body inflated into exactly `total` bytes, the compressed input
/// streamed through one buffer of 100,000 bytes. The output grows as
/// inflate really produces bytes, so a stream that ends early costs what it
/// gave, not what the header announced.
ErrorCode inflateRecords(PrtSource &source, uint64_t total, GrowingBytes &records) {
  if (total == 0)
    return {};
  constexpr uint64_t kFirstBlock = uint64_t(4) << 20;
  constexpr size_t kInputChunk = 100000;
  auto grow = [&](uint64_t size) {
    return records.reserve(size) ? ErrorCode()
                                 : ErrorCode(kContext, 2, "Out of memory: cannot allocate %llu bytes of particle data",
                                             static_cast<unsigned long long>(size));
  };
  if (ErrorCode err = grow(std::min(total, kFirstBlock)))
    return err;
  std::vector<uint8_t> input(kInputChunk);
  z_stream zs{};
  int rc = inflateInit(&zs);
  if (rc != Z_OK)
    return ErrorCode(kContext, 2, "zlib error %i: %s", rc, zs.msg ? zs.msg : "inflateInit failed");
  uint64_t produced = 0;
  bool inputEnded = false;
  rc = Z_OK;
  ErrorCode failure;
  while (rc == Z_OK && produced < total) {
    if (produced == records.capacity()) {
      failure = grow(std::min(total, records.capacity() * 2));
      if (failure)
        break;
    }
    if (zs.avail_in == 0 && !inputEnded) {
      size_t got = 0;
      failure = source.read(input.data(), kInputChunk, got);
      if (failure)
        break;
      inputEnded = got == 0;
      zs.next_in = input.data();
      zs.avail_in = uInt(got);
    }
    const uInt outChunk = uInt(std::min<uint64_t>(records.capacity() - produced, 1u << 30));
    zs.next_out = records.data() + produced;
    zs.avail_out = outChunk;
    rc = inflate(&zs, Z_SYNC_FLUSH);
    produced += outChunk - zs.avail_out;
    if (rc == Z_BUF_ERROR && inputEnded && zs.avail_in == 0)
      break;
    if (rc == Z_BUF_ERROR)
      rc = Z_OK;
  }
  const char *msg = zs.msg;
  inflateEnd(&zs);
  if (failure)
    return failure;
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
    return ErrorCode(kContext, 2, "zlib error %i: %s", rc, msg ? msg : "inflate failed");
  if (produced < total)
    return ErrorCode(kContext, 2, "Particle data is truncated: %llu of %llu bytes",
                     static_cast<unsigned long long>(produced), static_cast<unsigned long long>(total));
  return {};
}

/// Grows `out` by the spheres of n particles, and by where they move when
/// velocities are given.
void growParticleBox(float *out, const Vector *p, const float *r, const Vector *vel, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const float s = r[i];
    ReaderSupport::growBox(out, p[i].x - s, p[i].y - s, p[i].z - s);
    ReaderSupport::growBox(out, p[i].x + s, p[i].y + s, p[i].z + s);
    if (vel) {
      ReaderSupport::growBox(out, p[i].x - s + vel[i].x, p[i].y - s + vel[i].y, p[i].z - s + vel[i].z);
      ReaderSupport::growBox(out, p[i].x + s + vel[i].x, p[i].y + s + vel[i].y, p[i].z + s + vel[i].z);
    }
  }
}

/// Every particle of the known channels (position, velocity, size, colour)
/// converted into the voxel, with the evenly strided preview positions and
/// sizes picked on the way.
ErrorCode buildParticleChannels(const PrtLayout &layout, const GrowingBytes &records,
                                const PrtParameters &parameters, int64_t stride, int64_t previewCount,
                                MeshVoxel &particles, std::vector<Vector> &previewPositions,
                                std::vector<float> &previewSizes, bool &hasColor) {
  const int64_t count = layout.count, recordSize = layout.recordSize;
  VoxelBuilder build(particles);
  bool hasPosition = false, hasSize = false;
  for (const PrtChannel &c : layout.channels) {
    int kind = -1;
    static const char *const names[] = {"Position", "Velocity", "Size", "Color"};
    for (int k = 0; k < 4; ++k)
      if (!Platform::compareNoCase(c.name, names[k]))
        kind = k;
    if (kind < 0)
      continue;
    const int components = kind == 2 ? 1 : 3;
    if (c.arity < components || typeSize(c.type) == 0)
      return ErrorCode(kContext, 2, "Channel \"%s\" has %i values of type %i; %i are needed", c.name,
                       c.arity, c.type, components);
    // The values read must lie in the record: the last particle's would
    // otherwise be read past the end of the particle data.
    if (count > 0 && (c.offset < 0 || c.offset + int64_t(typeSize(c.type)) * components > recordSize))
      return ErrorCode(kContext, 2, "Channel \"%s\" lies outside the particle record", c.name);
    static const uint16_t ids[] = {kChParticles, 32, 31, kChMapVertexBase};
    MeshChannel *ch = build.owned(ids[kind], 0, kChannelPerParticle, components * 4, uint64_t(count));
    if (!ch)
      return ErrorCode(kContext, 2, "Cannot allocate channel \"%s\"", c.name);
    float *out = ch->as<float>();
    const int width = typeSize(c.type);
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t *src = records.data() + i * recordSize + c.offset;
      float v[3];
      for (int k = 0; k < components; ++k)
        v[k] = convert(c.type, src + k * width);
      if (kind == 0 || kind == 1) {
        Vector f = flip(Vector{v[0], v[1], v[2]}, parameters.axisFlip);
        if (kind == 1)
          f = {f.x * parameters.velocityScale, f.y * parameters.velocityScale, f.z * parameters.velocityScale};
        v[0] = f.x, v[1] = f.y, v[2] = f.z;
      } else if (kind == 2 && parameters.widthMultiplier != 1.0f) {
        v[0] *= parameters.widthMultiplier;
      }
      std::memcpy(out + i * components, v, size_t(components) * 4);
      const int64_t n = i + 1;
      if (n % stride == 0 && n / stride <= previewCount) {
        if (kind == 0)
          previewPositions[size_t(n / stride - 1)] = {v[0], v[1], v[2]};
        else if (kind == 2)
          previewSizes[size_t(n / stride - 1)] = v[0];
      }
    }
    if (kind == 0) {
      hasPosition = true;
      build.owned(35, 0, kChannelPerParticle, 4, uint64_t(count));
      MeshChannel *ids35 = particles.getChannel(35);
      if (ids35 && ids35->data)
        std::memset(ids35->data, 0, size_t(ids35->dataSize()));
    }
    hasSize |= kind == 2;
    hasColor |= kind == 3;
  }
  if (!hasPosition)
    return ErrorCode(kContext, 2, "Format error: no \"Position\" channel");
  if (!hasSize) {
    MeshChannel *ch = build.owned(31, 0, kChannelPerParticle, 4, uint64_t(count));
    if (ch)
      std::fill(ch->as<float>(), ch->as<float>() + count, parameters.widthMultiplier);
  }
  return {};
}

/// A particle whose position is not a finite number has no place: it is
/// dropped from every channel of the voxel (and from the preview), so that
/// no box is infinite or not a number. Returns the particles kept.
int64_t dropNonFiniteParticles(MeshVoxel &particles, int64_t count, std::vector<Vector> &previewPositions,
                               std::vector<float> &previewSizes) {
  const MeshChannel *position = particles.getChannel(kChParticles);
  const Vector *p = position->as<Vector>();
  int64_t first = -1;
  if (countNonFinitePositions(p, size_t(count), first) == 0)
    return count;
  std::vector<uint8_t> keep(static_cast<size_t>(count));
  for (size_t i = 0; i < keep.size(); ++i)
    keep[i] = isFinitePosition(p[i]) ? 1 : 0;
  int64_t kept = count;
  for (int c = 0; c < particles.numChannels; ++c) {
    MeshChannel &ch = particles.channels[c];
    if (ch.numElements == uint64_t(count) && ch.data)
      kept = int64_t(ch.numElements = uint32_t(keepMarkedRecords(static_cast<uint8_t *>(ch.data), size_t(count),
                                                                  ch.elementSize, keep)));
  }
  std::vector<uint8_t> keepPreview(previewPositions.size());
  for (size_t i = 0; i < keepPreview.size(); ++i)
    keepPreview[i] = isFinitePosition(previewPositions[i]) ? 1 : 0;
  keepMarked(previewSizes, keepPreview);
  keepMarked(previewPositions, keepPreview);
  return kept;
}

/// The preview voxel: the picked particles, their object table, sets data
/// and the exporter text.
std::unique_ptr<MeshVoxel> buildPreviewVoxel(const std::vector<Vector> &previewPositions,
                                             const std::vector<float> &previewSizes, int64_t previewCount,
                                             bool hasColor, const CharString &exportInfo) {
  auto preview = std::make_unique<MeshVoxel>();
  VoxelBuilder build(*preview);
  build.copy(kChParticles, 0, kChannelPerParticle, 12, previewPositions.size(), previewPositions.data());
  build.copy(31, 0, kChannelPerParticle, 4, previewSizes.size(), previewSizes.data());
  MeshObjectInfoTable table;
  table.addObject(MeshObjectInfo(1, CharString("particles")));
  table.setPreviewVertices(uint32_t(previewCount));
  table.setPreviewPrimitives(uint32_t(previewCount));
  table.setNumVoxels(2);
  build.objectTable(table, kChMeshObjects);
  DefaultMeshSetsData sets;
  sets.setDefaultShaderName();
  if (hasColor)
    sets.addColorSetName("Color");
  build.setsData(sets);
  build.exportInfo(exportInfo);
  return preview;
}

} // namespace

PrtInterface::PrtInterface() {
  ReaderSupport::emptyBox(particleBox_);
  ReaderSupport::emptyBox(previewBox_);
}

PrtInterface::~PrtInterface() { freeVoxels(); }

void PrtInterface::freeVoxels() {
  for (auto *v : {&particles_, &preview_})
    if (*v) {
      (*v)->freeData();
      v->reset();
    }
}

ErrorCode PrtInterface::init(const char *path, const PrtParameters &parameters) {
  if (!path)
    return ErrorCode(kContext, 1, "Cannot open file, invalid filename.\"");
  PFileStream file;
  if (ErrorCode err = ReaderSupport::openFile(path, kContext, "Cannot open file \"%s\"", file))
    return err;
  return init(file, path, parameters);
}

ErrorCode PrtInterface::init(PStream &source, const char *name, const PrtParameters &parameters) {
  StreamSource input(source, name);
  return read(input, parameters);
}

ErrorCode PrtInterface::initFromMemory(const std::vector<uint8_t> &bytes, const PrtParameters &parameters) {
  MemorySource input(bytes);
  return read(input, parameters);
}

ErrorCode PrtInterface::read(PrtSource &source, const PrtParameters &parameters) {
  using namespace ReaderSupport;
  freeVoxels();
  PrtLayout layout;
  if (ErrorCode err = readPrtHead(source, layout))
    return err;
  const int64_t count = layout.count, recordSize = layout.recordSize;
  const int64_t left = source.remaining();
  const uint64_t compressed = left < 0 ? UINT64_MAX / kMaxInflateRatio : uint64_t(left);
  if (count < 0 || (recordSize > 0 && uint64_t(count) > (compressed * kMaxInflateRatio + 1024) / uint64_t(recordSize)))
    return ErrorCode(kContext, 2, "Particle count %lld does not fit the file", static_cast<long long>(count));
  if (uint64_t(count) > UINT32_MAX)
    return ErrorCode(kContext, 2, "Particle count %lld is too large", static_cast<long long>(count));
  // A record of no bytes or fewer holds no particle data to inflate; the
  // converted channels cannot lie in it and are refused below.
  const uint64_t total = recordSize > 0 ? uint64_t(count) * uint64_t(recordSize) : 0;
  GrowingBytes records;
  if (ErrorCode err = inflateRecords(source, total, records))
    return err;

  // Preview stride; a limit of 0 takes no preview particles.
  const int64_t limit = std::max(0, parameters.previewParticles);
  int64_t stride = 1, previewCount = count;
  if (limit == 0) {
    previewCount = 0;
  } else if (count >= limit) {
    stride = count / limit;
    previewCount = count / stride;
  }
  std::vector<Vector> previewPositions(static_cast<size_t>(previewCount));
  std::vector<float> previewSizes(size_t(previewCount), parameters.widthMultiplier);

  auto voxel = std::make_unique<MeshVoxel>();
  bool hasColor = false;
  if (ErrorCode err = buildParticleChannels(layout, records, parameters, stride, previewCount, *voxel,
                                            previewPositions, previewSizes, hasColor))
    return err;
  const int64_t kept = dropNonFiniteParticles(*voxel, count, previewPositions, previewSizes);
  previewCount = int64_t(previewPositions.size());
  const Vector *positions = voxel->getChannel(kChParticles)->as<Vector>();
  const float *sizeData = voxel->getChannel(31)->as<float>();
  const Vector *velocityData = nullptr;
  if (MeshChannel *v = voxel->getChannel(32))
    velocityData = v->as<Vector>();
  emptyBox(particleBox_);
  emptyBox(previewBox_);
  growParticleBox(particleBox_, positions, sizeData, velocityData, kept);
  growParticleBox(previewBox_, previewPositions.data(), previewSizes.data(), nullptr, previewCount);
  std::unique_ptr<MeshVoxel> preview = buildPreviewVoxel(previewPositions, previewSizes, previewCount, hasColor, exportInfo_);
  voxel->voxelIndex = 0;
  preview->voxelIndex = 1;
  particles_ = std::move(voxel);
  preview_ = std::move(preview);
  return {};
}

float *PrtInterface::getVoxelBBox(float *buffer, int index) {
  ReaderSupport::copyBox(buffer, index ? previewBox_ : particleBox_);
  return buffer;
}

MeshVoxel *PrtInterface::getVoxel(int index, uint64_t *) {
  if (index == 0)
    return particles_.get();
  if (index == 1)
    return preview_.get();
  return nullptr;
}

bool PrtInterface::sniff(const uint8_t *head, size_t size) noexcept {
  static const uint8_t kSignature[8] = {0xC0, 'P', 'R', 'T', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(head, kSignature, 8) == 0;
}

} // namespace ZnUtils
