#ifndef STUBDESC_SCENE_FLUID_GRID_TYPES_H
#define STUBDESC_SCENE_FLUID_GRID_TYPES_H

// Fluid grid shaders and caches.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc EmbShaderSimVol;
extern const TypeDesc EmbShaderSim;
extern const TypeDesc EmbShaderVoxelShader;
extern const TypeDesc EmbShaderCache;
extern const TypeDesc EmbShaderSimMesh;
extern const TypeDesc EmbShaderSimGeom;

/// The types above, in registration order.
extern const TableFile kFluidGridTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_FLUID_GRID_TYPES_H
