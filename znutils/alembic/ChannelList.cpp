/*
 * Gathers channel records and hands them to a new MeshVoxel. Records enter through add and the
 * calls built on it, can be found or dropped during the build, and leave through makeVoxel or
 * clear. Ownership of their data moves with the records, so makeVoxel copies no channel bytes.
 */
#include "znutils/alembic/ChannelList.h"

#include <memory>
#include <new>

#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

MeshChannel *ChannelList::add(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize,
                              uint64_t count) {
  if (count > UINT32_MAX)
    return nullptr;
  MeshChannel c;
  if (!c.init(elementSize, uint32_t(count), id, dependsOn, flags, 1))
    return nullptr;
  channels_.push_back(c);
  return &channels_.back();
}

MeshChannel *ChannelList::addCopy(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize,
                                  uint64_t count, const void *data) {
  MeshChannel *c = add(id, dependsOn, flags, elementSize, count);
  // The length comes from the record, so data must point to at least that many bytes.
  if (c && c->data && data)
    std::memcpy(c->data, data, c->dataSize());
  return c;
}

MeshChannel *ChannelList::find(uint16_t id) {
  for (MeshChannel &c : channels_)
    if (c.channelId == id)
      return &c;
  return nullptr;
}

void ChannelList::dropLast() {
  if (channels_.empty())
    return;
  channels_.back().freeData();
  channels_.pop_back();
}

void ChannelList::clear() {
  for (MeshChannel &c : channels_)
    c.freeData();
  channels_.clear();
}

MeshVoxel *ChannelList::makeVoxel(int32_t voxelIndex, void *fileData) {
  std::unique_ptr<MeshVoxel> voxel(new (std::nothrow) MeshVoxel());
  MeshChannel *table = channels_.empty() ? nullptr : new (std::nothrow) MeshChannel[channels_.size()];
  // A null table is a failure only when there are records to hold.
  if (!voxel || (!table && !channels_.empty())) {
    delete[] table;
    clear();
    return nullptr;
  }
  for (size_t i = 0; i < channels_.size(); ++i)
    table[i] = channels_[i];
  voxel->adoptChannels(table, int32_t(channels_.size()));
  // Empties the list without freeData, because the voxel's table now points to the same data.
  channels_.clear();
  voxel->voxelIndex = voxelIndex;
  voxel->sortChannels();
  voxel->setFileData(fileData);
  return voxel.release();
}

} // namespace ZnUtils
