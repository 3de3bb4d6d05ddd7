#pragma once
// Vertex clustering: the mesh is scaled into the unit box, a grid of m^3
// cells is laid over it, each occupied cell is replaced by one representative
// vertex, and faces whose corners fall into fewer than three cells vanish.
// m is searched so that the surviving face count lands near the target. One
// worker pool made for the call runs every pass over the mesh in chunks and
// the choice of the representatives; each pass gives what one thread would.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "znutils/previewmesh/ClusteringCellTable.h"
#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/previewmesh/ParentTable.h"
#include "znutils/previewmesh/Simplifier.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/MultiThreaded.h"
#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

class WinThreadManager;

class ClusteringSimplifier : public Simplifier {
public:
  /// The largest resolution the search returns.
  static constexpr int32_t kMaxResolution = 1000;
  /// The largest resolution the search counts at: cell ids (x + m y +
  /// m^2 z, up to m^3 - 1) still fit in i32.
  static constexpr int32_t kMaxCountedResolution = 1290;

  explicit ClusteringSimplifier(PreviewMesh *previewMesh) : Simplifier(previewMesh) {}
  ~ClusteringSimplifier() override;

  /// REQUIRES mesh->isValid(). A negative target counts as 0. Throws
  /// std::bad_alloc when memory runs out (also from the pool's workers).
  void simplify(int targetFaces) override;

  /// Grid resolution for the target, in [1, kMaxResolution]; 0 leaves the
  /// mesh unsimplified (target above the face count, or no face survives at
  /// the starting resolution). The mesh must be in the unit box.
  int32_t gridResolution(int targetFaces);
  /// Cell id of a unit-box point at resolution m (1 <= m <= kMaxCountedResolution).
  /// Coordinates below 0 or not numbers fall into the first cell.
  static int32_t cellOf(const Vector &p, int32_t m);
  int32_t cellOf(const Vector &p) const { return cellOf(p, resolution); }
  /// Representative of cell `cell` (its number in `cells`); chosen = -1
  /// when the cell's corner is used.
  Vector chooseCellVertex(const CellTable &cells, int32_t cell, int32_t &chosen) const;
  /// Plane error of moving the cell's faces to vertex v, lowered on
  /// material and channel-2 seams.
  double vertexError(int32_t v, std::span<const int32_t> cellFaces) const;
  /// A face's plane as the errors read it: its first corner and its normal.
  struct FacePlane {
    Vector p0, normal;
  };
  /// The plane part of vertexError for p, over the planes of a cell's faces
  /// in list order.
  static double planeErrorSum(const Vector &p, std::span<const FacePlane> planes);
  /// vertexError from its plane part e: the material and channel-2 seams.
  double weightedBySeams(int32_t v, std::span<const int32_t> cellFaces, double e) const;
  /// Gives the corners of the cell that are connected to the representative
  /// through in-cell channel edges the representative's channel index.
  void mergeCellChannel(int channel, int32_t chosen, const CellTable &cells, int32_t cell,
                        HashMap<int32_t, int32_t> &map);

  /// The parallel representative choice over a cell table.
  class ChooseVertices : public MultiThreaded {
  public:
    ChooseVertices(ClusteringSimplifier *owner, CellTable *cellTable, LargePageTable<Vector> *vertexTable)
        : simplifier(owner), cells(cellTable), newVertices(vertexTable) {}
    /// The stop code of a part that ran out of memory; the caller throws
    /// std::bad_alloc for it once all parts have stopped.
    static constexpr int kOutOfMemory = 2;
    /// Cells are handed out in runs from one atomic counter; each is
    /// handled by exactly one worker.
    int run(StopCode *stopCode, ProgressCounter *counter, int threadIndex, int threadCount) override;
    const char *getName() override { return "SimplifierChooseVertices"; }

    ClusteringSimplifier *simplifier;
    CellTable *cells;
    LargePageTable<Vector> *newVertices;

  private:
    int chooseShare(StopCode *stopCode);
    std::atomic<int64_t> nextCell_{0};
  };

  int32_t resolution = 0;
  int32_t resolutionSquared = 0;
  ParentTable channel1Groups{-1};
  ParentTable channel2Groups{-1};

private:
  struct PoolDeleter {
    void operator()(WinThreadManager *pool) const;
  };
  /// fn(begin, end) over [0, count) in chunks, on the pool when there is one.
  void forChunks(int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t)> &fn);
  ChunkRunner chunkRunner();
  double enterUnitBox(Bounds &bounds);
  void storeFaceNormals();
  void uniteInCellEdges(int channel, const std::vector<int32_t> &cellOfVertex);
  void runChooseVertices(CellTable &cells, LargePageTable<Vector> &newVertices);
  /// Step 7: keeps the faces whose corners lie in three distinct cells,
  /// with their material ids and channel triples, in order.
  void keepSurvivingFaces(const std::vector<int32_t> &cellOfVertex);
  int64_t countSurvivors(int32_t m);

  /// The channel triples as they were before the representatives were
  /// chosen, per present channel: a representative taken from a
  /// neighbouring cell has its corners there, which that cell's worker may
  /// be rewriting.
  std::vector<IndexTriple> channelsBefore_[2];

  /// The run's workers, made by simplify (null: everything on the caller).
  std::unique_ptr<WinThreadManager, PoolDeleter> pool_;
};

/// A new clustering simplifier over mesh, or null when out of memory.
ClusteringSimplifier *createClusteringSimplifier(PreviewMesh *mesh);

/// Renumbers a channel's vertices in order of first use by its face
/// triples; unused channel vertices disappear.
void compactChannel(LargePageTable<Vector> &channelVertices, LargePageTable<IndexTriple> &channelFaces);

} // namespace ZnUtils
