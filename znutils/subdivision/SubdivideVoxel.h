#pragma once
// Subdivision of a mesh voxel in place. It lives beside the subdivider, not
// in the voxel library, so the voxel and view libraries never depend on the
// refiner.

#include "znutils/subdivision/SubdivisionSettings.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class MeshVoxel;
class ThreadManager;

/// Subdivides the voxel's mesh and map channels (manager may be null).
/// Without vertex and face data the voxel is left as it is. A voxel whose
/// channels cannot be viewed, or whose mesh the subdivider refuses before
/// changing it, is left unchanged and the error returned. Otherwise the
/// view is written back, also after a later failure (a repaired mesh).
ErrorCode subdivideVoxel(MeshVoxel &voxel, const SubdivisionSettings &settings, ThreadManager *manager);

} // namespace ZnUtils
