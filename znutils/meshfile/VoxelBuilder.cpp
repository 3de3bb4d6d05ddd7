/*
 * Adds channels to a voxel either over the caller's memory (shared) or with memory of their own
 * (owned). copy, setsData and objectTable build on owned and then fill the buffer it returns. The
 * two serialisers call save twice: with null to learn the size, then again to write into the
 * channel.
 */
#include "znutils/meshfile/VoxelBuilder.h"

#include <cstring>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

MeshChannel *VoxelBuilder::shared(uint16_t id, uint16_t dependsOn, uint32_t flags,
                       uint32_t elementSize, uint64_t count, void *data) {
  // Counts arrive as 64 bits but a channel stores 32; without this test 4294967296 would be
  // narrowed to 0.
  if (count > UINT32_MAX)
    return nullptr;
  MeshChannel *c = voxel_.addChannel();
  if (!c)
    return nullptr;
  c->init(elementSize, static_cast<uint32_t>(count), id, dependsOn, flags, 0);
  c->data = data;
  return c;
}

MeshChannel *VoxelBuilder::owned(uint16_t id, uint16_t dependsOn, uint32_t flags,
                      uint32_t elementSize, uint64_t count) {
  if (count > UINT32_MAX)
    return nullptr;
  // Set up in a local record first, so a failed allocation adds no channel to the voxel. If
  // addChannel fails afterwards, the buffer belongs to nobody else and has to be freed here.
  MeshChannel record;
  if (!record.init(elementSize, static_cast<uint32_t>(count), id, dependsOn, flags, 1))
    return nullptr;
  MeshChannel *c = voxel_.addChannel();
  if (!c) {
    record.freeData();
    return nullptr;
  }
  *c = record;
  return c;
}

MeshChannel *VoxelBuilder::copy(uint16_t id, uint16_t dependsOn, uint32_t flags,
                     uint32_t elementSize, uint64_t count, const void *data) {
  MeshChannel *c = owned(id, dependsOn, flags, elementSize, count);
  if (c && count && c->data)
    std::memcpy(c->data, data, static_cast<size_t>(c->dataSize()));
  return c;
}

bool VoxelBuilder::setsData(MeshSetsData &sets) {
  uint32_t size = 0;
  if (sets.save(nullptr, &size) || size == 0)
    return false;
  // The blob is stored as one element of size bytes, so its length is kept in the element size.
  MeshChannel *c = owned(kChSetsData, 0, kChannelSets, size, 1);
  if (!c)
    return false;
  (void)sets.save(c->data, &size);
  return true;
}

bool VoxelBuilder::objectTable(MeshObjectInfoTable &table, uint16_t id) {
  uint32_t size = 0;
  if (table.save(nullptr, &size) || size == 0)
    return false;
  MeshChannel *c = owned(id, 0, kChannelBlock, size, 1);
  if (!c)
    return false;
  (void)table.save(c->data, &size);
  return true;
}

void VoxelBuilder::exportInfo(const CharString &text) {
  if (text.empty())
    return;
  MeshChannel *c = voxel_.addChannel();
  if (c && !c->initString(kChExportInfo, text.c_str()))
    *c = MeshChannel{};
}

void VoxelBuilder::release(MeshVoxel *voxel) {
  if (voxel)
    voxel->freeData();
}

} // namespace ZnUtils
