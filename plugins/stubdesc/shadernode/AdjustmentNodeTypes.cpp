/*
 * Builds at compile time the descriptors of shader nodes that reshape a value or colour, each
 * pairing a node name with a fixed id, a category set and a table of input rows with their
 * defaults. Data moves one way: row tables go into `describe`, the addresses of the resulting
 * descriptors go into `kTypes`, and that list becomes the exported table file. Types with
 * identical inputs share a row table, so one edit there can change several nodes. No shading
 * arithmetic happens here; the rows state only input names, kinds and defaults. A new type needs a
 * declaration in the header, a definition and an entry in `kTypes`.
 */
#include "shadernode/AdjustmentNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
// The defaults map 0..1 onto itself, so under the usual remap formula an untouched node returns
// its input: 0.25 gives 0 + (0.25 - 0) * (1 - 0) / (1 - 0) = 0.25. Keeping the `inhigh` default
// different from `inlow` also keeps that divisor away from zero.
constexpr ParamRow kRemapFloatRows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
};
// A texture default takes four numbers even for a three-component type. The fourth is 1 in each of
// these rows, low and high alike, so it says nothing about the range. The vector3 type uses this
// table too.
constexpr ParamRow kRemapColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("outhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
};
// Here the fourth number is a real component, so it follows the other three: 0 for `in` and the
// low ends, 1 for the high ends. That is the whole difference from the color3 table, and the
// reason the two cannot be merged.
constexpr ParamRow kRemapColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("inhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("outhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
};
// Only the first two numbers belong to the value; the rest are held at 0 and 1. A high end is
// therefore {1, 1, 0, 1}, where the color3 table has {1, 1, 1, 1}, so this type needs a table of
// its own.
constexpr ParamRow kRemapVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inhigh", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("outhigh", {1.0f, 1.0f, 0.0f, 1.0f}),
};
// In the `FA` forms `in` keeps its full type, while each limit is a single float for all
// components. With no per-component limits left, color3, vector3 and vector2 have the same
// defaults and share this table.
constexpr ParamRow kRemapColor3FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
};
// Separate from the color3 `FA` table only because the fourth number of `in` is 0 here and 1
// there; the float rows are the same.
constexpr ParamRow kRemapColor4FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
};
// The limits are called `low` and `high`, not `inlow` and `inhigh` as in remap, and there is no
// output range. Unlike remap, the defaults do not pass the input through: with the usual curve 3t²
// - 2t³, an input of 0.25 gives 0.1875 - 0.03125 = 0.15625.
constexpr ParamRow kSmoothstepFloatRows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("low", 0.0f),
    TextureFloat("high", 1.0f),
};
constexpr ParamRow kSmoothstepColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("low", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("high", {1.0f, 1.0f, 1.0f, 1.0f}),
};
constexpr ParamRow kSmoothstepColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("low", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("high", {1.0f, 1.0f, 1.0f, 1.0f}),
};
// Follows the vector2 rule used for remap: the unused third number stays 0 even in `high`, so the
// color3 table would not match.
constexpr ParamRow kSmoothstepVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("low", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("high", {1.0f, 1.0f, 0.0f, 1.0f}),
};
// Shared by the color3, vector3 and vector2 `FA` types, whose `in` default is the same {0, 0, 0,
// 1}.
constexpr ParamRow kSmoothstepColor3FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("low", 0.0f),
    TextureFloat("high", 1.0f),
};
constexpr ParamRow kSmoothstepColor4FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("low", 0.0f),
    TextureFloat("high", 1.0f),
};
// An `amount` of 1 is neutral. With the usual formula (in - pivot) * amount + pivot, an input of
// 0.8 stays (0.8 - 0.5) * 1 + 0.5 = 0.8, while an amount of 2 would move it to 1.1. The pivot of
// 0.5 is the value that stays put whatever the amount.
constexpr ParamRow kContrastFloatRows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("amount", 1.0f),
    TextureFloat("pivot", 0.5f),
};
// The fourth number of `pivot` is 1, not 0.5, because it is not one of the three components being
// adjusted.
constexpr ParamRow kContrastColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("amount", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("pivot", {0.5f, 0.5f, 0.5f, 1.0f}),
};
// All four components are adjusted here, so `pivot` is 0.5 in the fourth as well, unlike in the
// color3 table.
constexpr ParamRow kContrastColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("amount", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("pivot", {0.5f, 0.5f, 0.5f, 0.5f}),
};
constexpr ParamRow kContrastVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("amount", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("pivot", {0.5f, 0.5f, 0.0f, 1.0f}),
};
constexpr ParamRow kContrastColor3FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("amount", 1.0f),
    TextureFloat("pivot", 0.5f),
};
constexpr ParamRow kContrastColor4FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("amount", 1.0f),
    TextureFloat("pivot", 0.5f),
};
// Has the remap inputs plus `gamma`, placed between the input and output limits, and a `doclamp`
// switch. The defaults are neutral together: both ranges are 0..1, a gamma of 1 leaves the curve
// straight, and 0 leaves clamping off.
constexpr ParamRow kRangeFloatRows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("gamma", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
    Int("doclamp", 0),
};
// `doclamp` stays one integer in the multi-component forms too, so clamping is switched for the
// whole value and not per component.
constexpr ParamRow kRangeColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("gamma", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("outhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Int("doclamp", 0),
};
constexpr ParamRow kRangeColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("inhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("gamma", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("outhigh", {1.0f, 1.0f, 1.0f, 1.0f}),
    Int("doclamp", 0),
};
constexpr ParamRow kRangeVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("inhigh", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("gamma", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("outlow", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("outhigh", {1.0f, 1.0f, 0.0f, 1.0f}),
    Int("doclamp", 0),
};
// `gamma` becomes a single float along with the four limits, so one curve applies to each
// component of `in`.
constexpr ParamRow kRangeColor3FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("gamma", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
    Int("doclamp", 0),
};
constexpr ParamRow kRangeColor4FARows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("inlow", 0.0f),
    TextureFloat("inhigh", 1.0f),
    TextureFloat("gamma", 1.0f),
    TextureFloat("outlow", 0.0f),
    TextureFloat("outhigh", 1.0f),
    Int("doclamp", 0),
};
// The three weights add up to 1 (0.272 + 0.674 + 0.054), so a weighted sum leaves a grey
// unchanged: 0.5 in all three channels gives 0.5. Keep that sum if the weights are edited, and
// change the luminance color4 and saturate tables with them, since each holds its own copy.
constexpr ParamRow kLuminanceColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("lumacoeffs", {0.272f, 0.674f, 0.054f, 1.0f}),
};
// Only the `in` default differs from the color3 table. The weights still cover three channels, so
// their fourth number stays 1 and is not part of the sum.
constexpr ParamRow kLuminanceColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("lumacoeffs", {0.272f, 0.674f, 0.054f, 1.0f}),
};
// An `amount` of 1 is neutral in the usual blend between the grey of the weighted sum and the
// input colour; 0 would leave only the grey.
constexpr ParamRow kSaturateColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("amount", 1.0f),
    Texture("lumacoeffs", {0.272f, 0.674f, 0.054f, 1.0f}),
};
// Both directions of the conversion, RGB to HSV and back, take this one input, so the hsvtorgb
// types use this table and its color4 counterpart as well.
constexpr ParamRow kRgbtohsvColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
};
constexpr ParamRow kRgbtohsvColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// `amount` holds one adjustment per HSV channel, not a colour. Its neutral value mixes 0 and 1
// because hue is shifted by adding, while saturation and value are scaled by multiplying.
constexpr ParamRow kHsvadjustColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("amount", {0.0f, 1.0f, 1.0f, 1.0f}),
};
constexpr ParamRow kHsvadjustColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("amount", {0.0f, 1.0f, 1.0f, 1.0f}),
};
} // namespace

// `constinit` makes the compiler reject a descriptor that cannot be built at compile time, so
// start-up code in another source file can never see one half initialised. The id is a literal and
// is not computed from the name here, so changing one leaves the other as it was.
constinit const TypeDesc ND_remap_float =
    describe("ND_remap_float", 0x57294060ull, CategorySet::Texture, rowsOf(kRemapFloatRows));
constinit const TypeDesc ND_remap_color3 =
    describe("ND_remap_color3", 0xF207C7C3ull, CategorySet::Texture, rowsOf(kRemapColor3Rows));
// Reuses the color3 rows: the two types differ in name and id only. To give vector3 a default of
// its own, add a table first, or color3 changes with it.
constinit const TypeDesc ND_remap_vector3 =
    describe("ND_remap_vector3", 0xEA95EAFDull, CategorySet::Texture, rowsOf(kRemapColor3Rows));
constinit const TypeDesc ND_remap_color4 =
    describe("ND_remap_color4", 0x2F4166B9ull, CategorySet::Texture, rowsOf(kRemapColor4Rows));
constinit const TypeDesc ND_remap_vector4 =
    describe("ND_remap_vector4", 0xABC65D43ull, CategorySet::Texture, rowsOf(kRemapColor4Rows));
constinit const TypeDesc ND_remap_vector2 =
    describe("ND_remap_vector2", 0xF1EA5939ull, CategorySet::Texture, rowsOf(kRemapVector2Rows));
constinit const TypeDesc ND_remap_color3FA =
    describe("ND_remap_color3FA", 0x1A342548ull, CategorySet::Texture, rowsOf(kRemapColor3FARows));
constinit const TypeDesc ND_remap_vector3FA =
    describe("ND_remap_vector3FA", 0x26625160ull, CategorySet::Texture, rowsOf(kRemapColor3FARows));
// Takes the color3 `FA` rows, not the vector2 ones, because its limits are single floats and its
// `in` default is the same as that of color3.
constinit const TypeDesc ND_remap_vector2FA =
    describe("ND_remap_vector2FA", 0x30AE6763ull, CategorySet::Texture, rowsOf(kRemapColor3FARows));
constinit const TypeDesc ND_remap_color4FA =
    describe("ND_remap_color4FA", 0xE5FB918Aull, CategorySet::Texture, rowsOf(kRemapColor4FARows));
constinit const TypeDesc ND_remap_vector4FA =
    describe("ND_remap_vector4FA", 0xB03A22FCull, CategorySet::Texture, rowsOf(kRemapColor4FARows));
constinit const TypeDesc ND_smoothstep_float =
    describe("ND_smoothstep_float", 0xB2A8BE93ull, CategorySet::Texture, rowsOf(kSmoothstepFloatRows));
constinit const TypeDesc ND_smoothstep_color3 =
    describe("ND_smoothstep_color3", 0xBF72454Bull, CategorySet::Texture, rowsOf(kSmoothstepColor3Rows));
constinit const TypeDesc ND_smoothstep_vector3 =
    describe("ND_smoothstep_vector3", 0x5C6AD992ull, CategorySet::Texture, rowsOf(kSmoothstepColor3Rows));
constinit const TypeDesc ND_smoothstep_color4 =
    describe("ND_smoothstep_color4", 0x51B29AFFull, CategorySet::Texture, rowsOf(kSmoothstepColor4Rows));
constinit const TypeDesc ND_smoothstep_vector4 =
    describe("ND_smoothstep_vector4", 0x3EA609C9ull, CategorySet::Texture, rowsOf(kSmoothstepColor4Rows));
constinit const TypeDesc ND_smoothstep_vector2 =
    describe("ND_smoothstep_vector2", 0x1A064AD3ull, CategorySet::Texture, rowsOf(kSmoothstepVector2Rows));
constinit const TypeDesc ND_smoothstep_color3FA =
    describe("ND_smoothstep_color3FA", 0x6E4DF627ull, CategorySet::Texture, rowsOf(kSmoothstepColor3FARows));
constinit const TypeDesc ND_smoothstep_vector3FA =
    describe("ND_smoothstep_vector3FA", 0x27571ED6ull, CategorySet::Texture, rowsOf(kSmoothstepColor3FARows));
constinit const TypeDesc ND_smoothstep_vector2FA =
    describe("ND_smoothstep_vector2FA", 0x7F416BE7ull, CategorySet::Texture, rowsOf(kSmoothstepColor3FARows));
constinit const TypeDesc ND_smoothstep_color4FA =
    describe("ND_smoothstep_color4FA", 0x81C1B519ull, CategorySet::Texture, rowsOf(kSmoothstepColor4FARows));
constinit const TypeDesc ND_smoothstep_vector4FA =
    describe("ND_smoothstep_vector4FA", 0xAB2546F2ull, CategorySet::Texture, rowsOf(kSmoothstepColor4FARows));
constinit const TypeDesc ND_contrast_float =
    describe("ND_contrast_float", 0x773E9686ull, CategorySet::Texture, rowsOf(kContrastFloatRows));
constinit const TypeDesc ND_contrast_color3 =
    describe("ND_contrast_color3", 0x3A5577A5ull, CategorySet::Texture, rowsOf(kContrastColor3Rows));
constinit const TypeDesc ND_contrast_vector3 =
    describe("ND_contrast_vector3", 0x73728569ull, CategorySet::Texture, rowsOf(kContrastColor3Rows));
constinit const TypeDesc ND_contrast_color4 =
    describe("ND_contrast_color4", 0xEFBC7C04ull, CategorySet::Texture, rowsOf(kContrastColor4Rows));
constinit const TypeDesc ND_contrast_vector4 =
    describe("ND_contrast_vector4", 0x01C9133Cull, CategorySet::Texture, rowsOf(kContrastColor4Rows));
constinit const TypeDesc ND_contrast_vector2 =
    describe("ND_contrast_vector2", 0xD87934E2ull, CategorySet::Texture, rowsOf(kContrastVector2Rows));
constinit const TypeDesc ND_contrast_color3FA =
    describe("ND_contrast_color3FA", 0xE60EAE2Full, CategorySet::Texture, rowsOf(kContrastColor3FARows));
constinit const TypeDesc ND_contrast_vector3FA =
    describe("ND_contrast_vector3FA", 0x8E999BE6ull, CategorySet::Texture, rowsOf(kContrastColor3FARows));
constinit const TypeDesc ND_contrast_vector2FA =
    describe("ND_contrast_vector2FA", 0x133B193Full, CategorySet::Texture, rowsOf(kContrastColor3FARows));
constinit const TypeDesc ND_contrast_color4FA =
    describe("ND_contrast_color4FA", 0xBBD58937ull, CategorySet::Texture, rowsOf(kContrastColor4FARows));
constinit const TypeDesc ND_contrast_vector4FA =
    describe("ND_contrast_vector4FA", 0xACBC8A12ull, CategorySet::Texture, rowsOf(kContrastColor4FARows));
// The range types follow the same sharing as remap, smoothstep and contrast: six full-type nodes
// drawn from four tables, then five `FA` nodes drawn from two.
constinit const TypeDesc ND_range_float =
    describe("ND_range_float", 0x21B8D5C0ull, CategorySet::Texture, rowsOf(kRangeFloatRows));
constinit const TypeDesc ND_range_color3 =
    describe("ND_range_color3", 0x43F243C7ull, CategorySet::Texture, rowsOf(kRangeColor3Rows));
constinit const TypeDesc ND_range_vector3 =
    describe("ND_range_vector3", 0xEA30CE1Eull, CategorySet::Texture, rowsOf(kRangeColor3Rows));
constinit const TypeDesc ND_range_color4 =
    describe("ND_range_color4", 0x4F8BBAE5ull, CategorySet::Texture, rowsOf(kRangeColor4Rows));
constinit const TypeDesc ND_range_vector4 =
    describe("ND_range_vector4", 0x7B231CA3ull, CategorySet::Texture, rowsOf(kRangeColor4Rows));
constinit const TypeDesc ND_range_vector2 =
    describe("ND_range_vector2", 0x2876229Bull, CategorySet::Texture, rowsOf(kRangeVector2Rows));
constinit const TypeDesc ND_range_color3FA =
    describe("ND_range_color3FA", 0x54BAB089ull, CategorySet::Texture, rowsOf(kRangeColor3FARows));
constinit const TypeDesc ND_range_vector3FA =
    describe("ND_range_vector3FA", 0xA93194A7ull, CategorySet::Texture, rowsOf(kRangeColor3FARows));
constinit const TypeDesc ND_range_vector2FA =
    describe("ND_range_vector2FA", 0x60101F53ull, CategorySet::Texture, rowsOf(kRangeColor3FARows));
constinit const TypeDesc ND_range_color4FA =
    describe("ND_range_color4FA", 0x0FB687FDull, CategorySet::Texture, rowsOf(kRangeColor4FARows));
constinit const TypeDesc ND_range_vector4FA =
    describe("ND_range_vector4FA", 0x50A2D4F3ull, CategorySet::Texture, rowsOf(kRangeColor4FARows));
constinit const TypeDesc ND_luminance_color3 =
    describe("ND_luminance_color3", 0xE78B419Aull, CategorySet::Texture, rowsOf(kLuminanceColor3Rows));
constinit const TypeDesc ND_luminance_color4 =
    describe("ND_luminance_color4", 0x919BC151ull, CategorySet::Texture, rowsOf(kLuminanceColor4Rows));
// The one saturate type; it has no color4 form here, unlike luminance and the HSV nodes.
constinit const TypeDesc ND_saturate_color3 =
    describe("ND_saturate_color3", 0x0BD4F314ull, CategorySet::Texture, rowsOf(kSaturateColor3Rows));
constinit const TypeDesc ND_rgbtohsv_color3 =
    describe("ND_rgbtohsv_color3", 0xC28F622Full, CategorySet::Texture, rowsOf(kRgbtohsvColor3Rows));
constinit const TypeDesc ND_rgbtohsv_color4 =
    describe("ND_rgbtohsv_color4", 0xD20EF027ull, CategorySet::Texture, rowsOf(kRgbtohsvColor4Rows));
// Uses the rgbtohsv rows on purpose: the `in` default of black is all zeros in either colour
// model.
constinit const TypeDesc ND_hsvtorgb_color3 =
    describe("ND_hsvtorgb_color3", 0xBF93E4E6ull, CategorySet::Texture, rowsOf(kRgbtohsvColor3Rows));
constinit const TypeDesc ND_hsvtorgb_color4 =
    describe("ND_hsvtorgb_color4", 0xB2235278ull, CategorySet::Texture, rowsOf(kRgbtohsvColor4Rows));
constinit const TypeDesc ND_hsvadjust_color3 =
    describe("ND_hsvadjust_color3", 0xE0384963ull, CategorySet::Texture, rowsOf(kHsvadjustColor3Rows));
constinit const TypeDesc ND_hsvadjust_color4 =
    describe("ND_hsvadjust_color4", 0xD19B0687ull, CategorySet::Texture, rowsOf(kHsvadjustColor4Rows));

namespace {
// The order here is the registration order the header promises, and it matches the order of the
// definitions. A descriptor left out still compiles and can be used by name, but is not part of
// the table file.
const TypeDesc *const kTypes[] = {
    &ND_remap_float,
    &ND_remap_color3,
    &ND_remap_vector3,
    &ND_remap_color4,
    &ND_remap_vector4,
    &ND_remap_vector2,
    &ND_remap_color3FA,
    &ND_remap_vector3FA,
    &ND_remap_vector2FA,
    &ND_remap_color4FA,
    &ND_remap_vector4FA,
    &ND_smoothstep_float,
    &ND_smoothstep_color3,
    &ND_smoothstep_vector3,
    &ND_smoothstep_color4,
    &ND_smoothstep_vector4,
    &ND_smoothstep_vector2,
    &ND_smoothstep_color3FA,
    &ND_smoothstep_vector3FA,
    &ND_smoothstep_vector2FA,
    &ND_smoothstep_color4FA,
    &ND_smoothstep_vector4FA,
    &ND_contrast_float,
    &ND_contrast_color3,
    &ND_contrast_vector3,
    &ND_contrast_color4,
    &ND_contrast_vector4,
    &ND_contrast_vector2,
    &ND_contrast_color3FA,
    &ND_contrast_vector3FA,
    &ND_contrast_vector2FA,
    &ND_contrast_color4FA,
    &ND_contrast_vector4FA,
    &ND_range_float,
    &ND_range_color3,
    &ND_range_vector3,
    &ND_range_color4,
    &ND_range_vector4,
    &ND_range_vector2,
    &ND_range_color3FA,
    &ND_range_vector3FA,
    &ND_range_vector2FA,
    &ND_range_color4FA,
    &ND_range_vector4FA,
    &ND_luminance_color3,
    &ND_luminance_color4,
    &ND_saturate_color3,
    &ND_rgbtohsv_color3,
    &ND_rgbtohsv_color4,
    &ND_hsvtorgb_color3,
    &ND_hsvtorgb_color4,
    &ND_hsvadjust_color3,
    &ND_hsvadjust_color4,
};
} // namespace

// `tableFile` gets the array itself and no separate count, so adding an entry to `kTypes` needs no
// change here. This is also why the list has to come before this line.
constinit const TableFile kAdjustmentNodeTypesFile = tableFile("AdjustmentNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
