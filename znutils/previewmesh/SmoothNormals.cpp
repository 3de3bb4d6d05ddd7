/*
 * Computes vertex normals in one of two ways. Without an angle, the cross product of each usable
 * face is added to its three vertices through the creator. With an angle, a first pass loads the
 * faces and their unit normals, a second finds the faces that meet at each edge and decides
 * whether it is smooth, and a third walks around each vertex across smooth edges, summing one
 * normal per group. The passes share face numbers as indices, so skipped faces keep their slots.
 */
#include "znutils/previewmesh/SmoothNormals.h"

#include <cstddef> // before Table.h, which uses size_t
#include <cmath>
#include <vector>

#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

namespace {

/// A walk stops once more than this many faces wait: it bounds the work
/// around a vertex whose fan keeps re-entering itself.
constexpr size_t kMaxWaitingFaces = 100;

// The first two faces on an undirected edge; later ones only raise faceCount. smooth is decided
// when the second face arrives.
struct SmoothEdge {
  int32_t vertex[2] = {-1, -1}; ///< as met in the first face
  int32_t firstFace = -1;
  int32_t secondFace = -1;
  int32_t faceCount = 0;
  uint8_t smooth = 0;
};

/// Edges keyed by (smaller, larger) vertex: one list per smaller vertex.
class EdgeLookup {
public:
  EdgeLookup(uint32_t vertexCount, int32_t faceCount) : head_(vertexCount, -1) {
    const int32_t reserve = faceCount / 4;
    next_.setCountOrThrow(reserve, true);
    larger_.setCountOrThrow(reserve, true);
    record_.setCountOrThrow(reserve, true);
    // The counts return to 0 because the reserved entries are not edges, and add takes the last
    // index as that of its new entry.
    next_.setCount(0);
    larger_.setCount(0);
    record_.setCount(0);
  }
  int32_t find(int32_t lo, int32_t hi) const {
    for (int32_t e = head_[static_cast<size_t>(lo)]; e != -1; e = next_[e])
      if (larger_[e] == hi)
        return record_[e];
    return -1;
  }
  void add(int32_t lo, int32_t hi, int32_t record) {
    // The old head is saved as the new entry's successor before head_ is overwritten, or the rest
    // of the list would be lost. The three tables grow in step, so one index serves them all.
    next_.appendOrThrow(head_[static_cast<size_t>(lo)]);
    larger_.appendOrThrow(hi);
    record_.appendOrThrow(record);
    head_[static_cast<size_t>(lo)] = next_.count - 1;
  }

private:
  std::vector<int32_t> head_;
  LargePageTable<int32_t> next_{-1}, larger_{-1}, record_{-1};
};

bool faceInRange(const IndexTriple &f, uint32_t vertexCount) {
  for (int32_t v : f.v)
    if (v < 0 || static_cast<uint32_t>(v) >= vertexCount)
      return false;
  return true;
}

float dot(const Vector &a, const Vector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

void smoothNormalsByAngle(SmoothedNormalsMeshCreator *creator, SmoothedNormalsMeshInfo *info) {
  if (!creator || !info)
    return;
  if (info->useAngle) {
    smoothNormalsByAngleImpl(creator, info);
    return;
  }
  creator->beginNormals(static_cast<int>(info->vertexCount));
  for (int32_t f = 0; f < info->faceCount; ++f) {
    IndexTriple face;
    info->getFace(face, f);
    if (!faceInRange(face, info->vertexCount))
      continue;
    const Vector n = faceNormalSingle(*info->getVertex(face.v[0]), *info->getVertex(face.v[1]),
                                      *info->getVertex(face.v[2]));
    for (int32_t v : face.v)
      creator->addNormal(v, n);
  }
  creator->endNormals();
}

void smoothNormalsByAngleImpl(SmoothedNormalsMeshCreator *creator, SmoothedNormalsMeshInfo *info) {
  if (!creator || !info)
    return;
  const int32_t faceCount = info->faceCount > 0 ? info->faceCount : 0;
  // For unit normals, an angle within the limit means a dot product of at least its cosine: a
  // limit of 60 degrees gives about 0.5, so a dot product of 0.7 is smooth and 0.3 is not.
  const float cosLimit = std::cos(info->smoothAngle * 0.017453292f);

  std::vector<IndexTriple> faces(static_cast<size_t>(faceCount));
  std::vector<uint8_t> usable(static_cast<size_t>(faceCount));
  std::vector<Vector> faceNormals(static_cast<size_t>(faceCount));
  for (int32_t f = 0; f < faceCount; ++f) {
    info->getFace(faces[f], f);
    usable[f] = faceInRange(faces[f], info->vertexCount);
    if (!usable[f])
      continue;
    Vector n = faceNormalDouble(*info->getVertex(faces[f].v[0]), *info->getVertex(faces[f].v[1]),
                                *info->getVertex(faces[f].v[2]));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float largest = std::fmax(std::fabs(n.x), std::fmax(std::fabs(n.y), std::fabs(n.z)));
    // A length of 0 skips the division: 0 >= 0 holds for a face without area, and the test also
    // holds when tiny components underflow to 0 once squared.
    if (!(largest >= length * 1e18f)) {
      const float s = 1.0f / length;
      n = Vector{n.x * s, n.y * s, n.z * s};
    }
    faceNormals[f] = n;
  }

  // Edges, and each face's three edge records (-1 for a skipped face).
  std::vector<SmoothEdge> edges;
  std::vector<IndexTriple> faceEdges(static_cast<size_t>(faceCount), IndexTriple{{-1, -1, -1}});
  EdgeLookup lookup(info->vertexCount, faceCount);
  for (int32_t f = 0; f < faceCount; ++f) {
    if (!usable[f])
      continue;
    for (int j = 0; j < 3; ++j) {
      const int32_t a = faces[f].v[j], b = faces[f].v[(j + 1) % 3];
      // Ordering the ends lets both directions share a record: 5 to 2 and 2 to 5 are each looked
      // up as lo 2, hi 5.
      const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
      int32_t e = lookup.find(lo, hi);
      if (e == -1) {
        e = static_cast<int32_t>(edges.size());
        SmoothEdge record;
        record.vertex[0] = a;
        record.vertex[1] = b;
        record.firstFace = f;
        record.faceCount = 1;
        edges.push_back(record);
        lookup.add(lo, hi, e);
      } else {
        SmoothEdge &record = edges[static_cast<size_t>(e)];
        ++record.faceCount;
        if (record.faceCount == 2) {
          record.secondFace = f;
          record.smooth = cosLimit <= dot(faceNormals[record.firstFace], faceNormals[f]);
        } else if (record.faceCount == 3) {
          // With three faces there is no single neighbour to cross to, so the edge separates
          // groups from here on; further faces do not change that.
          record.smooth = 0;
        }
      }
      faceEdges[f].v[j] = e;
    }
  }

  SequenceST<Vector> normals(20000);
  SequenceST<IndexTriple> normalFaces(100000);
  IndexTriple *corners = normalFaces.allocate(faceCount);
  // -1 marks a corner that has no group yet; the walk below starts from such corners.
  for (int32_t f = 0; f < faceCount; ++f)
    corners[f] = IndexTriple{{-1, -1, -1}};

  // Two marks per vertex end of an edge: [end][0] first face into second,
  // [end][1] second into first.
  std::vector<uint8_t> marks(edges.size() * 4, 0);
  std::vector<int32_t> queue;
  size_t queueHead = 0;
  auto crossEdges = [&](int32_t from, int32_t vertex) {
    for (int32_t e : faceEdges[from].v) {
      if (e == -1)
        continue;
      const SmoothEdge &edge = edges[static_cast<size_t>(e)];
      if (edge.faceCount < 2 || !edge.smooth)
        continue;
      // The edge opposite the vertex gives -1 and is not crossed, which keeps the walk in the fan
      // around that vertex.
      const int end = edge.vertex[0] == vertex ? 0 : edge.vertex[1] == vertex ? 1 : -1;
      if (end < 0)
        continue;
      const int direction = from == edge.firstFace ? 0 : 1;
      const int32_t into = direction == 0 ? edge.secondFace : edge.firstFace;
      // Each edge owns four marks, two per end: for edge 7 and end 1 they are entries 30 and 31.
      // Once an edge has been crossed one way at this end, crossing it the other way is refused,
      // so the walk does not turn back.
      uint8_t *m = &marks[static_cast<size_t>(e) * 4 + static_cast<size_t>(end) * 2];
      if (m[1 - direction])
        continue;
      m[direction] = 1;
      queue.push_back(into);
    }
  };
  for (int32_t j = 0; j < faceCount; ++j) {
    for (int k = 0; k < 3; ++k) {
      if (corners[j].v[k] != -1)
        continue;
      const int32_t vertex = faces[j].v[k];
      const int32_t u = normals.getCount();
      // The group's sum builds up in place through this reference; nothing else is appended to
      // normals until the walk ends.
      Vector &normal = normals.append(faceNormals[j]);
      corners[j].v[k] = u;
      // A corner of a skipped face still gets a normal entry of its own, so every triple handed
      // over is filled, but there are no edges to walk.
      if (!usable[j])
        continue;
      queue.clear();
      queueHead = 0;
      crossEdges(j, vertex);
      while (queueHead < queue.size()) {
        const int32_t f = queue[queueHead++];
        // Stopping here leaves the waiting faces out of this sum. Those whose corner is still -1
        // start groups of their own when the outer loops reach them.
        if (queue.size() - queueHead > kMaxWaitingFaces)
          break;
        normal.x += faceNormals[f].x;
        normal.y += faceNormals[f].y;
        normal.z += faceNormals[f].z;
        // The shared vertex may sit at another position in this face, so all three corners are
        // compared; one that already has a group keeps it.
        for (int c = 0; c < 3; ++c)
          if (faces[f].v[c] == vertex && corners[f].v[c] == -1)
            corners[f].v[c] = u;
        crossEdges(f, vertex);
      }
    }
  }
  creator->setNormals(normals, normalFaces);
}

} // namespace ZnUtils
