#pragma once
// Smoothed normals of a mesh voxel under construction: one normal per
// vertex (angle 179.999 or more) or normals split by angle with their own
// faces, appended to the channel list as channels 4 (and 5).

#include <cstdint>

namespace ZnUtils {

class ChannelList;

void smoothMeshNormals(ChannelList &list, const float *positions, uint32_t numVertices, const int32_t *triangles,
                       int32_t numTriangles, float angleDegrees);

} // namespace ZnUtils
