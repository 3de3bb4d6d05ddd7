/*
 * Describes the comparison and switch shader nodes from hand-written parameter tables. Each
 * descriptor joins a name, a class id and the Texture category set with one of the row arrays, and
 * a pointer list then gathers the descriptors into the table seen by other code. Many types share
 * an array, because the rows depend on the comparison's defaults, on whether the selector is a
 * float or an integer, and on the width of the value, not on the exact node or value type. Editing
 * a shared array therefore changes several nodes at once. The header's extern declarations give
 * the const descriptors external linkage.
 */
#include "shadernode/ConditionalNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
// Shared by ifgreater and ifgreatereq. The defaults 1 and 0 make the first value the larger one,
// so an untouched node compares 1 with 0 and both tests hold.
constexpr ParamRow kIfgreaterFloatRows[] = {
    TextureFloat("value1", 1.0f),
    TextureFloat("value2", 0.0f),
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
};
// Serves six types: color3, vector3 and vector2 of both comparisons. The rows take four numbers
// even for these narrower values; the fourth, alpha, is 1, so an unset input is opaque black.
constexpr ParamRow kIfgreaterColor3Rows[] = {
    TextureFloat("value1", 1.0f),
    TextureFloat("value2", 0.0f),
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// Serves the color4 and vector4 types of both comparisons. Here the fourth number is part of the
// value itself, so it starts at 0 like the others, unlike in the color3 rows.
constexpr ParamRow kIfgreaterColor4Rows[] = {
    TextureFloat("value1", 1.0f),
    TextureFloat("value2", 0.0f),
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// The integer form of the float table: the compared values are declared with Int, so they are
// whole numbers, while the inputs to choose from stay TextureFloat.
constexpr ParamRow kIfgreaterFloatIRows[] = {
    Int("value1", 1),
    Int("value2", 0),
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
};
// Integer comparison with three-component or narrower results; six types share it, just as six
// share the float-compared table.
constexpr ParamRow kIfgreaterColor3IRows[] = {
    Int("value1", 1),
    Int("value2", 0),
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// Integer comparison with four-component results, used by four types. Only the two compared values
// differ from kIfgreaterColor4Rows.
constexpr ParamRow kIfgreaterColor4IRows[] = {
    Int("value1", 1),
    Int("value2", 0),
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// For equality both compared values default to 0, so an untouched node compares 0 with 0 and the
// test holds. This differs from the 1 and 0 of the ifgreater tables, so the two sets cannot be
// merged.
constexpr ParamRow kIfequalFloatRows[] = {
    TextureFloat("value1", 0.0f),
    TextureFloat("value2", 0.0f),
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
};
// Used by the color3, vector3 and vector2 forms of ifequal; there is no second comparison sharing
// it, so it serves three types where the ifgreater table serves six.
constexpr ParamRow kIfequalColor3Rows[] = {
    TextureFloat("value1", 0.0f),
    TextureFloat("value2", 0.0f),
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// Used by the color4 and vector4 forms, with all four components starting at 0.
constexpr ParamRow kIfequalColor4Rows[] = {
    TextureFloat("value1", 0.0f),
    TextureFloat("value2", 0.0f),
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
};
constexpr ParamRow kIfequalFloatIRows[] = {
    Int("value1", 0),
    Int("value2", 0),
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
};
constexpr ParamRow kIfequalColor3IRows[] = {
    Int("value1", 0),
    Int("value2", 0),
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
constexpr ParamRow kIfequalColor4IRows[] = {
    Int("value1", 0),
    Int("value2", 0),
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// Five inputs followed by the selector. The selector comes last here, whereas the comparison
// tables put their compared values first; keep the row order, since it is the order in which the
// parameters are described.
constexpr ParamRow kSwitchFloatRows[] = {
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
    TextureFloat("in3", 0.0f),
    TextureFloat("in4", 0.0f),
    TextureFloat("in5", 0.0f),
    TextureFloat("which", 0.0f),
};
// Inputs for color3, vector3 and vector2 start as opaque black, and the selector is a float row.
constexpr ParamRow kSwitchColor3Rows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in3", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in4", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in5", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("which", 0.0f),
};
// Inputs for color4 and vector4 start at zero in all four components, alpha included.
constexpr ParamRow kSwitchColor4Rows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in3", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in4", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in5", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("which", 0.0f),
};
// Differs from kSwitchFloatRows in its last row alone: the selector is an Int.
constexpr ParamRow kSwitchFloatIRows[] = {
    TextureFloat("in1", 0.0f),
    TextureFloat("in2", 0.0f),
    TextureFloat("in3", 0.0f),
    TextureFloat("in4", 0.0f),
    TextureFloat("in5", 0.0f),
    Int("which", 0),
};
// The color3 switch inputs with an integer selector, shared by three types.
constexpr ParamRow kSwitchColor3IRows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in3", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in4", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in5", {0.0f, 0.0f, 0.0f, 1.0f}),
    Int("which", 0),
};
// The color4 switch inputs with an integer selector, shared by two types.
constexpr ParamRow kSwitchColor4IRows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in3", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in4", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in5", {0.0f, 0.0f, 0.0f, 0.0f}),
    Int("which", 0),
};
} // namespace

// The class id is a literal and is not derived from the name, so a change to the name or rows
// leaves it as it is. The rows are passed as a view of a static array, which lets the whole
// descriptor be a compile-time constant.
constinit const TypeDesc ND_ifgreater_float =
    describe("ND_ifgreater_float", 0xF40F04DCull, CategorySet::Texture, rowsOf(kIfgreaterFloatRows));
constinit const TypeDesc ND_ifgreatereq_float =
    describe("ND_ifgreatereq_float", 0xA235284Bull, CategorySet::Texture, rowsOf(kIfgreaterFloatRows));
constinit const TypeDesc ND_ifgreater_color3 =
    describe("ND_ifgreater_color3", 0xA0F46E65ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
// Vector types reuse the colour rows, so ND_ifgreater_vector3 and ND_ifgreater_vector2 both get
// inputs with four numbers and a fourth default of 1.
constinit const TypeDesc ND_ifgreater_vector3 =
    describe("ND_ifgreater_vector3", 0xA96342E9ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
constinit const TypeDesc ND_ifgreater_vector2 =
    describe("ND_ifgreater_vector2", 0xAE281E26ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
constinit const TypeDesc ND_ifgreatereq_color3 =
    describe("ND_ifgreatereq_color3", 0xCFDA8821ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
constinit const TypeDesc ND_ifgreatereq_vector3 =
    describe("ND_ifgreatereq_vector3", 0xA8BF9F06ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
constinit const TypeDesc ND_ifgreatereq_vector2 =
    describe("ND_ifgreatereq_vector2", 0x78084109ull, CategorySet::Texture, rowsOf(kIfgreaterColor3Rows));
// The four-component types switch to the color4 rows; using the color3 rows here would make the
// unset fourth component 1 instead of 0.
constinit const TypeDesc ND_ifgreater_color4 =
    describe("ND_ifgreater_color4", 0x7A1453A4ull, CategorySet::Texture, rowsOf(kIfgreaterColor4Rows));
constinit const TypeDesc ND_ifgreater_vector4 =
    describe("ND_ifgreater_vector4", 0x3A658B19ull, CategorySet::Texture, rowsOf(kIfgreaterColor4Rows));
constinit const TypeDesc ND_ifgreatereq_color4 =
    describe("ND_ifgreatereq_color4", 0x7284195Full, CategorySet::Texture, rowsOf(kIfgreaterColor4Rows));
constinit const TypeDesc ND_ifgreatereq_vector4 =
    describe("ND_ifgreatereq_vector4", 0x8BF47621ull, CategorySet::Texture, rowsOf(kIfgreaterColor4Rows));
constinit const TypeDesc ND_ifgreater_floatI =
    describe("ND_ifgreater_floatI", 0x06A04B46ull, CategorySet::Texture, rowsOf(kIfgreaterFloatIRows));
constinit const TypeDesc ND_ifgreatereq_floatI =
    describe("ND_ifgreatereq_floatI", 0x907C00B4ull, CategorySet::Texture, rowsOf(kIfgreaterFloatIRows));
constinit const TypeDesc ND_ifgreater_color3I =
    describe("ND_ifgreater_color3I", 0x2DF56F70ull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreater_vector3I =
    describe("ND_ifgreater_vector3I", 0x3F71652Cull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreater_vector2I =
    describe("ND_ifgreater_vector2I", 0x674143ACull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreatereq_color3I =
    describe("ND_ifgreatereq_color3I", 0x4635E596ull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreatereq_vector3I =
    describe("ND_ifgreatereq_vector3I", 0xE541A618ull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreatereq_vector2I =
    describe("ND_ifgreatereq_vector2I", 0xC5029898ull, CategorySet::Texture, rowsOf(kIfgreaterColor3IRows));
constinit const TypeDesc ND_ifgreater_color4I =
    describe("ND_ifgreater_color4I", 0x2A75DA05ull, CategorySet::Texture, rowsOf(kIfgreaterColor4IRows));
constinit const TypeDesc ND_ifgreater_vector4I =
    describe("ND_ifgreater_vector4I", 0x50786C69ull, CategorySet::Texture, rowsOf(kIfgreaterColor4IRows));
constinit const TypeDesc ND_ifgreatereq_color4I =
    describe("ND_ifgreatereq_color4I", 0xCF8C1D56ull, CategorySet::Texture, rowsOf(kIfgreaterColor4IRows));
constinit const TypeDesc ND_ifgreatereq_vector4I =
    describe("ND_ifgreatereq_vector4I", 0x62B88AFFull, CategorySet::Texture, rowsOf(kIfgreaterColor4IRows));
// The equality types start here. No ifgreater array is reused, because the default of value1 is 0
// rather than 1.
constinit const TypeDesc ND_ifequal_float =
    describe("ND_ifequal_float", 0xA96306B6ull, CategorySet::Texture, rowsOf(kIfequalFloatRows));
constinit const TypeDesc ND_ifequal_color3 =
    describe("ND_ifequal_color3", 0xE6EA3C12ull, CategorySet::Texture, rowsOf(kIfequalColor3Rows));
constinit const TypeDesc ND_ifequal_vector3 =
    describe("ND_ifequal_vector3", 0x50610EC1ull, CategorySet::Texture, rowsOf(kIfequalColor3Rows));
constinit const TypeDesc ND_ifequal_vector2 =
    describe("ND_ifequal_vector2", 0x5FCBD667ull, CategorySet::Texture, rowsOf(kIfequalColor3Rows));
constinit const TypeDesc ND_ifequal_color4 =
    describe("ND_ifequal_color4", 0xDEFD57A4ull, CategorySet::Texture, rowsOf(kIfequalColor4Rows));
constinit const TypeDesc ND_ifequal_vector4 =
    describe("ND_ifequal_vector4", 0x32CD6C7Full, CategorySet::Texture, rowsOf(kIfequalColor4Rows));
constinit const TypeDesc ND_ifequal_floatI =
    describe("ND_ifequal_floatI", 0x0A8F5F8Bull, CategorySet::Texture, rowsOf(kIfequalFloatIRows));
constinit const TypeDesc ND_ifequal_floatB =
    describe("ND_ifequal_floatB", 0x38C9AE18ull, CategorySet::Texture, rowsOf(kIfequalFloatIRows));
constinit const TypeDesc ND_ifequal_color3I =
    describe("ND_ifequal_color3I", 0x7B084A51ull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_vector3I =
    describe("ND_ifequal_vector3I", 0xF63BB640ull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_vector2I =
    describe("ND_ifequal_vector2I", 0xA25CB6EDull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_color3B =
    describe("ND_ifequal_color3B", 0x616138DAull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_vector3B =
    describe("ND_ifequal_vector3B", 0xC0A365D9ull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_vector2B =
    describe("ND_ifequal_vector2B", 0xD3131804ull, CategorySet::Texture, rowsOf(kIfequalColor3IRows));
constinit const TypeDesc ND_ifequal_color4I =
    describe("ND_ifequal_color4I", 0x3F64A517ull, CategorySet::Texture, rowsOf(kIfequalColor4IRows));
constinit const TypeDesc ND_ifequal_vector4I =
    describe("ND_ifequal_vector4I", 0x1CE78C42ull, CategorySet::Texture, rowsOf(kIfequalColor4IRows));
constinit const TypeDesc ND_ifequal_color4B =
    describe("ND_ifequal_color4B", 0x6D47F3F2ull, CategorySet::Texture, rowsOf(kIfequalColor4IRows));
constinit const TypeDesc ND_ifequal_vector4B =
    describe("ND_ifequal_vector4B", 0x22EB5564ull, CategorySet::Texture, rowsOf(kIfequalColor4IRows));
// Switch types follow the same grouping: one array for float, one for color3 with both narrower
// vectors, one for the four-component types, and the same three again with an integer selector.
constinit const TypeDesc ND_switch_float =
    describe("ND_switch_float", 0x7E31BE31ull, CategorySet::Texture, rowsOf(kSwitchFloatRows));
constinit const TypeDesc ND_switch_color3 =
    describe("ND_switch_color3", 0x42D7B2EBull, CategorySet::Texture, rowsOf(kSwitchColor3Rows));
constinit const TypeDesc ND_switch_vector3 =
    describe("ND_switch_vector3", 0x019838FDull, CategorySet::Texture, rowsOf(kSwitchColor3Rows));
constinit const TypeDesc ND_switch_vector2 =
    describe("ND_switch_vector2", 0x1EC81494ull, CategorySet::Texture, rowsOf(kSwitchColor3Rows));
constinit const TypeDesc ND_switch_color4 =
    describe("ND_switch_color4", 0x32D82D9Cull, CategorySet::Texture, rowsOf(kSwitchColor4Rows));
constinit const TypeDesc ND_switch_vector4 =
    describe("ND_switch_vector4", 0x4215D21Dull, CategorySet::Texture, rowsOf(kSwitchColor4Rows));
constinit const TypeDesc ND_switch_floatI =
    describe("ND_switch_floatI", 0xFA77284Eull, CategorySet::Texture, rowsOf(kSwitchFloatIRows));
constinit const TypeDesc ND_switch_color3I =
    describe("ND_switch_color3I", 0xB9814DEEull, CategorySet::Texture, rowsOf(kSwitchColor3IRows));
constinit const TypeDesc ND_switch_vector3I =
    describe("ND_switch_vector3I", 0x8743F690ull, CategorySet::Texture, rowsOf(kSwitchColor3IRows));
constinit const TypeDesc ND_switch_vector2I =
    describe("ND_switch_vector2I", 0x9A004350ull, CategorySet::Texture, rowsOf(kSwitchColor3IRows));
constinit const TypeDesc ND_switch_color4I =
    describe("ND_switch_color4I", 0x12CFE30Dull, CategorySet::Texture, rowsOf(kSwitchColor4IRows));
constinit const TypeDesc ND_switch_vector4I =
    describe("ND_switch_vector4I", 0x4D11C2B6ull, CategorySet::Texture, rowsOf(kSwitchColor4IRows));

namespace {
// Fixes the registration order: 24 ifgreater and ifgreatereq types, then 18 ifequal, then 12
// switch, 54 in total. It is written by hand, so a descriptor added above must be added here as
// well to join the table.
const TypeDesc *const kTypes[] = {
    &ND_ifgreater_float,
    &ND_ifgreatereq_float,
    &ND_ifgreater_color3,
    &ND_ifgreater_vector3,
    &ND_ifgreater_vector2,
    &ND_ifgreatereq_color3,
    &ND_ifgreatereq_vector3,
    &ND_ifgreatereq_vector2,
    &ND_ifgreater_color4,
    &ND_ifgreater_vector4,
    &ND_ifgreatereq_color4,
    &ND_ifgreatereq_vector4,
    &ND_ifgreater_floatI,
    &ND_ifgreatereq_floatI,
    &ND_ifgreater_color3I,
    &ND_ifgreater_vector3I,
    &ND_ifgreater_vector2I,
    &ND_ifgreatereq_color3I,
    &ND_ifgreatereq_vector3I,
    &ND_ifgreatereq_vector2I,
    &ND_ifgreater_color4I,
    &ND_ifgreater_vector4I,
    &ND_ifgreatereq_color4I,
    &ND_ifgreatereq_vector4I,
    &ND_ifequal_float,
    &ND_ifequal_color3,
    &ND_ifequal_vector3,
    &ND_ifequal_vector2,
    &ND_ifequal_color4,
    &ND_ifequal_vector4,
    &ND_ifequal_floatI,
    &ND_ifequal_floatB,
    &ND_ifequal_color3I,
    &ND_ifequal_vector3I,
    &ND_ifequal_vector2I,
    &ND_ifequal_color3B,
    &ND_ifequal_vector3B,
    &ND_ifequal_vector2B,
    &ND_ifequal_color4I,
    &ND_ifequal_vector4I,
    &ND_ifequal_color4B,
    &ND_ifequal_vector4B,
    &ND_switch_float,
    &ND_switch_color3,
    &ND_switch_vector3,
    &ND_switch_vector2,
    &ND_switch_color4,
    &ND_switch_vector4,
    &ND_switch_floatI,
    &ND_switch_color3I,
    &ND_switch_vector3I,
    &ND_switch_vector2I,
    &ND_switch_color4I,
    &ND_switch_vector4I,
};
} // namespace

// Wraps the pointer list under this group's name. The list holds addresses, so the descriptors
// must keep static storage for as long as the table is in use.
constinit const TableFile kConditionalNodeTypesFile = tableFile("ConditionalNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
