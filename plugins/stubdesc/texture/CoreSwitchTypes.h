#ifndef STUBDESC_TEXTURE_CORE_SWITCH_TYPES_H
#define STUBDESC_TEXTURE_CORE_SWITCH_TYPES_H

// Dirt, forest, tri-planar, wood, UVW and temperature textures and the switch types.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexDirt;
extern const TypeDesc TexForestColor;
extern const TypeDesc TexTriPlanar;
extern const TypeDesc TexWood;
extern const TypeDesc TexUVW;
extern const TypeDesc TexTemperature;
extern const TypeDesc UVWGenSwitch;
extern const TypeDesc TexSwitchInt;
extern const TypeDesc TexSwitchTransform;
extern const TypeDesc TexSwitchMatrix;
extern const TypeDesc TexSwitchFloat;
extern const TypeDesc TexSwitch;

/// The types above, in registration order.
extern const TableFile kCoreSwitchTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_CORE_SWITCH_TYPES_H
