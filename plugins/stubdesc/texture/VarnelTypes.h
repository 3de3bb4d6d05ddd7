#ifndef STUBDESC_TEXTURE_VARNEL_TYPES_H
#define STUBDESC_TEXTURE_VARNEL_TYPES_H

// The Varnel procedural textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexVarnelWood;
extern const TypeDesc TexVarnelTile;
extern const TypeDesc TexVarnelNoise;
extern const TypeDesc TexVarnelGrad;
extern const TypeDesc TexVarnelDistortion;

/// The types above, in registration order.
extern const TableFile kVarnelTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_VARNEL_TYPES_H
