#pragma once
// A triangle object's mesh as readers use it: the triangles, their edge
// visibility and the first motion-blur snapshot's positions and normals,
// copied once out of the data object. Readers never index the lists
// unchecked: a triangle is usable only when it exists and all six of its
// indices lie within the snapshot's vertex and normal lists, and edge
// visibility outside its list reads as all edges visible.

#include <cstdint>

#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"
#include "Tintwork/geometryObjects/TriangleObject.h"

namespace Norix::Irrin {

class TINTWORK_API TriangleMesh {
public:
    /// The mesh of a TriangleObject's data; lists whose element layout is
    /// not the declared one read as empty.
    explicit TriangleMesh(const GenericObject& data);

    int64_t getTriangleCount() const { return m_triangles.count; }
    int64_t getVertexCount() const { return m_vertices.count; }
    int64_t getNormalCount() const { return m_normals.count; }
    bool hasEdgeVisibility() const { return m_edgeVisibility.count != 0; }

    /// Whether triangle t exists and its vertex and normal indices are in range.
    bool isUsable(int64_t t) const;
    /// Whether triangle t exists and its three vertex indices are in range
    /// (for readers of positions alone).
    bool hasVertices(int64_t t) const;
    /// The record of triangle t; only for 0 <= t < getTriangleCount().
    const TriangleRecord& getTriangle(int64_t t) const { return m_triangles.at(t); }
    /// The edge bits of triangle t: all visible when the list is empty or
    /// does not reach t.
    uint8_t getEdgeVisibility(int64_t t) const;
    /// Vertex i of the first snapshot; only for 0 <= i < getVertexCount().
    Pos getVertex(int64_t i) const {
        const CompressedPos& p = m_vertices.at(i);
        return Pos(p.x, p.y, p.z);
    }
    /// Normal i decoded; only for 0 <= i < getNormalCount().
    Dir getNormal(int64_t i) const { return m_normals.at(i).decode(); }

private:
    template <class T>
    struct Elements {
        DataObjects::ListObject list;
        const unsigned char* data = nullptr;
        int64_t stride = 0;
        int64_t count = 0;
        void adopt(DataObjects::ListObject&& from);
        const T& at(int64_t i) const { return *reinterpret_cast<const T*>(data + i * stride); }
    };

    Elements<TriangleRecord> m_triangles;
    Elements<TriangleEdgeVisibility> m_edgeVisibility;
    Elements<CompressedPos> m_vertices;
    Elements<CompressedNormal> m_normals;
};

} // namespace Norix::Irrin
