#ifndef STUBDESC_TEXTURE_CORE_BITMAP_TYPES_H
#define STUBDESC_TEXTURE_CORE_BITMAP_TYPES_H

// Blend, bitmap, softbox and layered colour textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexBlendBumpNormal;
extern const TypeDesc TexBlend;
extern const TypeDesc TexBitmap;
extern const TypeDesc TexAColor;
extern const TypeDesc TexSoftbox;
extern const TypeDesc TexLayeredNuke;

/// The types above, in registration order.
extern const TableFile kCoreBitmapTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_CORE_BITMAP_TYPES_H
