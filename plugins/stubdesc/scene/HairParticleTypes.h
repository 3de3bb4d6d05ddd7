#ifndef STUBDESC_SCENE_HAIR_PARTICLE_TYPES_H
#define STUBDESC_SCENE_HAIR_PARTICLE_TYPES_H

// Hair, particles, metaballs and shapes.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc GeomPartio;
extern const TypeDesc GeomMayaHair;
extern const TypeDesc GeomHair;
extern const TypeDesc GeomMetaballSystem;
extern const TypeDesc GeomParticleSystem;
extern const TypeDesc GeomPerfectSphere;
extern const TypeDesc GeomBox;

/// The types above, in registration order.
extern const TableFile kHairParticleTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_HAIR_PARTICLE_TYPES_H
