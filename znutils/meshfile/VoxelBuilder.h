#pragma once
// Appends the channels of a voxel that a reader or input builds: channels
// over data the voxel does not own, owned channels (left uninitialised or
// copied), and the serialised sets data, object tables and exporter text.
// A call that cannot add its channel (a count above 32 bits, a failed
// allocation) returns null or false and leaves the voxel as it was.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/meshfile/MeshChannel.h"

namespace ZnUtils {

class MeshVoxel;
class MeshSetsData;
class MeshObjectInfoTable;

class VoxelBuilder {
public:
  explicit VoxelBuilder(MeshVoxel &voxel) : voxel_(voxel) {}

  /// A channel over `data`, which the voxel does not own (the caller keeps
  /// it alive until the voxel is released).
  MeshChannel *shared(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize, uint64_t count,
                      void *data);
  /// An owned channel of count elements, left uninitialised.
  MeshChannel *owned(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize, uint64_t count);
  /// An owned copy of count elements of elementSize bytes.
  MeshChannel *copy(uint16_t id, uint16_t dependsOn, uint32_t flags, uint32_t elementSize, uint64_t count,
                    const void *data);
  /// Channel 8 with the serialised sets data.
  bool setsData(MeshSetsData &sets);
  /// A serialised object-info table as a block channel (flags 4).
  bool objectTable(MeshObjectInfoTable &table, uint16_t id);
  /// Channel 39 with the text and its zero; nothing for an empty text.
  void exportInfo(const CharString &text);

  /// Frees the owned channels of a built voxel; shared channels are only
  /// detached. Null does nothing.
  static void release(MeshVoxel *voxel);

private:
  MeshVoxel &voxel_;
};

} // namespace ZnUtils
