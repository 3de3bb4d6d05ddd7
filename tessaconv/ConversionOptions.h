#pragma once
// The settings of one run, filled from the command line and handed by
// pointer to every stage (reader factory, conversion, -info, merge).

#include <cstdint>
#include <string>

#include "znutils/core/CharString.h"
#include "znutils/core/HashMap.h"

namespace ZnUtils {
class ProgressCallback;
}

/// Material name (owned copy) to its index in the .mtl order.
using MaterialOrder = ZnUtils::HashMap<const char *, int32_t>;

struct ConversionOptions {
  const char *inputFile = nullptr;  ///< borrowed: argument vector or file list
  const char *outputFile = nullptr; ///< borrowed
  ZnUtils::ProgressCallback *progress = nullptr;
  int32_t smoothNormals = 0;
  float smoothAngle = -1.0f;
  int32_t normalFlip = 0; ///< 2 vertex normals, 4 face normals
  int32_t mapChannel = 1;
  int32_t colorSetPacking = 1;
  float fps = 24.0f;
  int32_t append = 0;
  int32_t mergeFiles = 0;
  int32_t mergeShaders = 0;
  int32_t previewFaces = 9973;
  int32_t previewHairs = 1000;
  int32_t previewParticles = 20000;
  int32_t facesPerVoxel = 10000;
  int32_t segmentsPerVoxel = 64000;
  int32_t particlesPerVoxel = 64000;
  float hairWidthMultiplier = 1.0f;
  float particleWidthMultiplier = 1.0f;
  int32_t mergeVoxels = 0;
  int32_t axisFlip = 0; ///< 1 y/z keeping z sign, 2 y/z, 3 x/z keeping z sign
  int32_t materialIdMode = 0;
  int32_t sortMaterialIds = 0;
  std::string velocityAttrName = "v";
  float velocityOffset = 0.0f;
  const char *znsceneNodeName = nullptr;
  int32_t znsceneList = 0;
  int32_t znsceneApplyTm = 0;
  int32_t znsceneVelocity = 0;
  int32_t znsceneFrameStart = -1;
  int32_t znsceneFrameEnd = -1;
  int32_t znsceneWholeScene = 0;
  int8_t znsceneSkipMissing = 0;
  float pointSize = 0.0f;
  int32_t info = 0;
  int32_t perObject = 0;
  float frame = 0.0f;
  float frameOffset = 0.0f;
  int32_t frameGiven = 0;
  int32_t padding = 4;
  int32_t oneFramePerFile = 0;
  ZnUtils::CharString exportInfo;
  int32_t alembicMode = 0;
  int32_t subdivideAllMeshes = 0;
  int32_t reservedSubdivision = 0;
  int32_t subdivisionLevel = 1;
  int32_t preserveMapBordersMode = 1; ///< 0 none, 1 internal, 2 all
  int32_t preserveGeomBorders = 0;
  int32_t subdivideUVs = 1;
  int32_t previewType = 3; ///< 0 face_sampling, 1 clustering, 2 edge_collapse, 3 combined
  int32_t verbosity = 3;
  MaterialOrder materialOrder{10, 0.8f, 0.25f};
};
