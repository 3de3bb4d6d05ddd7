#include "tessaconv/VoxelSubdivider.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tessaconv/ParallelPartition.h"
#include "tessaconv/ParallelSplit.h"
#include "tessaconv/SplitGeometry.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

using namespace Split;

namespace {

constexpr const char *kContext = "ZnUtils::VoxelSubdivider::subdivide";
constexpr uint16_t kLevelVertexBase = 30000;
constexpr uint16_t kLevelFaceBase = 30064;
constexpr uint16_t kMapLevelBase = 30640;
constexpr int kMaxLevel = 15; ///< 4^level elements per triangle must stay countable
/// Chunks of the checks and the bounds: small enough that every worker gets
/// several (a first bad index and a box do not depend on the chunks).
constexpr int64_t kCheckChunk = 1 << 16;
constexpr int32_t kPartitionChunk = 1 << 16;
/// Ranges at least this large are partitioned by all workers together.
constexpr int32_t kParallelPartitionMin = 1 << 18;
/// Ranges up to this size are cut on a copy of their boxes (28 bytes a
/// triangle, a few MiB per worker), which the partitions read in order.
constexpr int32_t kLocalCut = 1 << 17;

uint16_t mapLevelChannel(uint16_t faceId, int v) {
  return static_cast<uint16_t>(kMapLevelBase + 64 * (faceId - kChMapFaceBase) + v);
}

bool isMapFaceChannel(uint16_t id) { return id >= kChMapFaceBase && id < kChMapFaceBase + kMaxMapChannels; }

/// The first of the first `count` triples (count within the channel) that
/// holds an index at or above `limit`, or `count` when there is none.
uint64_t firstIndexAtOrAbove(ThreadManager *pool, int threads, const MeshChannel &c, uint64_t count, uint64_t limit) {
  const uint8_t *base = static_cast<const uint8_t *>(c.data);
  const uint64_t stride = c.elementSize;
  const int64_t chunks = static_cast<int64_t>((count + kCheckChunk - 1) / kCheckChunk);
  std::vector<uint64_t> firstBad(static_cast<size_t>(chunks), count);
  forEachChunk(pool, threads, static_cast<int64_t>(count), kCheckChunk, [&](int64_t b, int64_t e, int64_t chunk) {
    for (int64_t i = b; i < e; ++i) {
      const uint8_t *p = base + uint64_t(i) * stride;
      if (loadIndex(p, 0) >= limit || loadIndex(p, 1) >= limit || loadIndex(p, 2) >= limit) {
        firstBad[static_cast<size_t>(chunk)] = uint64_t(i);
        return;
      }
    }
  });
  for (uint64_t bad : firstBad)
    if (bad < count)
      return bad;
  return count;
}

} // namespace

/// Old vertex index -> new for one piece: the indices the piece uses are
/// gathered in a set (HashMap, lookup3, bounded probe window) and numbered
/// in the set's slot order.
///
/// A piece's indices mostly lie in a narrow band of the vertex list, and each
/// is used by several triangles. When the band is narrow enough, a table over
/// it notes the indices already in the set, so each index is hashed once
/// instead of once per corner, and holds their new numbers, so mapping a
/// corner needs no lookup. The set sees the same first insertions in the same
/// order, so its slots, and the numbering, are those of adding every corner.
class VoxelSubdivider::Remap {
public:
  explicit Remap(uint32_t expected) : set_(expected, 0.8f, 0.25f), expected_(expected) {}
  /// Notes that every index collected lies in lo..hi; sets the band's table
  /// up when it is narrow enough and its memory can be had.
  void useBand(uint32_t lo, uint32_t hi) {
    const uint64_t span = uint64_t(hi) - lo + 1;
    if (hi < lo || span > kBandPerIndex * uint64_t(expected_) + kBandSlack)
      return;
    try {
      seen_.assign(static_cast<size_t>(span), 0);
      bandRank_.resize(static_cast<size_t>(span));
    } catch (const std::bad_alloc &) {
      seen_ = {};
      bandRank_ = {};
      return;
    }
    lo_ = lo;
    band_ = true;
  }
  /// Adds an index the piece uses; false when the set cannot grow.
  bool collect(uint32_t old) {
    if (band_) {
      uint8_t &seen = seen_[old - lo_];
      if (seen) {
        repeatAfterInsert_ = true;
        lastRepeat_ = old;
        return true;
      }
      seen = 1;
      repeatAfterInsert_ = false;
    }
    return set_.findOrInsert(old) != set_.end();
  }
  /// Ends the collection. The set checks its load at every call, so the
  /// repeats left out after the last insertion are stood in for by one call.
  bool finishCollect() {
    if (repeatAfterInsert_)
      return set_.findOrInsert(lastRepeat_) != set_.end();
    return true;
  }
  /// Numbers the collected indices in slot order.
  void number() {
    const uint32_t capacity = set_.getCapacity();
    if (!band_)
      rank_.assign(capacity, 0);
    used.clear();
    used.reserve(set_.getCount());
    for (auto it = set_.begin(); it != set_.end(); ++it) {
      const uint32_t key = it.key();
      if (band_)
        bandRank_[key - lo_] = static_cast<uint32_t>(used.size());
      else
        rank_[it.index] = static_cast<uint32_t>(used.size());
      used.push_back(key);
    }
  }
  /// The new index of a collected index.
  uint32_t map(uint32_t old) const { return band_ ? bandRank_[old - lo_] : rank_[set_.find(old)]; }
  std::vector<uint32_t> used; ///< old indices by new index

private:
  /// The widest band that gets a table: 8 entries (5 bytes each) per index
  /// the set is made for. A grid's pieces span about 5; the set itself takes
  /// 10 to 20 bytes per index, the table at most 40 more.
  static constexpr uint64_t kBandPerIndex = 8;
  static constexpr uint64_t kBandSlack = 4096;
  HashMap<uint32_t> set_;
  uint32_t expected_;
  std::vector<uint32_t> rank_; ///< new index by slot
  bool band_ = false;
  uint32_t lo_ = 0;
  std::vector<uint8_t> seen_;                ///< by index - lo_: in the set
  UninitializedVector<uint32_t> bandRank_;   ///< by index - lo_: new index
  bool repeatAfterInsert_ = false;
  uint32_t lastRepeat_ = 0;
};

// MeshBBox::extend by the three vertices, in registers: `x < m ? x : m`
// keeps m for NaN and equal values as extend does.
inline MeshBBox VoxelSubdivider::triangleBox(int32_t t) const {
  const uint8_t *f = face(t);
  const float *a = vertex(loadIndex(f, 0)), *b = vertex(loadIndex(f, 1)), *c = vertex(loadIndex(f, 2));
  MeshBBox box;
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    float lo = box.pmin[k], hi = box.pmax[k];
    lo = a[k] < lo ? a[k] : lo;
    hi = a[k] > hi ? a[k] : hi;
    lo = b[k] < lo ? b[k] : lo;
    hi = b[k] > hi ? b[k] : hi;
    lo = c[k] < lo ? c[k] : lo;
    hi = c[k] > hi ? c[k] : hi;
    box.pmin[k] = lo;
    box.pmax[k] = hi;
  }
  return box;
}

namespace {
/// MeshBBox::extend by a box, in registers.
inline void widen(MeshBBox &box, const MeshBBox &by) {
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    box.pmin[k] = by.pmin[k] < box.pmin[k] ? by.pmin[k] : box.pmin[k];
    box.pmax[k] = by.pmax[k] > box.pmax[k] ? by.pmax[k] : box.pmax[k];
  }
}
} // namespace

float *VoxelSubdivider::getVoxelBBox(float *buffer, int index) {
  pieces[static_cast<size_t>(index)].box.toFloats(buffer);
  return buffer;
}

ErrorCode VoxelSubdivider::validate() {
  const uint32_t F = faces_->numElements;
  if (faces_->elementSize < 12 || !faces_->data)
    return ErrorCode(kContext, -6, "Triangle channel of %u elements of %u bytes is unusable", F, faces_->elementSize);
  if (!vertices_)
    return {};
  if (vertices_->elementSize < 12 || (!vertices_->data && vertices_->numElements))
    return ErrorCode(kContext, -6, "Vertex channel of %u bytes per element is unusable", vertices_->elementSize);
  const uint32_t V = vertices_->data ? vertices_->numElements : 0;
  const uint64_t bad = firstIndexAtOrAbove(pool_, threads_, *faces_, F, V);
  if (bad < F) {
    const uint8_t *p = element(faces_, bad);
    int k = 0;
    while (k < 2 && loadIndex(p, k) < V)
      ++k;
    return ErrorCode(kContext, -6, "Triangle %u uses vertex %u of %u", static_cast<uint32_t>(bad), loadIndex(p, k), V);
  }
  // Packed levels are used up to the first one that is missing or does not fit.
  levelCount_ = std::max(1, channelLevel(vertices_->flags));
  levels_.clear();
  for (int v = 1; v < levelCount_ && v <= kMaxLevel; ++v) {
    const MeshChannel *lv = usableChannel(voxel_, static_cast<uint16_t>(kLevelVertexBase + v), 12);
    const MeshChannel *lf = usableChannel(voxel_, static_cast<uint16_t>(kLevelFaceBase + v), 12);
    const uint64_t need = uint64_t(F) << (2 * v);
    if (!lv || !lf || lf->numElements < need || firstIndexAtOrAbove(pool_, threads_, *lf, need, lv->numElements) < need)
      break;
    levels_.push_back({lv, lf});
  }
  return {};
}

void VoxelSubdivider::planFaceChannels() {
  facePlans_.clear();
  const uint64_t N = faces_ ? faces_->numElements : 0;
  for (int32_t fi = 0; fi < voxel_->numChannels; ++fi) {
    const MeshChannel &F = voxel_->channels[fi];
    if (!(F.flags & kChannelFaces) || !F.data || F.elementSize < 12 || channelLevel(F.flags) > kMaxLevel)
      continue;
    FacePlan plan;
    plan.channel = fi;
    uint64_t vertexCount = 0;
    for (int32_t c = 0; c < voxel_->numChannels; ++c) {
      const MeshChannel &v = voxel_->channels[c];
      if ((v.flags & kChannelPerVertex) && v.dependsOnChannelId == F.channelId) {
        plan.vertexChannels.push_back(c);
        vertexCount = std::max<uint64_t>(vertexCount, v.data ? v.numElements : 0);
      }
    }
    if (plan.vertexChannels.empty() || voxel_->channels[plan.vertexChannels.back()].numElements == 0)
      continue;
    const uint64_t S = F.numElements;
    plan.step = uint64_t(1) << (2 * channelLevel(F.flags));
    plan.twoBlocks = S >= 2 * N && S >= N * plan.step + N;
    // Inconsistent channels (too short, or indices past their vertices) are left out of the pieces.
    // The triangles themselves were checked against the vertices by validate(): a second pass
    // over them could find nothing.
    const bool checked = &F == faces_ && vertices_ && vertices_->data && vertexCount >= vertices_->numElements &&
                         S <= faces_->numElements;
    if (S < N * plan.step || (!checked && firstIndexAtOrAbove(pool_, threads_, F, S, vertexCount) < S))
      continue;
    if (isMapFaceChannel(F.channelId))
      for (int v = 1; v < levelCount_ && v <= kMaxLevel; ++v) {
        const MeshChannel *lc = usableChannel(voxel_, mapLevelChannel(F.channelId, v), 12);
        const uint64_t need = N << (2 * v);
        if (!lc || lc->numElements < need || firstIndexAtOrAbove(pool_, threads_, *lc, need, vertexCount) < need)
          break;
        plan.mapLevels.push_back(lc);
      }
    facePlans_.push_back(std::move(plan));
  }
}

/// A triangle's box beside its id, for cutting a small range in cache.
struct VoxelSubdivider::LocalBox {
  MeshBBox box;
  int32_t id;
};

/// What one worker of the cut keeps: the leaves it found and the copy of
/// boxes it cuts small ranges on, reused from range to range.
struct VoxelSubdivider::CutWorker {
  std::vector<PieceRecord> leaves;
  UninitializedVector<LocalBox> local;
};

ErrorCode VoxelSubdivider::subdivide(MeshVoxel *voxel, int32_t facesPerVoxel) {
  voxel_ = voxel;
  facesPerVoxel_ = std::max(1, facesPerVoxel);
  pieces.clear();
  faceOrder_ = {};
  facePlans_.clear();
  levels_.clear();
  vertices_ = voxel->getChannel(kChVertices);
  faces_ = voxel->getChannel(kChFaces);
  velocities_ = usableChannel(voxel, kChVelocities, 12);
  hasTransform_ = voxel->getInstanceTransform(&transform0_, 0.0f) && voxel->getInstanceTransform(&transform1_, 1.0f);
  if (!faces_ || faces_->numElements == 0)
    return {};
  if (ErrorCode err = validate())
    return err;
  if (!vertices_ || !vertices_->data)
    return {}; // nothing to place the triangles by
  vertexBase_ = static_cast<const uint8_t *>(vertices_->data);
  vertexStride_ = vertices_->elementSize;
  faceBase_ = static_cast<const uint8_t *>(faces_->data);
  faceStride_ = faces_->elementSize;
  planFaceChannels();
  const int32_t F = static_cast<int32_t>(std::min<uint32_t>(faces_->numElements, INT32_MAX));
  faceOrder_.resize(static_cast<size_t>(F)); // filled on the workers
  if (progress_)
    progress_->setTotal(F);
  pieces.reserve(static_cast<size_t>(F / facesPerVoxel_ + 1));

  const std::vector<SplitRange> ranges = cutTop(SplitRange{0, F - 1, 0, makeBounds(F)});
  std::vector<CutWorker> workers(static_cast<size_t>(splitWorkers(pool_, threads_)));
  runSplit(pool_, threads_, ranges, [&](const SplitRange &range, SplitQueue &queue, int worker) {
    cutRange(range, queue, workers[static_cast<size_t>(worker)]);
  });
  int32_t placed = 0;
  for (const CutWorker &w : workers)
    for (const PieceRecord &r : w.leaves) {
      pieces.push_back(r);
      placed += r.last - r.first + 1;
    }
  // A depth-first cut finds the leaves in position order.
  std::sort(pieces.begin(), pieces.end(), [](const PieceRecord &a, const PieceRecord &b) { return a.first < b.first; });
  if (progress_)
    progress_->setProgress(placed);
  return {};
}

void VoxelSubdivider::widenByTriangle(MeshBBox &box, int32_t t) const {
  const uint8_t *f = face(t);
  for (int k = 0; k < 3; ++k)
    box.extend(vertex(loadIndex(f, k)));
  for (size_t v = 0; v < levels_.size(); ++v) {
    const uint64_t per = uint64_t(1) << (2 * (v + 1));
    const uint64_t base = uint64_t(uint32_t(t)) * per;
    for (uint64_t e = 0; e < per; ++e) {
      const uint8_t *lf = element(levels_[v].faces, base + e);
      for (int k = 0; k < 3; ++k) {
        float q[3];
        loadVec3(element(levels_[v].vertices, loadIndex(lf, k)), q);
        box.extend(q);
      }
    }
  }
}

MeshBBox VoxelSubdivider::makeBounds(int64_t F) {
  const size_t chunks = static_cast<size_t>((F + kCheckChunk - 1) / kCheckChunk);
  std::vector<MeshBBox> boxes(chunks);
  std::vector<char> nan(chunks, 0);
  forEachChunk(pool_, threads_, F, kCheckChunk, [&](int64_t b, int64_t e, int64_t chunk) {
    MeshBBox box; // a local, kept in registers; stored once
    bool anyNaN = false;
    for (int64_t p = b; p < e; ++p) {
      const int32_t t = static_cast<int32_t>(p);
      const MeshBBox triangle = triangleBox(t);
      // A NaN coordinate leaves the box as it was, so it is looked for apart.
      const uint8_t *f = face(t);
      const float *u = vertex(loadIndex(f, 0)), *v = vertex(loadIndex(f, 1)), *w = vertex(loadIndex(f, 2));
      anyNaN |= std::isnan(u[0]) | std::isnan(u[1]) | std::isnan(u[2]) | std::isnan(v[0]) | std::isnan(v[1]) |
                std::isnan(v[2]) | std::isnan(w[0]) | std::isnan(w[1]) | std::isnan(w[2]);
      faceOrder_[static_cast<size_t>(p)] = t;
      if (levels_.empty())
        widen(box, triangle);
      else
        widenByTriangle(box, t);
    }
    boxes[static_cast<size_t>(chunk)] = box;
    nan[static_cast<size_t>(chunk)] = anyNaN;
  });
  anyNaN_ = std::find(nan.begin(), nan.end(), 1) != nan.end();
  MeshBBox box;
  for (const MeshBBox &b : boxes)
    box.extend(b);
  return box;
}

float VoxelSubdivider::sideKeyWithNaN(int32_t t, int axis) const {
  // The smallest coordinate as the three vertices give it, NaN included.
  const uint8_t *f = face(t);
  float m = vertex(loadIndex(f, 0))[axis];
  m = std::min(m, vertex(loadIndex(f, 1))[axis]);
  return std::min(m, vertex(loadIndex(f, 2))[axis]);
}

int32_t VoxelSubdivider::partition(int32_t first, int32_t last, int axis, float split, MeshBBox &low,
                                   MeshBBox &high) {
  // Each triangle is tested once; the boxes of both sides come with it.
  int32_t *b = faceOrder_.data();
  int32_t j = first, i = last, below = 0;
  MeshBBox lowBox = low, highBox = high; // locals stay in registers
  while (j <= i) {
    // The next triangle is b[j + 1] or the one swapped in from b[i].
    if (j + 8 <= i) {
      __builtin_prefetch(face(b[j + 8]));
      __builtin_prefetch(face(b[i - 8]));
    }
    const int32_t t = b[j];
    const MeshBBox box = triangleBox(t);
    const float m = sideKey(t, box, axis);
    // Either box widened by name, not through a reference to one of them,
    // so that both stay in registers.
    if (m >= split)
      widen(highBox, box);
    else
      widen(lowBox, box);
    if (!levels_.empty()) {
      MeshBBox extra;
      widenByTriangle(extra, t);
      (m >= split ? highBox : lowBox).extend(extra);
    }
    if (m >= split) {
      std::swap(b[j], b[i]);
      --i;
    } else {
      ++below;
      ++j;
    }
  }
  low = lowBox;
  high = highBox;
  return below;
}

namespace {

/// The box of one side of a parallel partition, for one chunk. Boxes are
/// widened with strict comparisons, so where equal values meet, the first in
/// the side's order is kept; equal floats only differ in the sign of zero,
/// so each chunk also notes the first zero of each bound in that order.
struct SideBox {
  MeshBBox box;
  int32_t zeroAt[6] = {-1, -1, -1, -1, -1, -1}; ///< pmin then pmax; -1: none
  bool negative[6] = {};

  /// `ascending`: the side's order is that of the places (else the reverse).
  void note(int b, float v, int32_t at, bool ascending) {
    if (zeroAt[b] < 0 || (ascending ? at < zeroAt[b] : at > zeroAt[b])) {
      zeroAt[b] = at;
      negative[b] = std::signbit(v);
    }
  }
  void add(const float *lo, const float *hi, int32_t at, bool ascending) {
    for (int k = 0; k < 3; ++k) {
      if (lo[k] < box.pmin[k])
        box.pmin[k] = lo[k];
      if (hi[k] > box.pmax[k])
        box.pmax[k] = hi[k];
      if (lo[k] == 0.0f)
        note(k, lo[k], at, ascending);
      if (hi[k] == 0.0f)
        note(3 + k, hi[k], at, ascending);
    }
  }
  void merge(const SideBox &o, bool ascending) {
    box.extend(o.box);
    for (int b = 0; b < 6; ++b)
      if (o.zeroAt[b] >= 0)
        note(b, o.negative[b] ? -0.0f : 0.0f, o.zeroAt[b], ascending);
  }
  /// The box the serial partition gives.
  MeshBBox result() const {
    MeshBBox out = box;
    for (int k = 0; k < 3; ++k) {
      if (out.pmin[k] == 0.0f)
        out.pmin[k] = negative[k] ? -0.0f : 0.0f;
      if (out.pmax[k] == 0.0f)
        out.pmax[k] = negative[3 + k] ? -0.0f : 0.0f;
    }
    return out;
  }
};

} // namespace

bool VoxelSubdivider::isLeaf(const SplitRange &r) const {
  return !(r.first < r.last && r.last - r.first + 1 > facesPerVoxel_ && r.depth <= kMaxSplitDepth);
}

namespace {
/// True when a bound of the box is zero, of either sign.
bool hasZeroBound(const MeshBBox &b) {
  for (int k = 0; k < 3; ++k)
    if (b.pmin[k] == 0.0f || b.pmax[k] == 0.0f)
      return true;
  return false;
}
} // namespace

namespace {

/// The chunks of several ranges, numbered one range after the other, so
/// that one pass of the pool covers them all.
class RangeChunks {
public:
  explicit RangeChunks(const std::vector<SplitRange> &ranges) {
    starts_.reserve(ranges.size());
    for (const SplitRange &r : ranges) {
      starts_.push_back(count_);
      count_ += chunkCount(r.last - r.first + 1, kPartitionChunk);
    }
  }
  int64_t count() const { return count_; }
  /// The chunks of range k are first(k) .. first(k + 1) - 1.
  int64_t first(size_t k) const { return k < starts_.size() ? starts_[k] : count_; }
  /// The range chunk g belongs to.
  size_t rangeOf(int64_t g) const {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), g) - starts_.begin() - 1);
  }

private:
  std::vector<int64_t> starts_;
  int64_t count_ = 0;
};

} // namespace

/// The sides and plans of the partitions of the top levels, kept from one
/// batch to the next: the first level needs the most sides and places, so
/// the later batches find their pages here instead of having fresh ones
/// cleared. The places of all the plans of a batch are one block, given
/// back to the system as a whole after the cut.
struct VoxelSubdivider::LevelScratch {
  UninitializedVector<uint8_t> sides;
  UninitializedVector<int32_t> places;
  std::vector<PartitionPlan> plans;
};

void VoxelSubdivider::partitionLevel(const std::vector<SplitRange> &ranges, const int32_t *from, int32_t *to,
                                     std::vector<SplitRange> &halves, LevelScratch &scratch) {
  struct Cut {
    int axis = 0;
    float split = 0.0f;
    bool zeroBound = false;
    size_t sidesAt = 0; ///< the range's first side in `sides`
    PartitionPlan *plan = nullptr;
  };
  std::vector<Cut> cuts(ranges.size());
  size_t count = 0;
  for (size_t k = 0; k < ranges.size(); ++k) {
    cuts[k].sidesAt = count;
    count += static_cast<size_t>(ranges[k].last - ranges[k].first + 1);
  }
  UninitializedVector<uint8_t> &sides = scratch.sides;
  if (sides.capacity() < count)
    sides = {};
  sides.resize(count); // every entry set below
  if (scratch.plans.size() < ranges.size())
    scratch.plans.resize(ranges.size());
  for (size_t k = 0; k < ranges.size(); ++k) {
    const SplitRange &r = ranges[k];
    cuts[k].axis = chooseAxis(r.box);
    cuts[k].split = splitValue(r.box, cuts[k].axis);
    cuts[k].plan = &scratch.plans[k];
    cuts[k].plan->start(sides.data() + cuts[k].sidesAt, r.last - r.first + 1, kPartitionChunk);
  }
  // Every pass runs over the chunks of all the ranges at once; each range's
  // results are those of partitioning it alone.
  const RangeChunks chunks(ranges);
  // The side boxes come with the sides. Their bounds do not depend on the
  // order the triangles are taken in, unless a bound is zero: equal zeros
  // differ in their sign, and the one kept is the first in the side's new
  // order, which only the placing pass knows.
  std::vector<MeshBBox> lowChunk(static_cast<size_t>(chunks.count())), highChunk(lowChunk.size());
  forEachChunk(pool_, threads_, chunks.count(), 1, [&](int64_t g, int64_t, int64_t) {
    const size_t k = chunks.rangeOf(g);
    Cut &cut = cuts[k];
    const int32_t c = static_cast<int32_t>(g - chunks.first(k));
    const int32_t *in = from + ranges[k].first;
    uint8_t *side = sides.data() + cut.sidesAt;
    MeshBBox lowBox, highBox;
    int32_t highs = 0;
    for (int32_t i = cut.plan->chunkBegin(c), e = cut.plan->chunkEnd(c); i < e; ++i) {
      // Below the first level the ids are out of order: fetch ahead.
      if (i + 16 < e)
        __builtin_prefetch(face(in[i + 16]));
      const MeshBBox box = triangleBox(in[i]);
      const bool up = sideKey(in[i], box, cut.axis) >= cut.split;
      side[i] = up;
      highs += up;
      if (up)
        widen(highBox, box);
      else
        widen(lowBox, box);
    }
    cut.plan->setHighs(c, highs);
    lowChunk[static_cast<size_t>(g)] = lowBox;
    highChunk[static_cast<size_t>(g)] = highBox;
  });
  std::vector<MeshBBox> lowBoxes(ranges.size()), highBoxes(ranges.size());
  bool anyZero = false;
  std::vector<size_t> placesAt(ranges.size() + 1, 0);
  for (size_t k = 0; k < ranges.size(); ++k)
    placesAt[k + 1] = placesAt[k] + cuts[k].plan->settleCounts();
  UninitializedVector<int32_t> &places = scratch.places;
  if (places.capacity() < placesAt.back())
    places = {}; // not both at once
  places.resize(placesAt.back());
  for (size_t k = 0; k < ranges.size(); ++k) {
    cuts[k].plan->usePlaces(places.data() + placesAt[k]);
    for (int64_t g = chunks.first(k); g < chunks.first(k + 1); ++g) {
      widen(lowBoxes[k], lowChunk[static_cast<size_t>(g)]);
      widen(highBoxes[k], highChunk[static_cast<size_t>(g)]);
    }
    cuts[k].zeroBound = hasZeroBound(lowBoxes[k]) || hasZeroBound(highBoxes[k]);
    anyZero = anyZero || cuts[k].zeroBound;
  }
  forEachChunk(pool_, threads_, chunks.count(), 1, [&](int64_t g, int64_t, int64_t) {
    const size_t k = chunks.rangeOf(g);
    cuts[k].plan->fillChunk(static_cast<int32_t>(g - chunks.first(k)));
  });
  std::vector<SideBox> lowSides(anyZero ? lowChunk.size() : 0), highSides(lowSides.size());
  forEachChunk(pool_, threads_, chunks.count(), 1, [&](int64_t g, int64_t, int64_t) {
    const size_t k = chunks.rangeOf(g);
    const int32_t c = static_cast<int32_t>(g - chunks.first(k));
    const int32_t *in = from + ranges[k].first;
    int32_t *out = to + ranges[k].first;
    if (!cuts[k].zeroBound) {
      cuts[k].plan->forEachInChunk(c, [&](int32_t i, int32_t place, bool) { out[place] = in[i]; });
      return;
    }
    SideBox &lowSide = lowSides[static_cast<size_t>(g)], &highSide = highSides[static_cast<size_t>(g)];
    cuts[k].plan->forEachInChunk(c, [&](int32_t i, int32_t place, bool up) {
      const int32_t t = in[i];
      out[place] = t;
      const MeshBBox b = triangleBox(t);
      if (up)
        highSide.add(b.pmin, b.pmax, place, false);
      else
        lowSide.add(b.pmin, b.pmax, place, true);
    });
  });
  for (size_t k = 0; k < ranges.size(); ++k) {
    const SplitRange &r = ranges[k];
    if (cuts[k].zeroBound) {
      SideBox lowSide, highSide;
      for (int64_t g = chunks.first(k); g < chunks.first(k + 1); ++g) {
        lowSide.merge(lowSides[static_cast<size_t>(g)], true);
        highSide.merge(highSides[static_cast<size_t>(g)], false);
      }
      lowBoxes[k] = lowSide.result();
      highBoxes[k] = highSide.result();
    }
    const int32_t below = cuts[k].plan->below();
    halves.push_back(SplitRange{r.first, r.first + below - 1, r.depth + 1, lowBoxes[k]});
    halves.push_back(SplitRange{r.first + below, r.last, r.depth + 1, highBoxes[k]});
  }
}

std::vector<SplitRange> VoxelSubdivider::cutTop(const SplitRange &root) {
  const int32_t F = root.last - root.first + 1;
  // Packed levels widen the boxes from other channels: those are cut as before.
  if (!pool_ || !levels_.empty() || F < kParallelPartitionMin || isLeaf(root))
    return {root};
  UninitializedVector<int32_t> spare;
  try {
    spare.resize(static_cast<size_t>(F));
  } catch (const std::bad_alloc &) {
    return {root}; // cut by the workers one range at a time instead
  }
  // Breadth first: the members of the ranges of a level are in faceOrder_
  // at even levels, in spare at odd ones; a range that is done stays where
  // its level left it.
  struct Done {
    SplitRange range;
    bool inSpare;
  };
  // Down to a range per worker: below that the workers are busy with a range each.
  const int32_t large = std::max(kParallelPartitionMin, F / std::max(1, splitWorkers(pool_, threads_)));
  std::vector<Done> done;
  std::vector<SplitRange> level{root}, cut, batch, halves;
  LevelScratch scratch;
  for (bool inSpare = false; !level.empty(); inSpare = !inSpare) {
    cut.clear();
    for (const SplitRange &r : level) {
      if (isLeaf(r) || r.last - r.first + 1 < large)
        done.push_back({r, inSpare});
      else
        cut.push_back(r);
    }
    level.clear();
    if (cut.empty())
      break;
    halves.clear();
    // In batches of up to a quarter of the triangles (or one range), each
    // pass of the pool covering all the ranges of a batch: the ids, sides
    // and places a batch's three passes share then stay in the processor's
    // cache from one pass to the next, and a quarter keeps the cut's peak
    // memory where partitioning one range at a time had it.
    for (size_t b = 0; b < cut.size();) {
      size_t e = b + 1;
      for (int64_t n = cut[b].last - cut[b].first + 1;
           e < cut.size() && n + (cut[e].last - cut[e].first + 1) <= (int64_t(F) + 3) / 4; ++e)
        n += cut[e].last - cut[e].first + 1;
      batch.assign(cut.begin() + static_cast<std::ptrdiff_t>(b), cut.begin() + static_cast<std::ptrdiff_t>(e));
      partitionLevel(batch, inSpare ? spare.data() : faceOrder_.data(), inSpare ? faceOrder_.data() : spare.data(),
                     halves, scratch);
      b = e;
    }
    for (const SplitRange &side : halves)
      if (side.first <= side.last)
        level.push_back(side);
  }
  scratch = {};
  std::vector<SplitRange> back, ranges;
  for (const Done &d : done) {
    if (d.inSpare)
      back.push_back(d.range);
    ranges.push_back(d.range);
  }
  const RangeChunks chunks(back);
  forEachChunk(pool_, threads_, chunks.count(), 1, [&](int64_t g, int64_t, int64_t) {
    const size_t k = chunks.rangeOf(g);
    const int64_t n = back[k].last - back[k].first + 1, b = (g - chunks.first(k)) * kPartitionChunk;
    const size_t at = static_cast<size_t>(back[k].first + b);
    std::memcpy(&faceOrder_[at], &spare[at], static_cast<size_t>(std::min<int64_t>(kPartitionChunk, n - b)) * sizeof(int32_t));
  });
  return ranges;
}

void VoxelSubdivider::cutLocally(const SplitRange &range, CutWorker &worker) {
  const int32_t base = range.first;
  UninitializedVector<LocalBox> &local = worker.local;
  const size_t count = static_cast<size_t>(range.last - range.first + 1);
  if (local.capacity() < count) { // a worker's first ranges are its largest
    local = {};
    local.reserve(count);
  }
  local.resize(count);
  for (size_t i = 0; i < local.size(); ++i) {
    const int32_t t = faceOrder_[static_cast<size_t>(base) + i];
    local[i] = LocalBox{triangleBox(t), t};
  }
  // The serial partition's steps on the copies, depth first.
  std::vector<SplitRange> found, stack{range};
  while (!stack.empty()) {
    const SplitRange r = stack.back();
    stack.pop_back();
    if (r.first > r.last)
      continue;
    if (isLeaf(r)) {
      found.push_back(r);
      continue;
    }
    const int axis = chooseAxis(r.box);
    const float split = splitValue(r.box, axis);
    MeshBBox lowBox, highBox;
    LocalBox *b = local.data() - base;
    int32_t j = r.first, i = r.last, below = 0;
    while (j <= i) {
      const LocalBox &e = b[j];
      const float m = sideKey(e.id, e.box, axis);
      if (m >= split) {
        widen(highBox, e.box);
        std::swap(b[j], b[i]);
        --i;
      } else {
        widen(lowBox, e.box);
        ++below;
        ++j;
      }
    }
    stack.push_back(SplitRange{r.first + below, r.last, r.depth + 1, highBox});
    stack.push_back(SplitRange{r.first, r.first + below - 1, r.depth + 1, lowBox});
  }
  for (size_t i = 0; i < local.size(); ++i)
    faceOrder_[static_cast<size_t>(base) + i] = local[i].id;
  for (const SplitRange &r : found) {
    const MeshBBox leaf = leafBox(r.first, r.last, r.box);
    if (!isEmptyBox(leaf))
      worker.leaves.push_back({r.first, r.last, leaf});
  }
}

void VoxelSubdivider::cutRange(const SplitRange &range, SplitQueue &queue, CutWorker &worker) {
  SplitRange r = range;
  for (;;) {
    if (r.first > r.last)
      return;
    // Packed levels widen the boxes from other channels: those stay on the ids.
    if (levels_.empty() && r.last - r.first + 1 <= kLocalCut) {
      cutLocally(r, worker);
      return;
    }
    if (isLeaf(r)) {
      const MeshBBox leaf = leafBox(r.first, r.last, r.box);
      if (!isEmptyBox(leaf))
        worker.leaves.push_back({r.first, r.last, leaf});
      return;
    }
    const int axis = chooseAxis(r.box);
    const float split = splitValue(r.box, axis);
    SplitRange low, high;
    const int32_t below = partition(r.first, r.last, axis, split, low.box, high.box);
    low.first = r.first;
    low.last = r.first + below - 1;
    high.first = r.first + below;
    high.last = r.last;
    low.depth = high.depth = r.depth + 1;
    if (high.first <= high.last && queue.offer(high)) {
      r = low;
      continue;
    }
    cutRange(low, queue, worker);
    r = high;
  }
}

MeshBBox VoxelSubdivider::leafBox(int32_t first, int32_t last, const MeshBBox &splitBox) const {
  MeshBBox box = hasTransform_ ? MeshBBox{} : splitBox;
  const bool moveKey = hasTransform_ && transformsDiffer(transform0_, transform1_);
  if (!hasTransform_ && !velocities_)
    return box;
  for (int32_t p = first; p <= last; ++p) {
    const uint8_t *f = face(faceOrder_[static_cast<size_t>(p)]);
    for (int k = 0; k < 3; ++k) {
      const uint32_t vi = loadIndex(f, k);
      float v[3], q[3];
      std::memcpy(v, vertex(vi), sizeof v);
      if (hasTransform_) {
        transformPoint(transform0_, v, q);
        box.extend(q);
      }
      if (const uint8_t *vel = velocities_ ? element(velocities_, vi) : nullptr) {
        float d[3];
        loadVec3(vel, d);
        const float moved[3] = {v[0] + d[0], v[1] + d[1], v[2] + d[2]};
        if (hasTransform_) {
          transformPoint(transform1_, moved, q);
          box.extend(q);
        } else {
          box.extend(moved);
        }
      } else if (moveKey && !velocities_) {
        transformPoint(transform1_, v, q);
        box.extend(q);
      }
    }
  }
  return box;
}

bool VoxelSubdivider::buildOutputVoxel(int j, MeshVoxel &out) const {
  const PieceRecord &r = pieces[static_cast<size_t>(j)];
  const uint64_t n = static_cast<uint64_t>(r.last - r.first + 1);
  const int32_t count = voxel_->numChannels;
  if (!out.allocateChannels(count))
    return false;
  for (int32_t c = 0; c < count; ++c)
    copyHeader(voxel_->channels[c], out.channels[c]);
  const int32_t *order = faceOrder_.data() + r.first;
  // Blocks and per-triangle data.
  for (int32_t c = 0; c < count; ++c) {
    const MeshChannel &in = voxel_->channels[c];
    MeshChannel &o = out.channels[c];
    if (in.flags & kChannelBlock) {
      if (in.data) {
        if (!allocate(o, in.numElements))
          return false;
        std::memcpy(o.data, in.data, in.dataSize());
      }
    } else if ((in.flags & kChannelPerFace) && in.data && channelLevel(in.flags) <= kMaxLevel) {
      const uint64_t k = uint64_t(1) << (2 * channelLevel(in.flags));
      if (!allocate(o, n * k))
        return false;
      const uint64_t bytes = k * in.elementSize;
      uint8_t *to = static_cast<uint8_t *>(o.data);
      for (uint64_t q = 0; q < n; ++q, to += bytes) {
        const uint64_t t = static_cast<uint64_t>(order[q]);
        if ((t + 1) * k <= in.numElements)
          std::memcpy(to, static_cast<const uint8_t *>(in.data) + t * bytes, bytes);
        else
          for (uint64_t e = 0; e < k; ++e)
            copyElement(in, t * k + e, o, q * k + e);
      }
    }
  }
  // Triangle indices with their vertex channels.
  for (const FacePlan &plan : facePlans_)
    if (!out.channels[plan.channel].data) {
      Remap remap(static_cast<uint32_t>(std::min<uint64_t>((plan.twoBlocks ? 6 : 3) * n, UINT32_MAX)));
      if (!buildFaceChannel(r, plan, out, remap))
        return false;
    }
  dropEmptyChannels(out);
  out.channelsSorted = voxel_->channelsSorted;
  return true;
}

bool VoxelSubdivider::buildFaceChannel(const PieceRecord &r, const FacePlan &plan, MeshVoxel &out,
                                       Remap &remap) const {
  const MeshChannel &F = voxel_->channels[plan.channel];
  const uint64_t N = faces_ ? faces_->numElements : 0;
  const uint64_t step = plan.step;
  const uint64_t n = static_cast<uint64_t>(r.last - r.first + 1);
  const int32_t *order = faceOrder_.data() + r.first;
  // `per` is a power of two (4^level elements a triangle): shift and mask
  // instead of dividing, once for every element.
  auto triangleOf = [&](uint64_t w, uint64_t per) {
    const int shift = std::countr_zero(per);
    return (w & (per - 1)) + (static_cast<uint64_t>(order[w >> shift]) << shift);
  };
  // Every index the piece uses, in order: each triangle's triples (with the
  // second block's beside them), then those of the map levels.
  auto forEachIndex = [&](auto &&visit) {
    auto triple = [&](const MeshChannel &src, uint64_t from) {
      const uint8_t *p = static_cast<const uint8_t *>(src.data) + from * src.elementSize;
      return visit(loadIndex(p, 0)) && visit(loadIndex(p, 1)) && visit(loadIndex(p, 2));
    };
    for (uint64_t w = 0; w < n * step; ++w) {
      if (!triple(F, triangleOf(w, step)))
        return false;
      if (plan.twoBlocks && !triple(F, triangleOf(w, step) + N))
        return false;
    }
    for (size_t v = 0; v < plan.mapLevels.size(); ++v) {
      const uint64_t per = uint64_t(1) << (2 * (v + 1));
      for (uint64_t w = 0; w < n * per; ++w)
        if (!triple(*plan.mapLevels[v], triangleOf(w, per)))
          return false;
    }
    return true;
  };
  uint32_t bandLo = UINT32_MAX, bandHi = 0;
  forEachIndex([&](uint32_t i) {
    bandLo = std::min(bandLo, i);
    bandHi = std::max(bandHi, i);
    return true;
  });
  remap.useBand(bandLo, bandHi);
  // Numbered in the set's slot order.
  if (!forEachIndex([&](uint32_t i) { return remap.collect(i); }) || !remap.finishCollect())
    return false;
  remap.number();
  auto writeMapped = [&](const MeshChannel &src, uint64_t from, MeshChannel &dst, uint64_t to) {
    const uint8_t *p = static_cast<const uint8_t *>(src.data) + from * src.elementSize;
    uint32_t mapped[3];
    for (int k = 0; k < 3; ++k)
      mapped[k] = remap.map(loadIndex(p, k));
    uint8_t *o = static_cast<uint8_t *>(dst.data) + to * dst.elementSize;
    std::memcpy(o, mapped, 12);
    if (dst.elementSize > 12)
      std::memset(o + 12, 0, dst.elementSize - 12);
  };
  MeshChannel &fo = out.channels[plan.channel];
  if (!allocate(fo, (plan.twoBlocks ? 2 : 1) * n * step))
    return false;
  for (uint64_t w = 0; w < n * step; ++w) {
    writeMapped(F, triangleOf(w, step), fo, w);
    if (plan.twoBlocks)
      writeMapped(F, triangleOf(w, step) + N, fo, n * step + w);
  }
  for (size_t v = 0; v < plan.mapLevels.size(); ++v) {
    const MeshChannel &in = *plan.mapLevels[v];
    MeshChannel *lo = out.getChannel(in.channelId);
    const uint64_t per = uint64_t(1) << (2 * (v + 1));
    if (!lo)
      continue;
    lo->freeData();
    if (!allocate(*lo, n * per))
      return false;
    for (uint64_t w = 0; w < n * per; ++w)
      writeMapped(in, triangleOf(w, per), *lo, w);
  }
  const uint64_t used = remap.used.size();
  for (int32_t vc : plan.vertexChannels) {
    const MeshChannel &in = voxel_->channels[vc];
    MeshChannel &o = out.channels[vc];
    if (!in.data)
      continue;
    if (!allocate(o, used))
      return false;
    const uint8_t *from = static_cast<const uint8_t *>(in.data);
    uint8_t *to = static_cast<uint8_t *>(o.data);
    const uint32_t size = in.elementSize;
    for (uint64_t k = 0; k < used; ++k, to += size) {
      const uint32_t old = remap.used[k];
      if (old < in.numElements)
        std::memcpy(to, from + uint64_t(old) * size, size);
      else
        std::memset(to, 0, size);
    }
  }
  if (F.channelId == kChFaces) {
    const MeshChannel *in = voxel_->getChannel(kLevelVertexBase);
    MeshChannel *o = out.getChannel(kLevelVertexBase);
    if (in && in->data && o) {
      if (!allocate(*o, used))
        return false;
      std::memset(o->data, 0, o->dataSize());
      for (uint64_t k = 0; k < used; ++k)
        if (4 * uint64_t(remap.used[k]) + in->elementSize <= in->dataSize())
          std::memcpy(static_cast<uint8_t *>(o->data) + 4 * k,
                      static_cast<const uint8_t *>(in->data) + 4 * uint64_t(remap.used[k]), in->elementSize);
    }
  }
  return true;
}

} // namespace ZnUtils
