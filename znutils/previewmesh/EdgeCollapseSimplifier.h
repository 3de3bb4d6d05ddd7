#pragma once
// Edge collapse: edges are collapsed one at a time, cheapest first, until
// the face count reaches the target; one end of an edge merges into the
// other, which keeps its position. Every connected component keeps its own
// edge heap, and a queue of components keyed by their cheapest edge picks
// where the next collapse happens. Runs in the unit box; the collapses run
// on the calling thread, the setup of a large mesh and its first costs on
// a pool of `threadCount` workers, with the same result at any count. A
// failed allocation ends the run with `error` set ("Out of memory ...")
// and the mesh emptied.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "znutils/previewmesh/EdgeCollapseEdgeSet.h"
#include "znutils/previewmesh/EdgeCollapseFaceList.h"
#include "znutils/previewmesh/EdgeCollapseHubIndex.h"
#include "znutils/previewmesh/EdgeHeap.h"
#include "znutils/previewmesh/ParentTable.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/previewmesh/Simplifier.h"
#include "znutils/previewmesh/platform/EdgeCollapseCostLanes.h"
#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

struct Bounds;
struct FaceRecord;
class WinThreadManager;
class EdgeCollapseSimplifier;

/// Destroys and frees the face lists of buildAdjacency, made in parallel.
struct FaceListArrayDeleter {
  size_t count = 0;
  void operator()(EdgeCollapseFaceList *lists) const noexcept;
};
using FaceListArray = std::unique_ptr<EdgeCollapseFaceList[], FaceListArrayDeleter>;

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
  int32_t vertexCount = 0; ///< its vertices, as findComponents counts them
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

/// Edge keys listed ahead of their entry into the heaps.
struct EdgeKeyList {
  std::unique_ptr<EdgeKey[]> keys;
  size_t count = 0;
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
  /// The first part of buildAdjacency: vertexFaces, vertexComponents and
  /// the face normals; border is all 0.
  void buildFaceLists();
  /// The rest: border, leaving `reserved` workers of the pool to a task
  /// running beside.
  void buildBorders(int reserved = 0);
  /// The candidate collapse of edge (a, b): surviving end and cost. A cost
  /// that is not a number becomes +infinity, so that such an edge is the
  /// last choice and never counts as free. With a cache, a cost still valid
  /// there is taken from it and every cost computed is stored in it.
  EdgeRecord computeEdge(int32_t a, int32_t b, EdgeCosts *cache = nullptr) const;
  /// computeEdge's choice when either end may be removed: the cheaper
  /// removal, the high end kept on a tie or a cost that is not a number
  /// (which becomes +infinity). keepLow is the cost of removing the high end.
  static void chooseTarget(EdgeRecord &r, double keepLow, double keepHigh);
  /// Lists at least this long make a vertex expensive to remove: the cost of
  /// removing it along an edge whose other end has a short list is kept as a
  /// lower bound until a record needs it (EdgeCollapseLazyCosts.cpp).
  static constexpr int32_t kLongList = 128;
  /// Lists this long make a vertex a hub: while it is one, no collapse has
  /// it as an end. Its edges' records cost +infinity without a sum (the last
  /// choice, and one that reaches the top is dropped), so a collapse beside
  /// it recomputes none of them and finds the faces it deletes from its
  /// list through an index. It stays a hub until it has fewer than
  /// kHubRelease faces; then all its edges get their costs again.
  static constexpr int32_t kHubList = 256;
  static constexpr int32_t kHubRelease = kHubList / 2;
  bool isHub(int32_t v) const { return hubs_[v] != 0; }
  /// Whether exactly one end of edge (a, b) has a long list: the edges whose
  /// records computeEdgeLazily may leave unsettled.
  bool hasOneLongEnd(int32_t a, int32_t b) const {
    return (vertexFaces[a].count >= kLongList) != (vertexFaces[b].count >= kLongList);
  }
  /// computeEdge, except that without material ids and channel 2, on an edge
  /// with exactly one end of a long list, that end's removal is only bounded
  /// from below: the record is computeEdge's when the bound decides it, and
  /// otherwise unsettled (isUnsettled), its cost a lower bound of the
  /// record's. The cache keeps the bound for the next recomputation, which
  /// follows it through the faces the collapse in between changed.
  EdgeRecord computeEdgeLazily(int32_t a, int32_t b, EdgeCosts &cache);
  /// Settles the top of the heap until it is settled: computeEdge's record
  /// for every unsettled one it finds there.
  void settleTop(EdgeHeap &heap) {
    if (heap.unsettledCount() > 0)
      settleUnsettledTop(heap);
  }
  /// Cost of the collapse with the record's target set.
  double collapseCost(const EdgeRecord &record) const;
  /// The plane distances of removing r into t, the whole cost without
  /// material ids, channel 2 and border term (summed as batchCosts does).
  double planeCost(int32_t r, int32_t t) const;
  /// Material ids are present and v's faces do not all share one.
  bool isMaterialBoundary(int32_t v) const;
  /// Each vertex's component (an index into components) from its root's,
  /// which vertexComponent holds for every root, and each component's
  /// faceCount and vertexCount, which must start at 0.
  void findComponents(const std::vector<std::unique_ptr<CollapseComponent>> &components,
                      LargePageTable<int32_t> &vertexComponent);
  /// Enters every edge with its key alone, unordered, into
  /// heaps[vertexComponent[its low end]] (computeInitialRecords gives them
  /// their costs).
  void addEdgeKeys(EdgeHeap *const *heaps, const LargePageTable<int32_t> &vertexComponent);
  /// The key of every edge, by low vertex (listed on the pool, leaving
  /// `reserved` of its workers to a task running beside).
  EdgeKeyList listEdgeKeys(int reserved = 0);
  /// Enters listed keys as addEdgeKeys does, in list order.
  void enterEdgeKeys(EdgeHeap *const *heaps, const LargePageTable<int32_t> &vertexComponent, const EdgeKeyList &list);
  /// Computes the record of every edge entered by addEdgeKeys, on a pool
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

  /// Work of the run on the calling thread, for tests and benches: records
  /// computed for the heap by collapses (recomputed edges, settled ones and
  /// the edges of hubs made or released), of those the unsettled records
  /// settled, and the costs summed over all the faces of a long list.
  int64_t recordsComputed = 0;
  int64_t recordsSettled = 0;
  mutable int64_t longListSums = 0;
  /// Whether every hub's index gives each of its faces' places; for tests.
  bool hubIndexConsistent() const;

  /// Whether the cost of removing a vertex with a long list may be bounded
  /// instead of summed (computeEdgeLazily). The results are the same either
  /// way, which the tests check.
  bool boundLongLists = true;

  ParentTable vertexComponents{-1};
  LargePageTable<uint8_t> border{-1};
  /// Faces using each vertex; one list per vertex, built by buildAdjacency.
  FaceListArray vertexFaces;
  /// -1 while a vertex exists; the target once it has been merged.
  LargePageTable<int32_t> mergedInto{-1};
  /// Per vertex, the clock value of the last collapse that changed one of
  /// its faces or its face list (0: none yet). A cached cost of removing x
  /// holds while stamps[x] is not newer than the cost.
  LargePageTable<uint32_t> stamps{-1};

private:
  void run(int targetFaces);
  void compact(const Bounds &bounds, double extent);
  void releaseWork() noexcept;
  void releasePool() noexcept;
  /// computeBounds and normalizeToUnitBox, in chunks on the pool; returns
  /// the extent.
  double enterUnitBox(Bounds &bounds);
  /// The pool for a setup step over count items: null (the calling thread)
  /// for a small step, with one thread asked for, or without a pool.
  WinThreadManager *setupPool(int64_t count);
  /// Items a worker takes at a time in the setup.
  static constexpr int64_t kSetupChunk = 16384;
  /// fn(begin, end) over chunks of [0, count) (kSetupChunk items each, the
  /// last one shorter), on the pool when it pays, leaving `reserved` of its
  /// workers to a task running beside.
  void forEachSetupChunk(int64_t count, const std::function<void(int64_t, int64_t)> &fn, int reserved = 0);
  /// Hubs from the lists just built (EdgeCollapseHubs.cpp).
  void makeInitialHubs(bool anyHub);
  void makeHub(int32_t v);
  void releaseHub(int32_t v);
  /// Removes a face with three distinct corners from v's list, the last
  /// entry taking its place.
  void removeFromList(int32_t v, int32_t face);
  void prefetchNeighbourhood(int32_t r) const;
  /// One level of prefetchNeighbourhood: 0 r's face list, 1 its faces,
  /// 2 their corners' lists and positions, 3 those vertices' faces.
  void prefetchLevel(int32_t r, int level) const;
  void batchEdgeCosts(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t);
  /// The records of the edges a collapse of (lo, hi) into t looked up.
  template <bool Lazy> void recomputeEdges(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t);
  bool hasBothEnds(const FaceRecord &f, int32_t a, int32_t b) const;

  /// Border weight of edge (lo, hi) in collapseCost: half the normal's
  /// length of the last face in lo's list holding both ends (0 for none).
  double borderWeight(int32_t lo, int32_t hi) const;
  /// cost plus the border term of edge (lo, hi), as collapseCost adds it.
  double withBorderTerm(double cost, int32_t lo, int32_t hi) const;

  /// The border term withBorderTerm adds to the cost of edge (lo, hi).
  double borderTerm(int32_t lo, int32_t hi) const;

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
    int32_t next;  ///< the next request of the batch, -1 after the last
    double cost;
    bool borderTerm; ///< both ends lie on the border
  };
  /// Computes the costs of the requests chained from `first`, all removing
  /// the same vertex, in one walk over its faces, and stores them in their
  /// caches. REQUIRES no material ids and no channel 2: the cost is then
  /// the sum of the plane distances, plus the border term (withBorderTerm)
  /// for a request with both ends on the border.
  void batchCosts(CostRequest *requests, int32_t first);

private:
  /// The sums of batchCosts into the requests' `cost`; `faces` has room
  /// for the removed vertex's faces.
  void sumCosts(CostRequest *requests, int32_t first, CostFace *faces) const;

  /// The batches of batchEdgeCosts and batchSlotCosts
  /// (EdgeCollapseBatchCosts.cpp).
  template <class ForEachEdge> void batchCostsOf(const ForEachEdge &forEachEdge, bool skipBounded);
  /// Computes in batches every cost computeEdge asks for on the edges of
  /// the slots that their caches do not hold.
  void batchSlotCosts(EdgeHeap &heap, const std::vector<int32_t> &slots);

  /// Whether removing `removed` along its edge to `kept` is bounded rather
  /// than summed, when costs may be bounded (computeEdgeLazily).
  bool boundedRemoval(int32_t removed, int32_t kept) const {
    return vertexFaces[removed].count >= kLongList && vertexFaces[kept].count < kLongList;
  }
  /// Notes a list that has just become long.
  void noteLongList();
  void settleUnsettledTop(EdgeHeap &heap);
  /// The plane sum of removing a vertex as the bounds know it: at least
  /// `bound` when none of its terms is a number (nanTerms 0), not a number
  /// when nanTerms of them are not (above 0), either when it is unknown
  /// (-1, bound 0).
  struct SumBelow {
    double bound = 0.0;
    int64_t nanTerms = -1;
  };
  /// The plane sum of removing x into v from the cache's cost of index d:
  /// the exact cost or the bound kept there, as it stands after the faces
  /// this collapse changed; unknown without either.
  SumBelow planeSumBelow(int32_t x, int32_t v, const EdgeCosts &cache, int d) const;
  /// Whether a coordinate of x or of v is not a number.
  bool endIsNan(int32_t x, int32_t v) const;
  /// Whether a face of x's list counts in the cost of removing x into v.
  bool hasCountedFace(int32_t x, int32_t v) const;
  /// The terms of removing r into t that are not numbers.
  int64_t nanTermsOfRemoval(int32_t r, int32_t t) const;
  /// A cost of removing r into t as a cache keeps it: a cost that is not a
  /// number carries, for a long list the bounds follow, how many of its
  /// plane distances are not numbers (EdgeCollapseCostBounds.h), and no
  /// payload of the input's otherwise.
  double keptCost(double cost, int32_t r, int32_t t) const;
  /// Whether a face with three distinct corners holds both u and x.
  bool sharesDistinctFace(int32_t u, int32_t x) const;
  /// Before a collapse of edge (lo, hi) into t changes anything: settles
  /// what settleAround settles and takes down the faces recordRingChanges
  /// records.
  void prepareBounds(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t);
  /// The faces of the collapse's ends that hold a long-listed vertex of its
  /// ring, as they are before the collapse rewrites them.
  void recordRingChanges(int32_t lo, int32_t hi);
  /// Settles the unsettled records of edges at t, or at a corner of t's
  /// faces, that this collapse does not recompute: it changes what they
  /// read, and they must keep what they had.
  void settleAround(EdgeHeap &heap, int32_t r, int32_t t);
  /// Adds to settleSlots_ the unsettled edges of u's faces with three
  /// distinct corners that neither settleKeys_ nor `skip` holds.
  void listUnsettledEdges(const EdgeHeap &heap, int32_t u, const EdgeCollapseEdgeSet *skip);
  /// Replaces the unsettled records among settleSlots_ by computeEdge's.
  void settleListed(EdgeHeap &heap);
  bool inRing(int32_t v) const;

  LargePageTable<uint8_t> hubs_{-1};   ///< per vertex: 1 while a hub
  EdgeCollapseHubIndex hubIndex_;       ///< places of the hubs' faces
  std::vector<int32_t> releasedScratch_; ///< hubs a collapse may release

  WinThreadManager *pool_ = nullptr;      ///< made by the first large component
  bool onPool_ = false;                   ///< costs are computed by the pool's workers
  uint32_t clock_ = 0;                    ///< counts collapses
  /// Removed end of the record on top when the last collapse began, whose
  /// neighbourhood that collapse fetched.
  int32_t aheadVertex_ = -1;
  EdgeCollapseEdgeSet edgeScratch_;       ///< reused by every collapse
  std::vector<CollapseEdge> lookupScratch_; ///< reused by every collapse
  std::vector<int32_t> ringScratch_;        ///< reused by every collapse
  EdgeCollapseEdgeSet longRingScratch_;     ///< a long ring's vertices
  /// Ring vertices a collapse lists before it looks them up in a set.
  static constexpr size_t kShortRing = 32;
  std::vector<CostRequest> requestScratch_; ///< reused by every collapse
  std::vector<CostFace> costFaceScratch_;   ///< reused by every batch
  /// borderWeight of a long list's vertex for all its neighbours at once,
  /// while a collapse recomputes its edges (the lists and faces stay as
  /// they are then): per vertex q, the weight of edge (weightsVertex_, q),
  /// valid where weightStamps_ holds weightsVersion_.
  bool weightsActive_ = false;
  mutable int32_t weightsVertex_ = -1;
  mutable uint32_t weightsClock_ = 0;
  mutable uint32_t weightsVersion_ = 0;
  mutable std::vector<double> weights_;
  mutable std::vector<uint32_t> weightStamps_;

  /// A face of the collapse's ends, as it was before the collapse.
  struct FaceBefore {
    int32_t face;
    int32_t corners[3];
    Vector normal;
  };
  /// A long-listed vertex of the ring of the collapse counted `clock`: its
  /// stamp before that collapse and its faces there, facesBefore_[first,
  /// end).
  struct RingChange {
    int32_t vertex;
    uint32_t clock;
    uint32_t stampBefore;
    uint32_t first, end;
  };
  /// Costs may be bounded (computeEdgeLazily): some face list is long, or
  /// was, and neither material ids nor channel 2 add to the costs.
  bool lazyCosts_ = false;
  std::vector<int32_t> longRing_;          ///< the collapse's long-listed ring vertices
  std::vector<RingChange> ringChanges_;    ///< those vertices of the last collapse that had any
  std::vector<FaceBefore> facesBefore_;    ///< their faces before the collapse
  EdgeCollapseEdgeSet settleKeys_;         ///< edges looked at by one settling
  EdgeCollapseEdgeSet settleVertices_;     ///< vertices visited by settleAround
  std::vector<int32_t> settleSlots_;       ///< slots one settling recomputes
};

/// A new edge-collapse simplifier over mesh, or null when out of memory.
EdgeCollapseSimplifier *createEdgeCollapseSimplifier(PreviewMesh *mesh);

} // namespace ZnUtils
