#pragma once
// Disk levels of a mesh voxel: an octree over the voxel's bounding cube in
// which every occupied cell of every level gives one disk.

#include <cstdint>
#include <mutex>
#include <vector>

#include "znutils/core/SequenceST.h"

namespace ZnUtils {

/// One disk, also the 32-byte element of channels 100 + L.
struct Disk {
  float normal[3];
  float centre[3];
  float radius;
  int32_t triangle;
};

struct OctreeDisk {
  Disk disk;
  int32_t level;
};

struct TriDataInd {
  int32_t i0, i1, i2;
  int32_t faceIndex;
};

/// Triangles of a voxel from which disks are extracted.
class PCTriProcessor {
public:
  virtual ~PCTriProcessor() = default;
  /// One item per face of the vertex indices; false when an index is out of range.
  bool init(const int32_t *faces, int32_t numFaces, const float *verts, int32_t numVerts);

  std::vector<TriDataInd> items;
  float bbox[6];
  int32_t count = 0;
  const float *verts = nullptr;
};

/// The octree and the disk storage its extraction fills.
class DiskExtractOctree {
public:
  static constexpr int kMaxLevels = 8;
  static constexpr size_t kDiskBlock = 20000;

  virtual ~DiskExtractOctree() = default;
  void build(const PCTriProcessor &processor, float pointSize);
  /// Frees the disks and level counts under diskLock.
  void freeDisks();
  uint64_t diskBytes();

  int32_t numLevels = -1;
  std::vector<int32_t> levelCounts;
  float box[6] = {0, 0, 0, 0, 0, 0};
  std::mutex diskLock;
  /// Blocks of 20000 disks that never move, in depth-first order.
  SequenceST<OctreeDisk> disks{20000};
  int32_t itemCount = 0;

private:
  void extract(const PCTriProcessor &processor, const float *cellMin, float side, int level,
               const std::vector<const TriDataInd *> &candidates);
};

using PointCloud = DiskExtractOctree;

/// Clips triangle abc against the cell [cmin, cmax]; returns the vertex
/// count of the clipped polygon (at most 9) written to out.
int clipTriangleToCell(const float *a, const float *b, const float *c, const float *cmin,
                       const float *cmax, float (*out)[3]);

} // namespace ZnUtils
