#include "tessaconv/MeshReaderFactory.h"

#include <memory>

#include "tessaconv/InputKind.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshFileSettings.h"

using ZnUtils::ErrorCode;

namespace {

ErrorCode createMeshFileReader(ConversionOptions &o, ZnUtils::MeshInterface *&reader) {
  ZnUtils::MeshFile *file = ZnUtils::createMeshFile(o.inputFile);
  if (!file)
    return ErrorCode(nullptr, -4, "Cannot create Alembic mesh interface\n");
  reader = file;

  float firstFrame = 0.0f;
  ZnUtils::MeshFileSettings settings;
  settings.normalFlip = o.normalFlip;
  settings.firstFrameOut = &firstFrame;
  settings.velocityAttrName = o.velocityAttrName.c_str();
  settings.subdivideAllMeshes = o.subdivideAllMeshes;
  settings.reservedSubdivision = o.reservedSubdivision;
  settings.subdivisionLevel = o.subdivisionLevel;
  settings.preserveMapBordersMode = o.preserveMapBordersMode;
  settings.preserveGeomBorders = o.preserveGeomBorders;
  settings.subdivideUVs = o.subdivideUVs;
  settings.alembicMode = o.alembicMode;
  file->setSettings(&settings);

  if (ErrorCode err = file->init(o.inputFile))
    return err;
  file->setSmoothNormals(o.smoothNormals, o.smoothAngle);
  file->setPreviewFaces(o.previewFaces);
  file->setPreviewHairs(o.previewHairs);
  file->setPreviewParticles(o.previewParticles);
  file->setHairWidthMultiplier(o.hairWidthMultiplier);
  file->setParticleWidthMultiplier(o.particleWidthMultiplier);
  file->setFps(o.fps);
  if (!o.mergeFiles) {
    o.frameOffset = firstFrame;
    o.frame += firstFrame;
  }
  return {};
}

ErrorCode checkSceneSelection(const ConversionOptions &o) {
  if (!o.znsceneWholeScene && !o.znsceneList && !o.znsceneNodeName)
    return ErrorCode(nullptr, -4,
                     "Node name in node specified! Use -znsceneList to get the available Nodes list. Then use "
                     "-znsceneNodeName to set the desired Node name.\nOr use -znsceneWholeScene to convert the "
                     "whole scene.\n");
  return {};
}

} // namespace

ErrorCode createMeshReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader) {
  reader = nullptr;
  ErrorCode result;
  switch (kind) {
  case kKindUnknown:
  case kKindEmp:
    return {};
  case kKindMeshFile:
    result = createMeshFileReader(options, reader);
    break;
  case kKindZnscene:
    result = checkSceneSelection(options);
    if (!result)
      result = createGeometryReader(options, kind, reader);
    break;
  default:
    result = createGeometryReader(options, kind, reader);
    break;
  }
  if (result && result.head()->message[0] == '\0')
    result = ErrorCode(nullptr, -5, "File format not supported\n");
  return result;
}
