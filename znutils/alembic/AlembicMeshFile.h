#pragma once
// An Alembic archive presented as a mesh file: one voxel object per
// polygon mesh, subdivision surface, curves and points object, and a
// preview voxel last. Frames come from the time range of the converted
// objects and the frame rate; each voxel is built on request at the time
// of the current frame and kept while in use (or for good with caching on).
//
// Threads: voxels may be requested and released from several threads. The
// cache is guarded by a reader/writer spin lock; building and bounding
// boxes run one at a time under the (recursive) build lock. init, close,
// the setters and visibility run before or after concurrent use.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/alembic/AlembicVoxel.h"
#include "znutils/core/CharString.h"
#include "znutils/core/RWSpinLock.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/subdivision/SubdivisionSettings.h"

namespace ZnUtils {

class ThreadManager;

/// One voxel of the cache: users in the low 31 bits, bit 31 once built.
struct VoxelHolder {
  MeshVoxel *voxel = nullptr;
  std::atomic<uint32_t> state{0};
  /// Why a build gave no voxel when the object's data are damaged; empty
  /// for an object that simply has no geometry at the time.
  ErrorCode error;
};

class AlembicMeshFile : public MeshFile {
public:
  static constexpr uint32_t kBuilt = 0x80000000u;
  /// Deepest object hierarchy the walk follows: one level past what the
  /// archive reader opens, so that the archive's own bound decides.
  static constexpr int kMaxWalkDepth = 2049;

  AlembicMeshFile();
  ~AlembicMeshFile() override;

  using MeshFile::init;
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  // Opening.
  ErrorCode init(const char *fileName) override;
  /// The files of the table with an object path: only that object (and
  /// what lies below it) is converted.
  ErrorCode init(const Table<CharString> &fileNames, const char *objectPath = nullptr) override;
  /// Opens the files (the first existing one; several are refused) and,
  /// with an object path, converts only that object.
  ErrorCode initFiles(const std::vector<std::string> &fileNames, const char *objectPath);
  /// The same over archive bytes in memory (tests, fuzzing).
  ErrorCode initMemory(std::vector<uint8_t> bytes, const char *name);
  void close() override;

  // Frames and voxels.
  int getNumFrames() override;
  void setCurrentFrame(float frame) override { currentFrame = frame; }
  int getNumVoxels() override { return int(voxels.size()); }
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  MeshVoxel *getVoxelEx(int index, uint32_t subFrame, uint64_t *memoryUsed, DecodeContext *context) override;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override { return getVoxelEx(index, 0, memoryUsed, nullptr); }
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed, DecodeContext *context) override {
    return getVoxelEx(index, 0, memoryUsed, context);
  }
  /// Why the last request for the voxel at the current frame gave none:
  /// the error naming the object and its damage, or empty when the object
  /// has no geometry then (or the voxel was built or never asked for).
  ErrorCode voxelError(int index, uint32_t subFrame = 0);
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;
  void setVoxelCaching(int on) override;
  int getSourceKind() override { return 2; }
  /// The material id that the shader mapper gave material setId (the name
  /// left empty); {empty, 0} without a mapper or for an id it did not see.
  SetResolution resolveSet(int setId) override;
  int findSetByName(const char *name) override;
  int getSetIndex(int type, const char *name) override;

  // Settings.
  void setSettings(MeshFileSettings *settings) override;
  void setFps(float value) override;
  void setBoundsFlags(int32_t flags) override { boundsFlags = flags; }
  void setUseFaceSets(int32_t mode) override { useFaceSets = mode; }
  void setUseFullNames(int32_t on) override { useFullNames = on; }
  void setUseTransforms(int32_t on) override { useTransforms = on; }
  void setFileData(void *data) { fileData = data; }
  void setHostValue(const int32_t *value) { setExtraValue(value); }
  void setSmoothNormals(int mode, float angleDegrees) override;
  void setPreviewFaces(int count) override { previewFaces = count; }
  void setPreviewHairs(int count) override { previewHairs = count; }
  void setPreviewParticles(int count) override { previewParticles = count; }
  void setHairWidthMultiplier(float value) override { hairWidthMultiplier = value; }
  void setParticleWidthMultiplier(float value) override { particleWidthMultiplier = value; }
  void setVoxelFileData(void *data) override { fileData = data; }
  void setVoxelVisibility(const MeshBitSet &bits) override;
  void computePointSizes(PointSizeSource *) override {}
  void setExtraValue(const int32_t *value) override { hostValue = value ? *value : hostValue; }
  const int32_t *getExtraValue() override { return &hostValue; }
  void setIdMap(const Table<int32_t> &map) override;
  int32_t mapId(int32_t id) override;
  int32_t getNumNameIdPairs() override { return int32_t(namedValues.size()); }
  NameIdPair getNameIdPair(int32_t index) override;
  void setNameIdPairs(const Table<NameIdPair> &pairs) override;
  uint32_t getTotalPrimitiveCount(uint32_t kindMask) override;
  void setThreadManager(ThreadManager *manager) override { threadManager = manager; }
  /// The host object that maps each material name of the file to its own
  /// {name, id} answer; set before init, which asks it once per material id.
  /// Not owned.
  void setShaderMapper(SetResolver *mapper) { shaderMapper = mapper; }
  void setSetResolver(SetResolver *resolver) override { setShaderMapper(resolver); }
  /// UV set, colour set and material names of the file, filled by init.
  MeshSetsData *getSetsData() { return &setsData; }
  /// Kept for the interface; damage met while building a voxel is told by
  /// voxelError.
  void setErrorReport(ProgressCallback *report) override { errorReport = report; }

  // Request times (frame and sub-frame code to archive time and step).
  void requestTime(uint32_t subFrame, double &time, float &step) const;
  /// Primitives of the visible voxels of a kind at the time, instances counted.
  uint64_t countVisiblePrimitives(uint32_t kind, double time);
  /// Whether the voxel at the index is drawn (not hidden).
  bool isVoxelShown(int index) { return !(getVoxelFlags(index) & kVoxelHidden); }
  /// The map-channel number of a colour-set name, or -1.
  int colorSetNumber(const std::string &name) const;
  int uvSetNumber(const std::string &name) const;
  /// Widens the range by the samples of the visibility that applies to the
  /// object (its own, else the nearest ancestor's).
  void widenTimeRangeByVisibility(const ZnAbc::IObject &object, double &start, double &end);
  /// Hides (bit 31 of extraFlags) the objects invisible at the time.
  void markHiddenObjects(double time);
  /// The object's inherited visibility at the selector (1 visible).
  static int isObjectVisible(const ZnAbc::IObject &object, const ZnAbc::ISampleSelector &selector);

  // State (read by the voxel kinds).
  void *fileData = nullptr;
  double startTime = 3.4028234663852886e38;
  double endTime = -3.4028234663852886e38;
  float fps = 24.0f;
  float frameOffset = 0.0f;
  float currentFrame = 1.0f;
  int32_t sortByPath = 0;
  int32_t flipFlags = 0;
  int32_t motionBlur = 0;
  int32_t motionSteps = 1;
  float shutterLength = 1.0f;
  float shutterCenter = 0.5f;
  int32_t smoothNormals = 0;
  float smoothAngle = 30.0f;
  int32_t boundsFlags = 0;
  int64_t previewFaces = 10000, previewHairs = 1000, previewParticles = 20000;
  int32_t useFaceSets = 1;
  int32_t useTransforms = 1;
  int32_t useFullNames = 0;
  float hairWidthMultiplier = 1.0f, particleWidthMultiplier = 1.0f;
  float velocityMultiplier = 1.0f;
  int32_t noHairInstancing = 0;
  int32_t alembicMode = 0;
  int32_t velocityFromAttribute = 0;
  int32_t useVisibility = 1;
  int32_t readParticleNormals = 0;
  int32_t readFlags = 15;
  int32_t geometryOnly = 0;
  int32_t numMeshObjects = 0, numHairObjects = 0, numParticleObjects = 0;
  int32_t materialIdCount = 0;
  int32_t objectCount = 0;
  int32_t uvSetCount = 0;
  int32_t hostValue = -1;
  DefaultMeshSetsData setsData;
  std::string velocityAttrName;
  int32_t subdivideAllMeshes = 0;
  SubdivisionSettings subdivision;
  int32_t instancingMode = 0;
  int32_t archiveType = 3;
  CharString infoText;
  ThreadManager *threadManager = nullptr;
  SetResolver *shaderMapper = nullptr;
  /// The shader mapper's answer per material id (empty for an id without a
  /// name); empty without a mapper.
  std::vector<SetResolution> shaderIds;
  std::vector<std::unique_ptr<AlembicVoxel>> voxels;

private:
  /// The archive walked; voxels built from it are refused once it lost
  /// bytes (its file was truncated while read in place).
  ZnAbc::IArchive archiveRead;
  friend class AlembicPreview;
  ErrorCode openAndWalk(const std::string &displayName, const ZnAbc::IArchive &archive, const char *objectPath);
  void walkObject(const ZnAbc::IObject &object, ObjectChain &chain);
  void addObjectVoxel(const ZnAbc::IObject &object, ObjectChain &chain);
  void numberObjects(uint32_t kind);
  void collectColorSets(uint32_t kind);
  void fillSetsData();
  void freeHolderVoxel(VoxelHolder &holder);
  static uint64_t cacheKey(int index, uint32_t subFrame, float frame);

  int32_t cachingEnabled = 0;
  ProgressCallback *errorReport = nullptr;
  std::recursive_mutex buildLock;
  RWSpinLock cacheLock;
  std::unordered_map<uint64_t, std::unique_ptr<VoxelHolder>> voxelCache;
  std::unordered_map<MeshVoxel *, VoxelHolder *> holderOf; ///< guarded by cacheLock
  std::unordered_map<std::string, int> uvSetIndex, colorSetIndex;
  std::vector<std::string> uvSetTable, colorSetTable;
  std::vector<int32_t> indexRemap;
  std::vector<NameIdPair> namedValues;
  std::unordered_map<std::string, int32_t> instanceDigests;
};

/// Registers the Alembic mesh file with createMeshFile for ".abc" names.
void registerAlembicInput();

} // namespace ZnUtils
