#include "znutils/readers/ReaderSupport.h"

#include <cstring>
#include <new>

#include "znutils/core/PFileStream.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils::ReaderSupport {

ErrorCode openFile(const char *path, const char *context, const char *openFormat, PFileStream &file) {
  ErrorCode err = file.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  if (err)
    return ErrorCode::chain(err, context, 1, openFormat, path ? path : "");
  return {};
}

MeshChannel *addShared(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                       uint32_t elementSize, uint64_t count, void *data) {
  if (count > UINT32_MAX)
    return nullptr;
  MeshChannel *c = voxel.addChannel();
  if (!c)
    return nullptr;
  c->init(elementSize, static_cast<uint32_t>(count), id, dependsOn, flags, 0);
  c->data = data;
  return c;
}

MeshChannel *addOwned(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                      uint32_t elementSize, uint64_t count) {
  if (count > UINT32_MAX)
    return nullptr;
  MeshChannel record;
  if (!record.init(elementSize, static_cast<uint32_t>(count), id, dependsOn, flags, 1))
    return nullptr;
  MeshChannel *c = voxel.addChannel();
  if (!c) {
    record.freeData();
    return nullptr;
  }
  *c = record;
  return c;
}

MeshChannel *addCopy(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                     uint32_t elementSize, uint64_t count, const void *data) {
  MeshChannel *c = addOwned(voxel, id, dependsOn, flags, elementSize, count);
  if (c && count && c->data)
    std::memcpy(c->data, data, static_cast<size_t>(c->dataSize()));
  return c;
}

bool addSetsData(MeshVoxel &voxel, MeshSetsData &sets) {
  uint32_t size = 0;
  if (sets.save(nullptr, &size) || size == 0)
    return false;
  MeshChannel *c = addOwned(voxel, kChSetsData, 0, kChannelSets, size, 1);
  if (!c)
    return false;
  (void)sets.save(c->data, &size);
  return true;
}

bool addObjectTable(MeshVoxel &voxel, MeshObjectInfoTable &table, uint16_t id) {
  uint32_t size = 0;
  if (table.save(nullptr, &size) || size == 0)
    return false;
  MeshChannel *c = addOwned(voxel, id, 0, kChannelBlock, size, 1);
  if (!c)
    return false;
  (void)table.save(c->data, &size);
  return true;
}

void addExportInfo(MeshVoxel &voxel, const CharString &text) {
  if (text.empty())
    return;
  MeshChannel *c = voxel.addChannel();
  if (c && !c->initString(kChExportInfo, text.c_str()))
    *c = MeshChannel{};
}

void releaseBuiltVoxel(MeshVoxel *voxel) {
  if (voxel)
    voxel->freeData();
}

void copyBox(float *out, const float *box) { std::memcpy(out, box, 6 * sizeof(float)); }

void emptyBox(float *box) {
  for (int k = 0; k < 3; ++k) {
    box[k] = kEmptyBoxMin;
    box[k + 3] = kEmptyBoxMax;
  }
}

void growBox(float *box, float x, float y, float z) {
  const float p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    if (p[k] < box[k])
      box[k] = p[k];
    if (p[k] > box[k + 3])
      box[k + 3] = p[k];
  }
}

CharString errorText(const ErrorCode &error) {
  char buffer[2048];
  error.formatText(buffer, sizeof buffer);
  return CharString(buffer);
}

} // namespace ZnUtils::ReaderSupport
