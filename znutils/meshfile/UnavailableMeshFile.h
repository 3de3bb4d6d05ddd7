/*
 * Answers the mesh file interface with fixed, empty results. init fails for whatever name it gets,
 * and the queries after it report zero voxels and name pairs and hand out null voxels, so a caller
 * that carries on finds nothing to loop over.
 */
#pragma once
// Stand-in for a mesh file whose input library is not part of this build:
// it opens nothing and says so.

#include "znutils/meshfile/MeshFile.h"

namespace ZnUtils {

class UnavailableMeshFile : public MeshFile {
public:
  // The pointer is kept as it is, not copied, so the text must outlive this object; init prints it
  // later.
  explicit UnavailableMeshFile(const char *kind) : kind_(kind) {}
  using MeshFile::init;
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  ErrorCode init(const char *fileName) override {
    return ErrorCode("createMeshFile", -1, "%s input is not available in this build: \"%s\"", kind_,
                     fileName ? fileName : "");
  }
  void close() override {}
  void computePointSizes(PointSizeSource *) override {}
  const int32_t *getExtraValue() override { return &extra_; }
  int32_t getNumNameIdPairs() override { return 0; }
  NameIdPair getNameIdPair(int32_t) override { return {}; }
  void setNameIdPairs(const Table<NameIdPair> &) override {}
  int getNumVoxels() override { return 0; }
  float *getVoxelBBox(float *buffer, int) override {
    // Writes a default-constructed box whatever the index, so the buffer doesn't keep its old
    // contents.
    MeshBBox{}.toFloats(buffer);
    return buffer;
  }
  uint32_t getVoxelFlags(int) override { return 0; }
  MeshVoxel *getVoxel(int, uint64_t *) override { return nullptr; }
  void releaseVoxel(MeshVoxel *, uint64_t *) override {}
  int getSourceKind() override { return 2; }

private:
  const char *kind_;
  int32_t extra_ = -1;
};

} // namespace ZnUtils
