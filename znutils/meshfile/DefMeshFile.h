#pragma once
// The znmesh reader: opens a file, reads its frame table at once and hands
// out voxels on demand, loading each the first time it is asked for and
// sharing it while it is in use.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/core/PStream.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshSetsData.h"

namespace ZnUtils {

/// One voxel table entry in memory, with its load state.
struct VoxelSlot {
  static constexpr uint32_t kLoaded = 0x80000000u;

  uint64_t offset = 0;
  MeshBBox bbox;
  uint32_t flags = 0;
  float pointSize = 0.0f;
  std::atomic<uint32_t> useState{0}; ///< bit 31 loaded; bits 0-30 users
  MeshVoxel *voxel = nullptr;
  int32_t primitiveCount = -1;
  int32_t visibleInstances = 0;
};

class DefMeshFile : public MeshFile {
public:
  DefMeshFile();
  ~DefMeshFile() override;

  using MeshFile::init;
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// Side-effect-free test of a file's first bytes: the znmesh signature
  /// (or the older one).
  static bool sniff(const uint8_t *head, size_t size) noexcept;
  /// Opens the named file and reads it as init(source, name) does.
  ErrorCode init(const char *fileName) override;
  /// Reads the header and voxel tables of `source` (open, at its start) and
  /// keeps it for loading voxels later; name is for messages.
  ErrorCode init(std::unique_ptr<PStream> source, const char *name);
  void close() override;

  int getNumFrames() override { return static_cast<int>(frames_.size()); }
  void setCurrentFrame(float time) override;
  int getNumVoxels() override;
  MeshBBox getVoxelBBox(int index) override;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  MeshVoxel *getVoxelEx(int index, uint32_t timeSample, uint64_t *memoryUsed,
                        DecodeContext *decodeContext) override;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed, DecodeContext *decodeContext) override;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int index, uint64_t *memoryFreed) override;
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;
  void setVoxelCaching(int on) override;
  int getSourceKind() override { return 1; }
  SetResolution resolveSet(int setId) override;
  int findSetByName(const char *name) override;
  int getSetIndex(int type, const char *name) override;

  void computePointSizes(PointSizeSource *source) override;
  void setVoxelVisibility(const MeshBitSet &bits) override;
  void setPreviewFaceMask(const MeshBitSet &bits) override { previewFaceMask_.assign(bits); }
  void setPreviewHairMask(const MeshBitSet &bits) override { previewHairMask_.assign(bits); }
  void setPreviewParticleMask(const MeshBitSet &bits) override { previewParticleMask_.assign(bits); }
  void setVoxelFileData(void *data) override { voxelFileData_ = data; }
  void setSettings(MeshFileSettings *settings) override;
  void setSetResolver(SetResolver *resolver) override { setResolver_ = resolver; }
  void setPackedLevel(const int32_t *level) override { packedLevel_ = *level; }
  void setLodScale(const float *scale) override { lodScale_ = *scale; }
  void setDecodeOption(const uint8_t *option) override { decodeOption_ = *option; }
  void setExtraValue(const int32_t *value) override { extraValue_ = *value; }
  const int32_t *getExtraValue() override { return &extraValue_; }
  void setIdMap(const Table<int32_t> &map) override { idMap_ = map; }
  int32_t mapId(int32_t id) override;
  void setErrorReport(ProgressCallback *report) override { errorReport_ = report; }
  int32_t getNumNameIdPairs() override { return nameIdPairs_.count; }
  NameIdPair getNameIdPair(int32_t index) override;
  void setNameIdPairs(const Table<NameIdPair> &pairs) override { nameIdPairs_ = pairs; }
  uint32_t getTotalPrimitiveCount(uint32_t kindMask) override;

  /// Primitive count of a voxel of the current frame (cached per slot).
  int32_t getVoxelPrimitiveCount(int index, int32_t *visibleInstances);
  /// The loading step of getVoxel, with its error.
  MeshVoxel *loadVoxel(int index, uint64_t *memoryUsed, DecodeContext *decodeContext,
                       ErrorCode &error);

  int32_t getCurrentFrame() const noexcept { return currentFrame_; }
  float getFrameFraction() const noexcept { return frameFraction_; }

private:
  struct Frame {
    std::unique_ptr<VoxelSlot[]> slots;
    uint32_t count = 0;
  };

  VoxelSlot *slot(int index);
  VoxelSlot *slotOf(const MeshVoxel *voxel);
  void release(VoxelSlot *slot, uint64_t *memoryFreed);
  void applyPreviewMasks(MeshVoxel *voxel);
  void loadSets();
  static void destroyVoxel(VoxelSlot *slot);

  std::vector<Frame> frames_;
  std::unique_ptr<PStream> stream_;
  std::string name_;
  std::recursive_mutex loadLock_;
  int32_t currentFrame_ = 0;
  float frameFraction_ = 0.0f;
  OwnedBitSet previewFaceMask_, previewHairMask_, previewParticleMask_;
  std::unordered_map<int32_t, SetResolution> setResolutions_;
  DefaultMeshSetsData setsData_;
  bool setsLoaded_ = false;
  std::mutex setsLock_;
  Table<int32_t> idMap_{100};
  PointSizeSource *pointSizeSource_ = nullptr;
  void *voxelFileData_ = nullptr;
  SetResolver *setResolver_ = nullptr;
  ProgressCallback *errorReport_ = nullptr;
  int32_t packedLevel_ = 0;
  float lodScale_ = 1.0f;
  uint8_t decodeOption_ = 0;
  bool caching_ = false;
  int32_t extraValue_ = -1;
  Table<NameIdPair> nameIdPairs_{100};
};

} // namespace ZnUtils
