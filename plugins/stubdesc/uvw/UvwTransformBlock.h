#ifndef STUBDESC_UVW_UVW_TRANSFORM_BLOCK_H
#define STUBDESC_UVW_UVW_TRANSFORM_BLOCK_H

// Rows that several UVW generators share.

#include "frame/ParamRow.h"

namespace StubDesc::Uvw {

/// The 14 transform, wrap and crop rows of a UVW generator.
extern const RowSpan kUvwTransform;

} // namespace StubDesc::Uvw

#endif // STUBDESC_UVW_UVW_TRANSFORM_BLOCK_H
