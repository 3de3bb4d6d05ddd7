#pragma once
// The voxels of one load of the scene input, their object-information
// entries and the material of the first instance met.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/znscene/preview/ZnsceneVoxel.h"

namespace ZnUtils::Znscene::Preview {

class ZnsceneVoxelSet {
public:
  /// Appends the voxel (owned); the first voxel of a geometry is the one
  /// later nodes on it refer to.
  ZnsceneVoxel *add(const void *geometry, std::unique_ptr<ZnsceneVoxel> voxel);
  ZnsceneVoxel *findByGeometry(const void *geometry) const;
  /// The entry of a name, made when absent.
  MeshObjectInfo &objectInfo(const char *name);
  MeshObjectInfo *findObjectInfo(const char *name);
  /// Sorts the voxels by name (signed bytes, nameless first), gives each
  /// name's entry its voxel range and each voxel its index.
  void finalize();
  void clear();
  /// One entry per voxel name, ids 0, 1, 2, ...
  void makeObjectInfoTable(MeshObjectInfoTable &table);
  int32_t size() const noexcept { return static_cast<int32_t>(voxels.size()); }
  /// Position of a voxel, -1 when it is not in the set.
  int32_t indexOf(const ZnsceneVoxel *voxel) const;

  std::vector<std::unique_ptr<ZnsceneVoxel>> voxels;
  ZnsceneObjectMaterial *firstMaterial = nullptr;

private:
  std::unordered_map<const void *, ZnsceneVoxel *> byGeometry_;
  std::unordered_map<std::string, MeshObjectInfo> objectInfos_;
};

/// Signed-byte order of two names; a null name sorts first.
bool voxelNameLess(const CharString &a, const CharString &b);

} // namespace ZnUtils::Znscene::Preview
