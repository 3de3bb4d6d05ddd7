/*
 * Declares constant descriptors for texture plugin types, plus one table object through which they
 * can be handled as a group. Nothing is defined here, so including the header creates no objects,
 * and each name needs exactly one definition elsewhere in the program.
 */
#ifndef STUBDESC_TEXTURE_MAYA_TEXTURE_TYPES_H
#define STUBDESC_TEXTURE_MAYA_TEXTURE_TYPES_H

// Maya procedural, hair and fluid textures and the samplers among them.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

// The extern is needed because a namespace-scope const object otherwise has internal linkage. A
// source that defines these must see the declarations first.
extern const TypeDesc TexDistanceToObject;
extern const TypeDesc TexMayaStucco;
extern const TypeDesc TexMayaSolidFractal;
extern const TypeDesc TexMayaMountain;
extern const TypeDesc TexMayaLeather;
extern const TypeDesc TexMayaCloth;
extern const TypeDesc TexHairSampler;
extern const TypeDesc TexZunoFurSampler;
extern const TypeDesc TexMayaHairTransparency;
extern const TypeDesc TexMayaHairIncandescence;
extern const TypeDesc TexMayaHairColor;
extern const TypeDesc TexMayaFluidTransformed;
extern const TypeDesc TexMayaFluidCombined;
extern const TypeDesc TexMayaFluidProcedural;
extern const TypeDesc TexMayaFluid;
extern const TypeDesc TexBifrostVVMix;
extern const TypeDesc TexSurfaceLuminance;
extern const TypeDesc ParticleTex;
extern const TypeDesc TexUserInteger;
extern const TypeDesc TexUserScalar;
extern const TypeDesc TexUserColor;
extern const TypeDesc TexNoiseMaya;

/// The types above, in registration order.
extern const TableFile kMayaTextureTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_MAYA_TEXTURE_TYPES_H
