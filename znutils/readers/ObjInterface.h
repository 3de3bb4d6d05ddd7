#pragma once
// Wavefront OBJ reader: positions, texture vertices, normals, polygons
// fanned into triangles with smoothing group, edge visibility and material
// id, and ZBrush "#MRGB " vertex colours. Material names are numbered
// through a caller's name-to-id map, which keeps the names it learns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/HashMap.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/readers/FileFormatTypes.h"
#include "znutils/core/UninitializedVector.h"

namespace ZnUtils {

class ProgressCallback;
class PStream;
class ReaderWorkers;

struct ObjFaceInfo {
  int32_t smoothingGroup = 0;
  int32_t edgeVisibility = 7;
  int32_t materialId = 0;
};

class ObjInterface : public MeshInterface {
public:
  using ShaderNameMap = HashMap<const char *, int32_t>;

  explicit ObjInterface(ProgressCallback *progress) : progress_(progress) {}
  /// Side-effect-free test of a file's first bytes: true for any text (OBJ has no signature), false for a NUL byte.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  ~ObjInterface() override;

  /// Opens the file and reads it as init(PStream&) does.
  ErrorCode init(const char *path, float scale, int smoothNormals, int flipNormals,
                 int mapChannel, ShaderNameMap &shaderNames, int previewFaces, int axisFlip,
                 int previewType);
  /// Reads the rest of `source` (named `name` in messages) and parses it.
  ErrorCode init(PStream &source, const char *name, float scale, int smoothNormals,
                 int flipNormals, int mapChannel, ShaderNameMap &shaderNames, int previewFaces,
                 int axisFlip, int previewType);
  ErrorCode initFromMemory(const std::vector<uint8_t> &bytes, float scale, int smoothNormals,
                           int flipNormals, int mapChannel, ShaderNameMap &shaderNames,
                           int previewFaces, int axisFlip, int previewType);
  void setExportInfo(const CharString &text) { exportInfo_ = text; }

  int getNumVoxels() override { return static_cast<int>(voxels_.size()); }
  using MeshInterface::getVoxelBBox;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override { return index == 1 ? 2u : 1u; }
  using MeshInterface::getVoxel;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;

private:
  struct Corner {
    int32_t v, t, n;
  };
  void begin(uint64_t size, float scale, int flipNormals, int mapChannel, ShaderNameMap &shaderNames,
             int previewFaces, int axisFlip);
  /// Parses the whole lines of text[0, size) (all of it when atEnd); `used`
  /// gets the bytes consumed.
  /// Reads and parses the rest of `source`, a block at a time.
  ErrorCode readText(PStream &source, const char *name, int64_t size, ShaderNameMap &shaderNames);
  ErrorCode parseText(const char *text, size_t size, bool atEnd, size_t &used, ShaderNameMap &shaderNames);
  /// Parses the whole lines of text[0, size) on the workers when they are
  /// plain (ObjLines.h); returns the bytes consumed, 0 when declined.
  size_t parsePlainRun(const char *text, size_t size);
  ErrorCode finish(int smoothNormals, int previewType);
  ErrorCode parseJoinedLine(std::string_view line, ShaderNameMap &shaderNames);
  ErrorCode parseLine(std::string_view line, int32_t lineNumber, ShaderNameMap &shaderNames);
  ErrorCode parseFace(std::string_view rest, int32_t lineNumber);
  void parseColors(std::string_view rest, int32_t lineNumber);
  /// Drops every triangle with a corner at a position that is not a
  /// finite number, from the faces and the lists aligned with them.
  void dropNonFiniteFaces();
  void computeNormals();
  void buildPreview(int previewType);
  uint16_t colorChannelId() const;

  ProgressCallback *progress_ = nullptr;
  std::vector<MeshVoxel> voxels_;
  // Spare capacity is never written, so it takes no memory: the arrays are
  // not shrunk. Positions and faces grow uninitialised: the workers that
  // copy parsed pieces into them are the first to write there.
  UninitializedVector<Vector> positions_;
  std::vector<Vector> textureVertices_, normals_;
  UninitializedVector<FaceIndices> faces_;
  std::vector<FaceIndices> textureFaces_, normalFaces_;
  std::vector<ObjFaceInfo> faceInfos_;
  bool hasTexture_ = false, hasNormals_ = false, hasMaterials_ = false, positionSeen_ = false;
  int32_t mapChannel_ = 1;
  std::vector<CharString> materialNames_;
  std::vector<Vector> colors_;
  int32_t previewFaceLimit_ = 0;
  CharString exportInfo_;
  float bbox_[6];
  std::vector<Vector> previewVertices_;
  std::vector<FaceIndices> previewFaces_;

  float scale_ = 1.0f;
  int32_t flipNormals_ = 0;
  int32_t axisFlip_ = 0;
  int32_t currentMaterial_ = 0;
  int32_t nextMaterial_ = 0;
  int32_t smoothingGroup_ = 0;
  std::vector<Corner> corners_;
  int32_t lineNumber_ = 0;
  int32_t firstNonFiniteLine_ = 0; ///< line of the first position that is not a finite number
  int64_t nonFinitePositions_ = 0;
  uint64_t offset_ = 0; ///< bytes of the text parsed before the current block
  uint64_t textSize_ = 0; ///< bytes of the whole text, as known when reading starts
  std::string continued_;       ///< lines ended by a backslash, joined, waiting for their last line
  int32_t continuedLine_ = 0;   ///< the number of the first of them
  uint32_t skip_ = 0;   ///< 1: a CR ended the block; an LF starting the next is its pair
  ReaderWorkers *workers_ = nullptr; ///< while a stream is read
};

} // namespace ZnUtils
