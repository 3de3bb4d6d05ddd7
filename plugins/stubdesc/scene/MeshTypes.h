/*
 * Declares constant descriptors for geometry plugins and one table that gathers them; the extern
 * matters, because a namespace-scope const object defined without a prior extern declaration stays
 * private to its source and leaves references from elsewhere unresolved.
 */
#ifndef STUBDESC_SCENE_MESH_TYPES_H
#define STUBDESC_SCENE_MESH_TYPES_H

// Meshes, NURBS and trimming.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc GeomStaticSmoothedMesh;
extern const TypeDesc TrimmingRegion;
extern const TypeDesc TrimmingRegionsComplex;
extern const TypeDesc NURBSCurve;
extern const TypeDesc GeomStaticNURBS;
extern const TypeDesc GeomStaticMesh;
extern const TypeDesc GeomDisplacedMesh;
extern const TypeDesc GeomMeshLoader1;
extern const TypeDesc GeomMeshFile;
extern const TypeDesc GeomImagePlane;
extern const TypeDesc GeomMeshLoader;
extern const TypeDesc GeomMeshTest;

/// The types above, in registration order.
extern const TableFile kMeshTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_MESH_TYPES_H
