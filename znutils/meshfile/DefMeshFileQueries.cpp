// Settings and queries of the znmesh reader: visibility, point sizes, ids,
// set resolution, first frame and primitive counts.
#include <cstring>

#include "znutils/meshfile/ChannelData.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/StreamIO.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {

// Asks the source for a size at the centre of each voxel box of the current frame: pmin 2 and pmax
// 6 give 4 on that axis, and the fourth component stays 0. loadVoxel copies the slot's size into
// the voxel, so this has to run before the voxels are loaded.
void DefMeshFile::computePointSizes(PointSizeSource *source) {
  pointSizeSource_ = source;
  if (!source || frames_.empty() || size_t(currentFrame_) >= frames_.size())
    return;
  Frame &frame = frames_[currentFrame_];
  for (uint32_t i = 0; i < frame.count; ++i) {
    VoxelSlot &s = frame.slots[i];
    float centre[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k)
      centre[k] = (s.bbox.pmin[k] + s.bbox.pmax[k]) * 0.5f;
    s.pointSize = source->queryPointSize(centre);
  }
}

void DefMeshFile::setVoxelVisibility(const MeshBitSet &bits) {
  if (frames_.empty() || size_t(currentFrame_) >= frames_.size())
    return;
  Frame &frame = frames_[currentFrame_];
  // A selection with fewer bits than the frame has voxels is ignored as a whole: 8 bits for 10
  // voxels change no flag.
  if (frame.count == 0 || bits.bitCount < 0 || uint32_t(bits.bitCount) < frame.count)
    return;
  for (uint32_t i = 0; i < frame.count; ++i) {
    // A set bit shows the voxel, a clear one hides it; testBit also gives false for bits beyond
    // the bytes supplied, which hides those voxels.
    if (testBit(bits, i))
      frame.slots[i].flags &= ~uint32_t(kVoxelHidden);
    else
      frame.slots[i].flags |= kVoxelHidden;
  }
}

// Uses the settings only to hand out the first frame stored in the preview voxel; without that
// voxel or channel the caller's value stays unchanged.
void DefMeshFile::setSettings(MeshFileSettings *settings) {
  if (!settings || !settings->firstFrameOut)
    return;
  MeshVoxel *preview = findPreviewVoxel(this);
  if (!preview)
    return;
  const MeshChannel *c = preview->getChannel(kChFirstFrame);
  // loadF32 reads four bytes, so a shorter channel is passed over.
  if (c && c->data && c->dataSize() >= 4)
    *settings->firstFrameOut = loadF32(static_cast<const uint8_t *>(c->data));
  releaseVoxel(preview, nullptr);
}

// Without a map, ids pass through unchanged. With one, the id is an index into it and anything
// outside gives 0: for a map of 5, 7, 9, id 1 gives 7 and id 3 gives 0.
int32_t DefMeshFile::mapId(int32_t id) {
  if (idMap_.count == 0)
    return id;
  return (id >= 0 && id < idMap_.count) ? idMap_[id] : 0;
}

// The caller must hold setsLock_. Releasing the preview voxel can take loadLock_ as well, so the
// order is setsLock_ first; code that holds loadLock_ must not ask for sets.
void DefMeshFile::loadSets() {
  if (setsLoaded_)
    return;
  if (setResolver_) {
    if (MeshVoxel *preview = findPreviewVoxel(this)) {
      const MeshChannel *c = preview->getChannel(kChSetsData);
      if (c && c->data) {
        setsData_.clear();
        (void)setsData_.load(c->data, c->dataSize());
        setResolutions_.clear();
        // The sets resolved are the materials, by material id.
        for (int32_t id : setsData_.getShaderIds())
          if (const char *name = setsData_.getSetName(kSetShader, id))
            setResolutions_[id] = setResolver_->resolveSetName(name);
      }
      releaseVoxel(preview, nullptr);
    }
  }
  // Set even when there was no resolver or preview voxel, so the search is not repeated on every
  // call; setCurrentFrame clears it.
  setsLoaded_ = true;
}

// Returns only the value with an empty name; an id that was not resolved gives a default result.
SetResolution DefMeshFile::resolveSet(int setId) {
  std::lock_guard<std::mutex> hold(setsLock_);
  loadSets();
  if (setResolver_) {
    auto it = setResolutions_.find(setId);
    if (it != setResolutions_.end())
      return {CharString(), it->second.value};
  }
  return {};
}

int DefMeshFile::findSetByName(const char *name) {
  std::lock_guard<std::mutex> hold(setsLock_);
  return setsData_.findSetByName(name);
}

int DefMeshFile::getSetIndex(int type, const char *name) {
  std::lock_guard<std::mutex> hold(setsLock_);
  return setsData_.getSetIndex(type, name);
}

// Finds the count without loading the voxel: from memory if it is already there, otherwise from
// the channel headers in the file, reading only the instance list as data.
int32_t DefMeshFile::getVoxelPrimitiveCount(int index, int32_t *visibleInstances) {
  VoxelSlot *s = slot(index);
  if (!s)
    return 0;
  // -1 means not counted yet, so a count of 0 is remembered too. The early returns below, for a
  // failed seek or channel count, store nothing and the next call tries again.
  if (s->primitiveCount != -1) {
    if (visibleInstances)
      *visibleInstances = s->visibleInstances;
    return s->primitiveCount;
  }
  uint16_t countId = 0;
  bool hasCountChannel = true;
  // The order decides when several kinds are flagged: a voxel with both hair and mesh flags is
  // counted by its strands.
  if (s->flags & kVoxelParticles)
    countId = kChParticles;
  else if (s->flags & kVoxelHair)
    countId = kChHairStrands;
  else if (s->flags & kVoxelMesh)
    countId = kChFaces;
  else
    hasCountChannel = false;

  // Protects the stream position from concurrent loads. The lock must be recursive, as
  // getTotalPrimitiveCount already holds it and release may take it again.
  std::lock_guard<std::recursive_mutex> hold(loadLock_);
  int32_t count = 0;
  std::vector<uint32_t> instances;
  bool instancesKnown = false;

  // A loaded voxel is read while holding a user of it, so that a release
  // elsewhere cannot free it meanwhile.
  uint32_t old = s->useState.fetch_add(1);
  if ((old & VoxelSlot::kLoaded) && s->voxel) {
    MeshVoxel *v = s->voxel;
    if (hasCountChannel)
      if (const MeshChannel *c = v->getChannel(countId))
        count = static_cast<int32_t>(c->numElements);
    if (const MeshChannel *c = v->getChannel(kChInstanceList); c && c->data && c->elementSize >= 4) {
      for (uint32_t i = 0; i < c->numElements; ++i)
        instances.push_back(loadU32(static_cast<const uint8_t *>(c->data) + size_t(i) * c->elementSize));
      instancesKnown = true;
    }
    // A plain decrement would not do here: if the other users left meanwhile, this is the last one
    // and has to free the voxel.
    release(s, nullptr);
  } else {
    // Here a decrement is enough, because loading needs the lock held here and so cannot complete
    // in between.
    s->useState.fetch_sub(1);
    if (stream_->Seek(static_cast<int64_t>(s->offset)))
      return 0;
    uint32_t n = 0;
    if (readU32(stream_.get(), &n))
      return 0;
    // The headers one by one: a record cut short still gives the count of
    // a header read before the cut.
    std::vector<MeshChannel> headers;
    bool allHeaders = true;
    // n is not checked against the file, so nothing is reserved for it; the list grows only with
    // headers actually read, and a count that is too large ends at the first failed read.
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t bytes[kChannelHeaderSize];
      if (stream_->ReadBuffer(bytes, kChannelHeaderSize)) {
        allHeaders = false;
        break;
      }
      headers.push_back(decodeChannelHeader(bytes));
    }
    int32_t instanceAt = -1;
    for (size_t i = 0; i < headers.size(); ++i) {
      if (hasCountChannel && headers[i].channelId == countId && count == 0)
        count = static_cast<int32_t>(headers[i].numElements);
      if (headers[i].channelId == kChInstanceList && instanceAt < 0)
        instanceAt = static_cast<int32_t>(i);
    }
    // A channel whose size does not fit the format cannot be read past.
    for (int32_t i = 0; i <= instanceAt; ++i)
      if (headers[size_t(i)].dataSize() > UINT32_MAX)
        instanceAt = -1;
    // Channel data follows the last header in header order, so its start is known only if all
    // headers were read. With the list at position 2, channels 0 and 1 are passed over and 2 is
    // read.
    if (instanceAt >= 0 && allHeaders) {
      bool ok = true;
      for (int32_t i = 0; i < instanceAt && ok; ++i)
        ok = !readChannelData(stream_.get(), headers[i], true);
      MeshChannel &list = headers[instanceAt];
      if (ok && !readChannelData(stream_.get(), list, false) && list.data && list.elementSize >= 4) {
        for (uint32_t i = 0; i < list.numElements; ++i)
          instances.push_back(loadU32(static_cast<const uint8_t *>(list.data) + size_t(i) * list.elementSize));
        instancesKnown = true;
      }
      // The list had no buffer of its own, so readChannelData gave it an owned one, which is freed
      // here once the indices are copied.
      list.freeData();
    }
  }
  // Stored even if the instance list could not be read; visibleInstances then keeps its earlier
  // value, 0 at first.
  s->primitiveCount = count;
  if (instancesKnown) {
    const Frame &frame = frames_[currentFrame_];
    int32_t visible = 0;
    // An index outside the frame counts as visible. For the list 2, 3, 12 in a frame of 10 voxels
    // with 3 hidden, the result is 2.
    for (uint32_t idx : instances)
      if (idx >= frame.count || !(frame.slots[idx].flags & kVoxelHidden))
        ++visible;
    s->visibleInstances = visible;
  }
  if (visibleInstances)
    *visibleInstances = s->visibleInstances;
  return count;
}

uint32_t DefMeshFile::getTotalPrimitiveCount(uint32_t kindMask) {
  if (frames_.empty() || size_t(currentFrame_) >= frames_.size())
    return 0;
  // Held over the whole pass, so no other thread moves the stream between voxels.
  std::lock_guard<std::recursive_mutex> hold(loadLock_);
  Frame &frame = frames_[currentFrame_];
  uint32_t total = 0;
  for (uint32_t i = 0; i < frame.count; ++i) {
    uint32_t flags = frame.slots[i].flags;
    // Instances are left out because they are counted through the instance list of their source. A
    // hidden voxel is skipped unless it is such a source, whose visible copies still count.
    if (!(flags & kindMask) || (flags & kVoxelInstance) ||
        (flags & (kVoxelHidden | kVoxelInstanceSource)) == kVoxelHidden)
      continue;
    int32_t visible = 0;
    int32_t count = getVoxelPrimitiveCount(static_cast<int>(i), &visible);
    // The voxel itself counts once if it is visible, plus once per visible instance: 100 faces
    // with 3 visible instances add 400, or 300 if the source is hidden.
    uint32_t copies = ((flags & kVoxelHidden) ? 0u : 1u) + static_cast<uint32_t>(visible);
    total += copies * static_cast<uint32_t>(count);
  }
  return total;
}

} // namespace ZnUtils
