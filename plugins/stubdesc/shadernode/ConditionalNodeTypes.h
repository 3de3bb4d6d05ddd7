#ifndef STUBDESC_SHADERNODE_CONDITIONAL_NODE_TYPES_H
#define STUBDESC_SHADERNODE_CONDITIONAL_NODE_TYPES_H

// Ifequal, ifgreater, ifgreatereq and switch nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Float comparisons. The part before any suffix names the type of the result, not of the values
// compared, which are float in this group.
extern const TypeDesc ND_ifgreater_float;
extern const TypeDesc ND_ifgreatereq_float;
extern const TypeDesc ND_ifgreater_color3;
extern const TypeDesc ND_ifgreater_vector3;
extern const TypeDesc ND_ifgreater_vector2;
extern const TypeDesc ND_ifgreatereq_color3;
extern const TypeDesc ND_ifgreatereq_vector3;
extern const TypeDesc ND_ifgreatereq_vector2;
extern const TypeDesc ND_ifgreater_color4;
extern const TypeDesc ND_ifgreater_vector4;
extern const TypeDesc ND_ifgreatereq_color4;
extern const TypeDesc ND_ifgreatereq_vector4;
// The same twelve nodes with integer compared values. The greater-than nodes have no B form.
extern const TypeDesc ND_ifgreater_floatI;
extern const TypeDesc ND_ifgreatereq_floatI;
extern const TypeDesc ND_ifgreater_color3I;
extern const TypeDesc ND_ifgreater_vector3I;
extern const TypeDesc ND_ifgreater_vector2I;
extern const TypeDesc ND_ifgreatereq_color3I;
extern const TypeDesc ND_ifgreatereq_vector3I;
extern const TypeDesc ND_ifgreatereq_vector2I;
extern const TypeDesc ND_ifgreater_color4I;
extern const TypeDesc ND_ifgreater_vector4I;
extern const TypeDesc ND_ifgreatereq_color4I;
extern const TypeDesc ND_ifgreatereq_vector4I;
extern const TypeDesc ND_ifequal_float;
extern const TypeDesc ND_ifequal_color3;
extern const TypeDesc ND_ifequal_vector3;
extern const TypeDesc ND_ifequal_vector2;
extern const TypeDesc ND_ifequal_color4;
extern const TypeDesc ND_ifequal_vector4;
extern const TypeDesc ND_ifequal_floatI;
extern const TypeDesc ND_ifequal_floatB;
extern const TypeDesc ND_ifequal_color3I;
extern const TypeDesc ND_ifequal_vector3I;
extern const TypeDesc ND_ifequal_vector2I;
extern const TypeDesc ND_ifequal_color3B;
extern const TypeDesc ND_ifequal_vector3B;
extern const TypeDesc ND_ifequal_vector2B;
extern const TypeDesc ND_ifequal_color4I;
extern const TypeDesc ND_ifequal_vector4I;
extern const TypeDesc ND_ifequal_color4B;
extern const TypeDesc ND_ifequal_vector4B;
extern const TypeDesc ND_switch_float;
extern const TypeDesc ND_switch_color3;
extern const TypeDesc ND_switch_vector3;
extern const TypeDesc ND_switch_vector2;
extern const TypeDesc ND_switch_color4;
extern const TypeDesc ND_switch_vector4;
extern const TypeDesc ND_switch_floatI;
extern const TypeDesc ND_switch_color3I;
extern const TypeDesc ND_switch_vector3I;
extern const TypeDesc ND_switch_vector2I;
extern const TypeDesc ND_switch_color4I;
extern const TypeDesc ND_switch_vector4I;

/// The types above, in registration order.
extern const TableFile kConditionalNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_CONDITIONAL_NODE_TYPES_H
