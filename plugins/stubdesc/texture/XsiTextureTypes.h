/*
 * Publishes a set of constant type descriptors and the one table object that groups them. The
 * extern declarations give the definitions external linkage, because a const object at namespace
 * scope is otherwise local to its own source file. Users include this header to refer to a single
 * descriptor by address or to take the whole set through kXsiTextureTypesFile.
 */
#ifndef STUBDESC_TEXTURE_XSI_TEXTURE_TYPES_H
#define STUBDESC_TEXTURE_XSI_TEXTURE_TYPES_H

// Textures and UVW generators of XSI scenes, with hair and particle textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc volumeXSIMulti;
extern const TypeDesc xsiUVWGenEnvironment;
extern const TypeDesc xsiUVWGenChannel;
extern const TypeDesc TexXSIVertexColorLookup;
extern const TypeDesc TexXSIWeightmapColorLookup;
extern const TypeDesc TexXSIWeightmapLookup;
extern const TypeDesc TexXSILayered;
extern const TypeDesc TexXSISnow;
// Capitalization is not uniform here: some names start with tex and others with Tex, so copy the
// exact spelling when defining or listing one.
extern const TypeDesc texRenderHair;
extern const TypeDesc TexParticleShape;
extern const TypeDesc TexXSIMulti;
extern const TypeDesc TexXSIColorMix;
extern const TypeDesc TexXSIScalarInvert;
extern const TypeDesc TexXSIColorBalance;
extern const TypeDesc TexXSIRGBAKeyer;
extern const TypeDesc TexXSIHLSAdjust;
extern const TypeDesc TexXSIIntensity;
extern const TypeDesc TexXSIColorCorrection;
extern const TypeDesc texXSIColor2Vector;
extern const TypeDesc texXSIColor2Alpha;
extern const TypeDesc TexXSIScalar2Color;
extern const TypeDesc TexColor2Scalar;
extern const TypeDesc TexXSINormalMap;
extern const TypeDesc TexXSIBitmap;
extern const TypeDesc TexXSIGradient;
extern const TypeDesc TexXSIWood;
extern const TypeDesc TexXSIVein;

/// The types above, in registration order.
extern const TableFile kXsiTextureTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_XSI_TEXTURE_TYPES_H
