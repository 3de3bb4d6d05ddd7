#pragma once
// On-disk constants of the znmesh file and the box type of its voxel table.

#include <cstdint>

namespace ZnUtils {

inline constexpr char kMeshMagic[7] = {'z', 'n', 'm', 'e', 's', 'h', 0};
inline constexpr char kOldMeshMagic[4] = {'z', 'u', 'n', 'o'};
inline constexpr uint32_t kMeshVersion = 4096;
inline constexpr int kVoxelTableEntrySize = 36;
inline constexpr int kChannelHeaderSize = 16;
/// Channels larger than this many bytes are stored zlib-compressed.
inline constexpr uint32_t kCompressThreshold = 16;
inline constexpr float kEmptyBoxMin = 1e20f;
inline constexpr float kEmptyBoxMax = -1e20f;

/// Voxel flags (the u32 of a voxel table entry).
enum VoxelFlags : uint32_t {
  kVoxelMesh = 0x1,
  kVoxelPreview = 0x2,
  kVoxelHair = 0x4,
  kVoxelParticles = 0x10,
  kVoxelInstanceSource = 0x20000000,
  kVoxelInstance = 0x40000000,
  kVoxelHidden = 0x80000000u,
};

/// Channel flag bits.
enum ChannelFlags : uint32_t {
  kChannelPerVertex = 0x1,
  kChannelFaces = 0x2,
  kChannelBlock = 0x4,
  kChannelPerFace = 0x8,
  kChannelCompressed = 0x10,
  kChannelSets = 0x20,
  kChannelPerDisk = 0x40,
  kChannelPointCloudInfo = 0x80,
  kChannelOwnsData = 0x400,
  kChannelPerStrand = 0x800,
  kChannelStrandCounts = 0x1000,
  kChannelPerParticle = 0x2000,
};
inline constexpr int kPackedLevelShift = 26;

/// Channel ids used by this library.
enum ChannelId : uint16_t {
  kChVertices = 0,
  kChFaces = 1,
  kChNormals = 4,
  kChNormalFaces = 5,
  kChFaceInfo = 6,
  kChVelocities = 7,
  kChSetsData = 8,
  kChPointCloudInfo = 10,
  kChMeshObjects = 12,
  kChUserAttributes = 13,
  kChHairVertices = 14,
  kChHairStrands = 15,
  kChParticles = 30,
  kChHairObjects = 36,
  kChParticleObjects = 37,
  kChExportInfo = 39,
  kChFirstFrame = 45,
  kChInstanceTransforms = 47,
  kChInstanceSource = 48,
  kChInstanceList = 49,
  kChObjectUserAttributes = 54,
  kChDiskBase = 100,
  kChDiskNormalBase = 200,
  kChDiskMaterialBase = 300,
  kChMapVertexBase = 1000,
  kChMapFaceBase = 2000,
  kChDiskUVWBase = 3000,
  kChPackedFirst = 30000,
  kChPackedLast = 37039,
};
inline constexpr int kMaxMapChannels = 100;

/// Axis-aligned box: minimum x, y, z then maximum x, y, z.
struct MeshBBox {
  float pmin[3] = {kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMin};
  float pmax[3] = {kEmptyBoxMax, kEmptyBoxMax, kEmptyBoxMax};

  static MeshBBox fromFloats(const float *six) {
    MeshBBox b;
    for (int k = 0; k < 3; ++k) {
      b.pmin[k] = six[k];
      b.pmax[k] = six[k + 3];
    }
    return b;
  }
  void toFloats(float *six) const {
    for (int k = 0; k < 3; ++k) {
      six[k] = pmin[k];
      six[k + 3] = pmax[k];
    }
  }
  void extend(const MeshBBox &o) {
    for (int k = 0; k < 3; ++k) {
      if (o.pmin[k] < pmin[k])
        pmin[k] = o.pmin[k];
      if (o.pmax[k] > pmax[k])
        pmax[k] = o.pmax[k];
    }
  }
  void extend(const float *p) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < pmin[k])
        pmin[k] = p[k];
      if (p[k] > pmax[k])
        pmax[k] = p[k];
    }
  }
};

} // namespace ZnUtils
