#pragma once
// The host's instance object of a hit geometry, which
// IShadeContext::getGeometryInstance hands out beside the geometry object:
// what the geometric maps read of it. The host implements these; the
// library only calls them, from any shading thread at once.

#include <cstdint>

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/CompressedVectors.h"

namespace Norix::Irrin {

/// Which triangle lists each mesh edge: an edge that two triangles share is
/// listed by one of them only.
class IEdgeOwners {
public:
    /// Per edge of the triangle (0 joins corners a and b, 1 b and c, 2 c and
    /// a), the index of the triangle that lists it.
    virtual StaticArray<int32_t, 3> getTriangleEdgeOwners(int32_t triangle) const = 0;

protected:
    ~IEdgeOwners() = default;
};

/// Vertex positions and normals the host supplies in place of the geometry
/// object's own.
class IVertexSource {
public:
    template <class T>
    struct Elements {
        const T* data = nullptr;
        int64_t count = 0;
    };
    virtual Elements<CompressedPos> getPositions(int32_t snapshot) const = 0;
    virtual Elements<CompressedNormal> getNormals(int32_t snapshot) const = 0;

protected:
    ~IVertexSource() = default;
};

class IGeometryInstance {
public:
    /// The mesh's edge-owner table, or null when the host has none.
    virtual const IEdgeOwners* getEdgeOwners() const = 0;
    /// The host's own vertices of the mesh, or null.
    virtual const IVertexSource* getVertexOverride() const = 0;

protected:
    ~IGeometryInstance() = default;
};

/// The instance object of a shading point (IShadeContext::getGeometryInstance).
inline const IGeometryInstance* geometryInstanceOf(const void* instance) {
    return static_cast<const IGeometryInstance*>(instance);
}

} // namespace Norix::Irrin
