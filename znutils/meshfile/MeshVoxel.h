#pragma once
// A voxel: one piece of geometry held as a table of typed channels.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/PluginBase.h"
#include "znutils/meshfile/MeshChannel.h"

namespace ZnUtils {

class PStream;
class DiskExtractOctree;
class PointCloudCache;
class SDSphereTree;
class MeshInterface;

/// Byte counts reported by an attachment.
class MemoryReport {
public:
  virtual ~MemoryReport() = default;
  virtual uint64_t getByteCount() const = 0;
};

/// Host object a voxel may carry; no part of this library creates one.
class VoxelAttachment {
public:
  virtual ~VoxelAttachment() = default;
  virtual const MemoryReport *getMemoryReport() const = 0;
};

/// The view description used when packed geometry is decoded for a view.
class DecodeContext {
public:
  virtual ~DecodeContext() = default;
  /// Fills a, b and the viewer position p (four floats).
  virtual void getViewParameters(float *a, float *b, float *p, uint8_t decodeOption) = 0;
};

/// A channel's stored form computed ahead of MeshVoxel::save: the deflated
/// bytes (when the channel is stored compressed) and the data sum. Valid
/// only while the channel still has the data and size it was made from.
struct PreparedChannel {
  const void *source = nullptr;
  uint64_t sourceSize = 0;
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  uint32_t dataSum = 0;
  int zlibResult = 0; ///< Z_OK, or the compressor's failure (save reports it)
  bool done = false;
};

struct MeshVoxelPrivate {
  std::vector<PreparedChannel> prepared; ///< by channel index; empty when nothing is prepared
  std::mutex lock;
  std::unique_ptr<VoxelAttachment> attachment;
  void *fileData = nullptr;
  void *decodeBuffer = nullptr; ///< malloc'ed storage of loaded channels
};

/// Aligned single-precision transform: three columns of four floats (the
/// fourth lane repeats the third), then the offset in the same form.
struct InstanceTransform {
  float m[3][4];
  float offset[4];
};

class MeshVoxel : public PluginBase {
public:
  static constexpr uint32_t kNoFrame = 0x80000000u;

  MeshVoxel();
  /// Copying copies nothing: the copy is an empty voxel.
  MeshVoxel(const MeshVoxel &);
  MeshVoxel &operator=(const MeshVoxel &other);
  ~MeshVoxel() override;

  /// Empty state without freeing; voxelIndex, caching and fileData stay.
  void reset();
  /// Releases everything the voxel holds (see reset for what stays).
  void freeData();

  MeshChannel *getChannel(uint16_t id) const;
  void sortChannels();
  /// Appends a zeroed record (clears channelsSorted); null when out of memory.
  MeshChannel *addChannel();
  /// Replaces the table by n zeroed records; false when out of memory.
  bool allocateChannels(int32_t n);
  /// Replaces the table by `table` (allocated with new[]), taking ownership.
  void adoptChannels(MeshChannel *table, int32_t n);

  void *getVerticesData() const;
  void *getFacesData() const;
  uint32_t getNumFaces() const;
  uint32_t getNumHairStrands() const;
  uint32_t getNumParticles() const;
  uint64_t getMemUsage() const;

  void setFileData(void *p) { priv->fileData = p; }
  void *getFileData() const { return priv->fileData; }
  std::mutex &getLock() const { return priv->lock; }
  void setAttachment(std::unique_ptr<VoxelAttachment> a) { priv->attachment = std::move(a); }

  bool getInstanceSource(int32_t *index) const;
  bool getInstanceTransform(InstanceTransform *out, float time) const;
  /// Twelve floats: three columns, then the offset; identity when false.
  bool getInstanceTransformFloat(float *out12, float time) const;

  /// Writes one voxel record at the stream position. Channels prepared
  /// beforehand are written from their prepared form, which is then dropped.
  ErrorCode save(PStream *stream);
  /// Sizes the prepared-channel table (calling thread, before prepareChannel).
  bool beginPrepare();
  /// Deflates and sums channel i for a later save. Different channels may
  /// be prepared on different threads at once; the voxel must not change
  /// until it is saved. Preparing changes no byte that save writes.
  void prepareChannel(int32_t i);
  /// Drops whatever was prepared.
  void dropPrepared() noexcept;
  /// Reads one voxel record from the stream position (see MeshVoxelLoad.cpp).
  ErrorCode load(PStream *stream, float frameFraction, const int32_t *packedLevel,
                 const float *lodScale, const uint8_t *decodeOption);
  /// Disk levels for a point size > 0 (see PointCloud.h).
  ErrorCode buildPointCloud(float pointSize);

  std::unique_ptr<MeshVoxelPrivate> priv;
  bool caching = false;
  DiskExtractOctree *pointCloud = nullptr;
  PointCloudCache *pointCloudCache = nullptr;
  bool usePointCloud = false;
  int32_t pointCloudLevel = -1;
  int32_t numPointCloudLevels = 0;
  int32_t voxelIndex = 0;
  uint32_t timeSample = 0;
  int32_t numChannels = 0;
  uint32_t frameIndex = kNoFrame;
  MeshChannel *channels = nullptr;
  int32_t channelsSorted = 0;
  DecodeContext *decodeContext = nullptr;
  float pointSize = 0.0f;

private:
  void releaseChannelTable() noexcept;
  void releasePointCloud() noexcept;
  int32_t channelCapacity_ = 0;
};

/// The highest-index voxel of the source flagged as preview, or null.
MeshVoxel *findPreviewVoxel(MeshInterface *source);

} // namespace ZnUtils
