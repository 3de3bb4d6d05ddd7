/*
 * Serves voxels held in memory, frame by frame, through the mesh source interface. addVoxel fills
 * the frames, setCurrentFrame picks one, and the voxel queries all go through entry, which checks
 * the index against that frame. The source owns its voxels and releasing one does nothing, so a
 * pointer stays usable while its entry exists.
 */
#include "tessaconv/MemoryMeshSource.h"

#include <cmath>
#include <cstring>

namespace ZnUtils {

// frame must not be negative. Adding to frame 3 of an empty source also creates empty frames 0 to
// 2. The returned reference survives later additions because the voxel lives on the heap.
MeshVoxel &MemoryMeshSource::addVoxel(int frame, uint32_t flags, const MeshBBox &box) {
  if (frames.size() <= static_cast<size_t>(frame))
    frames.resize(static_cast<size_t>(frame) + 1);
  Entry e;
  e.voxel = std::make_unique<MeshVoxel>();
  e.box = box;
  e.flags = flags;
  frames[static_cast<size_t>(frame)].push_back(std::move(e));
  return *frames[static_cast<size_t>(frame)].back().voxel;
}

// Time 2.9 selects frame 2; times outside the range select frame 0.
void MemoryMeshSource::setCurrentFrame(float time) {
  const int f = static_cast<int>(std::floor(time));
  current = (f >= 0 && f < getNumFrames()) ? f : 0;
}

int MemoryMeshSource::getNumVoxels() {
  return frames.empty() ? 0 : static_cast<int>(frames[static_cast<size_t>(current)].size());
}

MemoryMeshSource::Entry *MemoryMeshSource::entry(int index) {
  if (index < 0 || index >= getNumVoxels())
    return nullptr;
  return &frames[static_cast<size_t>(current)][static_cast<size_t>(index)];
}

float *MemoryMeshSource::getVoxelBBox(float *buffer, int index) {
  const Entry *e = entry(index);
  (e ? e->box : MeshBBox{}).toFloats(buffer);
  return buffer;
}

uint32_t MemoryMeshSource::getVoxelFlags(int index) {
  const Entry *e = entry(index);
  return e ? e->flags : 0;
}

MeshVoxel *MemoryMeshSource::getVoxel(int index, uint64_t *) {
  Entry *e = entry(index);
  return e ? e->voxel.get() : nullptr;
}

MeshBBox vertexBox(const MeshVoxel &voxel) {
  MeshBBox box;
  const MeshChannel *c = voxel.getChannel(kChVertices);
  if (!c || !c->data || c->elementSize < 12)
    return box;
  for (uint32_t i = 0; i < c->numElements; ++i) {
    float p[3];
    std::memcpy(p, static_cast<const uint8_t *>(c->data) + uint64_t(i) * c->elementSize, 12);
    box.extend(p);
  }
  return box;
}

} // namespace ZnUtils
