#pragma once
// A triangle mesh as the stand-in host keeps it, the TriangleObject it hands
// to maps for it, and the mesh's small text form:
//
//   # a comment; blank lines are skipped
//   v X Y Z                 a vertex position (object space)
//   n X Y Z                 a normal (stored at unit length)
//   t A B C [n NA NB NC] [e BITS]
//                           a triangle of vertices A, B, C (indices from 0,
//                           of vertices listed above); the normals NA, NB, NC
//                           of normals listed above at its corners, else its
//                           face normal at all three; its edge visibility
//                           BITS 0 to 7 (1 the edge from vertex 1 to 2, 2
//                           from 2 to 0, 4 from 0 to 1), else 7
//
// The mesh stores an edge-visibility list only when a triangle gives "e".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/geometryObjects/TriangleObject.h"
#include "zuno/Export.h"

namespace Zuno {

struct HostMesh {
    std::vector<Norix::Pos> vertices;
    std::vector<Norix::Dir> normals;
    std::vector<Norix::Irrin::TriangleRecord> triangles;
    /// One entry per triangle, or empty (all edges visible).
    std::vector<uint8_t> edgeVisibility;
};

/// The largest text form read, and the most elements of each kind.
inline constexpr size_t kMaxMeshTextBytes = size_t(64) << 20;
inline constexpr size_t kMaxMeshElements = size_t(4) << 20;

/// The mesh of the text form; false with a message naming the line on a fault.
ZUNO_API bool parseMeshText(std::string_view text, HostMesh& mesh, std::string& error);
/// The same from a file (at most kMaxMeshTextBytes).
ZUNO_API bool readMeshFile(const std::string& path, HostMesh& mesh, std::string& error);

/// A new TriangleObject of one snapshot holding the mesh.
ZUNO_API Norix::EntityHolder<Norix::Irrin::TriangleObject> makeTriangleObject(const HostMesh& mesh);

/// Where a point lies on the mesh: the nearest triangle and the barycentric
/// weights of the nearest point on it.
struct MeshHit {
    int32_t triangle = -1;
    float weights[3] = {};
    Norix::Pos point;
    /// The unit face normal (0 for a degenerate triangle).
    Norix::Dir faceNormal;
};
/// The nearest triangle to p (object space), every triangle tried; none for
/// a mesh without triangles.
ZUNO_API MeshHit findNearestTriangle(const HostMesh& mesh, const Norix::Pos& p);

} // namespace Zuno
