// The cell table in four chunked passes. Numbering: each chunk of faces
// lists the cells it meets in order of their first appearance in it; the
// lists, walked in chunk order, number the cells in order of first
// appearance over all faces (a cell's first appearance is in the first
// chunk that meets it). Face lists: counted and placed atomically, then
// each list is sorted, which puts it in face order as one thread would.

#include "znutils/previewmesh/ClusteringCellTable.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/HashMap.h"

namespace ZnUtils {

namespace {

constexpr int64_t kVertexChunk = 1 << 16;
constexpr int64_t kFaceChunk = 1 << 14;
constexpr int64_t kCellChunk = 1 << 10;

/// The cells that faces [begin, end) meet, in order of first appearance;
/// `vertexCells` holds each vertex's grid cell id.
std::vector<int32_t> cellsInOrderOfAppearance(const PreviewMesh &mesh, const int32_t *vertexCells, int64_t begin,
                                              int64_t end) {
  std::vector<int32_t> order;
  HashMap<int32_t> seen(1024, 0.8f, 0.25f);
  int32_t last = -1; // grid ids are never negative
  for (int64_t f = begin; f < end; ++f)
    for (const int32_t v : mesh.faces[static_cast<int32_t>(f)].v) {
      const int32_t id = vertexCells[v];
      if (id == last)
        continue; // neighbouring corners mostly share a cell
      last = id;
      const uint32_t known = seen.getCount();
      if (seen.findOrInsert(id) == seen.end())
        throw std::bad_alloc();
      if (seen.getCount() != known)
        order.push_back(id);
    }
  return order;
}

/// The distinct cells of a face, as the face lists take them: c0, then c1
/// unless it is c0, then c2 unless it is one of those.
template <class Fn> void forDistinctCells(const int32_t *cellOfVertex, const FaceRecord &face, Fn &&fn) {
  const int32_t c0 = cellOfVertex[face.v[0]], c1 = cellOfVertex[face.v[1]], c2 = cellOfVertex[face.v[2]];
  fn(c0);
  if (c1 != c0)
    fn(c1);
  if (c2 != c0 && c2 != c1)
    fn(c2);
}

} // namespace

void buildCellTable(const PreviewMesh &mesh, int32_t m, const ChunkRunner &forChunks, CellTable &cells) {
  const int64_t vertexCount = mesh.vertices.count, faceCount = mesh.faces.count;
  std::vector<int32_t> &cellOfVertex = cells.cellOfVertex;
  cellOfVertex.assign(static_cast<size_t>(vertexCount), 0);
  forChunks(vertexCount, kVertexChunk, [&](int64_t begin, int64_t end) {
    for (int64_t v = begin; v < end; ++v)
      cellOfVertex[size_t(v)] = ClusteringSimplifier::cellOf(mesh.vertices[static_cast<int32_t>(v)], m);
  });

  std::vector<std::vector<int32_t>> firstSeen(static_cast<size_t>(chunkCount(faceCount, kFaceChunk)));
  forChunks(faceCount, kFaceChunk, [&](int64_t begin, int64_t end) {
    firstSeen[size_t(begin / kFaceChunk)] = cellsInOrderOfAppearance(mesh, cellOfVertex.data(), begin, end);
  });
  HashMap<int32_t, int32_t> numberOf(1024, 0.8f, 0.25f);
  cells.gridIds.clear();
  for (std::vector<int32_t> &list : firstSeen) {
    for (const int32_t id : list) {
      const uint32_t known = numberOf.getCount();
      if (numberOf.findOrInsert(id, cells.count()) == numberOf.end())
        throw std::bad_alloc();
      if (numberOf.getCount() != known)
        cells.gridIds.push_back(id);
    }
    std::vector<int32_t>().swap(list);
  }
  firstSeen = {};
  // Read-only from here on: the workers only look up.
  forChunks(vertexCount, kVertexChunk, [&](int64_t begin, int64_t end) {
    for (int64_t v = begin; v < end; ++v) {
      const int32_t *number = numberOf.findValue(cellOfVertex[size_t(v)]);
      cellOfVertex[size_t(v)] = number ? *number : -1;
    }
  });
  numberOf.clear();

  const int32_t cellCount = cells.count();
  std::vector<int32_t> placed(static_cast<size_t>(cellCount), 0);
  auto forFaceCells = [&](auto &&fn) { // fn(face, cell) for every distinct cell of every face
    forChunks(faceCount, kFaceChunk, [&](int64_t begin, int64_t end) {
      for (int64_t f = begin; f < end; ++f) {
        const int32_t face = static_cast<int32_t>(f);
        forDistinctCells(cellOfVertex.data(), mesh.faces[face], [&](int32_t cell) { fn(face, cell); });
      }
    });
  };
  forFaceCells([&](int32_t, int32_t cell) {
    std::atomic_ref<int32_t>(placed[size_t(cell)]).fetch_add(1, std::memory_order_relaxed);
  });
  cells.faceStart.resize(size_t(cellCount) + 1);
  int64_t listed = 0;
  for (int32_t c = 0; c < cellCount; ++c) {
    cells.faceStart[size_t(c)] = listed;
    listed += placed[size_t(c)];
    placed[size_t(c)] = 0;
  }
  cells.faceStart[size_t(cellCount)] = listed;
  cells.faces.assign(static_cast<size_t>(listed), 0);
  forFaceCells([&](int32_t face, int32_t cell) {
    const int32_t at = std::atomic_ref<int32_t>(placed[size_t(cell)]).fetch_add(1, std::memory_order_relaxed);
    cells.faces[size_t(cells.faceStart[size_t(cell)] + at)] = face;
  });
  placed = {};
  forChunks(cellCount, kCellChunk, [&](int64_t begin, int64_t end) {
    for (int64_t c = begin; c < end; ++c) {
      int32_t *first = cells.faces.data() + cells.faceStart[size_t(c)];
      int32_t *last = cells.faces.data() + cells.faceStart[size_t(c) + 1];
      if (!std::is_sorted(first, last))
        std::sort(first, last);
    }
  });
}

} // namespace ZnUtils
