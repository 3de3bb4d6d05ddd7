#pragma once
// The settings of one conversion handed to the conversion driver.

#include <cstdint>

namespace ZnUtils {

struct SubdivideSettings {
  uint32_t subdivideVoxels = 1; ///< 0: every voxel is written as the source gives it
  int32_t facesPerVoxel = 10000;
  int32_t segmentsPerVoxel = 64000;
  int32_t particlesPerVoxel = 64000;
  int32_t mergeVoxels = 0; ///< merge all voxels of a kind before cutting
  int32_t singleFrame = 0; ///< write only the frame the source stands on
};

} // namespace ZnUtils
