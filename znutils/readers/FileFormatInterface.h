#pragma once
// Base of the readers that read a whole file into memory and present it as
// one frame: mesh voxels, an optional particle voxel and the preview last.
//
// A subclass implements readFile(), which fills the members below from
// `stream` and sets the has-flags of what it filled. init() opens the file,
// runs readFile, post-processes (axis swap, winding and normal flips,
// computed normals, velocity offset, material sorting), builds the preview
// and the box. readFile must leave every index below the length of the
// list it indexes; init() checks this and fails with a format error
// otherwise, so voxels never read out of bounds.

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/PtrArray.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/readers/FileFormatTypes.h"

namespace ZnUtils {

class ProgressCallback;
class PStream;

class FileFormatInterface : public MeshInterface {
public:
  static constexpr uint32_t kStreamBufferSize = 10485760;

  explicit FileFormatInterface(ProgressCallback *progress);
  ~FileFormatInterface() override;
  FileFormatInterface(const FileFormatInterface &) = delete;
  FileFormatInterface &operator=(const FileFormatInterface &) = delete;

  /// Opens the file, buffers it and reads it as init(PStream&) does.
  ErrorCode init(const char *fileName, float scale, int smoothNormals, float smoothAngle,
                 int flipFlags, int mapChannel, float fps, int maxPreviewFaces, int axisFlip,
                 int materialIdsMode, float velocityOffset, int sortMaterialIds,
                 float particleWidthMultiplier, int maxPreviewParticles, int previewType);
  /// Reads the model from `source` (from its position to its end; the
  /// caller opens and closes it), then post-processes as described above.
  ErrorCode init(PStream &source, float scale, int smoothNormals, float smoothAngle,
                 int flipFlags, int mapChannel, float fps, int maxPreviewFaces, int axisFlip,
                 int materialIdsMode, float velocityOffset, int sortMaterialIds,
                 float particleWidthMultiplier, int maxPreviewParticles, int previewType);
  void setExportInfo(const CharString &text) { exportInfo = text; }
  /// Where a reader made without a progress callback says that the file
  /// holds no faces (it prints nothing else there).
  void setEmptyMeshReport(ProgressCallback *report) { emptyMeshReport_ = report; }

  /// Appends to the voxel's channel table one owned channel holding a copy
  /// of the vectors (12-byte elements); nothing for an empty array or when
  /// memory runs out.
  static void appendVectorChannel(MeshVoxel &voxel, const PtrArray<Vector> &values, uint16_t id,
                                  uint16_t dependsOn, uint32_t flags);
  /// The same for an index list read as triangles: count / 3 elements of
  /// three indices; one or two trailing indices are not copied.
  static void appendFaceChannel(MeshVoxel &voxel, const PtrArray<int32_t> &indices, uint16_t id,
                                uint16_t dependsOn, uint32_t flags);

  int getNumFrames() override { return 1; }
  void setCurrentFrame(float) override {}
  int getNumVoxels() override { return static_cast<int>(voxels.size()); }
  using MeshInterface::getVoxelBBox;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  using MeshInterface::getVoxel;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;

protected:
  /// Holds its slot before readFile; no reader gives it a use (0).
  virtual int reservedBeforeRead() { return 0; }
  /// Parses stream(); returns an error value, never throws.
  virtual ErrorCode readFile() = 0;
  /// Holds its slot after readFile; nothing calls it, every reader does nothing.
  virtual void reservedAfterRead() {}
  /// The input, during readFile only.
  PStream &stream() { return *input_; }

  // Attribute routing for readers that map named attributes to channels.
  void addMapChannel(AttributeRoutes &routes, const char *name, int32_t attrIndex,
                     int32_t hasOwnFaces);
  void addColorAttribute(AttributeRoutes &routes, const char *name, int32_t attrIndex,
                         int32_t componentCount, int32_t hasOwnFaces);
  /// Appends one value (count components) of attribute attrIndex through
  /// the routes.
  void storeAttributeValue(const AttributeRoutes &routes, int32_t attrIndex, const float *value,
                           int32_t count);

  void info(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  void warning(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);

  std::vector<GeoChannel> mapChannels;
  std::vector<Vector> vertices, normals, velocities;
  std::vector<FaceIndices> faces, normalFaces, mapFaces;
  std::vector<int32_t> materialIds;
  std::vector<ShaderNameEntry> shaderNames;
  std::vector<GeoChannel> colorSets;
  std::vector<FaceIndices> colorFaces;
  int32_t hasMapChannels = 0;
  int32_t hasNormals = 0;
  int32_t normalsHaveOwnFaces = 0;
  int32_t hasVelocities = 0;
  int32_t hasMaterialIds = 0;
  int32_t maxPreviewParticles = 0;
  float particleWidthMultiplier = 1.0f;
  GeoParticles particles;
  ProgressCallback *progress = nullptr;
  int32_t lineNumber = 1;
  int32_t colorSetPacking = 1;
  CharString exportInfo;

  int32_t mapChannel = 1;
  int32_t maxPreviewFaces = 0;
  float scale = 1.0f;
  float fps = 24.0f;
  /// Factor of stored velocities: 1 / fps, and 1 for an fps of 0 (which
  /// the option takes), where 1 / 0 would make every velocity infinite.
  float velocityScale() const noexcept { return fps != 0.0f ? 1.0f / fps : 1.0f; }
  int32_t materialIdsMode = 0;
  int32_t sortMaterialIds = 0;
  float bbox[6];

  std::vector<Vector> previewVertices;
  std::vector<FaceIndices> previewFaces;
  std::vector<FaceInfo> previewFaceInfos;

private:
  ErrorCode checkModel() const;
  ProgressCallback *emptyMeshReport_ = nullptr;
  void dropNonFinitePositions();
  void postProcess(int flipFlags, int smoothNormals, float smoothAngle, int axisFlip,
                   float velocityOffset);
  void computeSmoothNormals(float angle);
  void sortShaders();
  void buildPreview(int previewType);
  void computeModelBBox();
  void printStatistics();

  MeshVoxel *buildPreviewVoxel(MeshVoxel &voxel);
  MeshVoxel *buildParticleVoxel(MeshVoxel &voxel);
  MeshVoxel *buildMeshVoxel(MeshVoxel &voxel, int index);
  bool addChannelPair(MeshVoxel &voxel, const std::vector<Vector> &values,
                      const std::vector<FaceIndices> *ownFaces, uint16_t vertexId,
                      uint16_t faceId, const std::vector<uint8_t> *mask);

  PStream *input_ = nullptr;
  std::vector<MeshVoxel> voxels;
  std::vector<uint8_t> groupFaceMask;
  int32_t groupFaceCount = 0;
};

} // namespace ZnUtils
