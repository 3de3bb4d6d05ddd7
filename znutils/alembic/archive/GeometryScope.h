#pragma once
// Geometry scope of a geometry parameter, from its "geoScope" metadata.

#include "znutils/alembic/archive/MetaData.h"

namespace ZnAbc {

enum GeometryScope {
  kConstantScope = 0,     ///< "con", or no "geoScope"
  kUniformScope = 1,      ///< "uni": one value per face / curve
  kVaryingScope = 2,      ///< "var"
  kVertexScope = 3,       ///< "vtx"
  kFacevaryingScope = 4,  ///< "fvr": one value per face corner
  kUnknownScope = 127     ///< any other text
};

GeometryScope GetGeometryScope(const MetaData &metaData);

/// Topology variance of meshes and curves.
enum MeshTopologyVariance { kConstantTopology = 0, kHomogenousTopology = 1, kHeterogenousTopology = 2 };

}  // namespace ZnAbc
