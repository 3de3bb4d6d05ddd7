/*
 * Reads a triangle mesh out of a data object and keeps typed views of its lists. Construction
 * fills the views; the queries then check indices against their counts, so that a caller can test
 * a triangle before reading its corners.
 */
#include "Tintwork/geometryObjects/TriangleMesh.h"

#include <utility>

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/DeclaredData.h"

namespace Norix::Irrin {

template <class T>
void TriangleMesh::Elements<T>::adopt(DataObjects::ListObject&& from) {
    // The move comes first because data, stride and count must describe the list now owned here,
    // not the source that gave it up.
    list = std::move(from);
    data = static_cast<const unsigned char*>(list.getData());
    stride = list.getStride();
    count = list.getCount();
}

TriangleMesh::TriangleMesh(const GenericObject& data) {
    m_triangles.adopt(DeclaredData::read<TriangleList>(data, u"triangles").list);
    m_edgeVisibility.adopt(DeclaredData::read<EdgeVisibilityList>(data, u"edgeVisibility").list);
    const TriangleMbSnapshotList snapshots = DeclaredData::read<TriangleMbSnapshotList>(data, u"mbSnapshots");
    // Only snapshot 0 supplies positions and normals; with no snapshots neither is adopted.
    if (snapshots.list.getCount() > 0) {
        const GenericObject first(*static_cast<const DataObjects::ValueObject*>(snapshots.list.getElement(0)));
        m_vertices.adopt(DeclaredData::read<CompressedPosList>(first, u"vertices").list);
        m_normals.adopt(DeclaredData::read<CompressedNormalList>(first, u"normals").list);
    }
}

bool TriangleMesh::isUsable(int64_t t) const {
    if (t < 0 || t >= m_triangles.count) {
        return false;
    }
    const TriangleRecord& triangle = m_triangles.at(t);
    for (int k = 0; k < 3; ++k) {
        if (triangle.vertices[k] < 0 || triangle.vertices[k] >= m_vertices.count || triangle.normals[k] < 0 ||
            triangle.normals[k] >= m_normals.count) {
            return false;
        }
    }
    return true;
}

// Weaker than isUsable: a triangle with a normal index out of range still passes, which is enough
// where only positions are read.
bool TriangleMesh::hasVertices(int64_t t) const {
    if (t < 0 || t >= m_triangles.count) {
        return false;
    }
    const TriangleRecord& triangle = m_triangles.at(t);
    for (int k = 0; k < 3; ++k) {
        if (triangle.vertices[k] < 0 || triangle.vertices[k] >= m_vertices.count) {
            return false;
        }
    }
    return true;
}

uint8_t TriangleMesh::getEdgeVisibility(int64_t t) const {
    // The visibility list may be shorter than the triangle list or empty; a triangle without an
    // entry gets the full mask.
    if (t < 0 || t >= m_edgeVisibility.count) {
        return TriangleEdgeVisibility::kAll;
    }
    return uint8_t(m_edgeVisibility.at(t).bits & TriangleEdgeVisibility::kAll);
}

} // namespace Norix::Irrin
