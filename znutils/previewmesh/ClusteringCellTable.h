#pragma once
// The occupied grid cells of a clustering run and the faces of each, built
// in chunks on a pool with the same result as on one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ZnUtils {

class PreviewMesh;

/// Runs fn(begin, end) over [0, count) in chunks of `chunkSize`, in any
/// order and on any thread, and waits (ChunkedFor.h on the run's pool).
using ChunkRunner = std::function<void(int64_t count, int64_t chunkSize,
                                       const std::function<void(int64_t, int64_t)> &fn)>;

/// The cells that hold a face corner, numbered 0, 1, 2, ... in order of
/// first appearance over the faces' corners (face by face, corner by
/// corner). A cell's number is also the index of its representative in the
/// new vertex table. Compact: four bytes a vertex, four a listed face and
/// twelve a cell.
struct CellTable {
  std::vector<int32_t> gridIds;      ///< cell number -> grid cell id (x + m y + m^2 z)
  std::vector<int64_t> faceStart;    ///< cell number -> its first entry in `faces`; one more entry, the end
  std::vector<int32_t> faces;        ///< the faces with a corner in each cell, cell by cell, in face order
  /// Vertex -> number of its cell. A vertex of no face has -1, or the
  /// number of an occupied cell it lies in; nothing reads it.
  std::vector<int32_t> cellOfVertex;

  int32_t count() const noexcept { return static_cast<int32_t>(gridIds.size()); }
  std::span<const int32_t> facesOf(int32_t cell) const noexcept {
    return {faces.data() + faceStart[size_t(cell)], faces.data() + faceStart[size_t(cell) + 1]};
  }
};

/// Fills `cells` for the mesh (in the unit box) at grid resolution m: a face
/// is listed once in each distinct cell of its corners. Throws
/// std::bad_alloc when memory runs out.
void buildCellTable(const PreviewMesh &mesh, int32_t m, const ChunkRunner &forChunks, CellTable &cells);

} // namespace ZnUtils
