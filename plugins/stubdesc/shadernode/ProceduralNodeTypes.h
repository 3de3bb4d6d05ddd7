/*
 * Declares the procedural node descriptors and their table file, which ProceduralNodeTypes.cpp
 * defines. Other code can name a single type directly or go through the table, whose address is
 * the eleventh entry of kShaderNodeTableFiles. The definitions depend on this header being
 * included first, since its extern declarations are what give those const objects external
 * linkage. A type added to the source file's generator needs a declaration here, a definition and
 * an entry in the list there.
 */
#ifndef STUBDESC_SHADERNODE_PROCEDURAL_NODE_TYPES_H
#define STUBDESC_SHADERNODE_PROCEDURAL_NODE_TYPES_H

// Noise, fractal, Worley-noise, ramp and split nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// The 2D noise, 3D noise and fractal nodes have 11 forms each: the float, and five wider value
// types both plain and as FA. In an FA type the amplitude is one float for all components.
extern const TypeDesc ND_noise2d_float;
extern const TypeDesc ND_noise2d_color3;
extern const TypeDesc ND_noise2d_color3FA;
extern const TypeDesc ND_noise2d_color4;
extern const TypeDesc ND_noise2d_color4FA;
extern const TypeDesc ND_noise2d_vector2;
extern const TypeDesc ND_noise2d_vector2FA;
extern const TypeDesc ND_noise2d_vector3;
extern const TypeDesc ND_noise2d_vector3FA;
extern const TypeDesc ND_noise2d_vector4;
extern const TypeDesc ND_noise2d_vector4FA;
extern const TypeDesc ND_noise3d_float;
extern const TypeDesc ND_noise3d_color3;
extern const TypeDesc ND_noise3d_color3FA;
extern const TypeDesc ND_noise3d_color4;
extern const TypeDesc ND_noise3d_color4FA;
extern const TypeDesc ND_noise3d_vector2;
extern const TypeDesc ND_noise3d_vector2FA;
extern const TypeDesc ND_noise3d_vector3;
extern const TypeDesc ND_noise3d_vector3FA;
extern const TypeDesc ND_noise3d_vector4;
extern const TypeDesc ND_noise3d_vector4FA;
extern const TypeDesc ND_fractal3d_float;
extern const TypeDesc ND_fractal3d_color3;
extern const TypeDesc ND_fractal3d_color3FA;
extern const TypeDesc ND_fractal3d_color4;
extern const TypeDesc ND_fractal3d_color4FA;
extern const TypeDesc ND_fractal3d_vector2;
extern const TypeDesc ND_fractal3d_vector2FA;
extern const TypeDesc ND_fractal3d_vector3;
extern const TypeDesc ND_fractal3d_vector3FA;
extern const TypeDesc ND_fractal3d_vector4;
extern const TypeDesc ND_fractal3d_vector4FA;
// For the Worley nodes the value type changes just the name. Both nodes take a coordinate and a
// jitter in all of their forms.
extern const TypeDesc ND_worleynoise2d_float;
extern const TypeDesc ND_worleynoise2d_vector2;
extern const TypeDesc ND_worleynoise2d_vector3;
extern const TypeDesc ND_worleynoise3d_float;
extern const TypeDesc ND_worleynoise3d_vector2;
extern const TypeDesc ND_worleynoise3d_vector3;
// The five ramp and split nodes have six forms each, which makes 30 declarations. The two split
// nodes differ from the matching ramps by one extra `center` row.
extern const TypeDesc ND_ramplr_float;
extern const TypeDesc ND_ramplr_color3;
extern const TypeDesc ND_ramplr_color4;
extern const TypeDesc ND_ramplr_vector2;
extern const TypeDesc ND_ramplr_vector3;
extern const TypeDesc ND_ramplr_vector4;
extern const TypeDesc ND_ramptb_float;
extern const TypeDesc ND_ramptb_color3;
extern const TypeDesc ND_ramptb_color4;
extern const TypeDesc ND_ramptb_vector2;
extern const TypeDesc ND_ramptb_vector3;
extern const TypeDesc ND_ramptb_vector4;
extern const TypeDesc ND_ramp4_float;
extern const TypeDesc ND_ramp4_color3;
extern const TypeDesc ND_ramp4_color4;
extern const TypeDesc ND_ramp4_vector2;
extern const TypeDesc ND_ramp4_vector3;
extern const TypeDesc ND_ramp4_vector4;
extern const TypeDesc ND_splitlr_float;
extern const TypeDesc ND_splitlr_color3;
extern const TypeDesc ND_splitlr_color4;
extern const TypeDesc ND_splitlr_vector2;
extern const TypeDesc ND_splitlr_vector3;
extern const TypeDesc ND_splitlr_vector4;
extern const TypeDesc ND_splittb_float;
extern const TypeDesc ND_splittb_color3;
extern const TypeDesc ND_splittb_color4;
extern const TypeDesc ND_splittb_vector2;
extern const TypeDesc ND_splittb_vector3;
extern const TypeDesc ND_splittb_vector4;

/// The types above, in registration order.
extern const TableFile kProceduralNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_PROCEDURAL_NODE_TYPES_H
