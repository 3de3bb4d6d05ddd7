#pragma once
// Voxel fixtures: channel builders, a mesh voxel and a preview voxel, an
// in-memory mesh source, and a little-endian reader and patcher of file
// bytes at given offsets.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnTest {

using namespace ZnUtils;

/// Little-endian reads from a byte vector, checked with at().
struct Bytes {
  const std::vector<uint8_t> &b;
  uint32_t u32(size_t at) const {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
  }
  uint16_t u16(size_t at) const { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
  uint64_t u64(size_t at) const { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; }
  float f32(size_t at) const {
    uint32_t u = u32(at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
};

inline void putU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.at(at + i) = uint8_t(v >> (8 * i));
}
inline void putU64(std::vector<uint8_t> &b, size_t at, uint64_t v) {
  putU32(b, at, uint32_t(v));
  putU32(b, at + 4, uint32_t(v >> 32));
}

/// Adds a channel with a copy of the given bytes (owned).
inline MeshChannel *addBytes(MeshVoxel &v, uint16_t id, uint32_t elementSize, uint32_t count,
                             const void *data, uint16_t dep = 0, uint32_t flags = 0) {
  MeshChannel *c = v.addChannel();
  c->init(elementSize, count, id, dep, flags, 1);
  if (uint64_t(elementSize) * count != 0)
    std::memcpy(c->data, data, size_t(elementSize) * count);
  return c;
}
template <class T>
MeshChannel *addArray(MeshVoxel &v, uint16_t id, uint32_t elementSize, const std::vector<T> &values,
                      uint16_t dep = 0, uint32_t flags = 0) {
  uint32_t count = uint32_t(values.size() * sizeof(T) / elementSize);
  return addBytes(v, id, elementSize, count, values.data(), dep, flags);
}

inline std::vector<uint8_t> channelBytes(const MeshChannel *c) {
  const auto *p = static_cast<const uint8_t *>(c->data);
  return std::vector<uint8_t>(p, p + c->dataSize());
}

/// A mesh voxel: 4 vertices (48 bytes, compressed), 2 triangles (24 bytes),
/// velocities and a 12-byte map value channel (raw).
inline std::unique_ptr<MeshVoxel> makeMeshVoxel(float shift = 0.0f) {
  auto v = std::make_unique<MeshVoxel>();
  addArray<float>(*v, kChVertices, 12, {shift, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kChFaces, kChannelPerVertex);
  addArray<uint32_t>(*v, kChFaces, 12, {0, 1, 2, 2, 1, 3}, 0, kChannelFaces);
  addArray<float>(*v, kChVelocities, 12, {2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0}, kChFaces, kChannelPerVertex);
  addArray<float>(*v, 1000, 12, {0.5f, 0.5f, 0}, 2000, kChannelPerVertex);
  return v;
}

/// A preview voxel with sets data (8), object information (12) and the
/// exporter text (39).
inline std::unique_ptr<MeshVoxel> makePreviewVoxel() {
  auto v = std::make_unique<MeshVoxel>();
  addArray<float>(*v, kChVertices, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, kChFaces, kChannelPerVertex);
  addArray<uint32_t>(*v, kChFaces, 12, {0, 1, 2}, 0, kChannelFaces);
  // Sets: no UV, no colour sets, marker 1, one shader "m".
  std::vector<uint8_t> sets = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'm'};
  addBytes(*v, kChSetsData, uint32_t(sets.size()), 1, sets.data(), 0, kChannelSets);
  std::vector<uint8_t> objects(24, 0); // an object table without objects
  addBytes(*v, kChMeshObjects, uint32_t(objects.size()), 1, objects.data(), 0, kChannelBlock);
  v->addChannel()->initString(kChExportInfo, "built today; tessaconv in.ply out.znmesh");
  return v;
}

/// An in-memory source holding voxels with their boxes and flags.
class MemorySource : public MeshInterface {
public:
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  void add(std::unique_ptr<MeshVoxel> v, uint32_t flags, MeshBBox box = MeshBBox{}) {
    voxels.push_back(std::move(v));
    flagsOf.push_back(flags);
    boxes.push_back(box);
  }
  int getNumVoxels() override { return int(voxels.size()); }
  float *getVoxelBBox(float *buffer, int i) override {
    boxes[i].toFloats(buffer);
    return buffer;
  }
  uint32_t getVoxelFlags(int i) override { return flagsOf[i]; }
  MeshVoxel *getVoxel(int i, uint64_t *) override {
    ++gets;
    return voxels[i].get();
  }
  void releaseVoxel(MeshVoxel *, uint64_t *) override { ++releases; }

  std::vector<std::unique_ptr<MeshVoxel>> voxels;
  std::vector<uint32_t> flagsOf;
  std::vector<MeshBBox> boxes;
  int gets = 0, releases = 0;
};

inline MeshBBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
  MeshBBox b;
  b.pmin[0] = x0, b.pmin[1] = y0, b.pmin[2] = z0;
  b.pmax[0] = x1, b.pmax[1] = y1, b.pmax[2] = z1;
  return b;
}

/// The usual two-voxel source: a mesh voxel and a preview voxel.
inline std::unique_ptr<MemorySource> makeSource() {
  auto s = std::make_unique<MemorySource>();
  s->add(makeMeshVoxel(), kVoxelMesh, box(0, 0, 0, 1, 1, 0));
  s->add(makePreviewVoxel(), kVoxelPreview, box(0, 0, 0, 1, 1, 0));
  return s;
}

} // namespace ZnTest
