#pragma once
// Vertex clustering: the mesh is scaled into the unit box, a grid of m^3
// cells is laid over it, each occupied cell is replaced by one representative
// vertex, and faces whose corners fall into fewer than three cells vanish.
// m is searched so that the surviving face count lands near the target. The
// representatives are chosen in parallel on a worker pool made for the call.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <vector>

#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/previewmesh/ParentTable.h"
#include "znutils/previewmesh/Simplifier.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/MultiThreaded.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

/// The occupied grid cells. Each cell's representative index in the new
/// vertex table (0, 1, 2, ... in order of first appearance) also indexes
/// the list of faces with a corner in the cell.
struct CellTable {
  HashMap<int32_t, int32_t> newVertexOf{10, 0.8f, 0.25f}; ///< cell id -> new vertex
  std::vector<Table<int32_t>> faces;
};

class ClusteringSimplifier : public Simplifier {
public:
  /// Resolutions are capped so that cell ids (x + m y + m^2 z) fit in i32.
  static constexpr int32_t kMaxResolution = 1000;

  explicit ClusteringSimplifier(PreviewMesh *previewMesh) : Simplifier(previewMesh) {}
  ~ClusteringSimplifier() override;

  /// REQUIRES mesh->isValid(). A negative target counts as 0. Throws
  /// std::bad_alloc when memory runs out (also from the pool's workers).
  void simplify(int targetFaces) override;

  /// Grid resolution for the target, in [1, kMaxResolution]; 0 leaves the
  /// mesh unsimplified (target above the face count, or no face survives at
  /// the starting resolution). The mesh must be in the unit box.
  int32_t gridResolution(int targetFaces);
  /// Cell id of a unit-box point at resolution m (1 <= m <= kMaxResolution).
  /// Coordinates below 0 or not numbers fall into the first cell.
  static int32_t cellOf(const Vector &p, int32_t m);
  int32_t cellOf(const Vector &p) const { return cellOf(p, resolution); }
  /// Representative of a cell; chosen = -1 when the cell's corner is used.
  Vector chooseCellVertex(int32_t cellId, const Table<int32_t> &cellFaces, int32_t &chosen) const;
  /// Plane error of moving the cell's faces to vertex v, lowered on
  /// material and channel-2 seams.
  double vertexError(int32_t v, const Table<int32_t> &cellFaces) const;
  /// Gives the corners of the cell that are connected to the representative
  /// through in-cell channel edges the representative's channel index.
  void mergeCellChannel(int channel, int32_t chosen, int32_t cellId, const Table<int32_t> &cellFaces,
                        HashMap<int32_t, int32_t> &map);

  /// The parallel representative choice over a cell table.
  class ChooseVertices : public MultiThreaded {
  public:
    ChooseVertices(ClusteringSimplifier *owner, CellTable *cellTable, Table<Vector> *vertexTable)
        : simplifier(owner), cells(cellTable), newVertices(vertexTable) {}
    /// The stop code of a part that ran out of memory; the caller throws
    /// std::bad_alloc for it once all parts have stopped.
    static constexpr int kOutOfMemory = 2;
    /// Thread t of n handles every n-th occupied cell, from the t-th on.
    int run(StopCode *stopCode, ProgressCounter *counter, int threadIndex, int threadCount) override;
    const char *getName() override { return "SimplifierChooseVertices"; }

    ClusteringSimplifier *simplifier;
    CellTable *cells;
    Table<Vector> *newVertices;

  private:
    int chooseShare(StopCode *stopCode, ProgressCounter *counter, int threadIndex, int threadCount);
  };

  int32_t resolution = 0;
  int32_t resolutionSquared = 0;
  ParentTable channel1Groups{-1};
  ParentTable channel2Groups{-1};

private:
  void uniteInCellEdges(int channel);
  void runChooseVertices(CellTable &cells, Table<Vector> &newVertices);
  int32_t countSurvivors(int32_t m, Table<int32_t> &cellScratch) const;
};

/// A new clustering simplifier over mesh, or null when out of memory.
ClusteringSimplifier *createClusteringSimplifier(PreviewMesh *mesh);

/// Renumbers a channel's vertices in order of first use by its face
/// triples; unused channel vertices disappear.
void compactChannel(Table<Vector> &channelVertices, Table<IndexTriple> &channelFaces);

} // namespace ZnUtils
