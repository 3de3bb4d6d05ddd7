#pragma once
// Edge collapse: edges are collapsed one at a time, cheapest first, until
// the face count reaches the target; one end of an edge merges into the
// other, which keeps its position. Every connected component keeps its own
// edge heap, and a queue of components keyed by their cheapest edge picks
// where the next collapse happens. Runs on the calling thread, in the unit
// box. A failed allocation ends the run with `error` set ("Out of memory
// ...") and the mesh emptied.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/previewmesh/EdgeCollapseEdgeSet.h"
#include "znutils/previewmesh/EdgeCollapseFaceList.h"
#include "znutils/previewmesh/EdgeHeap.h"
#include "znutils/previewmesh/ParentTable.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/previewmesh/Simplifier.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

struct Bounds;
struct FaceRecord;
class WinThreadManager;
class EdgeCollapseSimplifier;

/// One connected component with its edge heap.
struct CollapseComponent {
  explicit CollapseComponent(uint32_t componentRoot) : root(componentRoot) {}
  CollapseComponent(const CollapseComponent &) = delete;
  CollapseComponent &operator=(const CollapseComponent &) = delete;

  /// Key in the component queue: the cost of the cheapest edge, 1e99 when
  /// the heap is empty.
  double key() const { return heap.empty() ? 1e99 : heap.top().cost; }

  uint32_t root;
  int32_t faceCount = 0; ///< faces of the component that still exist
  EdgeMap edgeMap{10};
  EdgeHeap heap{&edgeMap};
};

/// One recomputed edge of a collapse: its key and its slot in the heap
/// (-1 when the heap does not hold it).
struct CollapseEdge {
  EdgeKey key;
  int32_t slot;
  /// The key moves onto an edge the heap holds: the two merge.
  bool merges;
};

class EdgeCollapseSimplifier : public Simplifier {
public:
  explicit EdgeCollapseSimplifier(PreviewMesh *previewMesh) : Simplifier(previewMesh) {}
  ~EdgeCollapseSimplifier() override;

  /// REQUIRES mesh->isValid(). A negative target counts as 0. Out of
  /// memory: `error` says so and the mesh is empty.
  void simplify(int targetFaces) override;

  /// Fills vertexFaces, vertexComponents, border and the face normals.
  void buildAdjacency();
  /// The candidate collapse of edge (a, b): surviving end and cost. A cost
  /// that is not a number becomes +infinity, so that such an edge is the
  /// last choice and never counts as free. With a cache, a cost still valid
  /// there is taken from it and every cost computed is stored in it.
  EdgeRecord computeEdge(int32_t a, int32_t b, EdgeCosts *cache = nullptr) const;
  /// Cost of the collapse with the record's target set.
  double collapseCost(const EdgeRecord &record) const;
  /// Material ids are present and v's faces do not all share one.
  bool isMaterialBoundary(int32_t v) const;
  /// Enters the face's edges that the heap does not hold yet with their
  /// keys alone, unordered (computeInitialRecords gives them their costs).
  void addFaceKeys(EdgeHeap &heap, int32_t face);
  /// Computes the record of every edge entered by addFaceKeys, on a pool
  /// of threadCount workers for a large heap (the same records on any
  /// number of threads).
  void computeInitialRecords(EdgeHeap &heap);
  /// Sizes mergedInto to the mesh, every vertex present.
  void resetMerged();

  /// One collapse in the component: the number of faces removed (0 when
  /// the cheapest record was stale or is not allowed any more).
  int32_t collapseCheapest(CollapseComponent &component);
  /// Collapses until the component has target faces, then every edge of
  /// cost exactly 0.
  void collapseComponent(CollapseComponent &component, int64_t targetFaces);
  /// Merges the record's removed end into its target; returns the faces
  /// that disappeared.
  int32_t collapseEdge(EdgeHeap &heap, const EdgeRecord &record);

  ParentTable vertexComponents{-1};
  Table<uint8_t> border{-1};
  /// Faces using each vertex; one list per vertex, built by buildAdjacency.
  std::unique_ptr<EdgeCollapseFaceList[]> vertexFaces;
  /// -1 while a vertex exists; the target once it has been merged.
  Table<int32_t> mergedInto{-1};
  /// Per vertex, the clock value of the last collapse that changed one of
  /// its faces or its face list (0: none yet). A cached cost of removing x
  /// holds while stamps[x] is not newer than the cost.
  Table<uint32_t> stamps{-1};

private:
  void run(int targetFaces);
  void compact(const Bounds &bounds, double extent);
  void releaseWork() noexcept;
  void releasePool() noexcept;
  void prefetchNeighbourhood(int32_t r) const;
  /// One level of prefetchNeighbourhood: 0 r's face list, 1 its faces,
  /// 2 their corners' lists and positions, 3 those vertices' faces.
  void prefetchLevel(int32_t r, int level) const;
  void batchEdgeCosts(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t);
  bool hasBothEnds(const FaceRecord &f, int32_t a, int32_t b) const;

  /// Cost of removing `removed` into `target`, from the cache when valid.
  double cachedCost(const EdgeRecord &record, EdgeCosts *cache) const;
  /// Whether the cache holds a valid cost of removing the low end (d = 0)
  /// or the high end (d = 1) of edge (lo, hi).
  bool costValid(const EdgeCosts &cache, int32_t lo, int32_t hi, int d) const;

public:
  /// One cost to compute in a batch: removing `removed` into `target`.
  struct CostRequest {
    int32_t removed, target;
    EdgeCosts *cache;
    int direction; ///< index into the cache
    double cost;
  };
  /// Computes the costs of the requests, all removing the same vertex, in
  /// one walk over its faces, and stores them in their caches. REQUIRES no
  /// material ids, no channel 2 and no request with both ends on the
  /// border: the cost is then the sum of the plane distances alone.
  void batchCosts(CostRequest *requests, size_t count);

  /// One face of the removed vertex as batchCosts reads it.
  struct CostFace {
    int32_t corner[3];
    int32_t onRemoved; ///< corners equal to the removed vertex
    float p0[3];       ///< position of corner 0
    double normal[3];
  };

private:

  WinThreadManager *pool_ = nullptr;      ///< made by the first large component
  uint32_t clock_ = 0;                    ///< counts collapses
  /// Removed end of the record on top when the last collapse began, whose
  /// neighbourhood that collapse fetched.
  int32_t aheadVertex_ = -1;
  EdgeCollapseEdgeSet edgeScratch_;       ///< reused by every collapse
  std::vector<CollapseEdge> lookupScratch_; ///< reused by every collapse
  std::vector<int32_t> ringScratch_;        ///< reused by every collapse
  std::vector<CostRequest> requestScratch_; ///< reused by every collapse
  std::vector<CostFace> costFaceScratch_;   ///< reused by every batch
};

/// A new edge-collapse simplifier over mesh, or null when out of memory.
EdgeCollapseSimplifier *createEdgeCollapseSimplifier(PreviewMesh *mesh);

} // namespace ZnUtils
