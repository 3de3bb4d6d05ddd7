/*
 * Loads a mesh file as triangles, each a corner with its two edge vectors, and hands such a list
 * to a distance map's data.
 */
#include "EvalNodes.h"

#include "Tintwork/maps/DistanceMapEntity.h"
#include "zuno/shade/HostMesh.h"

namespace TintworkProbe {

using namespace Norix;

bool readDistanceNodes(const std::string& path, Stack<TriangleGeometry>& triangles, std::string& error) {
    Zuno::HostMesh mesh;
    if (!Zuno::readMeshFile(path, mesh, error))
        return false;
    // Cleared only after a successful read, so a failed one leaves the caller's list as it was.
    triangles.clear();
    for (const Irrin::TriangleRecord& t : mesh.triangles) {
        const Pos& a = mesh.vertices[size_t(t.vertices[0])];
        triangles.add(TriangleGeometry{a, Dir(mesh.vertices[size_t(t.vertices[1])] - a),
                                       Dir(mesh.vertices[size_t(t.vertices[2])] - a)});
    }
    return true;
}

bool setDistanceNodes(IMap& map, const Stack<TriangleGeometry>& triangles) {
    // Other kinds of map are refused unchanged.
    if (dynamic_cast<DistanceMap*>(&map) == nullptr)
        return false;
    DistanceMap::setDistanceFrom(*map.getData(), triangles);
    return true;
}

} // namespace TintworkProbe
