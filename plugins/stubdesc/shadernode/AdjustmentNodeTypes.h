/*
 * Declares the adjustment node descriptors, so that other code can refer to one type by name or
 * take the whole set through the table file. The objects are defined once, in the matching source
 * file, and are constant.
 */
#ifndef STUBDESC_SHADERNODE_ADJUSTMENT_NODE_TYPES_H
#define STUBDESC_SHADERNODE_ADJUSTMENT_NODE_TYPES_H

// Remap, smoothstep, contrast, range, luminance, colour-model and saturate
// nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// `extern` is needed because a namespace-scope `const` object is otherwise private to its source
// file. The defining file includes this header, and so gives its objects external linkage.
extern const TypeDesc ND_remap_float;
extern const TypeDesc ND_remap_color3;
extern const TypeDesc ND_remap_vector3;
extern const TypeDesc ND_remap_color4;
extern const TypeDesc ND_remap_vector4;
extern const TypeDesc ND_remap_vector2;
// From here the `FA` forms of remap take their limits as single floats; float has no such form, as
// its limits already are floats.
extern const TypeDesc ND_remap_color3FA;
extern const TypeDesc ND_remap_vector3FA;
extern const TypeDesc ND_remap_vector2FA;
extern const TypeDesc ND_remap_color4FA;
extern const TypeDesc ND_remap_vector4FA;
extern const TypeDesc ND_smoothstep_float;
extern const TypeDesc ND_smoothstep_color3;
extern const TypeDesc ND_smoothstep_vector3;
extern const TypeDesc ND_smoothstep_color4;
extern const TypeDesc ND_smoothstep_vector4;
extern const TypeDesc ND_smoothstep_vector2;
extern const TypeDesc ND_smoothstep_color3FA;
extern const TypeDesc ND_smoothstep_vector3FA;
extern const TypeDesc ND_smoothstep_vector2FA;
extern const TypeDesc ND_smoothstep_color4FA;
extern const TypeDesc ND_smoothstep_vector4FA;
extern const TypeDesc ND_contrast_float;
extern const TypeDesc ND_contrast_color3;
extern const TypeDesc ND_contrast_vector3;
extern const TypeDesc ND_contrast_color4;
extern const TypeDesc ND_contrast_vector4;
extern const TypeDesc ND_contrast_vector2;
extern const TypeDesc ND_contrast_color3FA;
extern const TypeDesc ND_contrast_vector3FA;
extern const TypeDesc ND_contrast_vector2FA;
extern const TypeDesc ND_contrast_color4FA;
extern const TypeDesc ND_contrast_vector4FA;
extern const TypeDesc ND_range_float;
extern const TypeDesc ND_range_color3;
extern const TypeDesc ND_range_vector3;
extern const TypeDesc ND_range_color4;
extern const TypeDesc ND_range_vector4;
extern const TypeDesc ND_range_vector2;
extern const TypeDesc ND_range_color3FA;
extern const TypeDesc ND_range_vector3FA;
extern const TypeDesc ND_range_vector2FA;
extern const TypeDesc ND_range_color4FA;
extern const TypeDesc ND_range_vector4FA;
extern const TypeDesc ND_luminance_color3;
extern const TypeDesc ND_luminance_color4;
// Saturate is declared for color3 only.
extern const TypeDesc ND_saturate_color3;
extern const TypeDesc ND_rgbtohsv_color3;
extern const TypeDesc ND_rgbtohsv_color4;
// Has the same inputs as the rgbtohsv type of the same width, but its own name and id.
extern const TypeDesc ND_hsvtorgb_color3;
extern const TypeDesc ND_hsvtorgb_color4;
extern const TypeDesc ND_hsvadjust_color3;
extern const TypeDesc ND_hsvadjust_color4;

/// The types above, in registration order.
extern const TableFile kAdjustmentNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_ADJUSTMENT_NODE_TYPES_H
