#pragma once
// Per-kind tables of the source objects of a frame (channels 12, 36 and 37
// of the preview voxel) and the object user attributes (channel 54).

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/PtrArray.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

struct MeshChannel;
class MeshVoxel;

struct MeshObjectInfo {
  MeshObjectInfo() = default;
  MeshObjectInfo(int32_t id, const CharString &name) : id(id), name(name) {}

  void addCounts(int32_t v, int32_t p) {
    numVertices += v;
    numPrimitives += p;
  }
  void setPreviewRange(int32_t first, int32_t end) {
    previewFirst = first;
    previewEnd = end;
  }
  void setVoxelRange(int32_t first, int32_t end) {
    voxelFirst = first;
    voxelEnd = end;
  }
  void clearExtra() {
    numVertices = numPrimitives = previewFirst = previewEnd = voxelFirst = voxelEnd = 0;
  }

  int32_t id = -1;
  CharString name;
  int32_t numVertices = 0;
  int32_t numPrimitives = 0;
  int32_t previewFirst = 0;
  int32_t previewEnd = 0;
  int32_t voxelFirst = 0;
  int32_t voxelEnd = 0;
  uint8_t flag0 = 0, flag1 = 0, flag2 = 1;
};

class MeshObjectInfoTable {
public:
  static constexpr int kMaxNameLength = 1024;

  void addObject(const MeshObjectInfo &object) { objects.appendOrThrow(object); }
  void setObject(int32_t index, const MeshObjectInfo &object) { objects[index] = object; }
  MeshObjectInfo &getObject(int32_t index) { return objects[index]; }
  void addCounts(int32_t index, int32_t v, int32_t p) { objects[index].addCounts(v, p); }
  void setVoxelRange(int32_t index, int32_t first, int32_t end) {
    if (index >= 0 && index < objects.count)
      objects[index].setVoxelRange(first, end);
  }
  void resetCounters();
  void clear();
  void resize(int32_t n);
  void setPreviewVertices(uint32_t n) { previewVertices = n; }
  void setPreviewPrimitives(uint32_t n) { previewPrimitives = n; }
  void setNumVoxels(uint32_t n) { numVoxels = n; }
  int32_t getNumObjects() const { return objects.count; }

  /// Null buffer: only the stored size. Otherwise recomputes the sums and
  /// writes the stored form into buffer (of at least that size).
  ErrorCode save(void *buffer, uint32_t *size);
  /// Reads the stored form of `size` bytes. Records that run past the end,
  /// or counts the bytes cannot hold, are an error.
  ErrorCode load(const void *data, uint64_t size);

  int32_t sumVertices = 0;
  int32_t sumPrimitives = 0;
  uint32_t previewVertices = 0;
  uint32_t previewPrimitives = 0;
  uint32_t numVoxels = 0;
  Table<MeshObjectInfo> objects{100};
};

/// Null output when the voxel is null, lacks the channel or it cannot be read.
void readObjectInfoChannel(MeshVoxel *voxel, MeshObjectInfoTable *&table, uint16_t channelId);
/// Stores the table into the voxel's existing channel, then deletes the
/// table and nulls the pointer; nothing when the channel is missing.
void writeObjectInfoChannel(MeshVoxel *voxel, MeshObjectInfoTable *&table, uint16_t channelId);

struct ObjectAttribute {
  CharString name;
  PtrArray<CharString> values;
  int32_t objectIndex = 0;
};

struct ObjectAttributeRecord {
  PtrArray<CharString> names;
  PtrArray<ObjectAttribute> attributes;
};

class ObjectUserAttributes {
public:
  void resize(int32_t n) { records.setCountOrThrow(n, true); }
  void setObject(int32_t index, const ObjectAttributeRecord &record) { records[index] = record; }
  /// Builds channel 54 (owned data); false when out of memory.
  bool save(MeshChannel &channel) const;

  Table<ObjectAttributeRecord> records;
};

} // namespace ZnUtils
