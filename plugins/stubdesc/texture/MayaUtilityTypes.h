/*
 * Declares the type descriptors for a group of Maya-related shading plug-ins and the one table
 * that gathers them. Other code can refer to a single descriptor by name or walk the whole group
 * through the TableFile. The descriptors hold no logic here, because only their declarations are
 * visible to an includer.
 */
#ifndef STUBDESC_TEXTURE_MAYA_UTILITY_TYPES_H
#define STUBDESC_TEXTURE_MAYA_UTILITY_TYPES_H

// Maya utility textures, projection, 2D placement and materials.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

// A const object at namespace scope has internal linkage by default, so extern is what lets all
// includers share one definition.
extern const TypeDesc TexTemperatureToColor;
extern const TypeDesc MtlStreakFade;
extern const TypeDesc TexVertexColorDirect;
extern const TypeDesc TexMayaConversion;
extern const TypeDesc TexStencil;
extern const TypeDesc TexColorAndAlpha;
extern const TypeDesc TexLuminance;
extern const TypeDesc TexMeshVertexColorChannel;
extern const TypeDesc TexMeshVertexColorWithDefault;
extern const TypeDesc TexMeshVertexColor;
extern const TypeDesc TexMayaContrast;
extern const TypeDesc TexUVWGenToTexture;
extern const TypeDesc TexCondition2;
extern const TypeDesc TransformToTex;
extern const TypeDesc FloatToTex;
extern const TypeDesc TexPlusMinusAverage;
extern const TypeDesc TexDistanceBetween;
extern const TypeDesc TexToVector;
extern const TypeDesc TexVectorToColor;
extern const TypeDesc TexVectorProduct;
extern const TypeDesc TexSetRange;
extern const TypeDesc TexHSVToRGB;
extern const TypeDesc TexRGBToHSV;
extern const TypeDesc MayaProjectionTex;
extern const TypeDesc UVWGenMayaPlace2dTexture;
extern const TypeDesc MayaMtlMatte;
extern const TypeDesc MayaGamma;
extern const TypeDesc MayaMultiplyDivide;

/// The types above, in registration order.
extern const TableFile kMayaUtilityTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_MAYA_UTILITY_TYPES_H
