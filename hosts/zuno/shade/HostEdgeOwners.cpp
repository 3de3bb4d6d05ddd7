/*
 * Gives each edge of a triangle the index of the first triangle in mesh order that joins the same
 * two vertices, worked out once so that a query is a bounds-checked lookup.
 */
#include "zuno/shade/HostEdgeOwners.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Zuno {

HostGeometryInstance::HostGeometryInstance(const HostMesh& mesh) {
    std::map<std::pair<int32_t, int32_t>, int32_t> first;
    m_owners.reserve(mesh.triangles.size());
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& v = mesh.triangles[t].vertices;
        Norix::StaticArray<int32_t, 3> owners;
        for (size_t e = 0; e < 3; ++e) {
            const int32_t a = v[e], b = v[(e + 1) % 3];
            // The sorted pair ignores direction and emplace keeps an existing entry: after
            // triangle (0,1,2), triangle (2,1,3) gets owners 0, 1, 1.
            const auto inserted = first.emplace(std::make_pair(std::min(a, b), std::max(a, b)), int32_t(t));
            owners[e] = inserted.first->second;
        }
        m_owners.push_back(owners);
    }
}

Norix::StaticArray<int32_t, 3> HostGeometryInstance::getTriangleEdgeOwners(int32_t triangle) const {
    if (triangle < 0 || size_t(triangle) >= m_owners.size())
        return {-1, -1, -1};
    return m_owners[size_t(triangle)];
}

} // namespace Zuno
