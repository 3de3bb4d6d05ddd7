/*
 * Declares the descriptors of the compositing nodes and the table that gathers them, so that other
 * code can refer to one type directly or walk the whole group. The objects are defined once in the
 * matching source file and are constant-initialised, so static initialisers elsewhere may read
 * them.
 */
#ifndef STUBDESC_SHADERNODE_COMPOSITING_NODE_TYPES_H
#define STUBDESC_SHADERNODE_COMPOSITING_NODE_TYPES_H

// Blend, merge, inside, outside and unpremultiply nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Blend nodes, each declared for color4, color3 and float. A declaration here needs a definition
// of the same name in the source file, or any use of it fails to link.
extern const TypeDesc ND_plus_color4;
extern const TypeDesc ND_plus_color3;
extern const TypeDesc ND_plus_float;
extern const TypeDesc ND_minus_color4;
extern const TypeDesc ND_minus_color3;
extern const TypeDesc ND_minus_float;
extern const TypeDesc ND_difference_color4;
extern const TypeDesc ND_difference_color3;
extern const TypeDesc ND_difference_float;
extern const TypeDesc ND_burn_color4;
extern const TypeDesc ND_burn_color3;
extern const TypeDesc ND_burn_float;
extern const TypeDesc ND_dodge_color4;
extern const TypeDesc ND_dodge_color3;
extern const TypeDesc ND_dodge_float;
extern const TypeDesc ND_screen_color4;
extern const TypeDesc ND_screen_color3;
extern const TypeDesc ND_screen_float;
extern const TypeDesc ND_overlay_color4;
extern const TypeDesc ND_overlay_color3;
extern const TypeDesc ND_overlay_float;
// Merge nodes, which exist for color4 alone.
extern const TypeDesc ND_disjointover_color4;
extern const TypeDesc ND_in_color4;
extern const TypeDesc ND_mask_color4;
extern const TypeDesc ND_matte_color4;
extern const TypeDesc ND_out_color4;
extern const TypeDesc ND_over_color4;
// Inside and outside take one input and a mask; they differ in the default of the mask.
extern const TypeDesc ND_inside_color4;
extern const TypeDesc ND_inside_color3;
extern const TypeDesc ND_inside_float;
extern const TypeDesc ND_outside_color4;
extern const TypeDesc ND_outside_color3;
extern const TypeDesc ND_outside_float;
extern const TypeDesc ND_unpremult_color4;

/// The types above, in registration order.
extern const TableFile kCompositingNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_COMPOSITING_NODE_TYPES_H
