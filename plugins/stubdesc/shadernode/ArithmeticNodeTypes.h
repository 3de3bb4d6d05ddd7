/*
 * Declares the descriptor constants of the arithmetic shader nodes and the table file that groups
 * them, so that other sources can refer to a node type by name. There are 108 constants in eight
 * families, one after another, and no code runs here. In each family the float type comes first,
 * followed by color3, color4, vector2, vector3 and vector4, each with an FA partner directly
 * behind it. The families differ in what follows: some go on to matrix, bsdf, edf, vdf or
 * surfaceshader types, others stop at vector4FA.
 */
#ifndef STUBDESC_SHADERNODE_ARITHMETIC_NODE_TYPES_H
#define STUBDESC_SHADERNODE_ARITHMETIC_NODE_TYPES_H

// Add, subtract, multiply, divide, modulo, power, min and max nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// The extern matters beyond declaring the name: a const at namespace scope has internal linkage by
// default, so a source that defines one of these must see this declaration first, or its constant
// stays private to that source and users fail to link. The float type has no FA partner in any
// family.
extern const TypeDesc ND_add_float;
extern const TypeDesc ND_add_color3;
extern const TypeDesc ND_add_color3FA;
extern const TypeDesc ND_add_color4;
extern const TypeDesc ND_add_color4FA;
extern const TypeDesc ND_add_vector2;
extern const TypeDesc ND_add_vector2FA;
extern const TypeDesc ND_add_vector3;
extern const TypeDesc ND_add_vector3FA;
extern const TypeDesc ND_add_vector4;
extern const TypeDesc ND_add_vector4FA;
extern const TypeDesc ND_add_matrix33;
extern const TypeDesc ND_add_matrix33FA;
extern const TypeDesc ND_add_matrix44;
extern const TypeDesc ND_add_matrix44FA;
// Add is the one family here with plain bsdf, edf and vdf types; multiply has them with an F or C
// suffix instead.
extern const TypeDesc ND_add_bsdf;
extern const TypeDesc ND_add_edf;
extern const TypeDesc ND_add_vdf;
// Subtract matches add up to matrix44FA and ends there, which makes 15 types against the 18 of
// add.
extern const TypeDesc ND_subtract_float;
extern const TypeDesc ND_subtract_color3;
extern const TypeDesc ND_subtract_color3FA;
extern const TypeDesc ND_subtract_color4;
extern const TypeDesc ND_subtract_color4FA;
extern const TypeDesc ND_subtract_vector2;
extern const TypeDesc ND_subtract_vector2FA;
extern const TypeDesc ND_subtract_vector3;
extern const TypeDesc ND_subtract_vector3FA;
extern const TypeDesc ND_subtract_vector4;
extern const TypeDesc ND_subtract_vector4FA;
extern const TypeDesc ND_subtract_matrix33;
extern const TypeDesc ND_subtract_matrix33FA;
extern const TypeDesc ND_subtract_matrix44;
extern const TypeDesc ND_subtract_matrix44FA;
extern const TypeDesc ND_multiply_float;
extern const TypeDesc ND_multiply_color3;
extern const TypeDesc ND_multiply_color3FA;
extern const TypeDesc ND_multiply_color4;
extern const TypeDesc ND_multiply_color4FA;
extern const TypeDesc ND_multiply_vector2;
extern const TypeDesc ND_multiply_vector2FA;
extern const TypeDesc ND_multiply_vector3;
extern const TypeDesc ND_multiply_vector3FA;
extern const TypeDesc ND_multiply_vector4;
extern const TypeDesc ND_multiply_vector4FA;
// Unlike add and subtract, multiply declares its two matrix types without FA partners, so a loop
// over all three families cannot assume the same set of suffixes.
extern const TypeDesc ND_multiply_matrix33;
extern const TypeDesc ND_multiply_matrix44;
// The bsdf, edf and vdf types come in pairs, F before C, while surfaceshader has the F form alone.
extern const TypeDesc ND_multiply_bsdfF;
extern const TypeDesc ND_multiply_bsdfC;
extern const TypeDesc ND_multiply_edfF;
extern const TypeDesc ND_multiply_edfC;
extern const TypeDesc ND_multiply_vdfF;
extern const TypeDesc ND_multiply_vdfC;
extern const TypeDesc ND_multiply_surfaceshaderF;
// From here on the families are regular: divide, modulo, power, min and max each have the same 11
// types in the same order, one float and five pairs.
extern const TypeDesc ND_divide_float;
extern const TypeDesc ND_divide_color3;
extern const TypeDesc ND_divide_color3FA;
extern const TypeDesc ND_divide_color4;
extern const TypeDesc ND_divide_color4FA;
extern const TypeDesc ND_divide_vector2;
extern const TypeDesc ND_divide_vector2FA;
extern const TypeDesc ND_divide_vector3;
extern const TypeDesc ND_divide_vector3FA;
extern const TypeDesc ND_divide_vector4;
extern const TypeDesc ND_divide_vector4FA;
extern const TypeDesc ND_modulo_float;
extern const TypeDesc ND_modulo_color3;
extern const TypeDesc ND_modulo_color3FA;
extern const TypeDesc ND_modulo_color4;
extern const TypeDesc ND_modulo_color4FA;
extern const TypeDesc ND_modulo_vector2;
extern const TypeDesc ND_modulo_vector2FA;
extern const TypeDesc ND_modulo_vector3;
extern const TypeDesc ND_modulo_vector3FA;
extern const TypeDesc ND_modulo_vector4;
extern const TypeDesc ND_modulo_vector4FA;
extern const TypeDesc ND_power_float;
extern const TypeDesc ND_power_color3;
extern const TypeDesc ND_power_color3FA;
extern const TypeDesc ND_power_color4;
extern const TypeDesc ND_power_color4FA;
extern const TypeDesc ND_power_vector2;
extern const TypeDesc ND_power_vector2FA;
extern const TypeDesc ND_power_vector3;
extern const TypeDesc ND_power_vector3FA;
extern const TypeDesc ND_power_vector4;
extern const TypeDesc ND_power_vector4FA;
extern const TypeDesc ND_min_float;
extern const TypeDesc ND_min_color3;
extern const TypeDesc ND_min_color3FA;
extern const TypeDesc ND_min_color4;
extern const TypeDesc ND_min_color4FA;
extern const TypeDesc ND_min_vector2;
extern const TypeDesc ND_min_vector2FA;
extern const TypeDesc ND_min_vector3;
extern const TypeDesc ND_min_vector3FA;
extern const TypeDesc ND_min_vector4;
extern const TypeDesc ND_min_vector4FA;
// A type added to this family also changes the list that the table file below stands for, so its
// place among these lines should agree with its place in that table.
extern const TypeDesc ND_max_float;
extern const TypeDesc ND_max_color3;
extern const TypeDesc ND_max_color3FA;
extern const TypeDesc ND_max_color4;
extern const TypeDesc ND_max_color4FA;
extern const TypeDesc ND_max_vector2;
extern const TypeDesc ND_max_vector2FA;
extern const TypeDesc ND_max_vector3;
extern const TypeDesc ND_max_vector3FA;
extern const TypeDesc ND_max_vector4;
extern const TypeDesc ND_max_vector4FA;

/// The types above, in registration order.
extern const TableFile kArithmeticNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_ARITHMETIC_NODE_TYPES_H
