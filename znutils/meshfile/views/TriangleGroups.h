#pragma once
// Rebuilding polygons from a view's triangles. Triangles that share an edge
// marked invisible on both sides form one group; each group becomes one
// polygon. A group whose visible edges do not form one simple closed loop
// of (triangles + 2) distinct vertices cannot be a polygon: it is kept as
// its separate triangles instead, so every polygon's loop and triangle list
// always agree.

#include "znutils/meshfile/views/MeshInfoBase.h"
#include "znutils/meshfile/views/MeshPolygons.h"

namespace ZnUtils {

/// Fills `out` (replacing its contents) from the triangles, edge
/// visibility and polygon starts of `view`. False, with `out` empty, when a
/// triangle names a vertex outside the view's vertex range.
bool buildTriangleGroups(MeshInfoSubdiv &view, MeshPolygons &out);

} // namespace ZnUtils
