/*
 * Generates the descriptions of the single-input math nodes, atan2, invert and clamp at compile
 * time instead of spelling out a row table for each. A constexpr lambda loops over nodes and value
 * kinds and adds a name, a category set and rows for each pair. Each exported constant then asks
 * the result for its entry by name and supplies its id. The names are thus formed twice, once from
 * parts in the loops and once as full strings, and the two must agree. As in the sibling files, an
 * array of addresses finally feeds the table object.
 */
#include "shadernode/MathNodeTypes.h"

#include <span>

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// All six value kinds, for nodes that also accept colours. This array and the next have different
// lengths and therefore different types, so the loop that picks one of them wraps both in
// std::span; bare arrays would decay to pointers there, and a range-based for can't iterate over a
// pointer.
constexpr Value kAllValues[] = {Value::Float,   Value::Color3,  Value::Color4,
                                Value::Vector2, Value::Vector3, Value::Vector4};
// The kinds without colours: float and the three vectors. Nodes such as sin therefore have four
// types and no color3 or color4 version.
constexpr Value kRealValues[] = {Value::Float, Value::Vector2, Value::Vector3, Value::Vector4};

// A node of one input `in`, of the values it has, with the default it takes.
struct SingleInput {
  // The middle part of the type name: "sin" with a two-component vector gives ND_sin_vector2.
  const char *name;
  bool colours; ///< has color3 and color4 types
  // One default for every value kind of the node. A node whose default depends on the kind, as
  // with atan2, can't be expressed here.
  Fill fill;
};

// Four nodes with colours give 4 * 6 = 24 types and eight without give 8 * 4 = 32, so this table
// yields 56 types with one row each. Only ln starts from Unit: the logarithm of 0 is not finite,
// while that of 1 is 0.
constexpr SingleInput kSingleInputs[] = {
    {"absval", true, Fill::Zero}, {"sign", true, Fill::Zero},  {"floor", true, Fill::Zero},
    {"ceil", true, Fill::Zero},   {"sin", false, Fill::Zero},  {"cos", false, Fill::Zero},
    {"tan", false, Fill::Zero},   {"asin", false, Fill::Zero}, {"acos", false, Fill::Zero},
    {"sqrt", false, Fill::Zero},  {"ln", false, Fill::Unit},   {"exp", false, Fill::Zero},
};

// The template arguments are the totals of the add calls below: 82 types and 119 rows. The types
// are 56 single-input, 4 atan2, 11 invert and 11 clamp; the rows are 56 + 4 * 2 + 11 * 2 + 11 * 3
// = 119. Adding a node or a parameter changes these sums, so both numbers have to be worked out
// again. The lambda is called on the spot, and constexpr makes the whole build happen during
// compilation.
constexpr auto kMath = [] {
  GeneratedTypes<82, 119> g;
  for (const SingleInput &node : kSingleInputs)
    for (Value v : node.colours ? std::span<const Value>(kAllValues) : std::span<const Value>(kRealValues))
      g.add({"ND_", node.name, "_", typeName(v)}, CategorySet::Texture, {valueInput("in", v, node.fill)});

  // atan2: (0, 1) for a float, the other way round for the vectors.
  for (Value v : kRealValues) {
    // True for the single float only, although kRealValues also contains the vectors.
    const bool real = v == Value::Float;
    const Fill first = real ? Fill::Zero : Fill::Unit;
    const Fill second = real ? Fill::Unit : Fill::Zero;
    // Adds four types with two rows each, which brings the totals to 60 types and 64 rows.
    g.add({"ND_atan2_", typeName(v)}, CategorySet::Texture,
          {valueInput("in1", v, first), valueInput("in2", v, second)});
  }

  // invert and clamp; an FA type takes the extra inputs as single floats.
  for (Value v : kAllValues) {
    // The first row of all the invert and clamp types of this kind, built once so that they share
    // the same zero default.
    const ParamRow in = valueInput("in", v, Fill::Zero);
    // Here amount has the same kind as the input, so a color3 input takes a color3 amount.
    g.add({"ND_invert_", typeName(v)}, CategorySet::Texture, {in, valueInput("amount", v, Fill::Unit)});
    // The default range runs from Zero to Unit, with both limits of the same kind as the input.
    g.add({"ND_clamp_", typeName(v)}, CategorySet::Texture,
          {in, valueInput("low", v, Fill::Zero), valueInput("high", v, Fill::Unit)});
    // For a float the extra inputs are single floats already, so an FA version would repeat the
    // plain one. Skipping it gives 6 + 5 = 11 types for each of the two nodes.
    if (v == Value::Float)
      continue;
    // For a color3 input this makes ND_invert_color3FA, with one float amount of 1 for all
    // components.
    g.add({"ND_invert_", typeName(v), "FA"}, CategorySet::Texture, {in, TextureFloat("amount", 1.0f)});
    // One float range, 0 to 1, applies to every component, where the plain type takes limits per
    // component.
    g.add({"ND_clamp_", typeName(v), "FA"}, CategorySet::Texture,
          {in, TextureFloat("low", 0.0f), TextureFloat("high", 1.0f)});
  }
  // Has to follow the last add, because its result is what kMath stores and what the type calls
  // below read.
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_absval_float = kMath.type("ND_absval_float", 0x65088FCBull);
// Only the name and the id are given here; the category set and the rows come from the generated
// entry. Since entries are found by name, the order of these lines is independent of the loops,
// but a renamed node must be changed in both places. The constinit keyword also makes the lookup
// itself run at compile time.
constinit const TypeDesc ND_absval_color3 = kMath.type("ND_absval_color3", 0x529DED4Full);
constinit const TypeDesc ND_absval_color4 = kMath.type("ND_absval_color4", 0x3A8F0194ull);
constinit const TypeDesc ND_absval_vector2 = kMath.type("ND_absval_vector2", 0x15F1DC9Cull);
constinit const TypeDesc ND_absval_vector3 = kMath.type("ND_absval_vector3", 0xA8211F3Cull);
constinit const TypeDesc ND_absval_vector4 = kMath.type("ND_absval_vector4", 0x96FA6E95ull);
constinit const TypeDesc ND_sign_float = kMath.type("ND_sign_float", 0x519CBACCull);
constinit const TypeDesc ND_sign_color3 = kMath.type("ND_sign_color3", 0xD6AD20BAull);
constinit const TypeDesc ND_sign_color4 = kMath.type("ND_sign_color4", 0xE0FD0048ull);
constinit const TypeDesc ND_sign_vector2 = kMath.type("ND_sign_vector2", 0x20D0D814ull);
constinit const TypeDesc ND_sign_vector3 = kMath.type("ND_sign_vector3", 0x4B7549AAull);
constinit const TypeDesc ND_sign_vector4 = kMath.type("ND_sign_vector4", 0x4D40B0C2ull);
constinit const TypeDesc ND_floor_float = kMath.type("ND_floor_float", 0x11AA37B3ull);
constinit const TypeDesc ND_floor_color3 = kMath.type("ND_floor_color3", 0x5579A71Dull);
constinit const TypeDesc ND_floor_color4 = kMath.type("ND_floor_color4", 0x8E81A7BAull);
constinit const TypeDesc ND_floor_vector2 = kMath.type("ND_floor_vector2", 0x545DD286ull);
constinit const TypeDesc ND_floor_vector3 = kMath.type("ND_floor_vector3", 0xD215FE80ull);
constinit const TypeDesc ND_floor_vector4 = kMath.type("ND_floor_vector4", 0x72771308ull);
constinit const TypeDesc ND_ceil_float = kMath.type("ND_ceil_float", 0x7A0EAC82ull);
constinit const TypeDesc ND_ceil_color3 = kMath.type("ND_ceil_color3", 0x765753C6ull);
constinit const TypeDesc ND_ceil_color4 = kMath.type("ND_ceil_color4", 0xC0543A4Bull);
constinit const TypeDesc ND_ceil_vector2 = kMath.type("ND_ceil_vector2", 0xE1E61330ull);
constinit const TypeDesc ND_ceil_vector3 = kMath.type("ND_ceil_vector3", 0x26C29127ull);
constinit const TypeDesc ND_ceil_vector4 = kMath.type("ND_ceil_vector4", 0xD9730C44ull);
constinit const TypeDesc ND_sin_float = kMath.type("ND_sin_float", 0x00E51DEEull);
constinit const TypeDesc ND_sin_vector2 = kMath.type("ND_sin_vector2", 0xE53B2F2Eull);
constinit const TypeDesc ND_sin_vector3 = kMath.type("ND_sin_vector3", 0xA09B59E2ull);
constinit const TypeDesc ND_sin_vector4 = kMath.type("ND_sin_vector4", 0x6BB42D5Full);
constinit const TypeDesc ND_cos_float = kMath.type("ND_cos_float", 0xBD30A4CEull);
constinit const TypeDesc ND_cos_vector2 = kMath.type("ND_cos_vector2", 0xD83F1451ull);
constinit const TypeDesc ND_cos_vector3 = kMath.type("ND_cos_vector3", 0x9D4C088Aull);
constinit const TypeDesc ND_cos_vector4 = kMath.type("ND_cos_vector4", 0x1B48FC27ull);
constinit const TypeDesc ND_tan_float = kMath.type("ND_tan_float", 0xCC64EC42ull);
constinit const TypeDesc ND_tan_vector2 = kMath.type("ND_tan_vector2", 0xACE54FFCull);
constinit const TypeDesc ND_tan_vector3 = kMath.type("ND_tan_vector3", 0x1C45800Aull);
constinit const TypeDesc ND_tan_vector4 = kMath.type("ND_tan_vector4", 0x4EDD5C13ull);
constinit const TypeDesc ND_asin_float = kMath.type("ND_asin_float", 0xA37B1C14ull);
constinit const TypeDesc ND_asin_vector2 = kMath.type("ND_asin_vector2", 0x76F2EBCDull);
constinit const TypeDesc ND_asin_vector3 = kMath.type("ND_asin_vector3", 0x35B79DE0ull);
constinit const TypeDesc ND_asin_vector4 = kMath.type("ND_asin_vector4", 0x486B84FEull);
constinit const TypeDesc ND_acos_float = kMath.type("ND_acos_float", 0x3D4F6758ull);
constinit const TypeDesc ND_acos_vector2 = kMath.type("ND_acos_vector2", 0x6E369240ull);
constinit const TypeDesc ND_acos_vector3 = kMath.type("ND_acos_vector3", 0x1ECD3C83ull);
constinit const TypeDesc ND_acos_vector4 = kMath.type("ND_acos_vector4", 0x94F294D4ull);
// Stands between acos and sqrt here, although the generator adds atan2 after all the single-input
// nodes.
constinit const TypeDesc ND_atan2_float = kMath.type("ND_atan2_float", 0xF3BD1923ull);
constinit const TypeDesc ND_atan2_vector2 = kMath.type("ND_atan2_vector2", 0x969A3409ull);
constinit const TypeDesc ND_atan2_vector3 = kMath.type("ND_atan2_vector3", 0x58DC2FA7ull);
constinit const TypeDesc ND_atan2_vector4 = kMath.type("ND_atan2_vector4", 0xD7F1CEACull);
constinit const TypeDesc ND_sqrt_float = kMath.type("ND_sqrt_float", 0x340DB596ull);
constinit const TypeDesc ND_sqrt_vector2 = kMath.type("ND_sqrt_vector2", 0x6DCAED43ull);
constinit const TypeDesc ND_sqrt_vector3 = kMath.type("ND_sqrt_vector3", 0xDA5C6906ull);
constinit const TypeDesc ND_sqrt_vector4 = kMath.type("ND_sqrt_vector4", 0x2C09BC79ull);
constinit const TypeDesc ND_ln_float = kMath.type("ND_ln_float", 0x0965DCC1ull);
constinit const TypeDesc ND_ln_vector2 = kMath.type("ND_ln_vector2", 0xB63B78F0ull);
constinit const TypeDesc ND_ln_vector3 = kMath.type("ND_ln_vector3", 0x358BE144ull);
constinit const TypeDesc ND_ln_vector4 = kMath.type("ND_ln_vector4", 0x8F6ADCF1ull);
constinit const TypeDesc ND_exp_float = kMath.type("ND_exp_float", 0xFC8922A3ull);
constinit const TypeDesc ND_exp_vector2 = kMath.type("ND_exp_vector2", 0x13F665FCull);
constinit const TypeDesc ND_exp_vector3 = kMath.type("ND_exp_vector3", 0x75C6B5C4ull);
constinit const TypeDesc ND_exp_vector4 = kMath.type("ND_exp_vector4", 0x2F878ECAull);
constinit const TypeDesc ND_invert_float = kMath.type("ND_invert_float", 0xF95621A0ull);
constinit const TypeDesc ND_invert_color3 = kMath.type("ND_invert_color3", 0x69A18A94ull);
// FA types directly follow their plain type here, while the loop adds the plain invert and clamp
// of a kind before either FA version.
constinit const TypeDesc ND_invert_color3FA = kMath.type("ND_invert_color3FA", 0x92517EE1ull);
constinit const TypeDesc ND_invert_color4 = kMath.type("ND_invert_color4", 0x0C2E85A4ull);
constinit const TypeDesc ND_invert_color4FA = kMath.type("ND_invert_color4FA", 0x0554A824ull);
constinit const TypeDesc ND_invert_vector2 = kMath.type("ND_invert_vector2", 0x306C259Eull);
constinit const TypeDesc ND_invert_vector2FA = kMath.type("ND_invert_vector2FA", 0xB1686228ull);
constinit const TypeDesc ND_invert_vector3 = kMath.type("ND_invert_vector3", 0x6FF87288ull);
constinit const TypeDesc ND_invert_vector3FA = kMath.type("ND_invert_vector3FA", 0x231E8E89ull);
constinit const TypeDesc ND_invert_vector4 = kMath.type("ND_invert_vector4", 0x1E7FC1D5ull);
constinit const TypeDesc ND_invert_vector4FA = kMath.type("ND_invert_vector4FA", 0x870CCC29ull);
constinit const TypeDesc ND_clamp_float = kMath.type("ND_clamp_float", 0x12542D2Eull);
constinit const TypeDesc ND_clamp_color3 = kMath.type("ND_clamp_color3", 0x749741F3ull);
constinit const TypeDesc ND_clamp_color3FA = kMath.type("ND_clamp_color3FA", 0xC9754230ull);
constinit const TypeDesc ND_clamp_color4 = kMath.type("ND_clamp_color4", 0xCB1B8258ull);
constinit const TypeDesc ND_clamp_color4FA = kMath.type("ND_clamp_color4FA", 0x157A2BACull);
constinit const TypeDesc ND_clamp_vector2 = kMath.type("ND_clamp_vector2", 0x5BA2C577ull);
constinit const TypeDesc ND_clamp_vector2FA = kMath.type("ND_clamp_vector2FA", 0xF60615D0ull);
constinit const TypeDesc ND_clamp_vector3 = kMath.type("ND_clamp_vector3", 0x4441D36Eull);
constinit const TypeDesc ND_clamp_vector3FA = kMath.type("ND_clamp_vector3FA", 0x6CF3CD61ull);
constinit const TypeDesc ND_clamp_vector4 = kMath.type("ND_clamp_vector4", 0x8A667218ull);
constinit const TypeDesc ND_clamp_vector4FA = kMath.type("ND_clamp_vector4FA", 0xCF082A00ull);

namespace {
// Lists the 82 types in the order of the definitions above, not in the order of generation. The
// generator does not fill this array, so a type added to the loops also needs its own constant and
// its own entry here to reach the table object.
const TypeDesc *const kTypes[] = {
    &ND_absval_float,
    &ND_absval_color3,
    &ND_absval_color4,
    &ND_absval_vector2,
    &ND_absval_vector3,
    &ND_absval_vector4,
    &ND_sign_float,
    &ND_sign_color3,
    &ND_sign_color4,
    &ND_sign_vector2,
    &ND_sign_vector3,
    &ND_sign_vector4,
    &ND_floor_float,
    &ND_floor_color3,
    &ND_floor_color4,
    &ND_floor_vector2,
    &ND_floor_vector3,
    &ND_floor_vector4,
    &ND_ceil_float,
    &ND_ceil_color3,
    &ND_ceil_color4,
    &ND_ceil_vector2,
    &ND_ceil_vector3,
    &ND_ceil_vector4,
    &ND_sin_float,
    &ND_sin_vector2,
    &ND_sin_vector3,
    &ND_sin_vector4,
    &ND_cos_float,
    &ND_cos_vector2,
    &ND_cos_vector3,
    &ND_cos_vector4,
    &ND_tan_float,
    &ND_tan_vector2,
    &ND_tan_vector3,
    &ND_tan_vector4,
    &ND_asin_float,
    &ND_asin_vector2,
    &ND_asin_vector3,
    &ND_asin_vector4,
    &ND_acos_float,
    &ND_acos_vector2,
    &ND_acos_vector3,
    &ND_acos_vector4,
    &ND_atan2_float,
    &ND_atan2_vector2,
    &ND_atan2_vector3,
    &ND_atan2_vector4,
    &ND_sqrt_float,
    &ND_sqrt_vector2,
    &ND_sqrt_vector3,
    &ND_sqrt_vector4,
    &ND_ln_float,
    &ND_ln_vector2,
    &ND_ln_vector3,
    &ND_ln_vector4,
    &ND_exp_float,
    &ND_exp_vector2,
    &ND_exp_vector3,
    &ND_exp_vector4,
    &ND_invert_float,
    &ND_invert_color3,
    &ND_invert_color3FA,
    &ND_invert_color4,
    &ND_invert_color4FA,
    &ND_invert_vector2,
    &ND_invert_vector2FA,
    &ND_invert_vector3,
    &ND_invert_vector3FA,
    &ND_invert_vector4,
    &ND_invert_vector4FA,
    &ND_clamp_float,
    &ND_clamp_color3,
    &ND_clamp_color3FA,
    &ND_clamp_color4,
    &ND_clamp_color4FA,
    &ND_clamp_vector2,
    &ND_clamp_vector2FA,
    &ND_clamp_vector3,
    &ND_clamp_vector3FA,
    &ND_clamp_vector4,
    &ND_clamp_vector4FA,
};
} // namespace

// Built from the hand-written array and not from kMath, so the table object refers to the exported
// constants, which carry the ids.
constinit const TableFile kMathNodeTypesFile = tableFile("MathNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
