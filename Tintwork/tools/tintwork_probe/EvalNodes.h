#pragma once
// The eval verb's nodes=FILE: the triangles of the meshes a distance map
// measures from ("distanceFrom"), read from the host's mesh text form
// (zuno/shade/HostMesh.h) in world coordinates.

#include <string>

#include "NorixLib/base/Stack.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "Tintwork/IMap.h"

namespace TintworkProbe {

/// The mesh file's triangles; false with a message on a fault.
bool readDistanceNodes(const std::string& path, Norix::Stack<Norix::TriangleGeometry>& triangles,
                       std::string& error);
/// Places the triangles in the map's "distanceFrom"; false when the map is
/// no distance map.
bool setDistanceNodes(Norix::IMap& map, const Norix::Stack<Norix::TriangleGeometry>& triangles);

} // namespace TintworkProbe
