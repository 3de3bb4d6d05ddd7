#pragma once
// The versioned settings record a reader factory hands to a mesh file
// before the file is opened. A mesh file applies only the fields that
// `version` covers. The fields the factory fills with constants carry the
// names of the Alembic mesh file's members they set.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils {

struct MeshFileSettings {
  uint32_t version = 274;
  int32_t sortByPath = 0;
  int32_t normalFlip = 0;
  float *firstFrameOut = nullptr; ///< the mesh file writes its first frame here
  const char *velocityAttrName = nullptr;
  CharString infoText;
  int32_t subdivideAllMeshes = 0;
  int32_t reservedSubdivision = 0;
  int32_t subdivisionLevel = 0;
  int32_t preserveMapBordersMode = 0;
  int32_t preserveGeomBorders = 0;
  int32_t subdivideUVs = 0;
  int32_t instancingMode = 0;
  float velocityMultiplier = 1.0f;
  int32_t motionBlur = 0;
  int32_t motionSteps = 1;
  float shutterLength = 1.0f;
  float shutterCenter = 0.5f;
  int32_t noHairInstancing = 0;
  int32_t alembicMode = 0;
  int32_t velocityFromAttribute = 0;
  int32_t readFlags = 15;
  int32_t useVisibility = 1;
  int32_t readParticleNormals = 0;
};

} // namespace ZnUtils
