#ifndef STUBDESC_TEXTURE_MAX_PATTERN_TYPES_H
#define STUBDESC_TEXTURE_MAX_PATTERN_TYPES_H

// 3ds Max pattern and layering textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexMaskMax;
extern const TypeDesc TexMix;
extern const TypeDesc TexMarbleMax;
extern const TypeDesc TexSwirl;
extern const TypeDesc TexTiles;
extern const TypeDesc TexSpeckle;
extern const TypeDesc TexSmoke;
extern const TypeDesc TexStucco;
extern const TypeDesc TexSplat;
extern const TypeDesc TexLayeredMax;
extern const TypeDesc TexGradRamp;
extern const TypeDesc TexCompMax;

/// The types above, in registration order.
extern const TableFile kMaxPatternTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_MAX_PATTERN_TYPES_H
