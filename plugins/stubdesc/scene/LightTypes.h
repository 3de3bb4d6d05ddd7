#ifndef STUBDESC_SCENE_LIGHT_TYPES_H
#define STUBDESC_SCENE_LIGHT_TYPES_H

// Lights.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc MayaLightDirect;
extern const TypeDesc LightSpot;
extern const TypeDesc LightSphere;
extern const TypeDesc LightAmbient;
extern const TypeDesc LightOmni;
extern const TypeDesc LightDirectModo;
extern const TypeDesc LightDirect;
extern const TypeDesc LightRectangle;
extern const TypeDesc LightProxy;
extern const TypeDesc LightMesh;
extern const TypeDesc LightIESMax;
extern const TypeDesc LightIES;
extern const TypeDesc LightDome;
extern const TypeDesc LightBaker;
extern const TypeDesc LightInstancer;

/// The 30 rows that every light with a transform begins with.
extern const RowSpan kLightHead;

/// The types above, in registration order.
extern const TableFile kLightTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_LIGHT_TYPES_H
