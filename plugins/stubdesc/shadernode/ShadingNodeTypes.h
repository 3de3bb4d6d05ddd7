/*
 * Declares one constant type description for each shading node type, plus the table that lists
 * them in the order they are registered. The extern matters: a const object at namespace scope
 * would otherwise have internal linkage, and sources that include this header could not share one
 * object and its address. A declaration here creates and registers nothing by itself; each name
 * needs exactly one definition, and the table is what carries the types on to registration.
 */
#ifndef STUBDESC_SHADERNODE_SHADING_NODE_TYPES_H
#define STUBDESC_SHADERNODE_SHADING_NODE_TYPES_H

// Surface shaders, the emission function, mix, normal-map, height-to-normal
// and blur nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

extern const TypeDesc ND_standard_surface_surfaceshader;
extern const TypeDesc ND_UsdPreviewSurface_surfaceshader;
extern const TypeDesc ND_surface;
extern const TypeDesc ND_uniform_edf;
extern const TypeDesc ND_mix_float;
extern const TypeDesc ND_mix_color3;
extern const TypeDesc ND_mix_color3_color3;
extern const TypeDesc ND_mix_color4;
extern const TypeDesc ND_mix_color4_color4;
extern const TypeDesc ND_mix_vector2;
extern const TypeDesc ND_mix_vector2_vector2;
extern const TypeDesc ND_mix_vector3;
extern const TypeDesc ND_mix_vector3_vector3;
extern const TypeDesc ND_mix_vector4;
extern const TypeDesc ND_mix_vector4_vector4;
extern const TypeDesc ND_mix_bsdf;
extern const TypeDesc ND_mix_edf;
extern const TypeDesc ND_mix_vdf;
extern const TypeDesc ND_mix_surfaceshader;
extern const TypeDesc ND_mix_volumeshader;
extern const TypeDesc ND_mix_displacementshader;
extern const TypeDesc ND_normalmap_vector3;
extern const TypeDesc ND_normalmap;
extern const TypeDesc ND_heighttonormal_vector3;
extern const TypeDesc ND_blur_float;
extern const TypeDesc ND_blur_color3;
extern const TypeDesc ND_blur_color4;
extern const TypeDesc ND_blur_vector2;
extern const TypeDesc ND_blur_vector3;
extern const TypeDesc ND_blur_vector4;

/// The types above, in registration order.
extern const TableFile kShadingNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_SHADING_NODE_TYPES_H
