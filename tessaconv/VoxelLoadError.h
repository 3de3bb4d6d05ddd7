#pragma once
// The error of a voxel a mesh source could not give.

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// "Cannot load voxel <i>" with the reader's error chain below it, for
/// sources that fail a voxel with an error (znmesh files and Alembic
/// archives: a damaged voxel is never passed over). Empty where a source
/// simply has no voxel to give (a scene without a matching node, an Alembic
/// object without geometry at the frame).
ZnUtils::ErrorCode voxelLoadError(ZnUtils::MeshInterface &source, int index);
