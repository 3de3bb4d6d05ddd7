/*
 * Builds the descriptors of 79 channel nodes at compile time from a few small tables. One
 * constexpr lambda walks the tables and adds each node's name, category set and parameter rows to
 * kChannel; each named constant then asks kChannel for its entry by name and supplies the class
 * id. An array of the constants' addresses sets the order handed to the table file. A new node
 * thus touches the builder and its capacities, a definition, the array and the header. The
 * header's extern declarations must come before the definitions, since they give these const
 * objects external linkage.
 */
#include "shadernode/ChannelNodeTypes.h"

#include <span>

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// Decides between the `r` and `x` letters in swizzleChannels. Float is not a colour here, which is
// why a float input needs its own rule there.
constexpr bool isColour(Value v) { return v == Value::Color3 || v == Value::Color4; }

// Gives the number of components, from 1 to 4 for whatever value is passed. Callers use the result
// as an array index or loop bound, so a new case above 4 would overrun swizzleChannels' tables and
// the row arrays of the builder.
constexpr int channelsOf(Value v) {
  switch (v) {
  case Value::Vector4:
  case Value::Color4:
    return 4;
  case Value::Vector3:
  case Value::Color3:
    return 3;
  case Value::Vector2:
    return 2;
  // Float is meant to land here, but so would Integer, Boolean or SurfaceShader; the builder never
  // passes those three.
  default:
    return 1;
  }
}

// The swizzle default: one letter per output channel, `r` for a colour and
// `x` for a vector input; a float input follows the output instead.
constexpr const char *swizzleChannels(Value in, Value out) {
  // Indexed by channel count minus one, so both tables need an entry for each length from 1 to 4.
  // The strings are literals with static storage, so the returned pointer stays valid after the
  // call.
  constexpr const char *kVector[] = {"x", "xx", "xxx", "xxxx"};
  constexpr const char *kColour[] = {"r", "rr", "rrr", "rrrr"};
  // Color3 to Float gives `r` and Vector2 to Color4 gives `xxxx`, both decided by the input. Float
  // to Color3 gives `rrr` and Float to Vector3 gives `xxx`, decided by the output.
  const bool colour = in == Value::Float ? isColour(out) : isColour(in);
  // For a Color4 output channelsOf returns 4, so index 3 picks the four-letter string; a Float
  // output uses index 0.
  return (colour ? kColour : kVector)[channelsOf(out) - 1];
}

// Serves as both the input and the output list of the swizzles, and again as the list of extract
// types. Adding a value here therefore adds a whole row and column of swizzles plus one extract
// node, and the capacities of kChannel must grow to match.
constexpr Value kSwizzled[] = {Value::Vector4, Value::Vector3, Value::Vector2,
                               Value::Color4,  Value::Color3,  Value::Float};

// One source value and the values it converts to; each pair becomes a node of its own.
struct Conversion {
  Value in;
  // Sized for the longest list, that of Float. Shorter lists leave value-initialised entries at
  // the end, which look like ordinary Value entries and must not be read.
  Value out[6];
  // Number of leading entries of `out` that are real. It is written by hand, so it has to change
  // together with the list: too small drops a conversion, too large turns a filler entry into a
  // node.
  size_t count;
};

// The pairs are not symmetric: Vector3 converts to Vector2, Color3 and Vector4, while Vector2
// converts to Vector3 but not to Color3 or Vector4. Each source also converts to SurfaceShader.
// The counts add up to 6 + 2 + 2 + 3 + 3 + 2 + 4 + 3 = 25 nodes.
constexpr Conversion kConversions[] = {
    {Value::Float,
     {Value::Vector4, Value::Vector3, Value::Vector2, Value::Color4, Value::Color3, Value::SurfaceShader},
     6},
    {Value::Integer, {Value::Float, Value::SurfaceShader}, 2},
    {Value::Boolean, {Value::Float, Value::SurfaceShader}, 2},
    {Value::Color3, {Value::Color4, Value::Vector3, Value::SurfaceShader}, 3},
    {Value::Color4, {Value::Color3, Value::Vector4, Value::SurfaceShader}, 3},
    {Value::Vector2, {Value::Vector3, Value::SurfaceShader}, 2},
    {Value::Vector3, {Value::Vector4, Value::Vector2, Value::Color3, Value::SurfaceShader}, 4},
    {Value::Vector4, {Value::Vector3, Value::Color4, Value::SurfaceShader}, 3},
};

// Ties an input value to the names of its outputs, which cannot be derived from the channel count
// alone: Vector3 and Color3 both have three but name them differently.
struct Separation {
  Value in;
  // Entries beyond the given names are null pointers. No count is stored, because the builder
  // stops at channelsOf(in); the number of names must equal that value.
  const char *outputs[4];
};

// The position of a name is the channel it stands for, and the builder keeps this order in the
// parameter rows, so swapping two names would swap the outputs.
constexpr Separation kSeparations[] = {
    {Value::Vector2, {"outx", "outy"}},
    {Value::Vector3, {"outx", "outy", "outz"}},
    {Value::Color3, {"outr", "outg", "outb"}},
    {Value::Vector4, {"outx", "outy", "outz", "outw"}},
    {Value::Color4, {"outr", "outg", "outb", "outa"}},
};

// The lambda is evaluated during compilation because kChannel is constexpr, so each helper it
// calls must be usable in a constant expression. The order of the add calls is not the
// registration order; kTypes sets that.
constexpr auto kChannel = [] {
  // Capacities for types and parameter rows, and both are met exactly. Types: 35 swizzles + 25
  // conversions + 6 extracts + 8 combines + 5 separates = 79. Rows: 35 × 2 + 25 × 1 + 6 × 2 + 22 +
  // 21 = 150, where the combines take 16 + 6 and the separates 3 + 4 + 4 + 5 + 5.
  GeneratedTypes<79, 150> g;
  // Six inputs by six outputs make 36 pairs; Float to Float is skipped, which leaves 35.
  for (Value in : kSwizzled)
    for (Value out : kSwizzled)
      if (in != Value::Float || out != Value::Float)
        g.add({"ND_swizzle_", typeName(in), "_", typeName(out)}, CategorySet::Texture,
              {valueInput("in", in, Fill::Zero), String("channels", swizzleChannels(in, out))});

  // A conversion has a single `in` parameter, and its target shows in the name and the category
  // set alone. Nodes that end in SurfaceShader take the Plugin set, so they are not offered as
  // textures, while the others take the full Texture set.
  for (const Conversion &c : kConversions)
    for (size_t i = 0; i < c.count; ++i)
      g.add({"ND_convert_", typeName(c.in), "_", typeName(c.out[i])},
            c.out[i] == Value::SurfaceShader ? CategorySet::Plugin : CategorySet::Texture,
            {valueInput("in", c.in, Fill::Zero)});

  // extract_float reads its input as a color3.
  for (Value v : kSwizzled)
    g.add({"ND_extract_", typeName(v)}, CategorySet::Texture,
          {valueInput("in", v == Value::Float ? Value::Color3 : v, Fill::Zero), Int("index", 0)});

  // combine: single floats, or a three-component value (V, C) and a float (F).
  constexpr const char *kArity[] = {"", "", "2", "3", "4"};
  // Matched to channels by position, so in1 supplies the first component. Four names cover the
  // widest result.
  constexpr const char *kIns[] = {"in1", "in2", "in3", "in4"};
  // Covers the combines built purely from floats, one input per channel. Float is left out because
  // there would be nothing to combine.
  for (Value v : {Value::Vector2, Value::Vector3, Value::Color3, Value::Vector4, Value::Color4}) {
    ParamRow rows[4] = {};
    // Lies between 2 and 4 for the values in this loop, so the first two slots of kArity are never
    // read; they exist to let the count index the table directly.
    const int n = channelsOf(v);
    for (int i = 0; i < n; ++i)
      rows[i] = TextureFloat(kIns[i], 0.0f);
    // The span is cut to n, so unused rows are not passed on. For Color3, n is 3: the name becomes
    // ND_combine3_color3 with the rows in1, in2 and in3, and rows[3] stays out.
    g.add({"ND_combine", kArity[n], "_", typeName(v)}, CategorySet::Texture, std::span<const ParamRow>(rows, n));
  }
  // Shared by the three mixed combines below, so in1 of ND_combine2_color4CF is also declared
  // through Value::Vector3.
  auto triple = [](const char *name) { return valueInput(name, Value::Vector3, Fill::Zero); };
  // These names are spelled out because the loop's scheme cannot produce them: the digit counts
  // inputs, here two, and no longer equals the four channels of the result.
  g.add({"ND_combine2_vector4VV"}, CategorySet::Texture, {triple("in1"), triple("in2")});
  g.add({"ND_combine2_vector4VF"}, CategorySet::Texture, {triple("in1"), TextureFloat("in2", 0.0f)});
  g.add({"ND_combine2_color4CF"}, CategorySet::Texture, {triple("in1"), TextureFloat("in2", 0.0f)});

  // separate: the input, then one float output per channel.
  for (const Separation &s : kSeparations) {
    // Room for the input and at most four outputs. The input must stay in slot 0, as the outputs
    // are written from slot 1 on.
    ParamRow rows[5] = {valueInput("in", s.in, Fill::Zero)};
    const int n = channelsOf(s.in);
    for (int i = 0; i < n; ++i)
      rows[i + 1] = OutputTextureFloat(s.outputs[i]);
    // The length is n + 1 to include the input: Vector2 gives the three rows in, outx and outy.
    // The Color set is used for vector inputs too, so these nodes differ in category from the
    // other groups, which take Texture or, for SurfaceShader targets, Plugin.
    g.add({"ND_separate", kArity[n], "_", typeName(s.in)}, CategorySet::Color,
          std::span<const ParamRow>(rows, n + 1));
  }
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_swizzle_vector4_vector4 = kChannel.type("ND_swizzle_vector4_vector4", 0xF48F89E3ull);
// The string has to match the name composed in the builder letter for letter, input first and
// output second. constinit makes the build fail if the initialiser is not a constant expression,
// so these objects never depend on start-up order across sources.
constinit const TypeDesc ND_swizzle_vector4_vector3 = kChannel.type("ND_swizzle_vector4_vector3", 0x2E71B724ull);
constinit const TypeDesc ND_swizzle_vector4_vector2 = kChannel.type("ND_swizzle_vector4_vector2", 0x38D5356Bull);
constinit const TypeDesc ND_swizzle_vector4_color4 = kChannel.type("ND_swizzle_vector4_color4", 0x88635A26ull);
constinit const TypeDesc ND_swizzle_vector4_color3 = kChannel.type("ND_swizzle_vector4_color3", 0x7A08A245ull);
constinit const TypeDesc ND_swizzle_vector4_float = kChannel.type("ND_swizzle_vector4_float", 0xD68BD5FCull);
constinit const TypeDesc ND_swizzle_vector3_vector4 = kChannel.type("ND_swizzle_vector3_vector4", 0xD12D562Aull);
constinit const TypeDesc ND_swizzle_vector3_vector3 = kChannel.type("ND_swizzle_vector3_vector3", 0xBEA2541Dull);
constinit const TypeDesc ND_swizzle_vector3_vector2 = kChannel.type("ND_swizzle_vector3_vector2", 0x129B434Full);
constinit const TypeDesc ND_swizzle_vector3_color4 = kChannel.type("ND_swizzle_vector3_color4", 0x3620438Full);
constinit const TypeDesc ND_swizzle_vector3_color3 = kChannel.type("ND_swizzle_vector3_color3", 0x785902C7ull);
constinit const TypeDesc ND_swizzle_vector3_float = kChannel.type("ND_swizzle_vector3_float", 0x6AA7F9B6ull);
constinit const TypeDesc ND_swizzle_vector2_vector4 = kChannel.type("ND_swizzle_vector2_vector4", 0x5B4A94B6ull);
constinit const TypeDesc ND_swizzle_vector2_vector3 = kChannel.type("ND_swizzle_vector2_vector3", 0xE5CB05F6ull);
constinit const TypeDesc ND_swizzle_vector2_vector2 = kChannel.type("ND_swizzle_vector2_vector2", 0xC9D382C5ull);
constinit const TypeDesc ND_swizzle_vector2_color4 = kChannel.type("ND_swizzle_vector2_color4", 0x823BD0A1ull);
constinit const TypeDesc ND_swizzle_vector2_color3 = kChannel.type("ND_swizzle_vector2_color3", 0x658B4106ull);
// The ids are 64-bit literals although the values in this list fit in 32 bits. They are
// independent of the name and of the position, so reordering definitions leaves them unchanged.
constinit const TypeDesc ND_swizzle_vector2_float = kChannel.type("ND_swizzle_vector2_float", 0x004B9442ull);
constinit const TypeDesc ND_swizzle_color4_vector4 = kChannel.type("ND_swizzle_color4_vector4", 0xB411225Eull);
constinit const TypeDesc ND_swizzle_color4_vector3 = kChannel.type("ND_swizzle_color4_vector3", 0x19427889ull);
constinit const TypeDesc ND_swizzle_color4_vector2 = kChannel.type("ND_swizzle_color4_vector2", 0x33D7517Bull);
constinit const TypeDesc ND_swizzle_color4_color4 = kChannel.type("ND_swizzle_color4_color4", 0x93B0919Bull);
constinit const TypeDesc ND_swizzle_color4_color3 = kChannel.type("ND_swizzle_color4_color3", 0x7B77E745ull);
constinit const TypeDesc ND_swizzle_color4_float = kChannel.type("ND_swizzle_color4_float", 0x68FAF8E9ull);
constinit const TypeDesc ND_swizzle_color3_vector4 = kChannel.type("ND_swizzle_color3_vector4", 0xEDD39178ull);
constinit const TypeDesc ND_swizzle_color3_vector3 = kChannel.type("ND_swizzle_color3_vector3", 0xD25B3AC3ull);
constinit const TypeDesc ND_swizzle_color3_vector2 = kChannel.type("ND_swizzle_color3_vector2", 0xBD315B96ull);
constinit const TypeDesc ND_swizzle_color3_color4 = kChannel.type("ND_swizzle_color3_color4", 0xDD54ACCAull);
constinit const TypeDesc ND_swizzle_color3_color3 = kChannel.type("ND_swizzle_color3_color3", 0x1C14D441ull);
constinit const TypeDesc ND_swizzle_color3_float = kChannel.type("ND_swizzle_color3_float", 0x1E0FA710ull);
// The float input has five swizzles rather than six, since the builder skips Float to Float.
constinit const TypeDesc ND_swizzle_float_vector4 = kChannel.type("ND_swizzle_float_vector4", 0x24245AA9ull);
constinit const TypeDesc ND_swizzle_float_vector3 = kChannel.type("ND_swizzle_float_vector3", 0x37F30D8Full);
constinit const TypeDesc ND_swizzle_float_vector2 = kChannel.type("ND_swizzle_float_vector2", 0x8E963344ull);
constinit const TypeDesc ND_swizzle_float_color4 = kChannel.type("ND_swizzle_float_color4", 0x3AB617DCull);
constinit const TypeDesc ND_swizzle_float_color3 = kChannel.type("ND_swizzle_float_color3", 0xB0A69E23ull);
constinit const TypeDesc ND_convert_float_vector4 = kChannel.type("ND_convert_float_vector4", 0xB21FAA7Eull);
constinit const TypeDesc ND_convert_float_vector3 = kChannel.type("ND_convert_float_vector3", 0xB925EA3Full);
constinit const TypeDesc ND_convert_float_vector2 = kChannel.type("ND_convert_float_vector2", 0x5A459299ull);
constinit const TypeDesc ND_convert_float_color4 = kChannel.type("ND_convert_float_color4", 0x939D03E4ull);
constinit const TypeDesc ND_convert_float_color3 = kChannel.type("ND_convert_float_color3", 0x3EEE2053ull);
// Takes the Plugin set, unlike the five float conversions before it, because its output is
// SurfaceShader.
constinit const TypeDesc ND_convert_float_surfaceshader =
    kChannel.type("ND_convert_float_surfaceshader", 0x67570431ull);
constinit const TypeDesc ND_convert_integer_float = kChannel.type("ND_convert_integer_float", 0xEF9109E7ull);
constinit const TypeDesc ND_convert_integer_surfaceshader =
    kChannel.type("ND_convert_integer_surfaceshader", 0xA919F452ull);
constinit const TypeDesc ND_convert_boolean_float = kChannel.type("ND_convert_boolean_float", 0x56C2901Aull);
constinit const TypeDesc ND_convert_boolean_surfaceshader =
    kChannel.type("ND_convert_boolean_surfaceshader", 0xAF04B1D0ull);
constinit const TypeDesc ND_convert_color3_color4 = kChannel.type("ND_convert_color3_color4", 0x6F313D15ull);
constinit const TypeDesc ND_convert_color3_vector3 = kChannel.type("ND_convert_color3_vector3", 0xE9F8748Cull);
constinit const TypeDesc ND_convert_color3_surfaceshader =
    kChannel.type("ND_convert_color3_surfaceshader", 0xC4562331ull);
constinit const TypeDesc ND_convert_color4_color3 = kChannel.type("ND_convert_color4_color3", 0x191B10CCull);
constinit const TypeDesc ND_convert_color4_vector4 = kChannel.type("ND_convert_color4_vector4", 0x65BE1B2Cull);
constinit const TypeDesc ND_convert_color4_surfaceshader =
    kChannel.type("ND_convert_color4_surfaceshader", 0x36EBA684ull);
constinit const TypeDesc ND_convert_vector2_vector3 = kChannel.type("ND_convert_vector2_vector3", 0xA5BA9D42ull);
constinit const TypeDesc ND_convert_vector2_surfaceshader =
    kChannel.type("ND_convert_vector2_surfaceshader", 0x87166BEDull);
constinit const TypeDesc ND_convert_vector3_vector4 = kChannel.type("ND_convert_vector3_vector4", 0x7901E8C5ull);
constinit const TypeDesc ND_convert_vector3_vector2 = kChannel.type("ND_convert_vector3_vector2", 0x031589BEull);
constinit const TypeDesc ND_convert_vector3_color3 = kChannel.type("ND_convert_vector3_color3", 0x01C1138Bull);
constinit const TypeDesc ND_convert_vector3_surfaceshader =
    kChannel.type("ND_convert_vector3_surfaceshader", 0xDC5232FCull);
constinit const TypeDesc ND_convert_vector4_vector3 = kChannel.type("ND_convert_vector4_vector3", 0x4979E9A5ull);
constinit const TypeDesc ND_convert_vector4_color4 = kChannel.type("ND_convert_vector4_color4", 0x7B8D3342ull);
constinit const TypeDesc ND_convert_vector4_surfaceshader =
    kChannel.type("ND_convert_vector4_surfaceshader", 0xE1CC86A4ull);
constinit const TypeDesc ND_extract_vector4 = kChannel.type("ND_extract_vector4", 0x9CB023F7ull);
constinit const TypeDesc ND_extract_vector3 = kChannel.type("ND_extract_vector3", 0xAD77C97Full);
constinit const TypeDesc ND_extract_vector2 = kChannel.type("ND_extract_vector2", 0xB34810CDull);
constinit const TypeDesc ND_extract_color4 = kChannel.type("ND_extract_color4", 0x5C2C9A12ull);
constinit const TypeDesc ND_extract_color3 = kChannel.type("ND_extract_color3", 0x9EB2C2FAull);
// The name says float, yet its `in` parameter is a Color3; the special case sits in the extract
// loop.
constinit const TypeDesc ND_extract_float = kChannel.type("ND_extract_float", 0xA3344562ull);
constinit const TypeDesc ND_combine2_vector2 = kChannel.type("ND_combine2_vector2", 0x26F01901ull);
// The three mixed combines stand here among the other two-input nodes, although the builder adds
// them after the four-input ones. Lookup by name makes this difference harmless.
constinit const TypeDesc ND_combine2_vector4VV = kChannel.type("ND_combine2_vector4VV", 0xB86758FCull);
constinit const TypeDesc ND_combine2_vector4VF = kChannel.type("ND_combine2_vector4VF", 0x57CB08AEull);
constinit const TypeDesc ND_combine2_color4CF = kChannel.type("ND_combine2_color4CF", 0x577F7C9Aull);
constinit const TypeDesc ND_combine3_vector3 = kChannel.type("ND_combine3_vector3", 0x151D2272ull);
constinit const TypeDesc ND_combine3_color3 = kChannel.type("ND_combine3_color3", 0x5673D151ull);
constinit const TypeDesc ND_combine4_vector4 = kChannel.type("ND_combine4_vector4", 0xC66AF2C0ull);
constinit const TypeDesc ND_combine4_color4 = kChannel.type("ND_combine4_color4", 0x5CCC0621ull);
constinit const TypeDesc ND_separate2_vector2 = kChannel.type("ND_separate2_vector2", 0x96595D7Bull);
constinit const TypeDesc ND_separate3_vector3 = kChannel.type("ND_separate3_vector3", 0xE500BCB2ull);
constinit const TypeDesc ND_separate3_color3 = kChannel.type("ND_separate3_color3", 0xF6FB4480ull);
constinit const TypeDesc ND_separate4_vector4 = kChannel.type("ND_separate4_vector4", 0xBA023C6Bull);
constinit const TypeDesc ND_separate4_color4 = kChannel.type("ND_separate4_color4", 0xBFF59B89ull);

namespace {
// Holds pointers to the constants above in the order in which they are registered. Nothing derives
// this list from the builder, so a constant left out here still compiles and can be used by name
// but is absent from the table file. It follows the order of the definitions, and of the header.
const TypeDesc *const kTypes[] = {
    &ND_swizzle_vector4_vector4,
    &ND_swizzle_vector4_vector3,
    &ND_swizzle_vector4_vector2,
    &ND_swizzle_vector4_color4,
    &ND_swizzle_vector4_color3,
    &ND_swizzle_vector4_float,
    &ND_swizzle_vector3_vector4,
    &ND_swizzle_vector3_vector3,
    &ND_swizzle_vector3_vector2,
    &ND_swizzle_vector3_color4,
    &ND_swizzle_vector3_color3,
    &ND_swizzle_vector3_float,
    &ND_swizzle_vector2_vector4,
    &ND_swizzle_vector2_vector3,
    &ND_swizzle_vector2_vector2,
    &ND_swizzle_vector2_color4,
    &ND_swizzle_vector2_color3,
    &ND_swizzle_vector2_float,
    &ND_swizzle_color4_vector4,
    &ND_swizzle_color4_vector3,
    &ND_swizzle_color4_vector2,
    &ND_swizzle_color4_color4,
    &ND_swizzle_color4_color3,
    &ND_swizzle_color4_float,
    &ND_swizzle_color3_vector4,
    &ND_swizzle_color3_vector3,
    &ND_swizzle_color3_vector2,
    &ND_swizzle_color3_color4,
    &ND_swizzle_color3_color3,
    &ND_swizzle_color3_float,
    &ND_swizzle_float_vector4,
    &ND_swizzle_float_vector3,
    &ND_swizzle_float_vector2,
    &ND_swizzle_float_color4,
    &ND_swizzle_float_color3,
    &ND_convert_float_vector4,
    &ND_convert_float_vector3,
    &ND_convert_float_vector2,
    &ND_convert_float_color4,
    &ND_convert_float_color3,
    &ND_convert_float_surfaceshader,
    &ND_convert_integer_float,
    &ND_convert_integer_surfaceshader,
    &ND_convert_boolean_float,
    &ND_convert_boolean_surfaceshader,
    &ND_convert_color3_color4,
    &ND_convert_color3_vector3,
    &ND_convert_color3_surfaceshader,
    &ND_convert_color4_color3,
    &ND_convert_color4_vector4,
    &ND_convert_color4_surfaceshader,
    &ND_convert_vector2_vector3,
    &ND_convert_vector2_surfaceshader,
    &ND_convert_vector3_vector4,
    &ND_convert_vector3_vector2,
    &ND_convert_vector3_color3,
    &ND_convert_vector3_surfaceshader,
    &ND_convert_vector4_vector3,
    &ND_convert_vector4_color4,
    &ND_convert_vector4_surfaceshader,
    &ND_extract_vector4,
    &ND_extract_vector3,
    &ND_extract_vector2,
    &ND_extract_color4,
    &ND_extract_color3,
    &ND_extract_float,
    &ND_combine2_vector2,
    &ND_combine2_vector4VV,
    &ND_combine2_vector4VF,
    &ND_combine2_color4CF,
    &ND_combine3_vector3,
    &ND_combine3_color3,
    &ND_combine4_vector4,
    &ND_combine4_color4,
    &ND_separate2_vector2,
    &ND_separate3_vector3,
    &ND_separate3_color3,
    &ND_separate4_vector4,
    &ND_separate4_color4,
};
} // namespace

// Must come after kTypes, whose 79 entries it is given as an array. The string is the table's name
// and matches this source's base name.
constinit const TableFile kChannelNodeTypesFile = tableFile("ChannelNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
