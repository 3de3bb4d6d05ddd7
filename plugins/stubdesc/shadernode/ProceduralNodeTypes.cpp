/*
 * Builds the parameter rows of the noise, fractal, Worley, ramp and split nodes with loops at
 * compile time, then exposes each result as a named descriptor. The path runs from kProcedural,
 * which collects names and rows, through type(), which pairs a generated name with its class id,
 * to kTypes, which fixes the registration order, and finally to the exported table file. A new
 * node has to be carried through all of these steps and declared in the header as well. The loops
 * and kTypes use different orders, so the name is what links a definition to its generated rows.
 */
#include "shadernode/ProceduralNodeTypes.h"

#include <span>

#include "shadernode/GeneratedTypes.h"
#include "shadernode/ValueInputs.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {

// The noise and ramp loops both run over this list. One more non-float entry would add 3 x 2 = 6
// noise types and 5 ramp types, with 22 + 19 = 41 rows, so the totals given to GeneratedTypes
// would have to grow by 11 and 41.
constexpr Value kAllValues[] = {Value::Float,   Value::Color3,  Value::Color4,
                                Value::Vector2, Value::Vector3, Value::Vector4};

// Value inputs of the ramp and split nodes (zero values); the coordinate
// `texcoord` comes last.
struct Ramp {
  // Becomes the middle part of the type name: "ramplr" with a color3 value gives ND_ramplr_color3.
  const char *name;
  // Room for the four corners of ramp4. The two-value nodes leave the last two pointers null
  // through aggregate initialization, and the row loop relies on that to skip them.
  const char *values[4];
  bool center; ///< a split: `center` before the coordinate
};

// The order of the value names is the order of the rows, so swapping "valuel" and "valuer" would
// change the parameter layout of the node and not just this table.
constexpr Ramp kRamps[] = {
    {"ramplr", {"valuel", "valuer"}, false},
    {"ramptb", {"valuet", "valueb"}, false},
    {"ramp4", {"valuetl", "valuetr", "valuebl", "valuebr"}, false},
    {"splitlr", {"valuel", "valuer"}, true},
    {"splittb", {"valuet", "valueb"}, true},
};

// The lambda is called on the spot and its result is constexpr, so all of the generation happens
// in the compiler. An out-of-range write to a local array in here is a compile error, not a fault
// at run time.
constexpr auto kProcedural = [] {
  // The arguments are the totals of the add() calls below: types, then rows. Types: 33 noise and
  // fractal + 6 Worley + 30 ramp and split = 69. Rows: 11 x (3 + 3 + 5) = 121, plus 6 x 2 = 12,
  // plus 6 x (3 + 3 + 5 + 4 + 4) = 114, which makes 247. Recount both when a node or a row is
  // added.
  GeneratedTypes<69, 247> g;

  // Noise and fractal: `amplitude` is the unit value, a single float in the
  // FA types (and in the float types, where the two coincide).
  for (Value v : kAllValues) {
    for (bool fa : {false, true}) {
      // A float amplitude is already a single float, so an FA form would repeat the same rows
      // under a second name. Skipping it leaves 6 + 5 = 11 types per node instead of 12.
      if (fa && v == Value::Float)
        continue;
      // Built once per pass and shared by the three nodes below, so their amplitudes cannot drift
      // apart.
      const ParamRow amplitude = fa ? TextureFloat("amplitude", 1.0f) : valueInput("amplitude", v, Fill::Unit);
      const char *suffix = fa ? "FA" : "";
      // The name parts are joined in order: Color3 with the FA suffix gives ND_noise2d_color3FA.
      // The coordinate is the last row and carries no default.
      g.add({"ND_noise2d_", typeName(v), suffix}, CategorySet::Texture,
            {amplitude, TextureFloat("pivot", 0.0f), TextureNoDefault("texcoord")});
      // Differs from the 2D form just in the name and in reading `position` where that one reads
      // `texcoord`.
      g.add({"ND_noise3d_", typeName(v), suffix}, CategorySet::Texture,
            {amplitude, TextureFloat("pivot", 0.0f), TextureNoDefault("position")});
      // Has no pivot. Its three own parameters sit between amplitude and coordinate, for five
      // rows, and `octaves` is the one integer among them.
      g.add({"ND_fractal3d_", typeName(v), suffix}, CategorySet::Texture,
            {amplitude, Int("octaves", 3), TextureFloat("lacunarity", 2.0f), TextureFloat("diminish", 0.5f),
             TextureNoDefault("position")});
    }
  }

  // Worley noise: the value type shows in the name only; the coordinate first.
  for (Value v : {Value::Float, Value::Vector2, Value::Vector3}) {
    // There are no color or vector4 forms. The rows do not depend on v, so the three types of this
    // node have identical parameters.
    g.add({"ND_worleynoise2d_", typeName(v)}, CategorySet::Texture,
          {TextureNoDefault("texcoord"), TextureFloat("jitter", 1.0f)});
    g.add({"ND_worleynoise3d_", typeName(v)}, CategorySet::Texture,
          {TextureNoDefault("position"), TextureFloat("jitter", 1.0f)});
  }

  // Here the node is the outer loop and the value type the inner one, so all six forms of a ramp
  // are generated together. The noise loop above nests the other way round.
  for (const Ramp &ramp : kRamps) {
    for (Value v : kAllValues) {
      // Six slots cover the largest case the Ramp struct can express: four values, a center and a
      // coordinate. The entries in use need fewer: ramp4 fills 4 + 1 = 5 and a split 2 + 1 + 1 =
      // 4.
      ParamRow rows[6] = {};
      size_t n = 0;
      // Walks all four slots and packs the non-null names to the front, so n counts just the rows
      // written.
      for (const char *value : ramp.values)
        if (value)
          rows[n++] = valueInput(value, v, Fill::Zero);
      // Splits take one float for the dividing position, whatever the value type. The default of
      // 0.5 is the middle of a 0 to 1 coordinate.
      if (ramp.center)
        rows[n++] = TextureFloat("center", 0.5f);
      rows[n++] = TextureNoDefault("texcoord");
      // Passes just the first n rows, since the tail of the array is still empty. For
      // ND_splitlr_float that is valuel, valuer, center and texcoord, so n is 4.
      g.add({"ND_", ramp.name, "_", typeName(v)}, CategorySet::Texture, std::span<const ParamRow>(rows, n));
    }
  }
  return g.finish();
}();

} // namespace

// The types, with their frozen class ids.
constinit const TypeDesc ND_noise2d_float = kProcedural.type("ND_noise2d_float", 0x60AFF053ull);
// No index is passed to type(), so the string must match a generated name exactly. The id is a
// literal that does not depend on position, which lets definitions be added or moved without
// changing the ids of the others.
constinit const TypeDesc ND_noise2d_color3 = kProcedural.type("ND_noise2d_color3", 0x240475BEull);
constinit const TypeDesc ND_noise2d_color3FA = kProcedural.type("ND_noise2d_color3FA", 0x230C455Aull);
constinit const TypeDesc ND_noise2d_color4 = kProcedural.type("ND_noise2d_color4", 0x8607892Aull);
constinit const TypeDesc ND_noise2d_color4FA = kProcedural.type("ND_noise2d_color4FA", 0xE66313D1ull);
constinit const TypeDesc ND_noise2d_vector2 = kProcedural.type("ND_noise2d_vector2", 0xF72CCEC4ull);
constinit const TypeDesc ND_noise2d_vector2FA = kProcedural.type("ND_noise2d_vector2FA", 0x9F41DA10ull);
constinit const TypeDesc ND_noise2d_vector3 = kProcedural.type("ND_noise2d_vector3", 0x484BE68Full);
constinit const TypeDesc ND_noise2d_vector3FA = kProcedural.type("ND_noise2d_vector3FA", 0x61E6BBECull);
constinit const TypeDesc ND_noise2d_vector4 = kProcedural.type("ND_noise2d_vector4", 0x498AEB99ull);
constinit const TypeDesc ND_noise2d_vector4FA = kProcedural.type("ND_noise2d_vector4FA", 0xE7F8885Bull);
constinit const TypeDesc ND_noise3d_float = kProcedural.type("ND_noise3d_float", 0xCC1C35DEull);
constinit const TypeDesc ND_noise3d_color3 = kProcedural.type("ND_noise3d_color3", 0x977DE7E7ull);
constinit const TypeDesc ND_noise3d_color3FA = kProcedural.type("ND_noise3d_color3FA", 0xB6CD792Eull);
constinit const TypeDesc ND_noise3d_color4 = kProcedural.type("ND_noise3d_color4", 0xE7C18BBEull);
constinit const TypeDesc ND_noise3d_color4FA = kProcedural.type("ND_noise3d_color4FA", 0xA5B4DF6Dull);
constinit const TypeDesc ND_noise3d_vector2 = kProcedural.type("ND_noise3d_vector2", 0x7BD931A9ull);
constinit const TypeDesc ND_noise3d_vector2FA = kProcedural.type("ND_noise3d_vector2FA", 0x407B3A98ull);
constinit const TypeDesc ND_noise3d_vector3 = kProcedural.type("ND_noise3d_vector3", 0xC153B3C7ull);
constinit const TypeDesc ND_noise3d_vector3FA = kProcedural.type("ND_noise3d_vector3FA", 0x9763C3C6ull);
constinit const TypeDesc ND_noise3d_vector4 = kProcedural.type("ND_noise3d_vector4", 0x478EEA41ull);
constinit const TypeDesc ND_noise3d_vector4FA = kProcedural.type("ND_noise3d_vector4FA", 0xEA15AE37ull);
constinit const TypeDesc ND_fractal3d_float = kProcedural.type("ND_fractal3d_float", 0x0E8BDB26ull);
constinit const TypeDesc ND_fractal3d_color3 = kProcedural.type("ND_fractal3d_color3", 0x553C98E3ull);
constinit const TypeDesc ND_fractal3d_color3FA = kProcedural.type("ND_fractal3d_color3FA", 0x84557473ull);
constinit const TypeDesc ND_fractal3d_color4 = kProcedural.type("ND_fractal3d_color4", 0xA5A1E58Full);
constinit const TypeDesc ND_fractal3d_color4FA = kProcedural.type("ND_fractal3d_color4FA", 0x009491EFull);
constinit const TypeDesc ND_fractal3d_vector2 = kProcedural.type("ND_fractal3d_vector2", 0xA6A77495ull);
constinit const TypeDesc ND_fractal3d_vector2FA = kProcedural.type("ND_fractal3d_vector2FA", 0x6553371Aull);
constinit const TypeDesc ND_fractal3d_vector3 = kProcedural.type("ND_fractal3d_vector3", 0x0AD9B046ull);
constinit const TypeDesc ND_fractal3d_vector3FA = kProcedural.type("ND_fractal3d_vector3FA", 0x84713ACAull);
constinit const TypeDesc ND_fractal3d_vector4 = kProcedural.type("ND_fractal3d_vector4", 0x521BEC11ull);
constinit const TypeDesc ND_fractal3d_vector4FA = kProcedural.type("ND_fractal3d_vector4FA", 0x8136F402ull);
// Six types, with float, vector2 and vector3 forms for each of the 2D and 3D nodes. They follow
// the coordinate-first row order.
constinit const TypeDesc ND_worleynoise2d_float = kProcedural.type("ND_worleynoise2d_float", 0x23B74D16ull);
constinit const TypeDesc ND_worleynoise2d_vector2 = kProcedural.type("ND_worleynoise2d_vector2", 0x93E42784ull);
constinit const TypeDesc ND_worleynoise2d_vector3 = kProcedural.type("ND_worleynoise2d_vector3", 0x4F4B6315ull);
constinit const TypeDesc ND_worleynoise3d_float = kProcedural.type("ND_worleynoise3d_float", 0xAC4C92B0ull);
constinit const TypeDesc ND_worleynoise3d_vector2 = kProcedural.type("ND_worleynoise3d_vector2", 0x7EA3B704ull);
constinit const TypeDesc ND_worleynoise3d_vector3 = kProcedural.type("ND_worleynoise3d_vector3", 0x1FA534C2ull);
// From here on each ramp or split has six forms and no FA ones, because its value inputs always
// have the full value type.
constinit const TypeDesc ND_ramplr_float = kProcedural.type("ND_ramplr_float", 0xEACD96CEull);
constinit const TypeDesc ND_ramplr_color3 = kProcedural.type("ND_ramplr_color3", 0xD0597923ull);
constinit const TypeDesc ND_ramplr_color4 = kProcedural.type("ND_ramplr_color4", 0x9031FB61ull);
constinit const TypeDesc ND_ramplr_vector2 = kProcedural.type("ND_ramplr_vector2", 0x26AF9969ull);
constinit const TypeDesc ND_ramplr_vector3 = kProcedural.type("ND_ramplr_vector3", 0xA58740D6ull);
constinit const TypeDesc ND_ramplr_vector4 = kProcedural.type("ND_ramplr_vector4", 0xDEA07A8Full);
constinit const TypeDesc ND_ramptb_float = kProcedural.type("ND_ramptb_float", 0x6DE8D786ull);
constinit const TypeDesc ND_ramptb_color3 = kProcedural.type("ND_ramptb_color3", 0xDC6863A4ull);
constinit const TypeDesc ND_ramptb_color4 = kProcedural.type("ND_ramptb_color4", 0xD4647E9Aull);
constinit const TypeDesc ND_ramptb_vector2 = kProcedural.type("ND_ramptb_vector2", 0xA7E993CDull);
constinit const TypeDesc ND_ramptb_vector3 = kProcedural.type("ND_ramptb_vector3", 0xBCA44F0Aull);
constinit const TypeDesc ND_ramptb_vector4 = kProcedural.type("ND_ramptb_vector4", 0xFD2CA360ull);
constinit const TypeDesc ND_ramp4_float = kProcedural.type("ND_ramp4_float", 0x3992CC1Eull);
constinit const TypeDesc ND_ramp4_color3 = kProcedural.type("ND_ramp4_color3", 0xBA25C4E5ull);
constinit const TypeDesc ND_ramp4_color4 = kProcedural.type("ND_ramp4_color4", 0x6262BE12ull);
constinit const TypeDesc ND_ramp4_vector2 = kProcedural.type("ND_ramp4_vector2", 0x149CA5F1ull);
constinit const TypeDesc ND_ramp4_vector3 = kProcedural.type("ND_ramp4_vector3", 0x4924926Aull);
constinit const TypeDesc ND_ramp4_vector4 = kProcedural.type("ND_ramp4_vector4", 0x3C655184ull);
constinit const TypeDesc ND_splitlr_float = kProcedural.type("ND_splitlr_float", 0x554BB10Cull);
constinit const TypeDesc ND_splitlr_color3 = kProcedural.type("ND_splitlr_color3", 0xD45CD3FFull);
constinit const TypeDesc ND_splitlr_color4 = kProcedural.type("ND_splitlr_color4", 0x1437374Bull);
constinit const TypeDesc ND_splitlr_vector2 = kProcedural.type("ND_splitlr_vector2", 0xB56256DDull);
constinit const TypeDesc ND_splitlr_vector3 = kProcedural.type("ND_splitlr_vector3", 0x5CA0940Eull);
constinit const TypeDesc ND_splitlr_vector4 = kProcedural.type("ND_splitlr_vector4", 0x78F83513ull);
constinit const TypeDesc ND_splittb_float = kProcedural.type("ND_splittb_float", 0x0C9B3BCCull);
constinit const TypeDesc ND_splittb_color3 = kProcedural.type("ND_splittb_color3", 0xABA5AAD3ull);
constinit const TypeDesc ND_splittb_color4 = kProcedural.type("ND_splittb_color4", 0x562E7076ull);
constinit const TypeDesc ND_splittb_vector2 = kProcedural.type("ND_splittb_vector2", 0xBB4BFC82ull);
constinit const TypeDesc ND_splittb_vector3 = kProcedural.type("ND_splittb_vector3", 0xF1CB569Dull);
constinit const TypeDesc ND_splittb_vector4 = kProcedural.type("ND_splittb_vector4", 0xE944EBD8ull);

namespace {
// Sets the registration order: all of noise2d, then noise3d, then fractal3d, while the generator
// interleaves the three for each value type. A type left out of this list is still defined but is
// not part of the table file. The unnamed namespace keeps the name kTypes from clashing with the
// array of the same name in ShadingNodeTypes.cpp.
const TypeDesc *const kTypes[] = {
    &ND_noise2d_float,
    &ND_noise2d_color3,
    &ND_noise2d_color3FA,
    &ND_noise2d_color4,
    &ND_noise2d_color4FA,
    &ND_noise2d_vector2,
    &ND_noise2d_vector2FA,
    &ND_noise2d_vector3,
    &ND_noise2d_vector3FA,
    &ND_noise2d_vector4,
    &ND_noise2d_vector4FA,
    &ND_noise3d_float,
    &ND_noise3d_color3,
    &ND_noise3d_color3FA,
    &ND_noise3d_color4,
    &ND_noise3d_color4FA,
    &ND_noise3d_vector2,
    &ND_noise3d_vector2FA,
    &ND_noise3d_vector3,
    &ND_noise3d_vector3FA,
    &ND_noise3d_vector4,
    &ND_noise3d_vector4FA,
    &ND_fractal3d_float,
    &ND_fractal3d_color3,
    &ND_fractal3d_color3FA,
    &ND_fractal3d_color4,
    &ND_fractal3d_color4FA,
    &ND_fractal3d_vector2,
    &ND_fractal3d_vector2FA,
    &ND_fractal3d_vector3,
    &ND_fractal3d_vector3FA,
    &ND_fractal3d_vector4,
    &ND_fractal3d_vector4FA,
    &ND_worleynoise2d_float,
    &ND_worleynoise2d_vector2,
    &ND_worleynoise2d_vector3,
    &ND_worleynoise3d_float,
    &ND_worleynoise3d_vector2,
    &ND_worleynoise3d_vector3,
    &ND_ramplr_float,
    &ND_ramplr_color3,
    &ND_ramplr_color4,
    &ND_ramplr_vector2,
    &ND_ramplr_vector3,
    &ND_ramplr_vector4,
    &ND_ramptb_float,
    &ND_ramptb_color3,
    &ND_ramptb_color4,
    &ND_ramptb_vector2,
    &ND_ramptb_vector3,
    &ND_ramptb_vector4,
    &ND_ramp4_float,
    &ND_ramp4_color3,
    &ND_ramp4_color4,
    &ND_ramp4_vector2,
    &ND_ramp4_vector3,
    &ND_ramp4_vector4,
    &ND_splitlr_float,
    &ND_splitlr_color3,
    &ND_splitlr_color4,
    &ND_splitlr_vector2,
    &ND_splitlr_vector3,
    &ND_splitlr_vector4,
    &ND_splittb_float,
    &ND_splittb_color3,
    &ND_splittb_color4,
    &ND_splittb_vector2,
    &ND_splittb_vector3,
    &ND_splittb_vector4,
};
} // namespace

// constinit makes the compiler reject any initializer that would need to run at startup, so code
// in other files can use the table during its own static initialization. The extern declaration in
// the header gives this const object external linkage.
constinit const TableFile kProceduralNodeTypesFile = tableFile("ProceduralNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
