/*
 * Declares the descriptors of the constant and dot nodes and the table that lists them. They are
 * defined and constant-initialised in the matching source file, so code elsewhere can use them at
 * any point of start-up.
 */
#ifndef STUBDESC_SHADERNODE_CONSTANT_NODE_TYPES_H
#define STUBDESC_SHADERNODE_CONSTANT_NODE_TYPES_H

// Constant and pass-through (dot) nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Twelve value types, from float to filename; each of them also has a dot node below.
extern const TypeDesc ND_constant_float;
extern const TypeDesc ND_constant_color3;
extern const TypeDesc ND_constant_color4;
extern const TypeDesc ND_constant_vector2;
extern const TypeDesc ND_constant_vector3;
extern const TypeDesc ND_constant_vector4;
extern const TypeDesc ND_constant_integer;
extern const TypeDesc ND_constant_boolean;
extern const TypeDesc ND_constant_matrix33;
extern const TypeDesc ND_constant_matrix44;
extern const TypeDesc ND_constant_string;
extern const TypeDesc ND_constant_filename;
// The dot nodes repeat those twelve types in the same order and then add the shader types.
extern const TypeDesc ND_dot_float;
extern const TypeDesc ND_dot_color3;
extern const TypeDesc ND_dot_color4;
extern const TypeDesc ND_dot_vector2;
extern const TypeDesc ND_dot_vector3;
extern const TypeDesc ND_dot_vector4;
extern const TypeDesc ND_dot_integer;
extern const TypeDesc ND_dot_boolean;
extern const TypeDesc ND_dot_matrix33;
extern const TypeDesc ND_dot_matrix44;
extern const TypeDesc ND_dot_string;
extern const TypeDesc ND_dot_filename;
// Shader types can be passed through by a dot node but have no constant node.
extern const TypeDesc ND_dot_surfaceshader;
extern const TypeDesc ND_dot_displacementshader;
extern const TypeDesc ND_dot_volumeshader;
extern const TypeDesc ND_dot_lightshader;

/// The types above, in registration order.
extern const TableFile kConstantNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_CONSTANT_NODE_TYPES_H
