#ifndef STUBDESC_SCENE_FLUID_PARTICLE_TYPES_H
#define STUBDESC_SCENE_FLUID_PARTICLE_TYPES_H

// Fluid particle shaders, particle sources and fluid textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc EmbShaderTexAlpha;
extern const TypeDesc EmbShaderPrtLoader;
extern const TypeDesc EmbShaderPGroup;
extern const TypeDesc EmbShaderFoam;
extern const TypeDesc EmbShaderFoamTex;
extern const TypeDesc EmbShaderOceanTex;
extern const TypeDesc EmbShaderParticleTex;
extern const TypeDesc EmbShaderTex;

/// The types above, in registration order.
extern const TableFile kFluidParticleTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_FLUID_PARTICLE_TYPES_H
