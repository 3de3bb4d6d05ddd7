#pragma once
// The abstract mesh file: a mesh source opened from files, with the
// per-file settings of its hosts. Operations that a concrete file does not
// use do nothing.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/Table.h"
#include "znutils/meshfile/MeshBitSet.h"
#include "znutils/meshfile/MeshFileSettings.h"
#include "znutils/meshfile/MeshInterface.h"

namespace ZnUtils {

class ProgressCallback;
class ThreadManager;

struct NameIdPair {
  CharString name;
  int32_t id = 0;
};

/// Host object that gives each voxel a requested point size.
class PointSizeSource {
public:
  virtual ~PointSizeSource() = default;
  /// p: four floats, the fourth not read.
  virtual float queryPointSize(const float *p) = 0;
};

/// Host object that maps the file's set names to its own answers.
class SetResolver {
public:
  virtual ~SetResolver() = default;
  virtual SetResolution resolveSetName(const char *name) = 0;
};

class MeshFile : public MeshInterface {
public:
  // The operations in the order of their slots; the settings that only the
  // Alembic mesh file uses stand in theirs and do nothing here.

  /// The first name of the list; "No input file(s)!" for an empty list.
  /// Files with objects (Alembic) convert only the object `objectPath`
  /// names; the others ignore it.
  virtual ErrorCode init(const Table<CharString> &fileNames, const char *objectPath = nullptr);
  virtual ErrorCode init(const char *fileName) = 0;
  virtual void close() = 0;
  virtual void computePointSizes(PointSizeSource *source) = 0;
  virtual void setFps(float fps) { (void)fps; }
  virtual void setSmoothNormals(int flag, float angleDegrees) { (void)flag, (void)angleDegrees; }
  virtual void setBoundsFlags(int32_t flags) { (void)flags; }
  virtual void setPreviewFaces(int count) { (void)count; }
  virtual void setPreviewHairs(int count) { (void)count; }
  virtual void setUseFaceSets(int32_t mode) { (void)mode; }
  virtual void setUseFullNames(int32_t on) { (void)on; }
  virtual void setVoxelVisibility(const MeshBitSet &bits) { (void)bits; }
  virtual void setPreviewFaceMask(const MeshBitSet &bits) { (void)bits; }
  virtual void setPreviewHairMask(const MeshBitSet &bits) { (void)bits; }
  /// Gather the transforms of each object's parent nodes (Alembic).
  virtual void setUseTransforms(int32_t on) { (void)on; }
  virtual void setHairWidthMultiplier(float value) { (void)value; }
  virtual void setVoxelFileData(void *data) { (void)data; }
  virtual void setPreviewParticles(int count) { (void)count; }
  virtual void setPreviewParticleMask(const MeshBitSet &bits) { (void)bits; }
  virtual void setParticleWidthMultiplier(float value) { (void)value; }
  virtual void setSettings(MeshFileSettings *settings) { (void)settings; }
  virtual void setThreadManager(ThreadManager *manager) { (void)manager; }
  virtual void setSetResolver(SetResolver *resolver) { (void)resolver; }
  virtual void setPackedLevel(const int32_t *level) { (void)level; }
  virtual void setLodScale(const float *scale) { (void)scale; }
  virtual void setDecodeOption(const uint8_t *option) { (void)option; }
  virtual void setExtraValue(const int32_t *value) { (void)value; }
  virtual const int32_t *getExtraValue() = 0;
  virtual void setIdMap(const Table<int32_t> &map) { (void)map; }
  virtual int32_t mapId(int32_t id) { return id; }
  virtual void setErrorReport(ProgressCallback *report) { (void)report; }
  virtual int32_t getNumNameIdPairs() = 0;
  virtual NameIdPair getNameIdPair(int32_t index) = 0;
  virtual void setNameIdPairs(const Table<NameIdPair> &pairs) = 0;
  virtual int reserved() { return 0; }
  virtual uint32_t getTotalPrimitiveCount(uint32_t kindMask) {
    (void)kindMask;
    return 0;
  }
};

/// A DefMeshFile for every name but those ending in ".abc" (any case),
/// which get the registered Alembic mesh file; null for a null or empty name.
MeshFile *createMeshFile(const char *fileName);

/// Maker of the Alembic mesh file, registered by the Alembic input. Without
/// one, ".abc" names get a mesh file whose init reports that Alembic input
/// is not available.
using MeshFileFactory = MeshFile *(*)();
void registerAlembicMeshFileFactory(MeshFileFactory factory);

/// Replaces an instance voxel by the voxel it shows (released and fetched
/// through the file); false when that fails.
bool resolveInstanceVoxel(MeshFile *file, MeshVoxel **voxel, uint64_t *memoryUsed,
                          DecodeContext *decodeContext);

} // namespace ZnUtils
