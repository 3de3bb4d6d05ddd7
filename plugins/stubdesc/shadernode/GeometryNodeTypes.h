/*
 * Declares the geometry node descriptions, so that other source files can name a single type or
 * take the whole set through the table object. The matching source file includes this header for
 * linkage as well: a const object at namespace scope is internal unless it has been declared
 * extern, so without these lines its definitions could not be linked from elsewhere.
 */
#ifndef STUBDESC_SHADERNODE_GEOMETRY_NODE_TYPES_H
#define STUBDESC_SHADERNODE_GEOMETRY_NODE_TYPES_H

// Placement, geometry-property, primvar, geometry and application-state
// nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Keep each name in step with its definition. A declaration that has none compiles, and fails at
// link time only once something uses it.
extern const TypeDesc ND_geompropvalue_float;
extern const TypeDesc ND_geompropvalue_color3;
extern const TypeDesc ND_geompropvalue_color4;
extern const TypeDesc ND_geompropvalue_vector2;
extern const TypeDesc ND_geompropvalue_vector3;
extern const TypeDesc ND_geompropvalue_vector4;
extern const TypeDesc ND_geompropvalue_string;
extern const TypeDesc ND_geompropvalue_boolean;
extern const TypeDesc ND_geompropvalue_integer;
extern const TypeDesc ND_UsdPrimvarReader_float;
extern const TypeDesc ND_UsdPrimvarReader_vector2;
extern const TypeDesc ND_UsdPrimvarReader_vector3;
extern const TypeDesc ND_UsdPrimvarReader_vector4;
extern const TypeDesc ND_UsdPrimvarReader_string;
extern const TypeDesc ND_UsdPrimvarReader_boolean;
extern const TypeDesc ND_UsdPrimvarReader_integer;
extern const TypeDesc ND_place2d_vector2;
extern const TypeDesc ND_geomcolor_float;
extern const TypeDesc ND_geomcolor_color3;
extern const TypeDesc ND_geomcolor_color4;
extern const TypeDesc ND_texcoord_vector2;
extern const TypeDesc ND_texcoord_vector3;
extern const TypeDesc ND_position_vector3;
extern const TypeDesc ND_normal_vector3;
extern const TypeDesc ND_tangent_vector3;
extern const TypeDesc ND_time_float;
extern const TypeDesc ND_frame_float;

/// The types above, in registration order.
extern const TableFile kGeometryNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_GEOMETRY_NODE_TYPES_H
