/*
 * Owns the channel table of a voxel together with the buffers, point cloud and attachment that go
 * with it, and answers queries on them by channel id. The table comes from addChannel,
 * allocateChannels or adoptChannels, and each of these marks it unsorted. getChannel then scans it
 * until sortChannels has run, after which it uses a binary search. freeData releases what the
 * voxel holds, whereas reset only forgets the pointers, so a filled voxel has to go through
 * freeData first.
 */
#include "znutils/meshfile/MeshVoxel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/PointCloud.h"
#include "znutils/meshfile/PointCloudCache.h"

namespace ZnUtils {

namespace {
constexpr uint64_t kVoxelBaseBytes = 1320;
constexpr uint64_t kChannelRecordBytes = 24;
} // namespace

// priv has to exist before reset, which writes through it.
MeshVoxel::MeshVoxel() : priv(std::make_unique<MeshVoxelPrivate>()) { reset(); }

MeshVoxel::MeshVoxel(const MeshVoxel &) : MeshVoxel() {}

MeshVoxel &MeshVoxel::operator=(const MeshVoxel &other) {
  if (this != &other) {
    // The old contents are released and nothing is taken from other. Replacing priv also discards
    // fileData and the mutex, so no thread may hold getLock() during an assignment.
    freeData();
    priv = std::make_unique<MeshVoxelPrivate>();
    reset();
  }
  return *this;
}

MeshVoxel::~MeshVoxel() {
  // This must run while priv is still alive: decodeBuffer is a raw malloc'ed pointer that the
  // destructor of MeshVoxelPrivate does not free.
  freeData();
  priv.reset();
}

void MeshVoxel::releaseChannelTable() noexcept {
  delete[] channels;
  channels = nullptr;
  channelCapacity_ = 0;
}

void MeshVoxel::releasePointCloud() noexcept {
  if (pointCloud) {
    pointCloud->freeDisks();
    delete pointCloud;
    pointCloud = nullptr;
  }
  delete pointCloudCache;
  pointCloudCache = nullptr;
}

void MeshVoxel::reset() {
  // The table is dropped without freeing: the caller freed it or it was
  // never there.
  channels = nullptr;
  channelCapacity_ = 0;
  numChannels = 0;
  channelsSorted = 0;
  priv->attachment.reset();
  priv->prepared.clear();
  decodeContext = nullptr;
  usePointCloud = false;
  pointCloudLevel = -1;
  numPointCloudLevels = 0;
  pointSize = 0.0f;
  pointCloud = nullptr;
  pointCloudCache = nullptr;
  timeSample = 0;
  frameIndex = kNoFrame;
}

void MeshVoxel::freeData() {
  if (priv) {
    // Channels filled by load point into this one block and have kChannelOwnsData cleared, so the
    // block is freed here once and not per channel.
    std::free(priv->decodeBuffer);
    priv->decodeBuffer = nullptr;
    priv->attachment.reset();
    priv->prepared.clear();
  }
  for (int32_t i = 0; i < numChannels; ++i)
    channels[i].freeData();
  releaseChannelTable();
  numChannels = 0;
  channelsSorted = 0;
  pointCloudLevel = -1;
  numPointCloudLevels = 0;
  releasePointCloud();
}

MeshChannel *MeshVoxel::getChannel(uint16_t id) const {
  if (numChannels <= 0 || !channels)
    return nullptr;
  if (!channelsSorted) {
    for (int32_t i = 0; i < numChannels; ++i)
      if (channels[i].channelId == id)
        return &channels[i];
    return nullptr;
  }
  // The loop keeps channels[lo].channelId <= id < channels[hi].channelId, with -1 and numChannels
  // as bounds outside the table. For ids 0, 2, 8 and a search for 2, mid 1 moves lo to 1, mid 2
  // moves hi to 2, and lo holds the match.
  int32_t lo = -1, hi = numChannels;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (id >= channels[mid].channelId)
      lo = mid;
    else
      hi = mid;
  }
  return (lo != -1 && channels[lo].channelId == id) ? &channels[lo] : nullptr;
}

// Sorting moves the records themselves, so a MeshChannel pointer obtained earlier may refer to a
// different channel afterwards.
void MeshVoxel::sortChannels() {
  if (numChannels > 0)
    std::sort(channels, channels + numChannels,
              [](const MeshChannel &a, const MeshChannel &b) { return a.channelId < b.channelId; });
  channelsSorted = 1;
}

MeshChannel *MeshVoxel::addChannel() {
  if (numChannels == INT32_MAX)
    return nullptr;
  if (numChannels >= channelCapacity_) {
    // Capacity starts at 8 and doubles, limited to INT32_MAX. Growth replaces the table, which
    // invalidates earlier MeshChannel pointers; if the allocation fails the old table stays as it
    // was.
    int64_t cap = std::max<int64_t>(8, int64_t(channelCapacity_) * 2);
    cap = std::min<int64_t>(cap, INT32_MAX);
    auto *fresh = new (std::nothrow) MeshChannel[static_cast<size_t>(cap)];
    if (!fresh)
      return nullptr;
    std::copy(channels, channels + numChannels, fresh);
    delete[] channels;
    channels = fresh;
    channelCapacity_ = static_cast<int32_t>(cap);
  }
  // The new id may break the order, and a binary search over unsorted records could miss a
  // channel.
  channelsSorted = 0;
  channels[numChannels] = MeshChannel{};
  return &channels[numChannels++];
}

bool MeshVoxel::allocateChannels(int32_t n) {
  for (int32_t i = 0; i < numChannels; ++i)
    channels[i].freeData();
  releaseChannelTable();
  numChannels = 0;
  channelsSorted = 0;
  // The old table is already gone here. Zero is a valid request for an empty table, while a
  // negative count reports false.
  if (n <= 0)
    return n == 0;
  channels = new (std::nothrow) MeshChannel[static_cast<size_t>(n)];
  if (!channels)
    return false;
  channelCapacity_ = n;
  numChannels = n;
  return true;
}

void MeshVoxel::adoptChannels(MeshChannel *table, int32_t n) {
  // The old table is deleted first, so the new one must not be the table the voxel already holds.
  // Capacity equals the count, which makes the next addChannel reallocate.
  allocateChannels(0);
  channels = table;
  numChannels = table ? n : 0;
  channelCapacity_ = numChannels;
}

void *MeshVoxel::getVerticesData() const {
  const MeshChannel *c = getChannel(kChVertices);
  return c ? c->data : nullptr;
}

void *MeshVoxel::getFacesData() const {
  const MeshChannel *c = getChannel(kChFaces);
  return c ? c->data : nullptr;
}

uint32_t MeshVoxel::getNumFaces() const {
  const MeshChannel *c = getChannel(kChFaces);
  return c ? c->numElements : 0;
}

uint32_t MeshVoxel::getNumHairStrands() const {
  const MeshChannel *c = getChannel(kChHairStrands);
  return c ? c->numElements : 0;
}

uint32_t MeshVoxel::getNumParticles() const {
  const MeshChannel *c = getChannel(kChParticles);
  return c ? c->numElements : 0;
}

uint64_t MeshVoxel::getMemUsage() const {
  uint64_t bytes = kVoxelBaseBytes;
  for (int32_t i = 0; i < numChannels; ++i) {
    bytes += kChannelRecordBytes;
    // Channels without data add only their record size. decodeBuffer is not added separately,
    // because the channels placed in it are counted here.
    if (channels[i].data)
      bytes += channels[i].dataSize();
  }
  if (priv && priv->attachment)
    if (const MemoryReport *r = priv->attachment->getMemoryReport())
      bytes += r->getByteCount();
  if (pointCloud)
    bytes += pointCloud->diskBytes() + 8ull * static_cast<uint64_t>(pointCloud->itemCount);
  if (pointCloudCache && pointCloudCache->cache && pointCloudCache->cache->tree)
    bytes += pointCloudCache->cache->tree->getMemUsage();
  return bytes;
}

MeshVoxel *findPreviewVoxel(MeshInterface *source) {
  for (int i = source->getNumVoxels() - 1; i >= 0; --i)
    if (source->getVoxelFlags(i) & kVoxelPreview)
      return source->getVoxel(i, nullptr);
  return nullptr;
}

} // namespace ZnUtils
