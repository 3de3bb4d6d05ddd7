/*
 * Gives other code a set of constant type descriptors, reachable one at a time by name or as one
 * ordered group through the closing table. The extern on these constants matters: a const object
 * at namespace scope has internal linkage by default, so without it an includer would be asking
 * for an object of its own instead of sharing one. Declaration order carries meaning too, since
 * the table is documented as following it, so a type inserted here belongs at the same position in
 * the table.
 */
#ifndef STUBDESC_TEXTURE_MAX_TEXTURE_TYPES_H
#define STUBDESC_TEXTURE_MAX_TEXTURE_TYPES_H

// 3ds Max operator, noise and gradient textures and the bounding-box types.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexSimplexNoise;
extern const TypeDesc TexFloatComposite;
extern const TypeDesc TexComposite;
extern const TypeDesc TexFloatMask;
extern const TypeDesc TexColorMask;
extern const TypeDesc TexFloatLogic;
extern const TypeDesc TexColorLogic;
extern const TypeDesc TexFloatCorrect;
extern const TypeDesc TexColorCorrect;
extern const TypeDesc TexFloatConstant;
extern const TypeDesc TexColorConstant;
extern const TypeDesc TexFloatCondition;
extern const TypeDesc TexColorCondition;
extern const TypeDesc TexAnimationCurve;
extern const TypeDesc TexMaxPointCloudColor;
extern const TypeDesc TexWaves;
extern const TypeDesc TexThinFilm;
extern const TypeDesc TexComplexFresnel;
extern const TypeDesc TexDent;
extern const TypeDesc TexMaxHairInfo;
extern const TypeDesc TexMaxGamma;
extern const TypeDesc TexColorToFloat;
extern const TypeDesc TexFloatToColor;
extern const TypeDesc TexRGBMultiplyMax;
extern const TypeDesc TexRGBTintMax;
extern const TypeDesc TexCombineColorLightMtl;
extern const TypeDesc TexCombineColor;
extern const TypeDesc TexCombineFloat;
extern const TypeDesc TexNormalMapFlip;
extern const TypeDesc TexOutput;
extern const TypeDesc UVWGenObjectBBox;
extern const TypeDesc MtlObjBBox;
extern const TypeDesc TexGradient;
extern const TypeDesc TexFalloff;
extern const TypeDesc TexNoiseMax;

/// The types above, in registration order.
extern const TableFile kMaxTextureTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_MAX_TEXTURE_TYPES_H
