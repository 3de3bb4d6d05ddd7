#ifndef STUBDESC_TEXTURE_BITMAP_BUFFER_TYPES_H
#define STUBDESC_TEXTURE_BITMAP_BUFFER_TYPES_H

// Bitmap buffers.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc RawBitmapBuffer;
extern const TypeDesc BitmapBuffer;

/// The types above, in registration order.
extern const TableFile kBitmapBufferTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_BITMAP_BUFFER_TYPES_H
