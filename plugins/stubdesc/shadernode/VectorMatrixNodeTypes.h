/*
 * Declares the descriptions of the vector and matrix node types and the table that hands them on
 * as a group. The objects are defined as constinit constants in the matching source, which
 * includes this header so that the definitions get external linkage. Adding a type takes three
 * steps: a declaration here, a definition there, and an entry in that source's pointer array,
 * whose position sets the registration order.
 */
#ifndef STUBDESC_SHADERNODE_VECTOR_MATRIX_NODE_TYPES_H
#define STUBDESC_SHADERNODE_VECTOR_MATRIX_NODE_TYPES_H

// Normalize, magnitude, dot and cross product, matrix transform, transpose,
// determinant, inverse and rotate nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

extern const TypeDesc ND_normalize_vector2;
extern const TypeDesc ND_normalize_vector3;
extern const TypeDesc ND_normalize_vector4;
extern const TypeDesc ND_magnitude_vector2;
extern const TypeDesc ND_magnitude_vector3;
extern const TypeDesc ND_magnitude_vector4;
extern const TypeDesc ND_dotproduct_vector2;
extern const TypeDesc ND_dotproduct_vector3;
extern const TypeDesc ND_dotproduct_vector4;
extern const TypeDesc ND_crossproduct_vector3;
extern const TypeDesc ND_transformmatrix_vector3;
// Keeps the vector3 input but takes a 4x4 transform as its matrix, unlike the type above, which
// takes a 3x3 one.
extern const TypeDesc ND_transformmatrix_vector3M4;
extern const TypeDesc ND_transformmatrix_vector4;
extern const TypeDesc ND_transpose_matrix33;
extern const TypeDesc ND_transpose_matrix44;
extern const TypeDesc ND_determinant_matrix33;
extern const TypeDesc ND_invertmatrix_matrix33;
extern const TypeDesc ND_invertmatrix_matrix44;
extern const TypeDesc ND_rotate2d_vector2;
extern const TypeDesc ND_rotate3d_vector3;

/// The types above, in registration order.
extern const TableFile kVectorMatrixNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_VECTOR_MATRIX_NODE_TYPES_H
