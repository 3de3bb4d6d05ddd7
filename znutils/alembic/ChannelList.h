#pragma once
// The channel records a voxel build gathers before they go into a new
// MeshVoxel. Records own their data (kChannelOwnsData) unless they share
// another record's; an abandoned list frees what it owns.

#include <cstdint>
#include <cstring>
#include <vector>

#include "znutils/meshfile/MeshChannel.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {

class MeshVoxel;

class ChannelList {
public:
  ChannelList() = default;
  ChannelList(const ChannelList &) = delete;
  ChannelList &operator=(const ChannelList &) = delete;
  ~ChannelList() { clear(); }

  /// A new owned record of count elements (uninitialised); null when the
  /// size does not fit 32 bits or memory runs out. The pointer stays valid
  /// until the next add.
  MeshChannel *add(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize, uint64_t count);
  /// The same holding a copy of the bytes.
  MeshChannel *addCopy(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize, uint64_t count,
                       const void *data);
  MeshChannel *addInt(uint16_t id, int32_t value) { return addCopy(id, 0, kChannelBlock, 4, 1, &value); }
  /// A record over another record's data (not owned).
  void addShared(const MeshChannel &record) { channels_.push_back(record); }
  /// Takes over a filled record.
  void adopt(MeshChannel &record) {
    channels_.push_back(record);
    record.flags &= ~uint32_t(kChannelOwnsData);
    record.data = nullptr;
  }
  MeshChannel *find(uint16_t id);
  /// Frees and drops the last record.
  void dropLast();
  size_t size() const { return channels_.size(); }
  std::vector<MeshChannel> &records() { return channels_; }

  /// A new voxel holding the records, sorted, with index and file data; the
  /// list is left empty. Null when memory runs out (the list is freed).
  MeshVoxel *makeVoxel(int32_t voxelIndex, void *fileData);
  void clear();

private:
  std::vector<MeshChannel> channels_;
};

} // namespace ZnUtils
