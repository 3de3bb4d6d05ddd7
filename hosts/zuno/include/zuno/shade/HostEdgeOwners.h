#pragma once
// The stand-in host's instance object of a triangle mesh, which its shade
// contexts hand out beside the mesh's geometry object: the mesh's edge-owner
// table (an edge that triangles share is listed by the first of them) and no
// vertices of its own.

#include <cstdint>
#include <vector>

#include "Tintwork/GeometryInstance.h"
#include "zuno/Export.h"
#include "zuno/shade/HostMesh.h"

namespace Zuno {

class ZUNO_API HostGeometryInstance final : public Norix::Irrin::IGeometryInstance,
                                            public Norix::Irrin::IEdgeOwners {
public:
    explicit HostGeometryInstance(const HostMesh& mesh);

    const Norix::Irrin::IEdgeOwners* getEdgeOwners() const override { return this; }
    const Norix::Irrin::IVertexSource* getVertexOverride() const override { return nullptr; }
    /// -1 for every edge of a triangle the mesh does not have.
    Norix::StaticArray<int32_t, 3> getTriangleEdgeOwners(int32_t triangle) const override;

private:
    std::vector<Norix::StaticArray<int32_t, 3>> m_owners;
};

} // namespace Zuno
