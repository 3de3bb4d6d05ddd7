#pragma once
// The interface of every source of voxels, and the one implementation of
// writing a znmesh file from such a source.
//
// Derived classes that override one overload of getVoxel or getVoxelBBox
// bring the others in with a using-declaration.

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/PluginBase.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {

class PStream;
class MeshVoxel;
class DecodeContext;

/// Answer of a set resolver: a name and a value.
struct SetResolution {
  CharString name;
  int32_t value = 0;
};

struct SavedVoxelInfo {
  MeshBBox bbox;
  uint32_t flags = 0;
  uint64_t offset = 0;
};

/// State of one incremental save, from incrementalSave_begin to _end.
struct IncrementalSaveState {
  std::vector<std::vector<SavedVoxelInfo>> frames; ///< the last is the current frame
  PStream *stream = nullptr;
  uint64_t tableOffsetPosition = 0;
  bool append = false;
  bool failed = false;      ///< a voxel could not be written: the save is not published
  uint64_t appendStart = 0; ///< end of the old table: an abandoned append is cut back to it
};

class MeshInterface : public PluginBase {
public:
  ~MeshInterface() override = default;

  virtual int getNumFrames() { return 1; }
  virtual void setCurrentFrame(float time) { (void)time; }
  virtual int getNumVoxels() = 0;
  virtual MeshBBox getVoxelBBox(int index);
  virtual float *getVoxelBBox(float *buffer, int index) = 0;
  virtual uint32_t getVoxelFlags(int index) = 0;
  virtual MeshVoxel *getVoxelEx(int index, uint32_t timeSample, uint64_t *memoryUsed,
                                DecodeContext *decodeContext);
  virtual MeshVoxel *getVoxel(int index, uint64_t *memoryUsed, DecodeContext *decodeContext);
  virtual MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) = 0;
  virtual void releaseVoxelByIndex(int index, uint64_t *memoryFreed);
  virtual void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) = 0;
  virtual void setVoxelCaching(int on) { (void)on; }

  /// Whole-file save of the current frame; returns 1. Write failures reach
  /// the caller through the stream's Close.
  virtual int save(PStream *stream);
  /// Creates the file, saves, and returns whether Close succeeded.
  virtual bool saveToFile(const char *fileName);
  /// Union of the boxes of all voxels that are neither hidden nor preview.
  virtual MeshBBox computeBBox();

  /// New file (append 0) or an existing file opened for reading and
  /// writing; null when an existing file's header or table cannot be read.
  virtual IncrementalSaveState *incrementalSave_begin(PStream *stream, int append);
  virtual int incrementalSave_addVoxel(MeshVoxel *voxel, const MeshBBox &bbox, uint32_t flags,
                                       IncrementalSaveState *state);
  virtual int incrementalSave_nextFrame(IncrementalSaveState *state);
  /// Writes the table, then points the header at it; frees the state. An
  /// empty frame is written as one empty preview voxel (a count of 0 ends
  /// the table). Returns 0 when the table could not be written; an append
  /// is then cut back and the file reads as before.
  virtual int incrementalSave_end(IncrementalSaveState *state);
  /// Drops a failed save without publishing anything; an append is cut back
  /// to the file as it was. Frees the state. Not a slot of the interface:
  /// every source drops a save the same way.
  void incrementalSave_abandon(IncrementalSaveState *state);

  virtual int getSourceKind() { return 0; }
  virtual SetResolution resolveSet(int setId);
  virtual int findSetByName(const char *name);
  virtual int getSetIndex(int type, const char *name);
};

} // namespace ZnUtils
