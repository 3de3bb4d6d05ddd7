/*
 * Gives other sources access to the descriptions of the Modo scene types without showing the rows
 * behind them. Each description is a separate constant object, and the table at the end gathers
 * them so that they can be handed on as one unit.
 */
#ifndef STUBDESC_TEXTURE_MODO_TYPES_H
#define STUBDESC_TEXTURE_MODO_TYPES_H

// Types of Modo scenes: textures, a UVW generator, BRDFs.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern. The source that defines these objects must therefore see the declarations first, or
// other sources that use the names fail to link.
extern const TypeDesc TexModoUVResetAndFalloff;
extern const TypeDesc UVWGenModo;
extern const TypeDesc TexModoLowHigh;
extern const TypeDesc TexModoSwizzle;
extern const TypeDesc TexModoRayType;
extern const TypeDesc TexModoChanModLogic;
extern const TypeDesc TexModoChanModColorCorrect;
extern const TypeDesc TexModoOpacityToZunoWeight;
extern const TypeDesc TexModoProcessFloat;
extern const TypeDesc TexModoProcess;
extern const TypeDesc TexModoExtractAlpha;
extern const TypeDesc TexModoExtractColor;
extern const TypeDesc TexModoStencil;
extern const TypeDesc TexModoBlendLayersScalar;
extern const TypeDesc TexModoBlendLayersColor;
extern const TypeDesc TexModoFresnelSchlick;
extern const TypeDesc TexModoInvertFloat;
extern const TypeDesc TexModoInvert;
extern const TypeDesc TexModoInvertChannels;
extern const TypeDesc TexModoSampler;
extern const TypeDesc TexModoEnvironmentColor;
extern const TypeDesc TexModoRefractionRoughness;
extern const TypeDesc TexModoReflectionRoughness;
extern const TypeDesc TexModoSpecularRoughness;
extern const TypeDesc TexModoDiffuseRoughness;
extern const TypeDesc TexModoMaxColorComponent;
extern const TypeDesc MtlSelectRE;
extern const TypeDesc BRDFModoUnity;
extern const TypeDesc BRDFModoUnreal;

/// The types above, in registration order.
extern const TableFile kModoTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_MODO_TYPES_H
