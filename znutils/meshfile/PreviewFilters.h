#pragma once
// Selections applied to a preview voxel: the selected triangles, strands or
// particles move to the front in their order and the counts shrink. A mask
// with fewer bits than elements, or a missing channel, changes nothing.

#include "znutils/meshfile/MeshBitSet.h"

namespace ZnUtils {

class MeshVoxel;

void filterPreviewFaces(MeshVoxel *voxel, const MeshBitSet &mask);
void filterPreviewStrands(MeshVoxel *voxel, const MeshBitSet &mask);
void filterPreviewParticles(MeshVoxel *voxel, const MeshBitSet &mask);

} // namespace ZnUtils
