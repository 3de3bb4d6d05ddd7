#ifndef STUBDESC_TEXTURE_CORE_OPERATOR_TYPES_H
#define STUBDESC_TEXTURE_CORE_OPERATOR_TYPES_H

// Operator, conversion, sampler and remapping textures, with snow and rock.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexSnow;
extern const TypeDesc TexMotionOcclusion;
extern const TypeDesc TexIntToFloat;
extern const TypeDesc TexAColorChannel;
extern const TypeDesc Float3ToAColor;
extern const TypeDesc TexAColorOp;
extern const TypeDesc TexFloatOp;
extern const TypeDesc TexVectorOp;
extern const TypeDesc TexSampler;
extern const TypeDesc TexRock;
extern const TypeDesc TexRemapFloat;
extern const TypeDesc TexRemap;

/// The types above, in registration order.
extern const TableFile kCoreOperatorTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_CORE_OPERATOR_TYPES_H
