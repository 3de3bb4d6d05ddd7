/*
 * Publishes the descriptors of 25 texture types and the table object that groups them. The source
 * file includes this header, and the extern declarations seen there give its const definitions
 * external linkage. Without that, they would stay local to the source file and users would fail to
 * link.
 */
#ifndef STUBDESC_TEXTURE_XSI_UTILITY_TYPES_H
#define STUBDESC_TEXTURE_XSI_UTILITY_TYPES_H

// The remaining XSI textures and the generic utility textures among them.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

// Keep this order the same as in kTypes in the source file; the compiler does not compare the two
// lists.
extern const TypeDesc TexSurfIncidence;
extern const TypeDesc TexScalarMathBasic;
extern const TypeDesc TexXSIRock;
extern const TypeDesc TexXSIRipple;
extern const TypeDesc TexRgbaCombine;
extern const TypeDesc TexRgbaSplit;
extern const TypeDesc TexFloatPerVertexHairSampler;
extern const TypeDesc TexPerVertexHairSampler;
extern const TypeDesc TexScalarHairRootSampler;
extern const TypeDesc TexHairRootSampler;
extern const TypeDesc TexXSIFlagstone;
extern const TypeDesc TexColorCurve;
extern const TypeDesc TexScalarCurve;
extern const TypeDesc TexXSIFalloff;
extern const TypeDesc TexXSIFabric;
extern const TypeDesc TexColorExponential;
extern const TypeDesc TexScalarExponential;
extern const TypeDesc TexDisplacacementRestrict;
extern const TypeDesc TexColorSwitch;
extern const TypeDesc TexColorMathBasic;
extern const TypeDesc TexColorAverage;
extern const TypeDesc TexColor8Mix;
extern const TypeDesc TexInterpLinear;
extern const TypeDesc TexXSICell;
extern const TypeDesc TexBillboardParticle;

/// The types above, in registration order.
extern const TableFile kXsiUtilityTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_XSI_UTILITY_TYPES_H
