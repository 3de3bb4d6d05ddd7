/*
 * Makes the descriptors of the constant and dot nodes from one compile-time rule over lists of
 * value types. The rule stores names and rows in a single constant, the definitions fetch each
 * type from it by name and add the class id, and a pointer list gathers the results into the
 * exported table. A value type added to a list changes the totals of the rule and needs matching
 * definitions, header declarations and list entries.
 */
#include "shadernode/ConstantNodeTypes.h"

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// `constant` holds `value`, `dot` passes `in` on with a `note`; both of
// every value type, `dot` of the four shader types as well. A value is the
// zero value of its type, a matrix the identity.
constexpr Value kValues[] = {Value::Float,   Value::Color3,   Value::Color4,   Value::Vector2,
                             Value::Vector3, Value::Vector4,  Value::Integer,  Value::Boolean,
                             Value::Matrix33, Value::Matrix44, Value::String,  Value::Filename};
// Kept apart from kValues because these types get a dot node but no constant node.
constexpr Value kShaders[] = {Value::SurfaceShader, Value::DisplacementShader, Value::VolumeShader,
                              Value::LightShader};

// Static storage is needed here, as the descriptors are built from pointers into this object's
// names and rows.
constexpr auto kConstant = [] {
  // 12 constant types with 1 row each and 16 dot types with 2 rows each give 28 types and 12 + 32
  // = 44 rows. One type too many throws in add(), one too few in finish(), and both stop the
  // build.
  GeneratedTypes<28, 44> g;
  // Fills rows 0 to 11, one for each value type.
  for (Value v : kValues)
    g.add({"ND_constant_", typeName(v)}, CategorySet::Texture, {zeroOrIdentity("value", v)});
  // A lambda because two loops need it; it captures g by reference so that both add to the same
  // object.
  auto dot = [&g](Value v) {
    g.add({"ND_dot_", typeName(v)}, CategorySet::Texture, {zeroOrIdentity("in", v), String("note", "")});
  };
  // ND_dot_float starts at row 12, and the twelve types here end at row 35.
  for (Value v : kValues)
    dot(v);
  // The four shader types take the remaining rows, 36 to 43.
  for (Value v : kShaders)
    dot(v);
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_constant_float = kConstant.type("ND_constant_float", 0xF04BC432ull);
// The suffix must spell exactly what typeName() returns for the value type, since type() compares
// whole names and an unmatched one does not compile.
constinit const TypeDesc ND_constant_color3 = kConstant.type("ND_constant_color3", 0xCE7DD44Bull);
constinit const TypeDesc ND_constant_color4 = kConstant.type("ND_constant_color4", 0x5743289Cull);
constinit const TypeDesc ND_constant_vector2 = kConstant.type("ND_constant_vector2", 0x67101D2Aull);
constinit const TypeDesc ND_constant_vector3 = kConstant.type("ND_constant_vector3", 0x8DADBA02ull);
constinit const TypeDesc ND_constant_vector4 = kConstant.type("ND_constant_vector4", 0xCB2D2AD7ull);
constinit const TypeDesc ND_constant_integer = kConstant.type("ND_constant_integer", 0xAE4275E9ull);
constinit const TypeDesc ND_constant_boolean = kConstant.type("ND_constant_boolean", 0x66930388ull);
constinit const TypeDesc ND_constant_matrix33 = kConstant.type("ND_constant_matrix33", 0x15C9A8B6ull);
constinit const TypeDesc ND_constant_matrix44 = kConstant.type("ND_constant_matrix44", 0x02DD3474ull);
constinit const TypeDesc ND_constant_string = kConstant.type("ND_constant_string", 0x05EEB3C0ull);
constinit const TypeDesc ND_constant_filename = kConstant.type("ND_constant_filename", 0x29DFE793ull);
constinit const TypeDesc ND_dot_float = kConstant.type("ND_dot_float", 0x5A6B8A84ull);
constinit const TypeDesc ND_dot_color3 = kConstant.type("ND_dot_color3", 0x9B29A55Aull);
constinit const TypeDesc ND_dot_color4 = kConstant.type("ND_dot_color4", 0x2C36DFA3ull);
constinit const TypeDesc ND_dot_vector2 = kConstant.type("ND_dot_vector2", 0xF72AFCA9ull);
constinit const TypeDesc ND_dot_vector3 = kConstant.type("ND_dot_vector3", 0x9F71DBA2ull);
constinit const TypeDesc ND_dot_vector4 = kConstant.type("ND_dot_vector4", 0x26BF8A3Bull);
constinit const TypeDesc ND_dot_integer = kConstant.type("ND_dot_integer", 0xEB8F9505ull);
constinit const TypeDesc ND_dot_boolean = kConstant.type("ND_dot_boolean", 0x739079F1ull);
constinit const TypeDesc ND_dot_matrix33 = kConstant.type("ND_dot_matrix33", 0x33470D8Eull);
constinit const TypeDesc ND_dot_matrix44 = kConstant.type("ND_dot_matrix44", 0x003200B7ull);
constinit const TypeDesc ND_dot_string = kConstant.type("ND_dot_string", 0xEA7CAD5Full);
constinit const TypeDesc ND_dot_filename = kConstant.type("ND_dot_filename", 0x081EB51Aull);
// No ND_constant_ counterpart exists for these four, so a lookup of one would fail to compile.
constinit const TypeDesc ND_dot_surfaceshader = kConstant.type("ND_dot_surfaceshader", 0x108ADD21ull);
constinit const TypeDesc ND_dot_displacementshader = kConstant.type("ND_dot_displacementshader", 0x0142DDC6ull);
constinit const TypeDesc ND_dot_volumeshader = kConstant.type("ND_dot_volumeshader", 0xE881DD77ull);
constinit const TypeDesc ND_dot_lightshader = kConstant.type("ND_dot_lightshader", 0x3D673C67ull);

namespace {
// Sets the registration order: the 12 constant types, then the 16 dot types. The rule does not
// fill this list, so it has to be kept in step with the definitions by hand.
const TypeDesc *const kTypes[] = {
    &ND_constant_float,
    &ND_constant_color3,
    &ND_constant_color4,
    &ND_constant_vector2,
    &ND_constant_vector3,
    &ND_constant_vector4,
    &ND_constant_integer,
    &ND_constant_boolean,
    &ND_constant_matrix33,
    &ND_constant_matrix44,
    &ND_constant_string,
    &ND_constant_filename,
    &ND_dot_float,
    &ND_dot_color3,
    &ND_dot_color4,
    &ND_dot_vector2,
    &ND_dot_vector3,
    &ND_dot_vector4,
    &ND_dot_integer,
    &ND_dot_boolean,
    &ND_dot_matrix33,
    &ND_dot_matrix44,
    &ND_dot_string,
    &ND_dot_filename,
    &ND_dot_surfaceshader,
    &ND_dot_displacementshader,
    &ND_dot_volumeshader,
    &ND_dot_lightshader,
};
} // namespace

// Formed at compile time from the complete list, so it is ready before any dynamic initialiser
// runs.
constinit const TableFile kConstantNodeTypesFile = tableFile("ConstantNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
