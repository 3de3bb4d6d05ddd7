#pragma once
// One refined topology (the geometry or one map channel): the refiner
// built from a descriptor and the last level's interpolated vertices.

#include <cstdint>
#include <memory>

#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefiner.h>

#include "znutils/core/PtrArray.h"
#include "znutils/core/VectorTypes.h"

namespace ZnUtils {

class TopologyDescriptor;

struct RefinementResult {
  PtrArray<int32_t> faceVertIndices;
  PtrArray<int32_t> faceSizes;
  OpenSubdiv::Far::TopologyDescriptor farDescriptor{};
  std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> refiner;
  OpenSubdiv::Far::TopologyRefiner::UniformOptions uniformOptions{0};
  PtrArray<Vector> refinedVerts; ///< last level, then the extra (0, 0, 0) vertices
  PtrArray<Vector> refinedReferenceVerts;
  PtrArray<Vector> refinedVelocities; ///< empty without velocities
};

/// Lowest and highest refinement level the refiner's 4-bit field holds.
inline constexpr int32_t kMinSubdivisionLevel = 1;
inline constexpr int32_t kMaxSubdivisionLevel = 15;

/// Quads of the last level for `level` uniform steps over the descriptor's
/// polygons (an n-gon gives n quads in the first step), in 64 bits.
int64_t refinedFaceCount(TopologyDescriptor &descriptor, int32_t level);

/// Builds the refiner over the descriptor and refines it uniformly. False
/// (refiner null) when the library rejects the topology or memory fails.
bool refineTopology(TopologyDescriptor &descriptor, RefinementResult &result, int32_t level,
                    int32_t boundaryInterpolation);

/// Interpolates positions, and velocities when there is one per vertex,
/// to the last level. False when out of memory.
bool interpolateLevels(TopologyDescriptor &descriptor, RefinementResult &result);

/// The last level's quads as triangles (a, b, c) and (a, c, d); empty when
/// out of memory.
PtrArray<int32_t> lastLevelTriangles(const RefinementResult &result);

} // namespace ZnUtils
