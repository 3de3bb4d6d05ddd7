#pragma once
// Triangulation of Alembic polygons and the per-triangle expansions of
// per-face values. Face counts and indices come from the file: a negative
// count ends the walk, an index outside the limit fails it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZnUtils {

struct FaceTopology {
  const int32_t *counts = nullptr;
  size_t numFaces = 0;
};

/// Fan triangles around each face's last vertex, in reverse order; the walk
/// stops at the first face whose range ends past the index count (or whose
/// count is negative). False for no faces, more than 2^31-2 faces, or an
/// index at or past `limit` (or negative). indices null: positions are the
/// indices.
bool triangulateFaces(const int32_t *indices, size_t numIndices, const FaceTopology &faces, uint32_t limit,
                      std::vector<int32_t> &triangles, std::vector<uint32_t> *edgeBits = nullptr);
/// Per face with at least 3 vertices, count - 2 copies of values[f] (f when
/// values is null); empty when the length differs from `expected`.
std::vector<int32_t> expandPerFaceValues(const int32_t *values, size_t numValues, const FaceTopology &faces,
                                         size_t expected);
/// Index of the first triangle of each face (-1 for faces without any).
std::vector<int64_t> firstTriangleOfFace(const FaceTopology &faces);

} // namespace ZnUtils
