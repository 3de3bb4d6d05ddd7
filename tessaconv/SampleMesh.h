#pragma once
// Generated geometry for demonstrations and tests: a UV sphere as one mesh
// voxel with normals and one mapping channel, and a preview voxel.

#include <cstdint>

#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class MemoryMeshSource;

/// Fills an empty voxel with a sphere of rings x segments quads (two
/// triangles each): channels 0/1 (vertices, triangles), 4/5 (normals),
/// 1001/2001 (UVW) and 6 (one face-info word per triangle).
void buildSphere(MeshVoxel &voxel, int rings, int segments, float radius, const float *centre);

/// A one-frame source: the sphere as mesh voxel, then a preview voxel (a
/// coarse sphere with exporter text, sets data and a one-object table).
void buildSampleSource(MemoryMeshSource &source, int rings, int segments, const char *exportInfo);

} // namespace ZnUtils
