#ifndef STUBDESC_SCENE_INSTANCER_TYPES_H
#define STUBDESC_SCENE_INSTANCER_TYPES_H

// Instancers, extra channels and object properties.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc ExtChannel;
extern const TypeDesc Instancer2;
extern const TypeDesc Instancer;
extern const TypeDesc PluginAtTime;
extern const TypeDesc GeomInstancer;
extern const TypeDesc GeomRayserverInstancer;
extern const TypeDesc GeomLocalRayserver;
extern const TypeDesc ZunoObjectProperties;

/// The 16 per-particle colour and float lists of particle instancers and systems.
extern const RowSpan kPerParticle;

/// The types above, in registration order.
extern const TableFile kInstancerTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_INSTANCER_TYPES_H
