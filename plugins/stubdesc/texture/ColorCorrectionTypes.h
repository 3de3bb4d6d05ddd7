#ifndef STUBDESC_TEXTURE_COLOR_CORRECTION_TYPES_H
#define STUBDESC_TEXTURE_COLOR_CORRECTION_TYPES_H

// Colour-correction textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc ColorCorrect;
extern const TypeDesc ColorTextureToMono;
extern const TypeDesc ColorCorrection;

/// The types above, in registration order.
extern const TableFile kColorCorrectionTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_COLOR_CORRECTION_TYPES_H
