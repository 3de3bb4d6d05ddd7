/*
 * Finds out why a voxel cannot be had by asking the source's own reader: a DefMeshFile loads the
 * voxel, which is released if that succeeds, while an AlembicMeshFile reports the error directly.
 */
#include "tessaconv/VoxelLoadError.h"

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/meshfile/DefMeshFile.h"

using ZnUtils::ErrorCode;

ErrorCode voxelLoadError(ZnUtils::MeshInterface &source, int index) {
  ErrorCode cause;
  if (auto *file = dynamic_cast<ZnUtils::DefMeshFile *>(&source))
    if (ZnUtils::MeshVoxel *voxel = file->loadVoxel(index, nullptr, nullptr, cause))
      file->releaseVoxel(voxel, nullptr);
  if (auto *archive = dynamic_cast<ZnUtils::AlembicMeshFile *>(&source))
    cause = archive->voxelError(index);
  if (cause)
    return ErrorCode::chain(cause, "voxelLoadError", -3, "Cannot load voxel %i", index);
  return {};
}
