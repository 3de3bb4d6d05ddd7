#pragma once
// Uniform Catmull-Clark subdivision of one mesh view, with its velocities,
// creases and mapping channels. Create, setOptions, subdivide, delete.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class MeshInfoSubdiv;
class ProgressCallback;
class ThreadManager;

struct SubdividerOptions {
  MeshInfoSubdiv *mesh = nullptr;          ///< refined in place, not owned
  MeshInfoSubdiv *referenceMesh = nullptr; ///< not used
  int32_t scheme = 0;                      ///< always refined as Catmull-Clark
  int32_t level = 1;                       ///< 1 to 15 (the refiner's 4-bit field)
  int32_t mapBorderMode = 1;               ///< 0 none, 1 internal, 2 all
  int32_t preserveGeomBorders = 0;
  const char *objectName = nullptr;        ///< not used
  ProgressCallback *progress = nullptr;    ///< not used
  int32_t subdivideUVs = 1;
};

class MeshInfoSubdivider {
public:
  virtual ~MeshInfoSubdivider() = default;
  /// Refines the options' mesh in place on the manager's workers (null: a
  /// pool made for the call). A level outside 1 to 15, a topology that
  /// cannot be refined or a result too large (32-bit counts, or 2^26
  /// refined quads over the geometry and its map channels) is refused
  /// with an error before the mesh is changed. When the refiner rejects the
  /// geometry after a manifold repair, the repaired mesh stays and an error
  /// is returned.
  virtual ErrorCode subdivide(ThreadManager *manager) = 0;
  /// Must be called before subdivide.
  virtual void setOptions(const SubdividerOptions &options) = 0;
};

/// A new subdivider, or null when it cannot be allocated.
MeshInfoSubdivider *createMeshInfoSubdivider();

} // namespace ZnUtils
