#pragma once
// One topology presented to the refiner: the polygons, vertices and
// triangles of a mesh or of one mapping channel, with its crease vertices
// and crease edges. It repairs non-manifold topology by splitting vertices
// and offers the half-edge tables the border options use.

#include <cstdint>

#include "znutils/core/PtrArray.h"
#include "znutils/core/Table.h"
#include "znutils/meshfile/views/MeshInfoBase.h"

namespace ZnUtils {

/// The system's pinning sharpness: a pinned vertex keeps its position.
inline constexpr float kPinnedSharpness = 100.0f;

struct HalfEdge {
  int32_t lowVertex;
  int32_t highVertex;
  int32_t polygon;
  int32_t corner; ///< the edge runs from loop entry corner to corner + 1
};

struct EdgeGroup {
  int32_t numHalfEdges;
  const HalfEdge *first; ///< into the descriptor's halfEdges
};

class TopologyDescriptor {
public:
  explicit TopologyDescriptor(MeshInfoSubdiv *mesh);
  virtual ~TopologyDescriptor() = default;
  TopologyDescriptor(const TopologyDescriptor &) = delete;
  TopologyDescriptor &operator=(const TopologyDescriptor &) = delete;

  virtual MeshPolygon *getPolygons() = 0;
  virtual int32_t *getTriangles() = 0;
  virtual Vector *getVertices() = 0;
  virtual int32_t getNumPolygons() = 0;
  virtual int32_t getNumVertices() = 0;
  virtual int32_t getNumTriangles() = 0;
  virtual int32_t getNumVelocities() { return 0; }
  virtual Vector *getVelocities() { return nullptr; }
  /// (0, 0, 0) vertices appended after the refined ones.
  virtual int32_t getNumExtraVertices() { return 0; }
  /// Hands the split vertices and triangles to the topology's owner.
  virtual void commitTopology() = 0;

  /// True when every polygon has at least three distinct vertices inside
  /// the vertex range, and its triangles, inside the triangle range, cover
  /// every triangle exactly once with corners inside the vertex range.
  bool isValid();

  // Each builds its table only while it is empty. False when out of memory.
  bool buildHalfEdges();
  bool countBoundaryEdges();
  bool buildEdgeGroups();

  enum class Repair { kUnchanged, kSplit, kOutOfMemory };
  /// Splits every vertex on an edge of more than two polygons or with more
  /// than two boundary edges (and those the split makes non-manifold) into
  /// one copy per polygon corner, pins the copies and commits.
  Repair makeManifold();
  /// Pins every vertex with exactly two boundary edges.
  bool addBorderCorners();

  /// Replace the crease arrays by new owned arrays of n entries (2n indices
  /// for edges). False when out of memory.
  bool resizeCreaseVertices(int32_t n);
  bool resizeCreaseEdges(int32_t n);
  /// Appends vertices with one sharpness to the crease vertices.
  bool appendCreaseVertices(const int32_t *vertices, int32_t n, float sharpness);

  PtrArray<int32_t> creaseVertices;
  PtrArray<float> creaseVertexValues;
  PtrArray<int32_t> creaseEdges;
  PtrArray<float> creaseEdgeValues;
  PtrArray<Vector> splitVerts;
  PtrArray<int32_t> splitFaces;
  PtrArray<Vector> splitVelocities; ///< velocities carried through a split
  int32_t numFaceVerts = 0;
  Table<HalfEdge> halfEdges;
  Table<EdgeGroup> edgeGroups;
  Table<int32_t> boundaryEdgeCounts;
  Table<int32_t> splitFlags;
  Table<int32_t> firstCopy;
  Table<int32_t> cornerUses;
  MeshInfoSubdiv *mesh;

protected:
  /// Drops crease arrays whose lengths disagree or whose indices lie
  /// outside the vertex range.
  void dropInconsistentCreases();

private:
  bool propagateSplits();
  bool splitVertices();
  bool remapCorners();
  bool remapCreases();
};

} // namespace ZnUtils
