/*
 * Builds the descriptors of the compositing shader nodes in two stages, all at compile time. A
 * rule first fills one constant with the name, category set and parameter rows of each type; the
 * definitions below it then look a type up by name and pair it with its class id. A pointer list
 * puts the finished descriptors in order and is wrapped as the table that other code reads. The
 * header must be included here, because its extern declarations give these const objects external
 * linkage. A new node touches the rule and its totals, the definitions, the header and the pointer
 * list.
 */
#include "shadernode/CompositingNodeTypes.h"

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// The order here sets only the order in which types are made. Later lookups go by name, so
// reordering it leaves the descriptors' contents unchanged.
constexpr Value kColours[] = {Value::Color4, Value::Color3, Value::Float};
constexpr const char *kBlendNodes[] = {"plus", "minus", "difference", "burn", "dodge", "screen", "overlay"};
constexpr const char *kMergeNodes[] = {"disjointover", "in", "mask", "matte", "out", "over"};

// This must stay a namespace-scope constant: type() passes describe() pointers into its name and
// row arrays, and those pointers are constant expressions only for an object of static storage.
constexpr auto kCompositing = [] {
  // Both totals must match the rule exactly. Types: 7 blend nodes x 3 values + 6 merge + 3 inside
  // + 3 outside + 1 unpremult = 34. Rows: 27 layered types x 3 + 6 mask types x 2 + 1 = 94.
  GeneratedTypes<34, 94> g;
  // `fg` and `bg` of the value type, then `mix`; the merge nodes are color4 only.
  auto layered = [&g](const char *node, Value v) {
    // The parts join into the lookup name: "ND_", "plus", "_" and "color4" give "ND_plus_color4",
    // stored as 14 characters and a terminating zero.
    g.add({"ND_", node, "_", typeName(v)}, CategorySet::Texture,
          {valueInput("fg", v, Fill::Zero), valueInput("bg", v, Fill::Zero), TextureFloat("mix", 1.0f)});
  };
  // Makes 21 types and 63 rows. ND_plus_color4 takes rows 0 to 2, ND_plus_color3 rows 3 to 5, and
  // so on.
  for (const char *node : kBlendNodes)
    for (Value v : kColours)
      layered(node, v);
  // Six more types bring the running totals to 27 types and 81 rows.
  for (const char *node : kMergeNodes)
    layered(node, Value::Color4);
  // The mask defaults to 1 here and to 0 for the outside nodes below, which is why the two
  // families are separate loops despite having the same inputs.
  for (Value v : kColours)
    g.add({"ND_inside_", typeName(v)}, CategorySet::Texture,
          {valueInput("in", v, Fill::Zero), TextureFloat("mask", 1.0f)});
  for (Value v : kColours)
    g.add({"ND_outside_", typeName(v)}, CategorySet::Texture,
          {valueInput("in", v, Fill::Zero), TextureFloat("mask", 0.0f)});
  // A colour-only type whose color4 input starts opaque.
  g.add({"ND_unpremult_color4"}, CategorySet::Color, {Texture("in", {0.0f, 0.0f, 0.0f, 1.0f})});
  // Throws if fewer types or rows were made than declared. Since the lambda initialises a
  // constexpr variable, that throw is a compile error.
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_plus_color4 = kCompositing.type("ND_plus_color4", 0xA109428Aull);
// The string, not the variable name, selects the made type, so the two must be kept in step. A
// string the rule never made stops the build, but a valid name of another type would compile.
constinit const TypeDesc ND_plus_color3 = kCompositing.type("ND_plus_color3", 0x0901CC58ull);
constinit const TypeDesc ND_plus_float = kCompositing.type("ND_plus_float", 0xDE7F4FA5ull);
constinit const TypeDesc ND_minus_color4 = kCompositing.type("ND_minus_color4", 0xB8A24071ull);
constinit const TypeDesc ND_minus_color3 = kCompositing.type("ND_minus_color3", 0xE820F016ull);
constinit const TypeDesc ND_minus_float = kCompositing.type("ND_minus_float", 0xA57A805Cull);
constinit const TypeDesc ND_difference_color4 = kCompositing.type("ND_difference_color4", 0x222FB10Dull);
constinit const TypeDesc ND_difference_color3 = kCompositing.type("ND_difference_color3", 0x2D3551ACull);
constinit const TypeDesc ND_difference_float = kCompositing.type("ND_difference_float", 0xFF24CA7Cull);
constinit const TypeDesc ND_burn_color4 = kCompositing.type("ND_burn_color4", 0xF2B03D4Cull);
constinit const TypeDesc ND_burn_color3 = kCompositing.type("ND_burn_color3", 0x3433107Cull);
constinit const TypeDesc ND_burn_float = kCompositing.type("ND_burn_float", 0xB9D661D7ull);
constinit const TypeDesc ND_dodge_color4 = kCompositing.type("ND_dodge_color4", 0xC6A1A47Cull);
constinit const TypeDesc ND_dodge_color3 = kCompositing.type("ND_dodge_color3", 0xF7E21E44ull);
constinit const TypeDesc ND_dodge_float = kCompositing.type("ND_dodge_float", 0x56A09BA5ull);
constinit const TypeDesc ND_screen_color4 = kCompositing.type("ND_screen_color4", 0x399ACDEFull);
constinit const TypeDesc ND_screen_color3 = kCompositing.type("ND_screen_color3", 0x34866018ull);
constinit const TypeDesc ND_screen_float = kCompositing.type("ND_screen_float", 0xC7044146ull);
constinit const TypeDesc ND_overlay_color4 = kCompositing.type("ND_overlay_color4", 0x7496C5CFull);
constinit const TypeDesc ND_overlay_color3 = kCompositing.type("ND_overlay_color3", 0xBFCBC170ull);
constinit const TypeDesc ND_overlay_float = kCompositing.type("ND_overlay_float", 0xDDD5C953ull);
// The merge nodes have one line each because the rule makes them for color4 alone; asking for a
// color3 or float variant would not compile.
constinit const TypeDesc ND_disjointover_color4 = kCompositing.type("ND_disjointover_color4", 0x0B50E669ull);
constinit const TypeDesc ND_in_color4 = kCompositing.type("ND_in_color4", 0xDCC1B035ull);
constinit const TypeDesc ND_mask_color4 = kCompositing.type("ND_mask_color4", 0x01A4389Eull);
constinit const TypeDesc ND_matte_color4 = kCompositing.type("ND_matte_color4", 0x25932DC3ull);
constinit const TypeDesc ND_out_color4 = kCompositing.type("ND_out_color4", 0x1388D069ull);
constinit const TypeDesc ND_over_color4 = kCompositing.type("ND_over_color4", 0xEFB8FB56ull);
constinit const TypeDesc ND_inside_color4 = kCompositing.type("ND_inside_color4", 0x5742733Full);
constinit const TypeDesc ND_inside_color3 = kCompositing.type("ND_inside_color3", 0x4768DEACull);
constinit const TypeDesc ND_inside_float = kCompositing.type("ND_inside_float", 0xAF24C3A8ull);
constinit const TypeDesc ND_outside_color4 = kCompositing.type("ND_outside_color4", 0xD1176902ull);
constinit const TypeDesc ND_outside_color3 = kCompositing.type("ND_outside_color3", 0xA77F05AFull);
constinit const TypeDesc ND_outside_float = kCompositing.type("ND_outside_float", 0xC8A53CEDull);
// The last made type, holding the single row at index 93.
constinit const TypeDesc ND_unpremult_color4 = kCompositing.type("ND_unpremult_color4", 0xBBE54EF7ull);

namespace {
// Lists the descriptors in registration order, which is independent of the order in the rule. A
// type defined above still has to be added here to be part of the table.
const TypeDesc *const kTypes[] = {
    &ND_plus_color4,
    &ND_plus_color3,
    &ND_plus_float,
    &ND_minus_color4,
    &ND_minus_color3,
    &ND_minus_float,
    &ND_difference_color4,
    &ND_difference_color3,
    &ND_difference_float,
    &ND_burn_color4,
    &ND_burn_color3,
    &ND_burn_float,
    &ND_dodge_color4,
    &ND_dodge_color3,
    &ND_dodge_float,
    &ND_screen_color4,
    &ND_screen_color3,
    &ND_screen_float,
    &ND_overlay_color4,
    &ND_overlay_color3,
    &ND_overlay_float,
    &ND_disjointover_color4,
    &ND_in_color4,
    &ND_mask_color4,
    &ND_matte_color4,
    &ND_out_color4,
    &ND_over_color4,
    &ND_inside_color4,
    &ND_inside_color3,
    &ND_inside_float,
    &ND_outside_color4,
    &ND_outside_color3,
    &ND_outside_float,
    &ND_unpremult_color4,
};
} // namespace

// The array is passed whole, so its length follows from the list and needs no separate count.
// constinit makes the build fail if the table cannot be formed at compile time.
constinit const TableFile kCompositingNodeTypesFile = tableFile("CompositingNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
