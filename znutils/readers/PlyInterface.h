#pragma once
// PLY reader (ASCII, binary big and little endian). A file with faces is a
// triangle mesh (polygons fanned), one without faces a particle cloud.
// The whole body is parsed and checked in init(); voxels then hand out
// slices of at most kFacesPerVoxel polygons' triangles. Binary elements of
// fixed-size records are decoded in parallel, with the results and errors of
// the record-by-record reading.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/readers/FileFormatTypes.h"
#include "znutils/core/UninitializedVector.h"

namespace ZnUtils {

class ProgressCallback;
class PartlyReadFile;
class PStream;
class ReaderWorkers;
struct PlyBodyLayout;
struct PlyRecordPlace;

/// How the body is read. Binary elements of fixed-size records are decoded
/// in chunks on `threads` workers (0: the default count). A file opened by
/// path is read from its first `headBytes` bytes: where they hold the whole
/// header, such records are decoded straight from the file, each chunk
/// reading its own; what else is read of the file is read in reads of
/// `bytesPerRead` bytes, also on the workers.
struct PlyReadOptions {
  int32_t threads = 0;
  int64_t recordsPerChunk = 1 << 16;
  int64_t bytesPerRead = 8 << 20;
  int64_t headBytes = 64 << 10;
  /// False reads every record value by value (the reference decoding).
  bool fixedRecords = true;
};

struct PlyProperty {
  std::string name;
  int32_t type = 0;      ///< value type code, 0 unknown
  int32_t isList = 0;
  int32_t countType = 0; ///< lists only
  std::string typeName, countTypeName; ///< as the header spells them
};

struct PlyElement {
  std::string name;
  int32_t count = 0;
  int32_t firstProperty = 0;
  int32_t endProperty = 0;
};

class PlyInterface : public MeshInterface {
public:
  static constexpr int64_t kFacesPerVoxel = 50000000;

  explicit PlyInterface(ProgressCallback *progress) : progress_(progress) {}
  /// Side-effect-free test of a file's first bytes: "ply" and a line end.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  ~PlyInterface() override;

  /// Opens the file, reads it whole on the workers and parses it as
  /// init(PStream&) does.
  ErrorCode init(const char *path, float scale, int previewFaces, int previewParticles,
                 float particleSize, int axisFlip);
  /// Reads the rest of `source` (named `name` in messages) and parses it.
  ErrorCode init(PStream &source, const char *name, float scale, int previewFaces,
                 int previewParticles, float particleSize, int axisFlip);
  /// The same over bytes already in memory.
  ErrorCode initFromMemory(std::vector<uint8_t> bytes, float scale, int previewFaces,
                           int previewParticles, float particleSize, int axisFlip);
  void setExportInfo(const CharString &text) { exportInfo_ = text; }
  /// Applies to the next init.
  void setReadOptions(const PlyReadOptions &options) { options_ = options; }

  int getNumVoxels() override { return static_cast<int>(voxels_.size()); }
  using MeshInterface::getVoxelBBox;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  using MeshInterface::getVoxel;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;

  int32_t getFormat() const { return format_; }
  int64_t getFaceCount() const { return faceCount_; }

private:
  class Parser;
  void setLimits(float scale, int previewFaces, int previewParticles, float particleSize, int axisFlip);
  ErrorCode initFromBytes(std::span<const uint8_t> bytes, ReaderWorkers &workers);
  ErrorCode initFromFile(PartlyReadFile &input, ReaderWorkers &workers);
  /// The header and the line end after it.
  ErrorCode readWholeHeader(Parser &parser);
  ErrorCode readHeader(Parser &parser);
  ErrorCode readElementHeader(Parser &parser, std::string &word);
  ErrorCode parse(Parser &parser, ReaderWorkers &workers);
  ErrorCode planBody(Parser &parser, PlyBodyLayout &layout);
  ErrorCode readBody(Parser &parser, const PlyBodyLayout &layout, ReaderWorkers &workers);
  ErrorCode readBinaryVertices(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                               ReaderWorkers &workers, bool &done);
  /// Where the `bytes` bytes from the parser's position are: in memory, or
  /// in the file when they have not been read.
  PlyRecordPlace placeOf(const Parser &parser, size_t bytes) const;
  bool skipFixedRecords(Parser &parser, const PlyElement &e);
  ErrorCode readUniformFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                             ReaderWorkers &workers, int64_t &polygon, bool &done);
  void sampleUniformFaces(int64_t corners);
  bool onlyIndexList(const PlyElement &e, const PlyBodyLayout &layout) const;
  ErrorCode readTextFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout, int64_t &polygon,
                          std::vector<int64_t> &items, bool &done);
  ErrorCode readBinaryFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout, int64_t &polygon,
                            std::vector<int64_t> &items, bool &done);
  void storeVertex(int32_t record, const std::vector<double> &values, const PlyBodyLayout &layout);
  ErrorCode storeFace(int32_t record, const int64_t *items, size_t count, int64_t &polygon,
                      const PlyBodyLayout &layout);
  void finishModel(ReaderWorkers &workers);
  void dropNonFinite(int64_t first, int64_t count);
  void sampleParticles();

  ProgressCallback *progress_ = nullptr;
  PlyReadOptions options_;
  PartlyReadFile *input_ = nullptr; ///< the file opened by init(path), while it is parsed
  std::vector<MeshVoxel> voxels_;
  int32_t format_ = 0;
  std::vector<PlyElement> elements_;
  std::vector<PlyProperty> properties_;
  int32_t previewFaceLimit_ = 0;
  int32_t previewParticleLimit_ = 0;
  float particleSize_ = 1.0f;
  float scale_ = 1.0f;
  int32_t axisFlip_ = 0;
  CharString exportInfo_;
  uint32_t dataFlags_ = 1;
  float bbox_[6];
  int64_t faceCount_ = 0; ///< polygons declared
  UninitializedVector<Vector> positions_;
  UninitializedVector<Vector> colors_;
  UninitializedVector<FaceIndices> triangles_;
  std::vector<int64_t> voxelTriangleStart_; ///< first triangle of each mesh voxel, and the end
  std::vector<float> sizes_;
  std::vector<Vector> previewVertices_;
  std::vector<FaceIndices> previewFaces_;
};

} // namespace ZnUtils
