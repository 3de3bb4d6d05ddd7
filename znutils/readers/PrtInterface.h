#pragma once
// PRT particle reader: a fixed header, a table of named channels and the
// zlib-compressed particle records. Both voxels (all particles, preview)
// are built in init() and kept until destruction.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class PStream;
class PrtSource;

struct PrtParameters {
  int32_t previewParticles = 20000;
  float widthMultiplier = 1.0f;
  float velocityScale = 1.0f / 24.0f; ///< 1 / fps
  int32_t axisFlip = 0;
};
static_assert(sizeof(PrtParameters) == 16, "the settings record is 16 bytes");

class PrtInterface : public MeshInterface {
public:
  PrtInterface();
  /// Side-effect-free test of a file's first bytes: the 8-byte PRT signature.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  ~PrtInterface() override;

  /// Opens the file and reads it as init(PStream&) does.
  ErrorCode init(const char *path, const PrtParameters &parameters);
  /// Reads the rest of `source` (named `name` in messages): the header and
  /// channel table, then the compressed records in chunks of 100,000 bytes.
  ErrorCode init(PStream &source, const char *name, const PrtParameters &parameters);
  ErrorCode initFromMemory(const std::vector<uint8_t> &bytes, const PrtParameters &parameters);
  void setExportInfo(const CharString &text) { exportInfo_ = text; }
  void freeVoxels();

  int getNumVoxels() override { return 2; }
  using MeshInterface::getVoxelBBox;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override { return index == 1 ? 2u : 0x10u; }
  using MeshInterface::getVoxel;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *, uint64_t *) override {}

private:
  ErrorCode read(PrtSource &source, const PrtParameters &parameters);

  std::unique_ptr<MeshVoxel> particles_;
  std::unique_ptr<MeshVoxel> preview_;
  float particleBox_[6];
  float previewBox_[6];
  CharString exportInfo_;
};

} // namespace ZnUtils
