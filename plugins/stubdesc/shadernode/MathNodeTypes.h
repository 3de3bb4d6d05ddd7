/*
 * Declares one descriptor object per math node and value type, plus the table file that hands them
 * on as a group. A sine on a float and a sine on a vector3 are therefore separate objects with
 * separate names. The address of the table file is the seventh entry of kShaderNodeTableFiles in
 * ShaderNodeTypes.h, which is how the whole set is reached from there. The explicit extern
 * matters, because a const object at namespace scope otherwise has internal linkage and could not
 * be shared between source files.
 */
#ifndef STUBDESC_SHADERNODE_MATH_NODE_TYPES_H
#define STUBDESC_SHADERNODE_MATH_NODE_TYPES_H

// Unary math nodes: absolute value, sign, rounding, trigonometry, roots,
// logarithm, exponential, invert and clamp.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Absolute value, sign, floor and ceil share the same six forms: float, color3, color4, vector2,
// vector3 and vector4. That makes 4 x 6 = 24 declarations before the sine block.
extern const TypeDesc ND_absval_float;
extern const TypeDesc ND_absval_color3;
extern const TypeDesc ND_absval_color4;
extern const TypeDesc ND_absval_vector2;
extern const TypeDesc ND_absval_vector3;
extern const TypeDesc ND_absval_vector4;
extern const TypeDesc ND_sign_float;
extern const TypeDesc ND_sign_color3;
extern const TypeDesc ND_sign_color4;
extern const TypeDesc ND_sign_vector2;
extern const TypeDesc ND_sign_vector3;
extern const TypeDesc ND_sign_vector4;
extern const TypeDesc ND_floor_float;
extern const TypeDesc ND_floor_color3;
extern const TypeDesc ND_floor_color4;
extern const TypeDesc ND_floor_vector2;
extern const TypeDesc ND_floor_vector3;
extern const TypeDesc ND_floor_vector4;
extern const TypeDesc ND_ceil_float;
extern const TypeDesc ND_ceil_color3;
extern const TypeDesc ND_ceil_color4;
extern const TypeDesc ND_ceil_vector2;
extern const TypeDesc ND_ceil_vector3;
extern const TypeDesc ND_ceil_vector4;
// From here to ND_exp_vector4 there are no color forms, just float and the three vector sizes: 9
// functions x 4 forms = 36 declarations.
extern const TypeDesc ND_sin_float;
extern const TypeDesc ND_sin_vector2;
extern const TypeDesc ND_sin_vector3;
extern const TypeDesc ND_sin_vector4;
extern const TypeDesc ND_cos_float;
extern const TypeDesc ND_cos_vector2;
extern const TypeDesc ND_cos_vector3;
extern const TypeDesc ND_cos_vector4;
extern const TypeDesc ND_tan_float;
extern const TypeDesc ND_tan_vector2;
extern const TypeDesc ND_tan_vector3;
extern const TypeDesc ND_tan_vector4;
extern const TypeDesc ND_asin_float;
extern const TypeDesc ND_asin_vector2;
extern const TypeDesc ND_asin_vector3;
extern const TypeDesc ND_asin_vector4;
extern const TypeDesc ND_acos_float;
extern const TypeDesc ND_acos_vector2;
extern const TypeDesc ND_acos_vector3;
extern const TypeDesc ND_acos_vector4;
extern const TypeDesc ND_atan2_float;
extern const TypeDesc ND_atan2_vector2;
extern const TypeDesc ND_atan2_vector3;
extern const TypeDesc ND_atan2_vector4;
extern const TypeDesc ND_sqrt_float;
extern const TypeDesc ND_sqrt_vector2;
extern const TypeDesc ND_sqrt_vector3;
extern const TypeDesc ND_sqrt_vector4;
extern const TypeDesc ND_ln_float;
extern const TypeDesc ND_ln_vector2;
extern const TypeDesc ND_ln_vector3;
extern const TypeDesc ND_ln_vector4;
extern const TypeDesc ND_exp_float;
extern const TypeDesc ND_exp_vector2;
extern const TypeDesc ND_exp_vector3;
extern const TypeDesc ND_exp_vector4;
// Invert and clamp return to all six forms, and each form except float is paired with an FA one,
// so either node has 6 + 5 = 11 declarations.
extern const TypeDesc ND_invert_float;
extern const TypeDesc ND_invert_color3;
extern const TypeDesc ND_invert_color3FA;
extern const TypeDesc ND_invert_color4;
extern const TypeDesc ND_invert_color4FA;
extern const TypeDesc ND_invert_vector2;
extern const TypeDesc ND_invert_vector2FA;
extern const TypeDesc ND_invert_vector3;
extern const TypeDesc ND_invert_vector3FA;
extern const TypeDesc ND_invert_vector4;
extern const TypeDesc ND_invert_vector4FA;
extern const TypeDesc ND_clamp_float;
extern const TypeDesc ND_clamp_color3;
extern const TypeDesc ND_clamp_color3FA;
extern const TypeDesc ND_clamp_color4;
extern const TypeDesc ND_clamp_color4FA;
extern const TypeDesc ND_clamp_vector2;
extern const TypeDesc ND_clamp_vector2FA;
extern const TypeDesc ND_clamp_vector3;
extern const TypeDesc ND_clamp_vector3FA;
extern const TypeDesc ND_clamp_vector4;
extern const TypeDesc ND_clamp_vector4FA;

/// The types above, in registration order.
extern const TableFile kMathNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_MATH_NODE_TYPES_H
