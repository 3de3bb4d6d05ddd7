// The round edges map's geometry cache: per triangle mesh, its edges with
// their one or two triangles and a smooth mark, built once; per point, a
// bounded breadth-first walk over the edges within the radius.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "Tintwork/GeometryInstance.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"
#include "Tintwork/maps/RoundEdgesMap.h"

namespace Norix {
namespace {

using Irrin::TriangleMesh;

// Compared with plain lengths and with squared ones: for the latter, 1e-12 means an edge shorter
// than 1e-6.
constexpr float kNegligible = 1e-12f;
// The queue and the visited list are stack arrays of these sizes, so a walk allocates nothing.
// Each limit has to be checked before a write.
constexpr int32_t kMaxQueued = 500;
constexpr int32_t kMaxVisitedEdges = 500;
constexpr int32_t kMaxTaken = 1000;

// Gives the zero vector for a negligible length, so no division by zero reaches the sums.
Float4 normalised(const Float4& v) {
    const float length = length3(v);
    return length < kNegligible ? Float4() : v / Float4(length);
}

/// Normalised unless its length is negligible (then as it is).
Float4 unitUnlessNegligible(const Float4& v) {
    const float length = length3(v);
    return length < kNegligible ? v : v / Float4(length);
}

float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

} // namespace

/// One mesh edge: its ends as ordered in its first triangle, the one or two
/// triangles it borders, its index in each and the corner opposite it.
struct MeshEdge {
    int32_t first = -1;
    int32_t second = -1;
    // Triangles are entered from the last to the first, so of two neighbours this is the one with
    // the higher index.
    int32_t firstTriangle = -1;
    int32_t secondTriangle = -1;
    // Edge l of a triangle joins its corners l and (l + 1) % 3.
    int32_t edgeInFirst = -1;
    int32_t edgeInSecond = -1;
    // A vertex index, not a corner number from 0 to 2.
    int32_t oppositeInFirst = -1;
    int32_t oppositeInSecond = -1;
    // A count of 2 does not promise a second triangle: a collapsed edge can reach 2 while
    // secondTriangle stays -1. Code that needs both sides must also test that the two ends differ.
    int32_t triangleCount = 0;
};

class RoundEdgesMap::GeometryCache::CachedMesh {
public:
    /// Bytes a mesh of that many triangles and vertices takes at most.
    static size_t estimateBytes(int64_t triangles, int64_t vertices) {
        // Each triangle is charged for three edge indices and for three unshared edges with their
        // chain nodes; each vertex for two table entries, a position and a normal. With a 36-byte
        // MeshEdge that is 12 + 3 * (36 + 12) = 156 bytes per triangle. The nodes and tables live
        // only while the constructor runs.
        return size_t(triangles) * (3 * sizeof(int32_t) + 3 * (sizeof(MeshEdge) + 3 * sizeof(int32_t))) +
               size_t(vertices) * (2 * sizeof(int32_t) + 2 * sizeof(Float4)) + sizeof(CachedMesh);
    }

    /// The mesh's triangles over the host's vertices when it supplies them,
    /// else over the mesh's first snapshot.
    CachedMesh(SharedPtr<const TriangleMesh> mesh, const Irrin::IVertexSource* vertices);

    // Counts capacities, since that is what the vectors hold on to. The shared triangle mesh is
    // not included.
    size_t getBytes() const {
        return sizeof(*this) + m_edges.capacity() * sizeof(MeshEdge) + m_triangleEdges.capacity() * sizeof(int32_t) +
               m_smooth.capacity() + (m_positions.capacity() + m_normals.capacity()) * sizeof(Float4);
    }

    /// Whether triangle t exists and its indices lie within the vertices and
    /// normals it is rounded over.
    bool isUsable(int64_t t) const;
    // The triangle must have passed isUsable; the walk indexes without checking again.
    Dir computeRoundedNormal(int64_t triangle, const float weights[3], float radius) const;

private:
    /// The decoded normal of triangle t at its corner on vertex v.
    Float4 normalAt(int32_t t, int32_t v) const;
    // Returns the offset from f to the blended normal and a closeness of 1 on the edge falling to
    // 0 at the radius. NONE means the edge is too short or too far away.
    Optional<std::pair<Float4, float>> blendEdgeNormal(const MeshEdge& edge, const Float4& p, const Float4& f,
                                                       float radius2, float inverse) const;
    // Edge 13 is bit 5 of byte 1.
    bool isSmooth(int32_t edge) const { return (m_smooth[size_t(edge) / 8] >> (edge % 8) & 1) != 0; }

    SharedPtr<const TriangleMesh> m_mesh;
    std::vector<Float4> m_positions;
    std::vector<Float4> m_normals; ///< decoded
    std::vector<MeshEdge> m_edges;
    std::vector<int32_t> m_triangleEdges; ///< three per triangle, -1 for none
    std::vector<uint8_t> m_smooth;        ///< one bit per edge
};

RoundEdgesMap::GeometryCache::CachedMesh::CachedMesh(SharedPtr<const TriangleMesh> mesh,
                                                     const Irrin::IVertexSource* source)
    : m_mesh(std::move(mesh)) {
    const TriangleMesh& m = *m_mesh;
    // The vertices are copied, so the source is needed only during construction. If it returns no
    // data the arrays stay empty, no triangle is usable and no edge is made.
    if (source != nullptr) {
        const auto positions = source->getPositions(0);
        const auto normals = source->getNormals(0);
        for (int64_t i = 0; positions.data != nullptr && i < positions.count; ++i) {
            const CompressedPos& p = positions.data[i];
            m_positions.emplace_back(p.x, p.y, p.z, 0.0f);
        }
        for (int64_t i = 0; normals.data != nullptr && i < normals.count; ++i) {
            m_normals.push_back(normals.data[i].decode());
        }
    } else {
        for (int64_t i = 0; i < m.getVertexCount(); ++i) {
            m_positions.push_back(m.getVertex(i));
        }
        for (int64_t i = 0; i < m.getNormalCount(); ++i) {
            m_normals.push_back(m.getNormal(i));
        }
    }
    const int64_t triangles = m.getTriangleCount();
    const int64_t vertices = int64_t(m_positions.size());
    m_triangleEdges.assign(size_t(triangles) * 3, -1);
    // Chains of (larger vertex, edge) per smaller vertex, newest first.
    struct ChainNode {
        int32_t larger;
        int32_t edge;
        int32_t next;
    };
    std::vector<int32_t> heads(size_t(vertices), -1);
    std::vector<ChainNode> nodes;
    std::vector<int32_t> degenerateOf(size_t(vertices), -1);
    // In a closed mesh two triangles share each edge: 12 triangles have 18 edges. Open meshes have
    // more and let the vectors grow.
    m_edges.reserve(size_t(triangles) * 3 / 2 + 1);
    nodes.reserve(size_t(triangles) * 3 / 2 + 1);
    for (int64_t t = triangles - 1; t >= 0; --t) {
        if (!isUsable(t)) {
            continue; // a triangle with an index out of range borders no edge
        }
        const Irrin::TriangleRecord& record = m.getTriangle(t);
        for (int32_t l = 0; l < 3; ++l) {
            const int32_t a = record.vertices[size_t(l)], b = record.vertices[size_t((l + 1) % 3)];
            const int32_t opposite = record.vertices[size_t((l + 2) % 3)];
            // Neighbours usually run along a shared edge in opposite directions. Ordering the ends
            // lets (5, 2) and (2, 5) meet in the chain of vertex 2.
            const int32_t low = std::min(a, b), high = std::max(a, b);
            int32_t found = -1;
            for (int32_t n = heads[size_t(low)]; n >= 0; n = nodes[size_t(n)].next) {
                // An edge with two triangles is full. A third triangle on the same vertices opens
                // a new edge, which a fourth can then join.
                if (nodes[size_t(n)].larger == high && m_edges[size_t(nodes[size_t(n)].edge)].triangleCount < 2) {
                    found = nodes[size_t(n)].edge;
                    break;
                }
            }
            if (found >= 0) {
                MeshEdge& edge = m_edges[size_t(found)];
                edge.secondTriangle = int32_t(t);
                edge.edgeInSecond = l;
                edge.oppositeInSecond = opposite;
                edge.triangleCount = 2;
            } else {
                found = int32_t(m_edges.size());
                m_edges.push_back(MeshEdge{a, b, int32_t(t), -1, l, -1, opposite, -1, 1});
                nodes.push_back(ChainNode{high, found, heads[size_t(low)]});
                heads[size_t(low)] = int32_t(nodes.size() - 1);
            }
            m_triangleEdges[size_t(t) * 3 + size_t(l)] = found;
            // A collapsed edge is remembered under the vertex opposite it, for the pass below. A
            // later find for that vertex replaces an earlier one.
            if (a == b) {
                degenerateOf[size_t(opposite)] = a;
            }
        }
    }
    // Pairs up collapsed edges: if vertex j lies opposite a collapsed edge and has a collapsed
    // edge (j, j) itself, that edge's count goes up by one. It gains an opposite vertex but no
    // triangle, so secondTriangle remains -1.
    for (int64_t j = vertices - 1; j >= 0; --j) {
        const int32_t remembered = degenerateOf[size_t(j)];
        if (remembered < 0) {
            continue;
        }
        for (int32_t n = heads[size_t(j)]; n >= 0; n = nodes[size_t(n)].next) {
            MeshEdge& edge = m_edges[size_t(nodes[size_t(n)].edge)];
            if (edge.first == int32_t(j) && edge.second == int32_t(j) && edge.triangleCount < 2) {
                edge.secondTriangle = -1;
                edge.edgeInSecond = -1;
                edge.oppositeInSecond = remembered;
                edge.triangleCount += 1;
                break;
            }
        }
    }
    m_smooth.assign((m_edges.size() + 7) / 8, 0);
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const MeshEdge& edge = m_edges[i];
        // Borders and collapsed edges stay unmarked, which does not make them sharp; the walk
        // tests for them separately.
        if (edge.triangleCount != 2 || edge.first == edge.second) {
            continue;
        }
        // Visibility bits are shifted against edge numbers: edge 0 uses bit 2, edge 1 bit 0 and
        // edge 2 bit 1. A hidden edge counts as smooth and is not rounded.
        const uint8_t bit = uint8_t(1u << ((edge.edgeInFirst + 2) % 3));
        const bool hidden = m.hasEdgeVisibility() && (m.getEdgeVisibility(edge.firstTriangle) & bit) == 0;
        const Float4 a = unitUnlessNegligible(normalAt(edge.firstTriangle, edge.first));
        const Float4 b = unitUnlessNegligible(normalAt(edge.secondTriangle, edge.first));
        // A dot product within 1e-4 of 1 means the two unit normals differ by about 0.8 degrees or
        // less.
        if (hidden || std::fabs(dot3(a, b) - 1.0f) <= 1e-4f) {
            m_smooth[i / 8] = uint8_t(m_smooth[i / 8] | (1u << (i % 8)));
        }
    }
}

// This is the one guard for the unchecked indexing elsewhere. It compares with the sizes of the
// copied arrays, so the constructor must fill those before calling it.
bool RoundEdgesMap::GeometryCache::CachedMesh::isUsable(int64_t t) const {
    if (t < 0 || t >= m_mesh->getTriangleCount()) {
        return false;
    }
    const Irrin::TriangleRecord& record = m_mesh->getTriangle(t);
    for (size_t k = 0; k < 3; ++k) {
        if (record.vertices[k] < 0 || size_t(record.vertices[k]) >= m_positions.size() || record.normals[k] < 0 ||
            size_t(record.normals[k]) >= m_normals.size()) {
            return false;
        }
    }
    return true;
}

// Normals belong to corners, not vertices: two triangles can give different normals at a shared
// vertex, and that difference is what makes an edge sharp. A vertex that is not in the triangle
// gives the zero vector.
Float4 RoundEdgesMap::GeometryCache::CachedMesh::normalAt(int32_t t, int32_t v) const {
    const Irrin::TriangleRecord& record = m_mesh->getTriangle(t);
    for (size_t k = 0; k < 3; ++k) {
        if (record.vertices[k] == v) {
            return m_normals[size_t(record.normals[k])];
        }
    }
    return Float4();
}

Optional<std::pair<Float4, float>>
RoundEdgesMap::GeometryCache::CachedMesh::blendEdgeNormal(const MeshEdge& edge, const Float4& p, const Float4& f,
                                                          float radius2, float inverse) const {
    const Float4 a = m_positions[size_t(edge.first)], b = m_positions[size_t(edge.second)];
    const Float4 ab = b - a;
    const float length2 = dot3(ab, ab);
    if (length2 < kNegligible) {
        return NONE;
    }
    const float u = dot3(p - a, ab) / length2;
    const float s = clamp01(u);
    const Float4 q = a + Float4(s) * ab;
    const float delta2 = dot3(q - p, q - p);
    if (delta2 > radius2) {
        return NONE;
    }
    const float k = 1.0f - std::sqrt(delta2) * inverse;
    // The side's normal at the nearest point of the edge. Nearly equal end normals skip the
    // interpolation and use the first one.
    const auto sideNormal = [&](int32_t triangle) {
        const Float4 n0 = unitUnlessNegligible(normalAt(triangle, edge.first));
        const Float4 n1 = unitUnlessNegligible(normalAt(triangle, edge.second));
        return std::fabs(dot3(n0, n1) - 1.0f) < 0.001f ? n0 : normalised(Float4(1.0f - s) * n0 + Float4(s) * n1);
    };
    const Float4 m = unitUnlessNegligible(sideNormal(edge.firstTriangle) + sideNormal(edge.secondTriangle));
    const Float4 onLine = a + Float4(u) * ab;
    const float h = length3(p - onLine) * inverse;
    // On the edge h is 0 and both sides get the same mean normal m, so shading meets without a
    // crease; at the radius h is 1 and f is left as it was. h cannot exceed 1, as the line is
    // never farther than the edge.
    const Float4 blended = Float4(1.0f - h) * m + Float4(h) * f;
    const float length = length3(blended);
    // The caller averages offsets from f, not normals. A blend that cancels out counts as the zero
    // vector, whose offset is -f.
    const Float4 c = length < kNegligible ? Float4() - f : blended / Float4(length) - f;
    return std::pair<Float4, float>(c, k);
}

// Interpolates position and normal at the point, then spreads from its triangle across nearby
// edges, adding up a weighted offset for each sharp one. Rounding follows the surface: a crease
// that is close in space but reachable only over edges beyond the radius has no effect.
Dir RoundEdgesMap::GeometryCache::CachedMesh::computeRoundedNormal(int64_t triangle, const float weights[3],
                                                                   float radius) const {
    const Irrin::TriangleRecord& record = m_mesh->getTriangle(triangle);
    Float4 p, n;
    for (size_t k = 0; k < 3; ++k) {
        p = p + Float4(weights[k]) * m_positions[size_t(record.vertices[k])];
        n = n + Float4(weights[k]) * m_normals[size_t(record.normals[k])];
    }
    const Float4 f = normalised(n);
    // A radius of 0 gives an inverse of 0 instead of a division by zero.
    const float inverse = radius > 0.0f ? 1.0f / radius : 0.0f;
    const float radius2 = radius * radius;

    int32_t queue[kMaxQueued];
    int32_t visited[kMaxVisitedEdges];
    int32_t queued = 0, taken = 0, visitedCount = 0, takenCount = 0;
    queue[queued++] = int32_t(triangle);
    Float4 sum;
    float total = 0.0f;
    bool contributed = false;
    while (taken < queued && takenCount < kMaxTaken) {
        const int32_t t = queue[taken++];
        ++takenCount;
        // The -1 comes from a collapsed edge without a second triangle. It ends the whole walk,
        // and the offsets gathered so far still count.
        if (t < 0) {
            break;
        }
        int32_t across[3];
        int32_t acrossCount = 0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t e = m_triangleEdges[size_t(t) * 3 + size_t(k)];
            if (e < 0) {
                continue;
            }
            const MeshEdge& edge = m_edges[size_t(e)];
            const Float4 a = m_positions[size_t(edge.first)], b = m_positions[size_t(edge.second)];
            const Float4 ab = b - a;
            const float length2 = dot3(ab, ab);
            // The ends of a negligible edge practically coincide, so its middle serves as the
            // nearest point.
            const float s = length2 < kNegligible ? 0.5f : clamp01(dot3(p - a, ab) / length2);
            const Float4 closest = a + Float4(s) * ab - p;
            if (dot3(closest, closest) > radius2) {
                continue;
            }
            // Edges are marked rather than triangles. A triangle may be queued again, but an edge
            // contributes and is crossed just once, which also keeps the walk from circling.
            if (std::find(visited, visited + visitedCount, e) != visited + visitedCount) {
                continue;
            }
            // Leaves only the loop over this triangle's edges; neighbours already collected are
            // still queued.
            if (visitedCount == kMaxVisitedEdges) {
                break;
            }
            visited[visitedCount++] = e;
            // A smooth edge adds nothing but is crossed below, so a crease behind a finely divided
            // smooth area is still found. A border has no other side to blend with or cross to.
            if (!isSmooth(e) && edge.triangleCount == 2 && edge.first != edge.second) {
                if (const auto c = blendEdgeNormal(edge, p, f, radius2, inverse)) {
                    // The fourth power lets the nearest edges dominate: closeness 0.9 weighs about
                    // 0.66 and 0.5 only 0.06.
                    const float w = c->second * c->second * c->second * c->second;
                    sum = sum + Float4(w) * c->first;
                    total += w;
                    contributed = true;
                }
            }
            if (edge.triangleCount == 2) {
                across[acrossCount++] = t == edge.firstTriangle ? edge.secondTriangle : edge.firstTriangle;
            }
        }
        for (int32_t i = 0; i < acrossCount && queued < kMaxQueued; ++i) {
            queue[queued++] = across[i];
        }
    }
    // With a single edge the weight cancels and the result is exactly its blended normal. At the
    // very radius the weights are 0, and the test avoids dividing by them.
    if (contributed && total >= kNegligible) {
        return Dir(normalised(sum / Float4(total) + f));
    }
    return Dir(f);
}

// Entries are kept sorted by object address, one per object. A null mesh records that the object
// cannot be rounded, so the decision is not repeated for each point.
struct RoundEdgesMap::GeometryCache::Entry {
    const Irrin::IGeometryObject* object;
    EntityHolder<const Entity> reference; ///< keeps the keyed object (and its address) alive
    const CachedMesh* mesh;
};

RoundEdgesMap::GeometryCache::GeometryCache(size_t budgetBytes) : m_budgetBytes(budgetBytes) {}

RoundEdgesMap::GeometryCache::~GeometryCache() = default;

// The caller must hold the lock, shared or exclusive. found tells an unknown object from one
// remembered without a mesh, as both return null.
const RoundEdgesMap::GeometryCache::CachedMesh* RoundEdgesMap::GeometryCache::find(const Irrin::IGeometryObject* object,
                                                                                   bool& found) const {
    const auto at = std::lower_bound(m_index.begin(), m_index.end(), object, [](const Entry& entry, const void* key) {
        return reinterpret_cast<uintptr_t>(entry.object) < reinterpret_cast<uintptr_t>(key);
    });
    found = at != m_index.end() && at->object == object;
    return found ? at->mesh : nullptr;
}

Optional<Dir> RoundEdgesMap::GeometryCache::getOrCreate(const IShadeContext& context, float radius) const {
    const Irrin::IGeometryObject* object = context.getGeometryObject();
    const CachedMesh* mesh = nullptr;
    bool found = false;
    {
        // Known objects need only the shared lock, so threads shading them do not block each
        // other.
        const std::shared_lock<std::shared_mutex> lock(m_lock);
        mesh = find(object, found);
        if (!found && m_index.size() >= kMaxObjects) {
            return NONE; // the index is full: no new objects are rounded
        }
    }
    if (!found) {
        const std::unique_lock<std::shared_mutex> lock(m_lock);
        // Another thread may have added the object between the two locks, so both conditions are
        // tested again.
        mesh = find(object, found);
        if (!found && m_index.size() < kMaxObjects) {
            // A mesh only when the object is a triangle mesh and fits the
            // budget; otherwise it is remembered without one.
            const auto* triangles = object != nullptr && object->getGeometryType() == 0
                                        ? dynamic_cast<const Irrin::TriangleObject*>(object)
                                        : nullptr;
            EntityHolder<const Entity> reference =
                object != nullptr ? object->getHolder() : EntityHolder<const Entity>();
            if (triangles != nullptr && reference) {
                SharedPtr<const TriangleMesh> data = triangles->getMesh();
                const Irrin::IGeometryInstance* instance = Irrin::geometryInstanceOf(context.getGeometryInstance());
                const Irrin::IVertexSource* source = instance != nullptr ? instance->getVertexOverride() : nullptr;
                const int64_t vertices = source != nullptr ? source->getPositions(0).count : data->getVertexCount();
                const size_t estimate =
                    CachedMesh::estimateBytes(data->getTriangleCount(), std::max<int64_t>(vertices, 0));
                // Taking the smaller value keeps the unsigned subtraction from wrapping: with a
                // budget of 100 and 120 used, 0 is left and not a huge number.
                if (estimate <= m_budgetBytes - std::min(m_usedBytes, m_budgetBytes)) {
                    m_meshes.push_back(std::make_unique<CachedMesh>(std::move(data), source));
                    mesh = m_meshes.back().get();
                    m_usedBytes += mesh->getBytes();
                }
            }
            // An object that gives no holder is not remembered: its address could later belong to
            // another object and find the wrong entry. The null object has no such problem.
            if (object == nullptr || reference) {
                const auto at =
                    std::lower_bound(m_index.begin(), m_index.end(), object, [](const Entry& entry, const void* key) {
                        return reinterpret_cast<uintptr_t>(entry.object) < reinterpret_cast<uintptr_t>(key);
                    });
                // Inserting at the lower bound keeps the order that find's binary search relies
                // on.
                m_index.insert(at, Entry{object, std::move(reference), mesh});
            }
        }
    }
    // From here the mesh is read without the lock. It does not change once built, and its address
    // stays put when m_meshes grows because the vector holds pointers.
    if (mesh == nullptr) {
        return NONE;
    }
    const Optional<uint64_t> identifier = context.getIdentifier(0);
    const uint64_t t = identifier ? *identifier : 0;
    const IShadeContext::Float3 w = context.getBarycentricCoords();
    // The range test comes first, since an identifier above the int64 maximum would turn negative
    // in the cast.
    if (t > uint64_t(std::numeric_limits<int64_t>::max()) || !mesh->isUsable(int64_t(t))) {
        return NONE;
    }
    const float weights[3] = {w.x, w.y, w.z};
    return mesh->computeRoundedNormal(int64_t(t), weights, radius);
}

// Includes objects remembered without a mesh, as these take up places in the index too.
size_t RoundEdgesMap::GeometryCache::getObjectCount() const {
    const std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_index.size();
}

// Sums the measured size of the built meshes, not the estimates they were admitted by.
size_t RoundEdgesMap::GeometryCache::getMemoryUsage() const {
    const std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_usedBytes;
}

} // namespace Norix
