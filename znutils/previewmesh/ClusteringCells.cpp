// The per-cell work of the clustering simplifier: the representative
// choice, its error measure, the channel merge and the parallel job.

#include <algorithm>
#include <bit>
#include <new>
#include <span>
#include <vector>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

namespace {

constexpr double kNoError = 1e99;
constexpr double kTolerance = 1e-6;
/// Sub-boxes a cell edge is cut into: 0, h, 2h, ... below the edge c with h
/// = c / 3 in single precision, so three, or four when 3h rounds below c.
constexpr int kMaxSteps = 4;
/// Cells taken from the job's counter at a time.
constexpr int64_t kCellRun = 32;

/// Which sub-boxes along one axis hold a coordinate, within the tolerance.
struct AxisSteps {
  int count = 0;
  double from[kMaxSteps], to[kMaxSteps]; ///< the tolerant bounds: from <= p < to

  AxisSteps(float low, float c, float h) {
    for (float offset = 0.0f; offset < c && count < kMaxSteps; offset += h, ++count) {
      const float begin = low + offset;
      const float end = begin + h;
      from[count] = double(begin) - kTolerance;
      to[count] = double(end) + kTolerance;
    }
  }
  /// Bit i set when sub-box i holds p.
  unsigned holding(float p) const {
    unsigned bits = 0;
    for (int i = 0; i < count; ++i)
      bits |= unsigned(from[i] <= double(p) && double(p) < to[i]) << i;
    return bits;
  }
};

} // namespace

Vector ClusteringSimplifier::chooseCellVertex(const CellTable &cells, int32_t cell, int32_t &chosen) const {
  chosen = -1;
  const int32_t cellId = cells.gridIds[size_t(cell)];
  const std::span<const int32_t> cellFaces = cells.facesOf(cell);
  const int32_t m = resolution;
  const float c = 1.0f / static_cast<float>(m);
  const float low[3] = {static_cast<float>(cellId % m) * c, static_cast<float>((cellId / m) % m) * c,
                        static_cast<float>((cellId / m / m) % m) * c};
  const Vector corner{low[0], low[1], low[2]};
  if (!(c > 0.0f))
    return corner;
  const float h = c * 0.33333334f;
  const AxisSteps axes[3] = {AxisSteps(low[0], c, h), AxisSteps(low[1], c, h), AxisSteps(low[2], c, h)};
  const int nx = axes[0].count, ny = axes[1].count, nz = axes[2].count;
  // The candidate of a sub-box is the first corner of the cell's faces, in
  // list order, that lies in it; the tolerance reaches into neighbouring
  // cells, so a vertex of the next cell on the boundary may be one. One
  // walk finds them all. Sub-box (x, y, z) is bit 16x + 4y + z of a mask, so rising
  // bits are the sub-boxes in loop order (x outer, z inner).
  int32_t candidate[64];
  uint64_t open = 0;
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y)
      open |= ((uint64_t(1) << nz) - 1) << (16 * x + 4 * y);
  const uint64_t all = open;
  for (size_t i = 0; i < cellFaces.size() && open != 0; ++i) {
    const FaceRecord &f = mesh->faces[cellFaces[i]];
    for (const int32_t v : f.v) {
      const Vector &p = mesh->vertices[v];
      const unsigned bx = axes[0].holding(p.x), by = axes[1].holding(p.y), bz = axes[2].holding(p.z);
      if (!bx || !by || !bz)
        continue;
      uint64_t holding = 0;
      for (unsigned xs = bx; xs; xs &= xs - 1)
        for (unsigned ys = by; ys; ys &= ys - 1)
          holding |= uint64_t(bz) << (16 * std::countr_zero(xs) + 4 * std::countr_zero(ys));
      for (uint64_t fresh = holding & open; fresh; fresh &= fresh - 1)
        candidate[std::countr_zero(fresh)] = v;
      open &= ~holding;
    }
  }
  // In sub-box order the strictly smallest error wins. A vertex met again
  // has the same error and cannot win twice. The planes of the cell's faces
  // are gathered once for the candidates' sums.
  std::vector<FacePlane> planes(cellFaces.size());
  if (open != all)
    for (size_t i = 0; i < cellFaces.size(); ++i) {
      const FaceRecord &f = mesh->faces[cellFaces[i]];
      planes[i] = FacePlane{mesh->vertices[f.v[0]], f.normal};
    }
  double best = kNoError;
  Vector result = corner;
  int32_t tried[64];
  int triedCount = 0;
  for (uint64_t filled = all & ~open; filled; filled &= filled - 1) {
    const int32_t v = candidate[std::countr_zero(filled)];
    if (std::find(tried, tried + triedCount, v) != tried + triedCount)
      continue;
    tried[triedCount++] = v;
    const double e = weightedBySeams(v, cellFaces, planeErrorSum(mesh->vertices[v], planes));
    if (e < best) {
      best = e;
      chosen = v;
      result = mesh->vertices[v];
    }
  }
  if (best == kNoError) {
    chosen = -1;
    return corner;
  }
  return result;
}

double ClusteringSimplifier::vertexError(int32_t v, std::span<const int32_t> cellFaces) const {
  const PreviewMesh &m = *mesh;
  const Vector &p = m.vertices[v];
  double e = 0.0;
  for (int32_t f : cellFaces)
    e += planeDistance(m, m.faces[f], p);
  return weightedBySeams(v, cellFaces, e);
}

double ClusteringSimplifier::planeErrorSum(const Vector &p, std::span<const FacePlane> planes) {
  double e = 0.0;
  for (const FacePlane &plane : planes)
    e += planeDistance(plane.p0, plane.normal, p);
  return e;
}

double ClusteringSimplifier::weightedBySeams(int32_t v, std::span<const int32_t> cellFaces, double e) const {
  const PreviewMesh &m = *mesh;
  if (m.hasMaterialIds()) {
    bool haveFirst = false;
    uint32_t first = 0;
    for (int32_t f : cellFaces) {
      const FaceRecord &face = m.faces[f];
      if (f >= m.materialIds.count || (face.v[0] != v && face.v[1] != v && face.v[2] != v))
        continue;
      if (!haveFirst) {
        haveFirst = true;
        first = m.materialIds[f];
      } else if (m.materialIds[f] != first) {
        e *= 0.1;
        break;
      }
    }
  }
  if (m.hasChannel2()) {
    int32_t first = -2;
    bool differs = false;
    for (int32_t f : cellFaces)
      for (int k = 0; k < 3; ++k) {
        if (m.faces[f].v[k] != v)
          continue;
        const int32_t c = m.channel2Faces[f].v[k];
        if (first == -2)
          first = c;
        else if (c != first)
          differs = true;
      }
    if (differs)
      e *= 0.1;
    else
      e += 10.0;
  }
  return e;
}

void ClusteringSimplifier::mergeCellChannel(int channel, int32_t chosen, const CellTable &cells, int32_t cell,
                                            HashMap<int32_t, int32_t> &map) {
  const std::span<const int32_t> cellFaces = cells.facesOf(cell);
  ParentTable &groups = channel == 1 ? channel1Groups : channel2Groups;
  LargePageTable<IndexTriple> &triples = channel == 1 ? mesh->channel1Faces : mesh->channel2Faces;
  // The representative's own indices, as they were before any cell was
  // merged: one from a neighbouring cell has its corners there.
  const IndexTriple *before = channelsBefore_[channel - 1].data();
  for (int32_t f : cellFaces)
    for (int k = 0; k < 3; ++k)
      if (mesh->faces[f].v[k] == chosen) {
        const int32_t index = before[f].v[k];
        map[findRoot(groups, index)] = index;
      }
  for (int32_t f : cellFaces)
    for (int k = 0; k < 3; ++k) {
      if (cells.cellOfVertex[size_t(mesh->faces[f].v[k])] != cell)
        continue;
      int32_t &index = triples[f].v[k];
      if (const int32_t *mapped = map.findValue(findRoot(groups, index)))
        index = *mapped;
    }
  map.clear();
}

int ClusteringSimplifier::ChooseVertices::run(StopCode *stopCode, ProgressCounter *, int, int) {
  // An exception must not leave a worker thread: it stops every part.
  try {
    return chooseShare(stopCode);
  } catch (const std::bad_alloc &) {
    stopCode->store(kOutOfMemory);
    return kOutOfMemory;
  }
}

int ClusteringSimplifier::ChooseVertices::chooseShare(StopCode *stopCode) {
  HashMap<int32_t, int32_t> maps[2] = {HashMap<int32_t, int32_t>(10, 0.8f, 0.25f),
                                       HashMap<int32_t, int32_t>(10, 0.8f, 0.25f)};
  const bool ch1 = simplifier->mesh->hasChannel1(), ch2 = simplifier->mesh->hasChannel2();
  const int64_t cellCount = cells->count();
  for (int64_t first = nextCell_.fetch_add(kCellRun); first < cellCount; first = nextCell_.fetch_add(kCellRun)) {
    const int64_t last = std::min(cellCount, first + kCellRun);
    for (int64_t c = first; c < last; ++c) {
      if (stopCode->load(std::memory_order_relaxed) != 0)
        return 1;
      const int32_t cell = static_cast<int32_t>(c);
      int32_t chosen = -1;
      (*newVertices)[cell] = simplifier->chooseCellVertex(*cells, cell, chosen);
      if (chosen == -1)
        continue;
      if (ch1)
        simplifier->mergeCellChannel(1, chosen, *cells, cell, maps[0]);
      if (ch2)
        simplifier->mergeCellChannel(2, chosen, *cells, cell, maps[1]);
    }
  }
  return 0;
}

} // namespace ZnUtils
