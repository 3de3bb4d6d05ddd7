/*
 * Generates the descriptors of the arithmetic shader nodes by crossing a table of operations with
 * a list of operand types, then adding the closure and surface-shader forms that do not fit the
 * pattern. The work runs once, at compile time, and leaves names, category sets and input rows in
 * `kArithmetic`. Each named descriptor then asks `kArithmetic` for its entry by name and attaches
 * its id. The addresses are collected in `kTypes`, which becomes the exported table file. A change
 * to the tables has to be matched in the generator's capacity, the definitions, the header and
 * `kTypes`.
 */
#include "shadernode/ArithmeticNodeTypes.h"

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// Two operands, `in1` and `in2`, of the type in the name. `in1` is the zero
// value (the identity for matrices); `in2` is the node's second default. An
// `FA` type takes `in2` as a single float of that default.
struct BinaryNode {
  // Becomes the middle of the generated type name: "add" with color3 gives "ND_add_color3". It
  // must therefore agree with the strings passed to `kArithmetic.type` further down.
  const char *name;
  // Kept as a fill and not as a number because it has to serve each operand type: it is expanded
  // to the full type for the plain node and reduced to one float for the `FA` node.
  Fill in2;
  bool matrices;  ///< has matrix33 and matrix44 types
  bool matrixFA;  ///< and FA types of them
};

// The `in2` defaults are neutral where the operation allows it: adding or subtracting 0,
// multiplying or dividing by 1 and raising to the power 1 all return `in1`. For modulo, 1 keeps
// the default divisor away from zero. The matrix flags differ by row: add and subtract have both
// matrix forms, multiply has matrix types without `FA`, and the others have none.
constexpr BinaryNode kBinaryNodes[] = {
    {"add", Fill::Zero, true, true},        {"subtract", Fill::Zero, true, true},
    {"multiply", Fill::Unit, true, false},  {"divide", Fill::Unit, false, false},
    {"modulo", Fill::Unit, false, false},   {"power", Fill::Unit, false, false},
    {"min", Fill::Zero, false, false},      {"max", Fill::Zero, false, false},
};

// Lists every operand type an operation may have; the matrix entries are filtered per operation in
// the generator. The order sets the order of generation, while registration follows `kTypes`.
constexpr Value kOperands[] = {Value::Float,   Value::Color3,   Value::Color4,  Value::Vector2,
                               Value::Vector3, Value::Vector4, Value::Matrix33, Value::Matrix44};

// Holds the wording for one kind of closure. Closures are kept apart from `BinaryNode` because
// their inputs are plugins, not values with a numeric default, and their rows carry descriptions.
struct Closure {
  // Supplies the type part of the name, as in "ND_add_bsdf".
  Value value;
  const char *first;  ///< description of `in1` of add
  const char *second; ///< description of `in2` of add
  const char *scaled; ///< description of `in1` of multiply
};

// Each row yields three types: one add and two multiplies, which differ in the kind of weight.
// Three rows therefore give nine types.
constexpr Closure kClosures[] = {
    {Value::Bsdf, "First BSDF.", "Second BSDF.", "The BSDF to scale."},
    {Value::Edf, "First EDF.", "Second EDF.", "The EDF to scale."},
    {Value::Vdf, "First VDF.", "Second VDF.", "The VDF to scale."},
};

// An immediately called lambda, so the loops run in the compiler and only the finished tables
// remain.
constexpr auto kArithmetic = [] {
  // The capacities are the exact totals of types and input rows. Eight operations with 6 plain and
  // 5 `FA` non-matrix types make 88; matrices add 4 for add, 4 for subtract and 2 for multiply,
  // giving 98; closures add 9 and the surface shader 1, so 108. Each type has two inputs, hence
  // 216 rows. One more operation without matrices would add 11 types and 22 rows, making 119 and
  // 238.
  GeneratedTypes<108, 216> g;
  for (const BinaryNode &node : kBinaryNodes) {
    for (Value v : kOperands) {
      // Skips both the plain and the `FA` form, so `matrixFA` has no effect unless `matrices` is
      // set as well.
      if (isMatrix(v) && !node.matrices)
        continue;
      const char *type = typeName(v);
      // Built once and used by both forms below, so a plain node and its `FA` partner cannot drift
      // apart in their first input.
      const ParamRow in1 = zeroOrIdentity("in1", v);
      g.add({"ND_", node.name, "_", type}, CategorySet::Texture, {in1, valueInput("in2", v, node.in2)});
      // Float gets no `FA` form, since its `in2` is a single float already and the two would be
      // the same node. A matrix needs the extra flag: for matrix33, add produces
      // "ND_add_matrix33FA", while multiply stops at "ND_multiply_matrix33".
      if (v != Value::Float && (!isMatrix(v) || node.matrixFA))
        g.add({"ND_", node.name, "_", type, "FA"}, CategorySet::Texture,
              {in1, TextureFloat("in2", levelOf(node.in2))});
    }
  }
  // Closures can be added to each other, but are multiplied only by a weight, so they cannot go
  // through the operand loop above.
  for (const Closure &c : kClosures) {
    const char *type = typeName(c.value);
    // Serves the two multiply types only. The add type builds its own `in1`, because there the
    // input is described as the first of a pair and not as the thing being scaled.
    const ParamRow in1 = Rows::Plugin("in1", PluginCategory::Plugin, kOne, c.scaled);
    // Both inputs are plugins and neither has a numeric default, unlike the value nodes.
    g.add({"ND_add_", type}, CategorySet::Texture,
          {Rows::Plugin("in1", PluginCategory::Plugin, kOne, c.first),
           Rows::Plugin("in2", PluginCategory::Plugin, kOne, c.second)});
    // The suffix names the weight: `F` is a single float and `C` below is a colour. Both default
    // to 1, which leaves the closure unscaled.
    g.add({"ND_multiply_", type, "F"}, CategorySet::Texture,
          {in1, TextureFloat("in2", 1.0f, kOne, "Scaling weight.")});
    // Takes a separate weight for each colour channel, where the `F` form scales all channels
    // alike.
    g.add({"ND_multiply_", type, "C"}, CategorySet::Texture,
          {in1, Texture("in2", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Scaling weight.")});
  }
  // The one surface-shader type: its "F" weight is a colour, and nothing is described.
  g.add({"ND_multiply_surfaceshaderF"}, CategorySet::Plugin,
        {Rows::Plugin("in1", PluginCategory::Plugin), Texture("in2", {1.0f, 1.0f, 1.0f, 1.0f})});
  // Ends the building phase; the definitions below read from this result and add nothing to it.
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_add_float = kArithmetic.type("ND_add_float", 0xEB65430Cull);
// The name is the only link to the generated entry, so it must match the string built above letter
// for letter. `constinit` has the lookup done by the compiler and not at program start.
constinit const TypeDesc ND_add_color3 = kArithmetic.type("ND_add_color3", 0x933A00BAull);
constinit const TypeDesc ND_add_color3FA = kArithmetic.type("ND_add_color3FA", 0x77748E99ull);
constinit const TypeDesc ND_add_color4 = kArithmetic.type("ND_add_color4", 0xDEB68E82ull);
constinit const TypeDesc ND_add_color4FA = kArithmetic.type("ND_add_color4FA", 0xE2D51FF0ull);
constinit const TypeDesc ND_add_vector2 = kArithmetic.type("ND_add_vector2", 0xE27FA281ull);
constinit const TypeDesc ND_add_vector2FA = kArithmetic.type("ND_add_vector2FA", 0x9BD1AF30ull);
constinit const TypeDesc ND_add_vector3 = kArithmetic.type("ND_add_vector3", 0x75EF54EBull);
constinit const TypeDesc ND_add_vector3FA = kArithmetic.type("ND_add_vector3FA", 0xED1FFA93ull);
constinit const TypeDesc ND_add_vector4 = kArithmetic.type("ND_add_vector4", 0xF7853E79ull);
constinit const TypeDesc ND_add_vector4FA = kArithmetic.type("ND_add_vector4FA", 0x7F39D29Eull);
// Matrix types exist for add, subtract and multiply only, as set by the `matrices` flag.
constinit const TypeDesc ND_add_matrix33 = kArithmetic.type("ND_add_matrix33", 0x71E9B155ull);
constinit const TypeDesc ND_add_matrix33FA = kArithmetic.type("ND_add_matrix33FA", 0x45D14A54ull);
constinit const TypeDesc ND_add_matrix44 = kArithmetic.type("ND_add_matrix44", 0x29120639ull);
constinit const TypeDesc ND_add_matrix44FA = kArithmetic.type("ND_add_matrix44FA", 0xD93C1260ull);
// The closure forms are generated after all the value nodes but listed here next to the other add
// types. This is harmless because entries are looked up by name, not by position.
constinit const TypeDesc ND_add_bsdf = kArithmetic.type("ND_add_bsdf", 0xDF1ADEF6ull);
constinit const TypeDesc ND_add_edf = kArithmetic.type("ND_add_edf", 0x8F00C58Aull);
constinit const TypeDesc ND_add_vdf = kArithmetic.type("ND_add_vdf", 0xC665209Bull);
constinit const TypeDesc ND_subtract_float = kArithmetic.type("ND_subtract_float", 0x9A9FA281ull);
constinit const TypeDesc ND_subtract_color3 = kArithmetic.type("ND_subtract_color3", 0x9672CE12ull);
constinit const TypeDesc ND_subtract_color3FA = kArithmetic.type("ND_subtract_color3FA", 0xF53D350Aull);
constinit const TypeDesc ND_subtract_color4 = kArithmetic.type("ND_subtract_color4", 0xE3CDEEC9ull);
constinit const TypeDesc ND_subtract_color4FA = kArithmetic.type("ND_subtract_color4FA", 0x18071B31ull);
constinit const TypeDesc ND_subtract_vector2 = kArithmetic.type("ND_subtract_vector2", 0x663B3FE9ull);
constinit const TypeDesc ND_subtract_vector2FA = kArithmetic.type("ND_subtract_vector2FA", 0x66DE0766ull);
constinit const TypeDesc ND_subtract_vector3 = kArithmetic.type("ND_subtract_vector3", 0x6670A9DCull);
constinit const TypeDesc ND_subtract_vector3FA = kArithmetic.type("ND_subtract_vector3FA", 0x914C51F7ull);
constinit const TypeDesc ND_subtract_vector4 = kArithmetic.type("ND_subtract_vector4", 0x9C9F98F0ull);
constinit const TypeDesc ND_subtract_vector4FA = kArithmetic.type("ND_subtract_vector4FA", 0x46FE7D06ull);
constinit const TypeDesc ND_subtract_matrix33 = kArithmetic.type("ND_subtract_matrix33", 0xA6DA9ED6ull);
constinit const TypeDesc ND_subtract_matrix33FA = kArithmetic.type("ND_subtract_matrix33FA", 0x5F39E05Full);
constinit const TypeDesc ND_subtract_matrix44 = kArithmetic.type("ND_subtract_matrix44", 0x3ACE31A8ull);
constinit const TypeDesc ND_subtract_matrix44FA = kArithmetic.type("ND_subtract_matrix44FA", 0xC4EAA772ull);
constinit const TypeDesc ND_multiply_float = kArithmetic.type("ND_multiply_float", 0xFB7DA5D7ull);
constinit const TypeDesc ND_multiply_color3 = kArithmetic.type("ND_multiply_color3", 0x8B3A242Bull);
constinit const TypeDesc ND_multiply_color3FA = kArithmetic.type("ND_multiply_color3FA", 0xC26C6E4Full);
constinit const TypeDesc ND_multiply_color4 = kArithmetic.type("ND_multiply_color4", 0x93A6018Aull);
constinit const TypeDesc ND_multiply_color4FA = kArithmetic.type("ND_multiply_color4FA", 0x7956E038ull);
constinit const TypeDesc ND_multiply_vector2 = kArithmetic.type("ND_multiply_vector2", 0x2102318Cull);
constinit const TypeDesc ND_multiply_vector2FA = kArithmetic.type("ND_multiply_vector2FA", 0x9B96B31Full);
constinit const TypeDesc ND_multiply_vector3 = kArithmetic.type("ND_multiply_vector3", 0x309D7593ull);
constinit const TypeDesc ND_multiply_vector3FA = kArithmetic.type("ND_multiply_vector3FA", 0xCF4D7389ull);
constinit const TypeDesc ND_multiply_vector4 = kArithmetic.type("ND_multiply_vector4", 0xE13D8D1Cull);
constinit const TypeDesc ND_multiply_vector4FA = kArithmetic.type("ND_multiply_vector4FA", 0xB25947FDull);
// No `FA` line follows the multiply matrix types, since `matrixFA` is false for multiply and the
// generator makes no such entry to look up.
constinit const TypeDesc ND_multiply_matrix33 = kArithmetic.type("ND_multiply_matrix33", 0x5596F81Aull);
constinit const TypeDesc ND_multiply_matrix44 = kArithmetic.type("ND_multiply_matrix44", 0xC401E8F0ull);
constinit const TypeDesc ND_multiply_bsdfF = kArithmetic.type("ND_multiply_bsdfF", 0x40A6D796ull);
constinit const TypeDesc ND_multiply_bsdfC = kArithmetic.type("ND_multiply_bsdfC", 0xEE6FB946ull);
constinit const TypeDesc ND_multiply_edfF = kArithmetic.type("ND_multiply_edfF", 0x96147E94ull);
constinit const TypeDesc ND_multiply_edfC = kArithmetic.type("ND_multiply_edfC", 0x8CF6A99Dull);
constinit const TypeDesc ND_multiply_vdfF = kArithmetic.type("ND_multiply_vdfF", 0xD06DCDF5ull);
constinit const TypeDesc ND_multiply_vdfC = kArithmetic.type("ND_multiply_vdfC", 0x98867151ull);
// Despite the `F` suffix its weight is a colour, and it is the only type here in the plugin
// category set instead of the texture one.
constinit const TypeDesc ND_multiply_surfaceshaderF = kArithmetic.type("ND_multiply_surfaceshaderF", 0x8C42FAEBull);
// From here to the end each operation has the same 11 types: float alone, then a plain and an `FA`
// type for each of the five colour and vector operands.
constinit const TypeDesc ND_divide_float = kArithmetic.type("ND_divide_float", 0xAE18068Cull);
constinit const TypeDesc ND_divide_color3 = kArithmetic.type("ND_divide_color3", 0x16E2BD48ull);
constinit const TypeDesc ND_divide_color3FA = kArithmetic.type("ND_divide_color3FA", 0x40AFC5E7ull);
constinit const TypeDesc ND_divide_color4 = kArithmetic.type("ND_divide_color4", 0x6ADFA60Cull);
constinit const TypeDesc ND_divide_color4FA = kArithmetic.type("ND_divide_color4FA", 0x81329527ull);
constinit const TypeDesc ND_divide_vector2 = kArithmetic.type("ND_divide_vector2", 0x50BBA191ull);
constinit const TypeDesc ND_divide_vector2FA = kArithmetic.type("ND_divide_vector2FA", 0x2D3750B3ull);
constinit const TypeDesc ND_divide_vector3 = kArithmetic.type("ND_divide_vector3", 0xA24BEBE8ull);
constinit const TypeDesc ND_divide_vector3FA = kArithmetic.type("ND_divide_vector3FA", 0x5BEB0D69ull);
constinit const TypeDesc ND_divide_vector4 = kArithmetic.type("ND_divide_vector4", 0x6B8700D0ull);
constinit const TypeDesc ND_divide_vector4FA = kArithmetic.type("ND_divide_vector4FA", 0x44F19819ull);
constinit const TypeDesc ND_modulo_float = kArithmetic.type("ND_modulo_float", 0x0AD8E3C8ull);
constinit const TypeDesc ND_modulo_color3 = kArithmetic.type("ND_modulo_color3", 0x19E735FDull);
constinit const TypeDesc ND_modulo_color3FA = kArithmetic.type("ND_modulo_color3FA", 0x4D4D6DAEull);
constinit const TypeDesc ND_modulo_color4 = kArithmetic.type("ND_modulo_color4", 0x6215116Eull);
constinit const TypeDesc ND_modulo_color4FA = kArithmetic.type("ND_modulo_color4FA", 0xC9A81BF6ull);
constinit const TypeDesc ND_modulo_vector2 = kArithmetic.type("ND_modulo_vector2", 0x915EEA5Bull);
constinit const TypeDesc ND_modulo_vector2FA = kArithmetic.type("ND_modulo_vector2FA", 0xB2586458ull);
constinit const TypeDesc ND_modulo_vector3 = kArithmetic.type("ND_modulo_vector3", 0xA4AA3FEEull);
constinit const TypeDesc ND_modulo_vector3FA = kArithmetic.type("ND_modulo_vector3FA", 0xE1A72B3Aull);
constinit const TypeDesc ND_modulo_vector4 = kArithmetic.type("ND_modulo_vector4", 0x0D89C1C2ull);
constinit const TypeDesc ND_modulo_vector4FA = kArithmetic.type("ND_modulo_vector4FA", 0x3BD17985ull);
constinit const TypeDesc ND_power_float = kArithmetic.type("ND_power_float", 0xC2F9F794ull);
constinit const TypeDesc ND_power_color3 = kArithmetic.type("ND_power_color3", 0x70EE9D32ull);
constinit const TypeDesc ND_power_color3FA = kArithmetic.type("ND_power_color3FA", 0xA391768Aull);
constinit const TypeDesc ND_power_color4 = kArithmetic.type("ND_power_color4", 0x6586E1E4ull);
constinit const TypeDesc ND_power_color4FA = kArithmetic.type("ND_power_color4FA", 0x498A58ACull);
constinit const TypeDesc ND_power_vector2 = kArithmetic.type("ND_power_vector2", 0x502E585Cull);
constinit const TypeDesc ND_power_vector2FA = kArithmetic.type("ND_power_vector2FA", 0x4D4FAF4Full);
constinit const TypeDesc ND_power_vector3 = kArithmetic.type("ND_power_vector3", 0xDC231E74ull);
constinit const TypeDesc ND_power_vector3FA = kArithmetic.type("ND_power_vector3FA", 0xA9115505ull);
constinit const TypeDesc ND_power_vector4 = kArithmetic.type("ND_power_vector4", 0x20CD05B5ull);
constinit const TypeDesc ND_power_vector4FA = kArithmetic.type("ND_power_vector4FA", 0xDC44984Dull);
// For min and max the default `in2` of 0 is not neutral: min of 0.5 and 0 gives 0, while max gives
// 0.5.
constinit const TypeDesc ND_min_float = kArithmetic.type("ND_min_float", 0xE3C27951ull);
constinit const TypeDesc ND_min_color3 = kArithmetic.type("ND_min_color3", 0x9215219Aull);
constinit const TypeDesc ND_min_color3FA = kArithmetic.type("ND_min_color3FA", 0xD687D42Dull);
constinit const TypeDesc ND_min_color4 = kArithmetic.type("ND_min_color4", 0x4BB487D4ull);
constinit const TypeDesc ND_min_color4FA = kArithmetic.type("ND_min_color4FA", 0x68C8A203ull);
constinit const TypeDesc ND_min_vector2 = kArithmetic.type("ND_min_vector2", 0x4F8852C8ull);
constinit const TypeDesc ND_min_vector2FA = kArithmetic.type("ND_min_vector2FA", 0xD7B866B3ull);
constinit const TypeDesc ND_min_vector3 = kArithmetic.type("ND_min_vector3", 0xFB5B2E0Cull);
constinit const TypeDesc ND_min_vector3FA = kArithmetic.type("ND_min_vector3FA", 0xFF309F19ull);
constinit const TypeDesc ND_min_vector4 = kArithmetic.type("ND_min_vector4", 0x0EC12AEFull);
constinit const TypeDesc ND_min_vector4FA = kArithmetic.type("ND_min_vector4FA", 0x4D2407EEull);
constinit const TypeDesc ND_max_float = kArithmetic.type("ND_max_float", 0xDA964791ull);
constinit const TypeDesc ND_max_color3 = kArithmetic.type("ND_max_color3", 0x216E23FBull);
constinit const TypeDesc ND_max_color3FA = kArithmetic.type("ND_max_color3FA", 0x0421687Eull);
constinit const TypeDesc ND_max_color4 = kArithmetic.type("ND_max_color4", 0xB1D27223ull);
constinit const TypeDesc ND_max_color4FA = kArithmetic.type("ND_max_color4FA", 0xBF989948ull);
constinit const TypeDesc ND_max_vector2 = kArithmetic.type("ND_max_vector2", 0xE2C02DD9ull);
constinit const TypeDesc ND_max_vector2FA = kArithmetic.type("ND_max_vector2FA", 0x29505815ull);
constinit const TypeDesc ND_max_vector3 = kArithmetic.type("ND_max_vector3", 0x516DFBC9ull);
constinit const TypeDesc ND_max_vector3FA = kArithmetic.type("ND_max_vector3FA", 0x406FD62Dull);
constinit const TypeDesc ND_max_vector4 = kArithmetic.type("ND_max_vector4", 0x4C20FEEFull);
constinit const TypeDesc ND_max_vector4FA = kArithmetic.type("ND_max_vector4FA", 0x0CCA9721ull);

namespace {
// Keeps the order of the definitions above and holds 108 entries, the same number as the
// generator's first capacity. A generated type without an entry here does not become part of the
// table file.
const TypeDesc *const kTypes[] = {
    &ND_add_float,
    &ND_add_color3,
    &ND_add_color3FA,
    &ND_add_color4,
    &ND_add_color4FA,
    &ND_add_vector2,
    &ND_add_vector2FA,
    &ND_add_vector3,
    &ND_add_vector3FA,
    &ND_add_vector4,
    &ND_add_vector4FA,
    &ND_add_matrix33,
    &ND_add_matrix33FA,
    &ND_add_matrix44,
    &ND_add_matrix44FA,
    &ND_add_bsdf,
    &ND_add_edf,
    &ND_add_vdf,
    &ND_subtract_float,
    &ND_subtract_color3,
    &ND_subtract_color3FA,
    &ND_subtract_color4,
    &ND_subtract_color4FA,
    &ND_subtract_vector2,
    &ND_subtract_vector2FA,
    &ND_subtract_vector3,
    &ND_subtract_vector3FA,
    &ND_subtract_vector4,
    &ND_subtract_vector4FA,
    &ND_subtract_matrix33,
    &ND_subtract_matrix33FA,
    &ND_subtract_matrix44,
    &ND_subtract_matrix44FA,
    &ND_multiply_float,
    &ND_multiply_color3,
    &ND_multiply_color3FA,
    &ND_multiply_color4,
    &ND_multiply_color4FA,
    &ND_multiply_vector2,
    &ND_multiply_vector2FA,
    &ND_multiply_vector3,
    &ND_multiply_vector3FA,
    &ND_multiply_vector4,
    &ND_multiply_vector4FA,
    &ND_multiply_matrix33,
    &ND_multiply_matrix44,
    &ND_multiply_bsdfF,
    &ND_multiply_bsdfC,
    &ND_multiply_edfF,
    &ND_multiply_edfC,
    &ND_multiply_vdfF,
    &ND_multiply_vdfC,
    &ND_multiply_surfaceshaderF,
    &ND_divide_float,
    &ND_divide_color3,
    &ND_divide_color3FA,
    &ND_divide_color4,
    &ND_divide_color4FA,
    &ND_divide_vector2,
    &ND_divide_vector2FA,
    &ND_divide_vector3,
    &ND_divide_vector3FA,
    &ND_divide_vector4,
    &ND_divide_vector4FA,
    &ND_modulo_float,
    &ND_modulo_color3,
    &ND_modulo_color3FA,
    &ND_modulo_color4,
    &ND_modulo_color4FA,
    &ND_modulo_vector2,
    &ND_modulo_vector2FA,
    &ND_modulo_vector3,
    &ND_modulo_vector3FA,
    &ND_modulo_vector4,
    &ND_modulo_vector4FA,
    &ND_power_float,
    &ND_power_color3,
    &ND_power_color3FA,
    &ND_power_color4,
    &ND_power_color4FA,
    &ND_power_vector2,
    &ND_power_vector2FA,
    &ND_power_vector3,
    &ND_power_vector3FA,
    &ND_power_vector4,
    &ND_power_vector4FA,
    &ND_min_float,
    &ND_min_color3,
    &ND_min_color3FA,
    &ND_min_color4,
    &ND_min_color4FA,
    &ND_min_vector2,
    &ND_min_vector2FA,
    &ND_min_vector3,
    &ND_min_vector3FA,
    &ND_min_vector4,
    &ND_min_vector4FA,
    &ND_max_float,
    &ND_max_color3,
    &ND_max_color3FA,
    &ND_max_color4,
    &ND_max_color4FA,
    &ND_max_vector2,
    &ND_max_vector2FA,
    &ND_max_vector3,
    &ND_max_vector3FA,
    &ND_max_vector4,
    &ND_max_vector4FA,
};
} // namespace

// Publishes the list under the name of this group. Only this object and the single descriptors are
// visible outside; the generator and its tables stay private to this source file.
constinit const TableFile kArithmeticNodeTypesFile = tableFile("ArithmeticNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
