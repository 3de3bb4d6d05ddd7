#include "znutils/previewmesh/ClusteringSimplifier.h"

#include <cmath>
#include <memory>
#include <new>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

constexpr int32_t kStartResolution = 50;
constexpr int kSearchPasses = 5;

int32_t cellCoordinate(float c, int32_t m) {
  const float scaled = static_cast<float>(m) * c;
  if (!(scaled >= 0.0f)) // negative or NaN: truncation would be undefined
    return 0;
  if (scaled >= static_cast<float>(m))
    return m - 1;
  return static_cast<int32_t>(scaled);
}

Table<IndexTriple> *channelFaces(PreviewMesh &mesh, int channel) {
  return channel == 1 ? &mesh.channel1Faces : &mesh.channel2Faces;
}

} // namespace

ClusteringSimplifier::~ClusteringSimplifier() = default;

ClusteringSimplifier *createClusteringSimplifier(PreviewMesh *mesh) {
  return new (std::nothrow) ClusteringSimplifier(mesh);
}

int32_t ClusteringSimplifier::cellOf(const Vector &p, int32_t m) {
  return cellCoordinate(p.x, m) + m * cellCoordinate(p.y, m) + m * m * cellCoordinate(p.z, m);
}

int32_t ClusteringSimplifier::countSurvivors(int32_t m, Table<int32_t> &cellScratch) const {
  cellScratch.setCountOrThrow(mesh->vertices.count);
  for (int32_t v = 0; v < mesh->vertices.count; ++v)
    cellScratch[v] = cellOf(mesh->vertices[v], m);
  int32_t s = 0;
  for (const FaceRecord &f : mesh->faces) {
    const int32_t c0 = cellScratch[f.v[0]], c1 = cellScratch[f.v[1]], c2 = cellScratch[f.v[2]];
    s += c0 != c1 && c0 != c2 && c1 != c2;
  }
  return s;
}

int32_t ClusteringSimplifier::gridResolution(int targetFaces) {
  const int64_t t = targetFaces < 0 ? 0 : targetFaces;
  if (t > mesh->faces.count)
    return 0;
  Table<int32_t> cells(-1);
  int32_t m = kStartResolution;
  for (int pass = 0; pass < kSearchPasses; ++pass) {
    const int32_t s = countSurvivors(m, cells);
    if (pass == 0) {
      if (s == 0)
        return 0;
      // Clamped before the conversion: a large target over few surviving
      // faces would not fit m, nor m^3 the cell ids.
      const double wanted = std::ceil(double(kStartResolution) * double(t) / double(s));
      m = wanted < 1.0 ? 1 : wanted > kMaxResolution ? kMaxResolution : static_cast<int32_t>(wanted);
      continue;
    }
    if (s < t / 2) {
      if (m >= kMaxResolution)
        break; // doubling would only be capped again
      m *= 2;
      if (m > kMaxResolution)
        break;
    } else if (s > 2 * t) {
      if (m == 1)
        break; // one cell already; halving would give no grid
      m /= 2;
    } else {
      break;
    }
  }
  return m < kMaxResolution ? m : kMaxResolution;
}

void ClusteringSimplifier::uniteInCellEdges(int channel) {
  ParentTable &groups = channel == 1 ? channel1Groups : channel2Groups;
  const bool present = channel == 1 ? mesh->hasChannel1() : mesh->hasChannel2();
  resetParents(groups, present ? (channel == 1 ? mesh->channel1Vertices.count : mesh->channel2Vertices.count) : 0);
  if (!present)
    return;
  const Table<IndexTriple> &triples = *channelFaces(*mesh, channel);
  for (int32_t f = 0; f < triples.count; ++f) {
    const FaceRecord &face = mesh->faces[f];
    for (int j = 0; j < 3; ++j) {
      const int k = (j + 1) % 3;
      if (cellOf(mesh->vertices[face.v[j]]) == cellOf(mesh->vertices[face.v[k]]))
        unite(groups, triples[f].v[j], triples[f].v[k]);
    }
  }
}

void ClusteringSimplifier::runChooseVertices(CellTable &cells, Table<Vector> &newVertices) {
  ChooseVertices job(this, &cells, &newVertices);
  struct PoolDeleter {
    void operator()(WinThreadManager *m) const { WinThreadManager::deleteManager(m); }
  };
  const std::unique_ptr<WinThreadManager, PoolDeleter> manager(createWinThreadManager());
  int stop = 0;
  if (manager) {
    stop = manager->runMultiThreaded(static_cast<int>(threadCount), &job, nullptr, 0);
  } else { // no pool could be made: the same work on the calling thread
    ProgressCounter counter{0};
    job.run(&job.stopCode, &counter, 0, 1);
    stop = job.stopCode.load();
  }
  if (stop == ChooseVertices::kOutOfMemory)
    throw std::bad_alloc(); // raised again on the caller's thread
}

void ClusteringSimplifier::simplify(int targetFaces) {
  PreviewMesh &m = *mesh;
  const Bounds bounds = computeBounds(m);
  const double extent = normalizeToUnitBox(m, bounds);
  resolution = gridResolution(targetFaces);
  if (resolution == 0) {
    denormalizeFromUnitBox(m, bounds, extent);
    return;
  }
  resolutionSquared = resolution * resolution;
  uniteInCellEdges(1);
  uniteInCellEdges(2);

  CellTable cells;
  Table<int32_t> newIndexOf(-1);
  newIndexOf.setCountOrThrow(m.vertices.count);
  for (int32_t &i : newIndexOf)
    i = -1;
  for (int32_t f = 0; f < m.faces.count; ++f) {
    FaceRecord &face = m.faces[f];
    face.normal = faceNormalDouble(m.vertices[face.v[0]], m.vertices[face.v[1]], m.vertices[face.v[2]]);
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = cellOf(m.vertices[face.v[k]]);
      const int32_t next = static_cast<int32_t>(cells.faces.size());
      const auto slot = cells.newVertexOf.findOrInsert(c[k], next);
      if (slot == cells.newVertexOf.end())
        throw std::bad_alloc();
      const int32_t index = slot.value();
      if (index == next)
        cells.faces.emplace_back(-1);
      newIndexOf[face.v[k]] = index;
    }
    cells.faces[newIndexOf[face.v[0]]].appendOrThrow(f);
    if (c[1] != c[0])
      cells.faces[newIndexOf[face.v[1]]].appendOrThrow(f);
    if (c[2] != c[0] && c[2] != c[1])
      cells.faces[newIndexOf[face.v[2]]].appendOrThrow(f);
  }
  const int32_t cellCount = static_cast<int32_t>(cells.faces.size());

  Table<Vector> newVertices(-1);
  newVertices.setCountOrThrow(cellCount);
  runChooseVertices(cells, newVertices);

  const bool ch1 = m.hasChannel1(), ch2 = m.hasChannel2();
  const int32_t materialCount = m.materialIds.count;
  int32_t out = 0, materialsCopied = 0;
  for (int32_t k = 0; k < m.faces.count; ++k) {
    FaceRecord face = m.faces[k];
    for (int32_t &v : face.v)
      v = newIndexOf[v];
    if (face.v[0] == face.v[1] || face.v[0] == face.v[2] || face.v[1] == face.v[2])
      continue;
    m.faces[out] = face;
    if (k < materialCount) {
      m.materialIds[out] = m.materialIds[k];
      materialsCopied = out + 1;
    }
    if (ch1)
      m.channel1Faces[out] = m.channel1Faces[k];
    if (ch2)
      m.channel2Faces[out] = m.channel2Faces[k];
    ++out;
  }
  m.faces.setCount(out); // shrinking: never allocates
  if (ch1)
    m.channel1Faces.setCount(out);
  if (ch2)
    m.channel2Faces.setCount(out);
  // Only the ids actually copied: surviving faces past the old id count
  // have none, and growing the table would invent them.
  if (materialCount > 0)
    m.materialIds.setCount(materialsCopied);
  m.vertices = std::move(newVertices);
  if (ch1)
    compactChannel(m.channel1Vertices, m.channel1Faces);
  if (ch2)
    compactChannel(m.channel2Vertices, m.channel2Faces);
  denormalizeFromUnitBox(m, bounds, extent);
}

void compactChannel(Table<Vector> &channelVertices, Table<IndexTriple> &channelFaces) {
  Table<int32_t> renumber(-1);
  renumber.setCountOrThrow(channelVertices.count);
  for (int32_t &i : renumber)
    i = -1;
  Table<Vector> compacted(-1);
  for (IndexTriple &t : channelFaces) {
    for (int32_t &i : t.v) {
      if (renumber[i] == -1) {
        renumber[i] = compacted.count;
        compacted.appendOrThrow(channelVertices[i]);
      }
      i = renumber[i];
    }
  }
  channelVertices = std::move(compacted);
}

} // namespace ZnUtils
