#pragma once
// The versioned settings record a reader factory hands to a mesh file
// before the file is opened. A mesh file applies only the fields that
// `version` covers.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils {

struct MeshFileSettings {
  uint32_t version = 274;
  int32_t fixed0 = 0;
  int32_t normalFlip = 0;
  float *firstFrameOut = nullptr; ///< the mesh file writes its first frame here
  const char *velocityAttrName = nullptr;
  CharString fixedText;
  int32_t subdivideAllMeshes = 0;
  int32_t reservedSubdivision = 0;
  int32_t subdivisionLevel = 0;
  int32_t preserveMapBordersMode = 0;
  int32_t preserveGeomBorders = 0;
  int32_t subdivideUVs = 0;
  int32_t fixed1 = 0;
  float fixed2 = 1.0f;
  int32_t fixed3 = 0;
  int32_t fixed4 = 1;
  float fixed5 = 1.0f;
  float fixed6 = 0.5f;
  int32_t fixed7 = 0;
  int32_t alembicMode = 0;
  int32_t fixed8 = 0;
  int32_t fixed9 = 15;
  int32_t fixed10 = 1;
  int32_t fixed11 = 0;
};

} // namespace ZnUtils
