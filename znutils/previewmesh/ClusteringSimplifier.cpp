/*
 * Simplifies a triangle mesh by laying a cubic grid over it and reducing each occupied cell to one
 * vertex; a face survives only if its corners lie in three different cells. simplify drives the
 * run: it moves the mesh into the unit box, searches for a grid resolution, builds the cell table,
 * groups channel indices, chooses the cell vertices in parallel and rewrites the faces. A cell's
 * number is also its index in the new vertex table, which ties these steps together. The chunked
 * loops write only to slots of their own chunk or element, so they need no locks.
 */
#include "znutils/previewmesh/ClusteringSimplifier.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

constexpr int32_t kStartResolution = 50;
// The first pass counts at the start resolution and scales it; the other four can each double or
// halve the result.
constexpr int kSearchPasses = 5;
constexpr int64_t kVertexChunk = 1 << 16;
constexpr int64_t kFaceChunk = 1 << 14;

int32_t cellCoordinate(float c, int32_t m) {
  const float scaled = static_cast<float>(m) * c;
  if (!(scaled >= 0.0f)) // negative or NaN: truncation would be undefined
    return 0;
  if (scaled >= static_cast<float>(m))
    return m - 1;
  return static_cast<int32_t>(scaled);
}

LargePageTable<IndexTriple> *channelFaces(PreviewMesh &mesh, int channel) {
  return channel == 1 ? &mesh.channel1Faces : &mesh.channel2Faces;
}

} // namespace

ClusteringSimplifier::~ClusteringSimplifier() = default;

// Returns null when the allocation fails; otherwise the caller owns the simplifier.
ClusteringSimplifier *createClusteringSimplifier(PreviewMesh *mesh) {
  return new (std::nothrow) ClusteringSimplifier(mesh);
}

// With m = 50 the point (0.5, 0, 1) has cell coordinates 25, 0, 49 and id 25 + 0 + 2500 * 49 =
// 122525. Ids run up to m^3 - 1, which must fit an int32_t, so m must not exceed 1290.
int32_t ClusteringSimplifier::cellOf(const Vector &p, int32_t m) {
  return cellCoordinate(p.x, m) + m * cellCoordinate(p.y, m) + m * m * cellCoordinate(p.z, m);
}

void ClusteringSimplifier::PoolDeleter::operator()(WinThreadManager *pool) const {
  WinThreadManager::deleteManager(pool);
}

// The pool may be null here, when one thread was asked for or no pool could be made. Callers find
// their chunk's slot as begin / chunkSize, so a chunk must begin at a multiple of chunkSize.
void ClusteringSimplifier::forChunks(int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t)> &fn) {
  forEachChunk(pool_.get(), static_cast<int>(threadCount), count, chunkSize,
               [&fn](int64_t begin, int64_t end, int64_t) { fn(begin, end); });
}

// The returned function holds this, so it must not outlive the simplifier.
ChunkRunner ClusteringSimplifier::chunkRunner() {
  return [this](int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t)> &fn) {
    forChunks(count, chunkSize, fn);
  };
}

// Counts the faces that would be left at resolution m, without building a cell table. Faces with
// two corners in one cell collapse and are not counted.
int64_t ClusteringSimplifier::countSurvivors(int32_t m) {
  const PreviewMesh &mesh_ = *mesh;
  std::vector<int64_t> survivors(static_cast<size_t>(chunkCount(mesh_.faces.count, kFaceChunk)), 0);
  forChunks(mesh_.faces.count, kFaceChunk, [&](int64_t begin, int64_t end) {
    int64_t s = 0;
    for (int64_t f = begin; f < end; ++f) {
      const FaceRecord &face = mesh_.faces[static_cast<int32_t>(f)];
      const int32_t c0 = cellOf(mesh_.vertices[face.v[0]], m), c1 = cellOf(mesh_.vertices[face.v[1]], m),
                    c2 = cellOf(mesh_.vertices[face.v[2]], m);
      s += c0 != c1 && c0 != c2 && c1 != c2;
    }
    survivors[size_t(begin / kFaceChunk)] = s;
  });
  int64_t total = 0;
  for (const int64_t s : survivors)
    total += s;
  return total;
}

// Finds a resolution that leaves between half and twice the target number of faces, or returns 0
// when no grid is to be used. With a target of 1000 and 4000 survivors at 50, the first guess is
// ceil(12.5) = 13; if 13 leaves 400 faces, 26 is tried next. A change made in the last pass is
// returned without being counted.
int32_t ClusteringSimplifier::gridResolution(int targetFaces) {
  const int64_t t = targetFaces < 0 ? 0 : targetFaces;
  if (t > mesh->faces.count)
    return 0;
  int32_t m = kStartResolution;
  for (int pass = 0; pass < kSearchPasses; ++pass) {
    const int64_t s = countSurvivors(m);
    if (pass == 0) {
      // Also keeps the division below from dividing by zero.
      if (s == 0)
        return 0;
      // Clamped before the conversion: a large target over few surviving
      // faces would not fit m, nor m^3 the cell ids of the next count.
      const double wanted = std::ceil(double(kStartResolution) * double(t) / double(s));
      if (wanted < 1.0)
        return 0; // a target of 0: no grid, the mesh as it is
      m = wanted > kMaxCountedResolution ? kMaxCountedResolution : static_cast<int32_t>(wanted);
      continue;
    }
    if (s < t / 2) {
      if (m >= kMaxResolution)
        break; // doubling would only be capped again
      m *= 2;
      // Leaves before a count could run above the cap; the return brings m back to it.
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

// Joins two channel indices when a face edge connects them and both its ends lie in the same cell.
// For corner cells 4, 4, 9 and channel indices 10, 11, 12, only 10 and 11 are joined. It must run
// before the cell vertices are chosen, because mergeCellChannel looks up these groups and rewrites
// the indices they were made from.
void ClusteringSimplifier::uniteInCellEdges(int channel, const std::vector<int32_t> &cellOfVertex) {
  ParentTable &groups = channel == 1 ? channel1Groups : channel2Groups;
  const bool present = channel == 1 ? mesh->hasChannel1() : mesh->hasChannel2();
  resetParents(groups, present ? (channel == 1 ? mesh->channel1Vertices.count : mesh->channel2Vertices.count) : 0);
  if (!present)
    return;
  const LargePageTable<IndexTriple> &triples = *channelFaces(*mesh, channel);
  for (int32_t f = 0; f < triples.count; ++f) {
    const FaceRecord &face = mesh->faces[f];
    for (int j = 0; j < 3; ++j) {
      const int k = (j + 1) % 3;
      if (cellOfVertex[size_t(face.v[j])] == cellOfVertex[size_t(face.v[k])])
        unite(groups, triples[f].v[j], triples[f].v[k]);
    }
  }
}

void ClusteringSimplifier::runChooseVertices(CellTable &cells, LargePageTable<Vector> &newVertices) {
  ChooseVertices job(this, &cells, &newVertices);
  int stop = 0;
  if (pool_) {
    stop = pool_->runMultiThreaded(static_cast<int>(threadCount), &job, nullptr, 0);
  } else { // no pool could be made: the same work on the calling thread
    ProgressCounter counter{0};
    // One call does all the work: run ignores its last two arguments and takes cells from the
    // job's counter until none are left.
    job.run(&job.stopCode, &counter, 0, 1);
    stop = job.stopCode.load();
  }
  if (stop == ChooseVertices::kOutOfMemory)
    throw std::bad_alloc(); // raised again on the caller's thread
}

// Moves the vertices into the unit box in place. The bounds and the returned extent are what
// denormalizeFromUnitBox needs to undo it, so the caller must keep both. Measuring has to finish
// before the second loop, which overwrites the positions.
double ClusteringSimplifier::enterUnitBox(Bounds &bounds) {
  PreviewMesh &m = *mesh;
  std::vector<Bounds> parts(static_cast<size_t>(chunkCount(m.vertices.count, kVertexChunk)));
  forChunks(m.vertices.count, kVertexChunk, [&](int64_t begin, int64_t end) {
    parts[size_t(begin / kVertexChunk)] = computeBounds(m.vertices.data + begin, m.vertices.data + end);
  });
  bounds = Bounds();
  for (const Bounds &part : parts)
    bounds = mergeBounds(bounds, part);
  bounds = unitBoxBounds(m.vertices.data, m.vertices.data + m.vertices.count, bounds);
  float extent;
  const float scale = unitBoxScale(bounds, &extent);
  forChunks(m.vertices.count, kVertexChunk, [&](int64_t begin, int64_t end) {
    normalizeToUnitBox(m.vertices.data + begin, m.vertices.data + end, bounds, scale);
  });
  return extent;
}

// Needs the unit box positions and must come before the vertex choice, which builds its error
// planes from these normals.
void ClusteringSimplifier::storeFaceNormals() {
  PreviewMesh &m = *mesh;
  forChunks(m.faces.count, kFaceChunk, [&](int64_t begin, int64_t end) {
    for (int64_t f = begin; f < end; ++f) {
      FaceRecord &face = m.faces[static_cast<int32_t>(f)];
      face.normal = faceNormalDouble(m.vertices[face.v[0]], m.vertices[face.v[1]], m.vertices[face.v[2]]);
    }
  });
}

// Replaces each face's corners by their cell numbers and drops the faces that collapse, keeping
// the rest in order. Two faces that land on the same three cells both stay.
void ClusteringSimplifier::keepSurvivingFaces(const std::vector<int32_t> &cellOfVertex) {
  PreviewMesh &m = *mesh;
  const bool ch1 = m.hasChannel1(), ch2 = m.hasChannel2();
  const int32_t materialCount = m.materialIds.count;
  // Both passes ask this and must get the same answer, so the mesh's faces may not change until
  // the second pass is over. The copy carries the stored normal along.
  auto survives = [&](const FaceRecord &face, FaceRecord &mapped) {
    mapped = face;
    for (int32_t &v : mapped.v)
      v = cellOfVertex[size_t(v)];
    return mapped.v[0] != mapped.v[1] && mapped.v[0] != mapped.v[2] && mapped.v[1] != mapped.v[2];
  };
  // Where each chunk's survivors go: chunks are counted, then written in
  // place of their counts' running sums.
  struct Kept {
    int32_t faces = 0, materials = 0;
  };
  std::vector<Kept> kept(static_cast<size_t>(chunkCount(m.faces.count, kFaceChunk)));
  forChunks(m.faces.count, kFaceChunk, [&](int64_t begin, int64_t end) {
    Kept &k = kept[size_t(begin / kFaceChunk)];
    FaceRecord mapped;
    for (int64_t f = begin; f < end; ++f)
      if (survives(m.faces[static_cast<int32_t>(f)], mapped)) {
        ++k.faces;
        k.materials += f < materialCount;
      }
  });
  Kept total;
  // Turns counts into starting positions: 3, 0, 5 become 0, 3, 3 with a total of 8.
  for (Kept &k : kept) {
    const Kept count = k;
    k = total;
    total.faces += count.faces;
    total.materials += count.materials;
  }
  LargePageTable<FaceRecord> faces(-1);
  LargePageTable<IndexTriple> channel1(-1), channel2(-1);
  LargePageTable<uint32_t> materials(-1);
  faces.setCountOrThrow(total.faces, true);
  if (ch1)
    channel1.setCountOrThrow(total.faces, true);
  if (ch2)
    channel2.setCountOrThrow(total.faces, true);
  // Only the ids of faces that had one: surviving faces past the old id
  // count have none, and the table must not invent them.
  materials.setCountOrThrow(total.materials, true);
  forChunks(m.faces.count, kFaceChunk, [&](int64_t begin, int64_t end) {
    const Kept at = kept[size_t(begin / kFaceChunk)];
    int32_t out = at.faces;
    FaceRecord mapped;
    for (int64_t f = begin; f < end; ++f) {
      const int32_t k = static_cast<int32_t>(f);
      if (!survives(m.faces[k], mapped))
        continue;
      faces[out] = mapped;
      // Ids belong to the first faces, so their survivors also come first and out serves as the id
      // index too. With ids for faces 0 to 5 and survivors 1, 4 and 8, slots 0 and 1 get ids and
      // the table has two entries.
      if (k < materialCount)
        materials[out] = m.materialIds[k];
      if (ch1)
        channel1[out] = m.channel1Faces[k];
      if (ch2)
        channel2[out] = m.channel2Faces[k];
      ++out;
    }
  });
  m.faces = std::move(faces);
  if (ch1)
    m.channel1Faces = std::move(channel1);
  if (ch2)
    m.channel2Faces = std::move(channel2);
  if (materialCount > 0)
    m.materialIds = std::move(materials);
}

void ClusteringSimplifier::simplify(int targetFaces) {
  PreviewMesh &m = *mesh;
  if (threadCount != 1)
    pool_.reset(createWinThreadManager()); // null: the calling thread does it all
  Bounds bounds;
  const double extent = enterUnitBox(bounds);
  resolution = gridResolution(targetFaces);
  // No grid: only the move into the unit box is undone, and faces and channels stay as they were.
  if (resolution == 0) {
    denormalizeFromUnitBox(m, bounds, extent);
    pool_.reset();
    return;
  }
  resolutionSquared = resolution * resolution;
  storeFaceNormals();
  CellTable cells;
  buildCellTable(m, resolution, chunkRunner(), cells);
  uniteInCellEdges(1, cells.cellOfVertex);
  uniteInCellEdges(2, cells.cellOfVertex);

  LargePageTable<Vector> newVertices(-1);
  // Sized before the workers start, so each can write its cell's entry while the table stays in
  // place.
  newVertices.setCountOrThrow(cells.count(), true);
  for (int channel = 1; channel <= 2; ++channel)
    if (channel == 1 ? m.hasChannel1() : m.hasChannel2()) {
      // Workers rewrite channel indices while others still need the old ones, so the originals are
      // copied first.
      const LargePageTable<IndexTriple> &triples = channel == 1 ? m.channel1Faces : m.channel2Faces;
      channelsBefore_[channel - 1].assign(triples.data, triples.data + triples.count);
    }
  runChooseVertices(cells, newVertices);
  for (std::vector<IndexTriple> &before : channelsBefore_)
    std::vector<IndexTriple>().swap(before);
  // The face lists have served; the faces are rewritten next.
  std::vector<int32_t>().swap(cells.faces);
  std::vector<int64_t>().swap(cells.faceStart);
  keepSurvivingFaces(cells.cellOfVertex);
  cells = CellTable();
  // Since keepSurvivingFaces the faces index this table, so no corner may be looked up in between.
  m.vertices = std::move(newVertices);
  if (m.hasChannel1())
    compactChannel(m.channel1Vertices, m.channel1Faces);
  if (m.hasChannel2())
    compactChannel(m.channel2Vertices, m.channel2Faces);
  denormalizeFromUnitBox(m, bounds, extent);
  pool_.reset();
}

// Drops unused channel vertices and renumbers the rest in order of first use. Faces (7, 2, 7) and
// (2, 5, 7) become (0, 1, 0) and (1, 2, 0), with old vertices 7, 2, 5 kept. Each index must be
// below the vertex count.
void compactChannel(LargePageTable<Vector> &channelVertices, LargePageTable<IndexTriple> &channelFaces) {
  LargePageTable<int32_t> renumber(-1);
  renumber.setCountOrThrow(channelVertices.count);
  for (int32_t &i : renumber)
    i = -1;
  LargePageTable<Vector> compacted(-1);
  for (IndexTriple &t : channelFaces) {
    for (int32_t &i : t.v) {
      if (renumber[i] == -1) {
        // The count before the append is the index the vertex is about to get.
        renumber[i] = compacted.count;
        compacted.appendOrThrow(channelVertices[i]);
      }
      i = renumber[i];
    }
  }
  channelVertices = std::move(compacted);
}

} // namespace ZnUtils
