// Loading one voxel record: point-cloud level choice, the channels a view
// needs in one storage block, packed geometry at a fixed level, and motion
// within the frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "znutils/meshfile/ChannelData.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/PointCloud.h"
#include "znutils/meshfile/PointCloudCache.h"
#include "znutils/core/StreamIO.h"
#include "znutils/meshfile/VoxelLoadDetail.h"

namespace ZnUtils {

using namespace VoxelLoad;

namespace {

constexpr const char *kLoadContext = kContext;

// These are the channels of the plain mesh. load leaves them out when a point cloud is shown or
// when packed geometry supplies the mesh.
bool isMeshChannel(uint16_t id) {
  switch (id) {
  case kChVertices: case kChFaces: case kChNormals: case kChNormalFaces: case kChFaceInfo:
  case kChVelocities: case kChSetsData: case kChPointCloudInfo:
    return true;
  default:
    return (id >= 1000 && id < 1100) || (id >= 2000 && id < 2100);
  }
}

bool isPackedLevelChannel(uint16_t id) { return id >= kChPackedFirst && id <= kChPackedLast; }

ErrorCode seekTo(PStream *stream, uint64_t position) { return stream->Seek(static_cast<int64_t>(position)); }

} // namespace

ErrorCode VoxelLoad::allocateBlock(MeshVoxel &voxel, StorageBlock &block) {
  if (block.total > SIZE_MAX)
    return ErrorCode(kLoadContext, -1, "Voxel too large");
  // At least one byte is requested, because malloc(0) may return null and would look like a
  // failure.
  block.base = static_cast<uint8_t *>(std::malloc(block.total ? static_cast<size_t>(block.total) : 1));
  if (!block.base)
    return ErrorCode(kLoadContext, -1, "Out of memory for %llu bytes of voxel data",
                     static_cast<unsigned long long>(block.total));
  // The previous block is freed only once the new one exists. No channel may still point into it
  // at this time; load ensures that by replacing the table first.
  std::free(voxel.priv->decodeBuffer);
  voxel.priv->decodeBuffer = block.base;
  return {};
}

/// Channels of packed geometry at one fixed level: each base channel takes
/// the data and count of its level channel.
static ErrorCode decodePackedFixed(MeshVoxel &voxel, PStream *stream, const PositionMap &positions,
                                   StorageBlock &block, int level) {
  struct Pair {
    MeshChannel *base;
    MeshChannel *source;
  };
  // Sizes are collected in a first loop and data is read in a second, because the single block can
  // be allocated only when its full size is known.
  std::vector<Pair> pairs;
  for (int32_t i = 0; i < voxel.numChannels; ++i) {
    MeshChannel &c = voxel.channels[i];
    int partner = -1;
    // Each base channel has 64 consecutive ids for its levels. At level 2 vertices come from 30002
    // and channel 2001 from 30640 + 64 + 2 = 30706. Channels 1000 to 1099 have no levels and are
    // their own partner.
    switch (c.channelId) {
    case kChVertices: partner = 30000 + level; break;
    case kChFaces: partner = 30064 + level; break;
    case kChNormals: partner = 30128 + level; break;
    case kChNormalFaces: partner = 30192 + level; break;
    case kChFaceInfo: partner = 30256 + level; break;
    default:
      if (c.channelId >= 2000 && c.channelId < 2100)
        partner = 30640 + 64 * (c.channelId - 2000) + level;
      else if (c.channelId >= 1000 && c.channelId < 1100)
        partner = c.channelId;
    }
    if (partner < 0)
      continue;
    MeshChannel *source = partner == c.channelId ? &c : voxel.getChannel(static_cast<uint16_t>(partner));
    if (!source || !positions.count(source->channelId))
      return ErrorCode(kLoadContext, -1, "Packed voxel lacks channel %d for level %d", partner, level);
    // The swap has to come before dataSize() is used below, so that the space reserved and the
    // bytes read are those of the level and not of the base channel.
    if (source != &c)
      std::swap(c.numElements, source->numElements);
    pairs.push_back({&c, source});
    block.reserve(c.dataSize());
  }
  if (ErrorCode err = allocateBlock(voxel, block))
    return err;
  for (const Pair &p : pairs) {
    MeshChannel &c = *p.base;
    // The stored data is that of the level channel, with its own
    // compression flag: a level channel may be compressed where the base
    // channel is not.
    MeshChannel reading = c;
    reading.flags = (c.flags & ~uint32_t(kChannelCompressed)) | (p.source->flags & kChannelCompressed);
    reading.data = block.place(c.dataSize());
    if (ErrorCode err = seekTo(stream, positions.at(p.source->channelId)))
      return err;
    if (ErrorCode err = readChannelData(stream, reading, false))
      return err;
    // The channel now points into the shared block, so its ownership flag is cleared; freeing it
    // on its own would hand malloc a pointer from the middle of the block.
    c.freeData();
    c.data = reading.data;
    c.flags &= ~uint32_t(kChannelOwnsData);
  }
  return {};
}

// Works in two passes. The first walks the channel data to note positions and read the point-cloud
// levels; the second seeks back and reads only the channels chosen from that. The stream is then
// moved past the checksums, the table is sorted and vertices are moved by their velocities. An
// error in between returns at once and leaves the voxel partly filled.
ErrorCode MeshVoxel::load(PStream *stream, float frameFraction, const int32_t *packedLevel,
                          const float *lodScale, const uint8_t *decodeOption) {
  ErrorCode err;
  PositionMap positions;
  auto fail = [&](ErrorCode e) {
    e.push(kLoadContext, e.getCode(), "Error loading mesh voxel");
    return e;
  };

  MeshChannel *table = nullptr;
  int32_t count = 0;
  if ((err = readChannelHeaders(stream, table, count)))
    return fail(err);
  adoptChannels(table, count);

  const int64_t s = stream->getPosition();
  // -2 means the voxel has no point-cloud level channel, -1 that it has one but the mesh is used,
  // and 0 or more is the chosen level.
  pointCloudLevel = -2;
  numPointCloudLevels = 0;
  usePointCloud = false;

  // First pass: positions of every channel's data, the point-cloud levels.
  bool hasVertices = false;
  int highestMap = -1;
  MeshChannel *levelInfo = nullptr;
  for (int32_t i = 0; i < numChannels; ++i) {
    MeshChannel &c = channels[i];
    // The position is taken before readChannelData moves the stream on; the second pass seeks to
    // it directly.
    positions[c.channelId] = static_cast<uint64_t>(stream->getPosition());
    bool read = c.channelId == kChPointCloudInfo;
    if ((err = readChannelData(stream, c, !read)))
      return fail(err);
    if (c.channelId == kChVertices)
      hasVertices = true;
    if (c.channelId >= 1000 && c.channelId < 1000 + kMaxMapChannels)
      highestMap = std::max(highestMap, c.channelId - 1000);
    if (read)
      levelInfo = &c;
  }
  if (levelInfo) {
    numPointCloudLevels = static_cast<int32_t>(levelInfo->numElements);
    const uint8_t *info = static_cast<const uint8_t *>(levelInfo->data);
    auto area = [&](int32_t k) { return loadF32(info + size_t(k) * levelInfo->elementSize); };
    if (numPointCloudLevels == 0 || levelInfo->elementSize < 4 || !info) {
      // No usable levels: the mesh is shown.
      pointCloudLevel = -1;
    } else if (area(0) * 0.25f > pointSize) {
      usePointCloud = false;
      pointCloudLevel = -1;
    } else {
      // The first level whose value exceeds pointSize wins, with the last level as fallback. For
      // values 2, 5, 9 a pointSize of 3 picks level 1 and 10 picks level 2. At 0.4 the test above
      // already chose the mesh, as 2 * 0.25 = 0.5 is larger.
      pointCloudLevel = numPointCloudLevels - 1;
      for (int32_t k = 0; k < numPointCloudLevels; ++k)
        if (area(k) > pointSize) {
          pointCloudLevel = k;
          break;
        }
      usePointCloud = true;
    }
  }
  // Without vertices there is no mesh to fall back on, so the first point-cloud level is used
  // instead.
  if (!hasVertices && pointCloudLevel == -1 && numPointCloudLevels > 0) {
    pointCloudLevel = 0;
    usePointCloud = true;
  }
  // This is the highest map id plus one, gaps included: channels 1000 and 1003 give 4.
  const int32_t mapCount = highestMap + 1;
  if (usePointCloud) {
    delete pointCloudCache;
    pointCloudCache = new PointCloudCache;
    pointCloudCache->fileData = priv->fileData;
    pointCloudCache->numMapChannels = mapCount;
  }

  const MeshChannel *vertices = getChannel(kChVertices);
  // The number of packed levels is kept in the upper bits of the vertex channel's flags; fewer
  // than 2 means the mesh is not treated as packed.
  const int packedLevels = vertices ? static_cast<int>(vertices->flags >> kPackedLevelShift) : 0;
  const int wantedLevel = packedLevel ? *packedLevel : 0;
  // Without a view only a positive level asks for packed data. A chosen
  // point-cloud level does not stop the decode: the voxel then carries both.
  const bool packed = packedLevels >= 2 && (decodeContext || wantedLevel > 0);

  // End of the channel data, where the checksums begin. It is kept because the second pass leaves
  // the stream somewhere else.
  const int64_t e = stream->getPosition();
  if ((err = stream->Seek(s)))
    return fail(err);

  const int64_t c = pointCloudLevel, P = numPointCloudLevels, M = mapCount;
  // Decides which channels the second pass leaves unread. Disk UVW channels are stored level by
  // level with M per level: for M = 2 and level 1 of 3, offsets 2 and 3 are kept while 0, 1, 4 and
  // 5 are skipped.
  auto skipped = [&](uint16_t id) {
    if (isPackedLevelChannel(id))
      return true;
    if (usePointCloud) {
      for (int base : {kChDiskBase, kChDiskNormalBase, kChDiskMaterialBase})
        if (id >= base && id < base + P && id - base != c)
          return true;
      if (id >= kChDiskUVWBase && id < kChDiskUVWBase + P * M &&
          !(id >= kChDiskUVWBase + c * M && id < kChDiskUVWBase + (c + 1) * M))
        return true;
    }
    return (usePointCloud || packed) && isMeshChannel(id);
  };

  // The reserving loop and the reading loop below must use the same skipped test, or more data
  // would be placed than the block was sized for.
  StorageBlock block;
  for (int32_t i = 0; i < numChannels; ++i)
    if (!skipped(channels[i].channelId))
      block.reserve(channels[i].dataSize());
  if (packed && decodeContext) {
    if ((err = decodePackedView(*this, stream, positions, block, packedLevels, lodScale ? *lodScale : 1.0f,
                                decodeOption ? *decodeOption : 0)))
      return fail(err);
  } else if (packed) {
    // The block already includes the sizes of the unskipped channels, and decodePackedFixed adds
    // its own before allocating. A level that is too high is limited to the last one: 9 with 4
    // levels becomes 3.
    if ((err = decodePackedFixed(*this, stream, positions, block,
                                 std::min(wantedLevel, packedLevels - 1))))
      return fail(err);
  } else if ((err = allocateBlock(*this, block))) {
    return fail(err);
  }
  for (int32_t i = 0; i < numChannels; ++i) {
    MeshChannel &ch = channels[i];
    if (skipped(ch.channelId))
      continue;
    // The point-cloud level channel already has data from the first pass; that copy is released
    // here before the channel is read again into the block.
    ch.freeData();
    ch.flags &= ~uint32_t(kChannelOwnsData);
    ch.data = block.place(ch.dataSize());
    if ((err = seekTo(stream, positions.at(ch.channelId))) || (err = readChannelData(stream, ch, false)))
      return fail(err);
  }
  // Once decoded, the packed level data is no longer needed. The records stay in the table without
  // data.
  if (packed)
    for (int32_t i = 0; i < numChannels; ++i)
      if (isPackedLevelChannel(channels[i].channelId))
        channels[i].freeData();

  // Checksums are read and not compared.
  if ((err = stream->Seek(e)))
    return fail(err);
  // There are four bytes per channel. Reading them leaves the stream just after this voxel's
  // record.
  if (numChannels > 0) {
    std::vector<uint8_t> sums(size_t(numChannels) * 4);
    if ((err = stream->ReadBuffer(sums.data(), static_cast<int32_t>(sums.size()))))
      return fail(err);
  }
  // Sorting waits until here because it moves records, and levelInfo and vertices point into the
  // table. Both are stale from now on, so the code below looks its channels up again.
  sortChannels();

  // Point clouds and packed meshes are left out, since the velocity channel is among those skipped
  // for them. Otherwise each coordinate moves by velocity times fraction: 2 with velocity 4 and
  // fraction 0.25 becomes 3.
  if (!usePointCloud && !packed && std::fabs(frameFraction) > 0.000001f) {
    MeshChannel *pos = getChannel(kChVertices);
    const MeshChannel *vel = getChannel(kChVelocities);
    if (pos && vel && pos->data && vel->data && pos->elementSize >= 12 && vel->elementSize >= 12) {
      // The smaller count guards against channels of different length; vertices without a velocity
      // stay where they are.
      uint32_t n = std::min(pos->numElements, vel->numElements);
      auto *pb = static_cast<uint8_t *>(pos->data);
      auto *vb = static_cast<const uint8_t *>(vel->data);
      for (uint32_t v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k) {
          uint8_t *pp = pb + size_t(v) * pos->elementSize + 4 * k;
          storeF32(pp, loadF32(pp) + loadF32(vb + size_t(v) * vel->elementSize + 4 * k) * frameFraction);
        }
    }
  }
  return {};
}

} // namespace ZnUtils
