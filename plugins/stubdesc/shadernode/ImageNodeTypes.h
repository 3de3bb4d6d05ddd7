/*
 * Declares the image, ramp and signature node descriptions and the table object that groups them.
 * Another source file can refer to one type by name or walk the group through the table object.
 * The extern declarations also give the const definitions external linkage, which they would lack
 * if the source file did not include this header.
 */
#ifndef STUBDESC_SHADERNODE_IMAGE_NODE_TYPES_H
#define STUBDESC_SHADERNODE_IMAGE_NODE_TYPES_H

// Image, tiled-image, triplanar, USD texture, ramp and signature nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

extern const TypeDesc ND_image_float;
extern const TypeDesc ND_image_color3;
extern const TypeDesc ND_image_color4;
extern const TypeDesc ND_image_vector2;
extern const TypeDesc ND_image_vector3;
extern const TypeDesc ND_image_vector4;
extern const TypeDesc ND_tiledimage_float;
extern const TypeDesc ND_tiledimage_color3;
extern const TypeDesc ND_tiledimage_color4;
extern const TypeDesc ND_tiledimage_vector2;
extern const TypeDesc ND_tiledimage_vector3;
extern const TypeDesc ND_tiledimage_vector4;
extern const TypeDesc ND_triplanarprojection_float;
extern const TypeDesc ND_triplanarprojection_color3;
extern const TypeDesc ND_triplanarprojection_color4;
extern const TypeDesc ND_triplanarprojection_vector2;
extern const TypeDesc ND_triplanarprojection_vector3;
extern const TypeDesc ND_triplanarprojection_vector4;
extern const TypeDesc ND_UsdUVTexture;
// Differs from ND_UsdUVTexture in its outputs: this one has no rgba.
extern const TypeDesc ND_UsdUVTexture_23;
extern const TypeDesc ND_huniformramp_float;
extern const TypeDesc ND_huniformramp_color3;
extern const TypeDesc ND_huniformcubic_float;
extern const TypeDesc ND_huniformcubic_color3;
extern const TypeDesc ND_hinvlinear_float;
// The one type here without the ND_ prefix, and the only one whose input is a plugin row.
extern const TypeDesc TexMtlxSignature;

/// The types above, in registration order.
extern const TableFile kImageNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_IMAGE_NODE_TYPES_H
