#pragma once
// Deflating and summing the channels of a batch of voxels on a worker pool,
// ahead of writing them one after another with MeshVoxel::save.

#include <cstdint>

namespace ZnUtils {

class MeshVoxel;
class ThreadManager;

/// Prepares every channel of the voxels, each channel as one work item on
/// `manager`'s workers (`threads` 0 = the default count); without a manager
/// on the calling thread. The files written afterwards are the same bytes
/// as without preparing.
void prepareVoxels(MeshVoxel *const *voxels, int32_t count, ThreadManager *manager, int threads);

} // namespace ZnUtils
