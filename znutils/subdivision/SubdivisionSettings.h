#pragma once
// The caller's subdivision settings handed to subdivideVoxel.

#include <cstdint>

namespace ZnUtils {

struct SubdivisionSettings {
  int32_t scheme = 0;              ///< 0: Catmull-Clark, the only scheme
  int32_t level = 1;               ///< uniform refinement steps, 1 to 15
  int32_t mapBorderMode = 1;       ///< 0 none, 1 internal, 2 all
  int32_t preserveGeomBorders = 0; ///< pin every border vertex of the geometry
  int32_t subdivideUVs = 1;        ///< 0: every map vertex is pinned
};

} // namespace ZnUtils
