#pragma once
// The conversion driver: writes one znmesh file from one mesh source,
// re-cutting its voxels to the per-voxel limits.

#include "tessaconv/SubdivideSettings.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class MeshInterface;
class ProgressCallback;

/// A new file is written beside `path` and renamed over it only when it is
/// complete, so a failure leaves any old file untouched; with append the
/// frames are added to the existing file in place (a missing file is
/// created). Devices and pipes are written directly. Instance voxels and
/// the voxels they show are written whole, with their references renumbered.
ErrorCode subdivideMeshToFile(MeshInterface *source, const char *path, const SubdivideSettings &settings,
                              ProgressCallback *progress, int append, int pointClouds, float pointSize);

} // namespace ZnUtils
