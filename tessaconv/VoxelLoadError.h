#pragma once
// The error of a voxel a mesh source could not give.

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// "Cannot load voxel <i>" with the reader's error chain below it where the
/// source keeps one (znmesh files): a damaged voxel is never passed over.
ZnUtils::ErrorCode voxelLoadError(ZnUtils::MeshInterface &source, int index);
