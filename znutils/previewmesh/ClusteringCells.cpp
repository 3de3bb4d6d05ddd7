// The per-cell work of the clustering simplifier: the representative
// choice, its error measure, the channel merge and the parallel job.

#include <new>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

namespace {

constexpr double kNoError = 1e99;
constexpr double kTolerance = 1e-6;

bool insideSubBox(const Vector &p, const float low[3], const float offset[3], float h) {
  const float c[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    const float from = low[a] + offset[a];
    const float to = from + h;
    if (!(double(from) - kTolerance <= double(c[a]) && double(c[a]) < double(to) + kTolerance))
      return false;
  }
  return true;
}

} // namespace

Vector ClusteringSimplifier::chooseCellVertex(int32_t cellId, const Table<int32_t> &cellFaces,
                                              int32_t &chosen) const {
  chosen = -1;
  const int32_t m = resolution;
  const float c = 1.0f / static_cast<float>(m);
  const float low[3] = {static_cast<float>(cellId % m) * c, static_cast<float>((cellId / m) % m) * c,
                        static_cast<float>((cellId / m / m) % m) * c};
  const Vector corner{low[0], low[1], low[2]};
  if (!(c > 0.0f))
    return corner;
  const float h = c * 0.33333334f;
  double best = kNoError;
  Vector result = corner;
  float offset[3];
  for (offset[0] = 0.0f; offset[0] < c; offset[0] += h)
    for (offset[1] = 0.0f; offset[1] < c; offset[1] += h)
      for (offset[2] = 0.0f; offset[2] < c; offset[2] += h) {
        int32_t candidate = -1;
        for (int32_t i = 0; i < cellFaces.count && candidate == -1; ++i) {
          const FaceRecord &f = mesh->faces[cellFaces[i]];
          for (int k = 0; k < 3; ++k)
            // The tolerance reaches into neighbouring cells; their vertices
            // belong to (and have their channel indices rewritten by) the
            // thread of their own cell.
            if (insideSubBox(mesh->vertices[f.v[k]], low, offset, h) &&
                cellOf(mesh->vertices[f.v[k]]) == cellId) {
              candidate = f.v[k];
              break;
            }
        }
        if (candidate == -1)
          continue;
        const double e = vertexError(candidate, cellFaces);
        if (e < best) {
          best = e;
          chosen = candidate;
          result = mesh->vertices[candidate];
        }
      }
  if (best == kNoError) {
    chosen = -1;
    return corner;
  }
  return result;
}

double ClusteringSimplifier::vertexError(int32_t v, const Table<int32_t> &cellFaces) const {
  const PreviewMesh &m = *mesh;
  const Vector &p = m.vertices[v];
  double e = 0.0;
  for (int32_t f : cellFaces)
    e += planeDistance(m, m.faces[f], p);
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

void ClusteringSimplifier::mergeCellChannel(int channel, int32_t chosen, int32_t cellId,
                                            const Table<int32_t> &cellFaces,
                                            HashMap<int32_t, int32_t> &map) {
  ParentTable &groups = channel == 1 ? channel1Groups : channel2Groups;
  Table<IndexTriple> &triples = channel == 1 ? mesh->channel1Faces : mesh->channel2Faces;
  for (int32_t f : cellFaces)
    for (int k = 0; k < 3; ++k)
      if (mesh->faces[f].v[k] == chosen) {
        const int32_t index = triples[f].v[k];
        map[findRoot(groups, index)] = index;
      }
  for (int32_t f : cellFaces)
    for (int k = 0; k < 3; ++k) {
      if (cellOf(mesh->vertices[mesh->faces[f].v[k]]) != cellId)
        continue;
      int32_t &index = triples[f].v[k];
      if (const int32_t *mapped = map.findValue(findRoot(groups, index)))
        index = *mapped;
    }
  map.clear();
}

int ClusteringSimplifier::ChooseVertices::run(StopCode *stopCode, ProgressCounter *counter, int threadIndex,
                                              int threadCount) {
  // An exception must not leave a worker thread: it stops every part.
  try {
    return chooseShare(stopCode, counter, threadIndex, threadCount);
  } catch (const std::bad_alloc &) {
    stopCode->store(kOutOfMemory);
    return kOutOfMemory;
  }
}

int ClusteringSimplifier::ChooseVertices::chooseShare(StopCode *stopCode, ProgressCounter *, int threadIndex,
                                                      int threadCount) {
  HashMap<int32_t, int32_t> maps[2] = {HashMap<int32_t, int32_t>(10, 0.8f, 0.25f),
                                       HashMap<int32_t, int32_t>(10, 0.8f, 0.25f)};
  const bool ch1 = simplifier->mesh->hasChannel1(), ch2 = simplifier->mesh->hasChannel2();
  const int stride = threadCount > 0 ? threadCount : 1;
  int skip = threadIndex;
  for (auto it = cells->newVertexOf.begin(); it != cells->newVertexOf.end(); ++it) {
    if (skip > 0) {
      --skip;
      continue;
    }
    skip = stride - 1;
    if (stopCode->load(std::memory_order_relaxed) != 0)
      return 1;
    const int32_t cellId = it.key();
    const int32_t newVertex = it.value();
    const Table<int32_t> &cellFaces = cells->faces[static_cast<size_t>(newVertex)];
    int32_t chosen = -1;
    (*newVertices)[newVertex] = simplifier->chooseCellVertex(cellId, cellFaces, chosen);
    if (chosen == -1)
      continue;
    if (ch1)
      simplifier->mergeCellChannel(1, chosen, cellId, cellFaces, maps[0]);
    if (ch2)
      simplifier->mergeCellChannel(2, chosen, cellId, cellFaces, maps[1]);
  }
  return 0;
}

} // namespace ZnUtils
