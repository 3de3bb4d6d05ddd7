#ifndef STUBDESC_TEXTURE_TEXTURE_BLOCKS_H
#define STUBDESC_TEXTURE_TEXTURE_BLOCKS_H

// Rows that many textures share.

#include "frame/ParamRow.h"

namespace StubDesc::Textures {

/// The 13 common texture rows: colour and alpha adjustments and the four outputs.
extern const RowSpan kTextureCommon;
/// The 15 rows of a mapped texture: UVW generator, placement, tiling, UV noise.
extern const RowSpan kTextureMapping;
/// The mapping rows with `wrap` after `uvwgen` (16 rows).
extern const RowSpan kTextureMappingWrap;
/// The mapping rows with `tile` (0 to 4) after `uvwgen` (16 rows): the bitmap textures.
extern const RowSpan kTextureMappingTile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_TEXTURE_BLOCKS_H
