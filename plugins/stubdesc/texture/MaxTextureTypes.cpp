/*
 * Describes a broad set of 3ds Max support plugins as constant data: scalar and color math nodes,
 * converters, procedural maps, a UVW generator and a material wrapper. A private ParamRow array
 * lists the parameters of a type, and the TypeDesc below it adds the name, a number and the
 * categories that say what the plugin can be used as. kTypes collects the descriptors by address
 * and kMaxTextureTypesFile hands them out as one table. Everything is fixed before any run-time
 * initialisation, so no start-up order has to be kept. Inside the file, rows come before their
 * descriptor and descriptors before kTypes.
 */
#include "texture/MaxTextureTypes.h"

#include "texture/TextureBlocks.h"
#include "uvw/UvwTransformBlock.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Rows may stop after the default value, which leaves out the count, help text and metadata. The
// controls are mostly TextureFloat, but gamma, noise_type and octaves are plain values.
constexpr ParamRow kTexSimplexNoiseRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureFloat("amplitude", 1.0f),
    TextureFloat("distortion_ratio", 0.0f),
    TextureFloat("distortion_u", 0.0f),
    TextureFloat("distortion_v", 0.0f),
    TextureFloat("frequency", 2.0f),
    TextureFloat("frequency_ratio", 1.0f),
    Float("gamma", 1.0f),
    Int("noise_type", 0),
    Int("octaves", 3),
    TextureFloat("ratio", 0.707f),
    TextureFloat("scale", 0.0f),
    TextureFloat("threshold", 0.0f),
};
} // namespace
constinit const TypeDesc TexSimplexNoise{
    "TexSimplexNoise", 2015092818ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexSimplexNoiseRows)};

namespace {
// From here to TexAnimationCurve the tables list neither shared block, so the rows shown are their
// complete parameters. operation is a bare Int with no enum text, so the table itself gives no
// meaning for its values.
constexpr ParamRow kTexFloatCompositeRows[] = {
    TextureFloat("float_a", 1.0f),
    TextureFloat("float_b", 1.0f),
    Int("operation", 0),
    TextureFloat("factor", 0.0f),
};
} // namespace
constinit const TypeDesc TexFloatComposite{
    "TexFloatComposite", 2017022718ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatCompositeRows)};

namespace {
// The color counterpart of TexFloatComposite. Alpha has its own scalar row beside each color,
// although the color defaults also carry a fourth component.
constexpr ParamRow kTexCompositeRows[] = {
    Texture("color_a", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("alpha_a", 1.0f),
    Texture("color_b", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("alpha_b", 1.0f),
    Int("operation", 0),
    TextureFloat("factor", 0.0f),
};
} // namespace
constinit const TypeDesc TexComposite{
    "TexComposite", 2015101214ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexCompositeRows)};

namespace {
// Both inputs default to 1.0, so multiplying them, the usual way to apply a mask, gives 1.0 when
// nothing is connected.
constexpr ParamRow kTexFloatMaskRows[] = {
    TextureFloat("in_float", 1.0f),
    TextureFloat("mask", 1.0f),
};
} // namespace
constinit const TypeDesc TexFloatMask{
    "TexFloatMask", 2017022615ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexFloatMaskRows)};

namespace {
// mask_alpha_is_luminance reads like a switch but is a Float row, so it is set with a number and
// not with a Bool. preserve_color is a TextureFloat and can therefore vary over the surface.
constexpr ParamRow kTexColorMaskRows[] = {
    Texture("in_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("in_alpha", 1.0f),
    TextureFloat("preserve_color", 0.0f),
    Texture("mask", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("mask_alpha", 1.0f),
    Float("mask_alpha_is_luminance", 0.0f),
};
} // namespace
constinit const TypeDesc TexColorMask{
    "TexColorMask", 2015101614ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexColorMaskRows)};

namespace {
constexpr ParamRow kTexFloatLogicRows[] = {
    TextureFloat("float_a", 1.0f),
    TextureFloat("float_b", 1.0f),
    Int("operation", 0),
};
} // namespace
constinit const TypeDesc TexFloatLogic{
    "TexFloatLogic", 2017022713ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatLogicRows)};

namespace {
// Both operands have the same default, so with nothing connected the two sides compare as equal.
constexpr ParamRow kTexColorLogicRows[] = {
    Texture("color_a", {1.0f, 0.0f, 0.5f, 1.0f}),
    Texture("color_b", {1.0f, 0.0f, 0.5f, 1.0f}),
    Int("operation", 0),
};
} // namespace
// Registered as a FloatTexture although its operands are colors: the result of the comparison is a
// scalar. Category follows the output, not the inputs.
constinit const TypeDesc TexColorLogic{
    "TexColorLogic", 2015101517ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexColorLogicRows)};

namespace {
// clamp is one Int switch for the whole texture, and its limits are plain Floats from 0.0 to 1.0.
// gain, offset and gamma are TextureFloat rows and can take a map.
constexpr ParamRow kTexFloatCorrectRows[] = {
    TextureFloat("in_float", 1.0f),
    TextureFloat("gain", 0.0f),
    TextureFloat("offset", 0.0f),
    TextureFloat("gamma", 0.0f),
    Int("clamp", 0),
    Float("clamp_min", 0.0f),
    Float("clamp_max", 1.0f),
};
} // namespace
constinit const TypeDesc TexFloatCorrect{
    "TexFloatCorrect", 2017032220ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatCorrectRows)};

namespace {
// Color and alpha are corrected through separate groups of rows, prefixed col_ and alpha_, each
// with its own gain, offset, gamma and clamp limits. Unlike in TexFloatCorrect, the clamp switches
// and limits are texture rows here, so a reader has to treat them as inputs that may be mapped.
constexpr ParamRow kTexColorCorrectRows[] = {
    Texture("in_color", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("in_alpha", 1.0f),
    TextureFloat("unpremultiply_input", 0.0f),
    TextureFloat("premultiply_result", 0.0f),
    TextureFloat("hue_shift", 0.0f),
    TextureFloat("sat_gain", 0.0f),
    TextureFloat("val_gain", 0.0f),
    Texture("col_gain", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("col_offset", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("col_gamma", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("col_clamp", 0.0f),
    Texture("col_clamp_min", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("col_clamp_max", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("alpha_gain", 0.0f),
    TextureFloat("alpha_offset", 0.0f),
    TextureFloat("alpha_gamma", 0.0f),
    TextureFloat("alpha_clamp", 0.0f),
    TextureFloat("alpha_clamp_min", 0.0f),
    TextureFloat("alpha_clamp_max", 0.0f),
};
} // namespace
constinit const TypeDesc TexColorCorrect{
    "TexColorCorrect", 2015101613ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorCorrectRows)};

namespace {
// The value row is named in_float, while TexColorConstant calls its own color, so the two cannot
// be filled by the same parameter name.
constexpr ParamRow kTexFloatConstantRows[] = {
    TextureFloat("in_float", 1.0f),
};
} // namespace
constinit const TypeDesc TexFloatConstant{
    "TexFloatConstant", 2017022517ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatConstantRows)};

namespace {
constexpr ParamRow kTexColorConstantRows[] = {
    Texture("color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("alpha", 1.0f),
};
} // namespace
constinit const TypeDesc TexColorConstant{
    "TexColorConstant", 2015101513ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorConstantRows)};

namespace {
// With nothing connected both candidates are 1.0, so the result does not depend on which of them a
// condition of 0.0 selects.
constexpr ParamRow kTexFloatConditionRows[] = {
    TextureFloat("float_a", 1.0f),
    TextureFloat("float_b", 1.0f),
    TextureFloat("condition", 0.0f),
};
} // namespace
constinit const TypeDesc TexFloatCondition{
    "TexFloatCondition", 2017022418ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatConditionRows)};

namespace {
// Follows TexFloatCondition but pairs each color with its alpha. The single condition row serves
// both, so color and alpha are not switched separately.
constexpr ParamRow kTexColorConditionRows[] = {
    Texture("color_a", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("alpha_a", 1.0f),
    Texture("color_b", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("alpha_b", 1.0f),
    TextureFloat("condition", 0.0f),
};
} // namespace
constinit const TypeDesc TexColorCondition{
    "TexColorCondition", 2015101514ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorConditionRows)};

namespace {
// points is a flat list with a stride of six floats, and tangent_types has two entries for each
// control point. A curve with 2 points therefore needs 12 floats and 4 integers, and the second
// point starts at index 6 of points and index 2 of tangent_types. Adding a point to one list
// without the other breaks this pairing. Both infinity rows use the same five codes, so a code
// added to one belongs in the other, and in the help text as well as in enum.
constexpr ParamRow kTexAnimationCurveRows[] = {
    TextureFloat("input", 0.0f),
    Float("points", 0.0f, kList,
        "List of control points.  Each is represented by six consecutivefloats: 0 - x (time), 1 - y (value), 2 - "
        "in-tangent vector x, 3 - in-tangent vector y, 4 - out-tangent vector x, 5 - out-tangent vector y."),
    Int("tangent_types", 0, kList,
        "Each control point has two tangents.  Each of these tangents hasits type.  It is specified by an integer "
        "from the following table: 0 - Fixed, 1 - Linear, 2 - Flat, 3 - Step, 4 - Step next, 5 - Slow, 6 - Fast, 7 "
        "- Smooth, 8 - Clamped, 9 - Plateau, 10 - Auto.  For more information on their types, please visit Maya's "
        "documentation website.",
        "enum=(0: Fixed; 1: Linear; 2: Flat; 3: Step; 4: Step next; 5: Slow; 6: Fast; 7: Smooth; 8: Clamped; 9: "
        "Plateau; 10: Auto)"),
    Int("pre_infinity_type", 0, kOne,
        "One of the following: 0 -- Constant, 1 -- Linear, 2 -- Cycle, 3 -- Cycle relative, 4 -- Oscillate.",
        "enum=(0: Constant; 1: Linear; 2: Cycle; 3: Cycle relative; 4: Oscillate)"),
    Int("post_infinity_type", 0, kOne,
        "One of the following: 0 -- Constant, 1 -- Linear, 2 -- Cycle, 3 -- Cycle relative, 4 -- Oscillate.",
        "enum=(0: Constant; 1: Linear; 2: Cycle; 3: Cycle relative; 4: Oscillate)"),
    Bool("weighted", false),
};
} // namespace
constinit const TypeDesc TexAnimationCurve{
    "TexAnimationCurve", 2015121417ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexAnimationCurveRows)};

namespace {
// Has no parameters of its own. The shared block is still needed as an element, since standard C++
// does not allow an array of size zero.
constexpr ParamRow kTexMaxPointCloudColorRows[] = {
    Block(&kTextureCommon),
};
} // namespace
constinit const TypeDesc TexMaxPointCloudColor{
    "TexMaxPointCloudColor", 2020031954ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMaxPointCloudColorRows)};

namespace {
// len_min and len_max both default to 50.0, so the default span of wave lengths is a single value
// until one of them is changed. No rule in the metadata keeps len_min below len_max; the two
// limits are declared independently. Unlike the TexNoiseMax default, color2 is opaque black.
constexpr ParamRow kTexWavesRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("color2", {0.0f, 0.0f, 0.0f, 1.0f}),
    Int("num", 3, kOne, "Number of wave sets", "displayName=(Num Wave Sets), minValue=(1), maxValue=(50)"),
    Int("type", 0, kOne, "Distribution type", "displayName=(Distribution)"),
    Int("seed", 30159, kOne, "Random seed", "displayName=(Random Seed), minValue=(0), maxValue=(65535)"),
    Float("size", 1000.0f, kOne, "Wave radius", "displayName=(Wave Radius), minValue=(0.0), maxValue=(1000000000.0)"),
    Float("len_min", 50.0f, kOne, "Minimum wave length",
        "displayName=(Wave Len Min), minValue=(0.0), maxValue=(1000000000.0)"),
    Float("len_max", 50.0f, kOne, "Maximum wave length",
        "displayName=(Wave Len Max), minValue=(0.0), maxValue=(1000000000.0)"),
    Float("amp", 1.0f, kOne, "Amplitude", "displayName=(Amplitude), minValue=(0.0), maxValue=(10000.0)"),
    Float("phase", 0.0f, kOne, "Phase", "displayName=(Phase), minValue=(0.0), maxValue=(10000.0)"),
};
} // namespace
constinit const TypeDesc TexWaves{
    "TexWaves", 2018111638ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexWavesRows)};

namespace {
// These rows pass nullptr for the help text so that the range string lands in the metadata
// argument; dropping it would turn the range into help text. The lower limits of 0.2 for the three
// ior rows and 0.05 for gamma keep zero out of the declared range, which matters for any ratio of
// indices or for 1/gamma.
constexpr ParamRow kTexThinFilmRows[] = {
    Block(&kTextureCommon),
    Texture("thickness_map", {0.0f, 0.0f, 0.0f, 1.0f}),
    Float("thickness_min", 250.0f, kOne, nullptr, "minValue=(0.0),maxValue=(3000.0)"),
    Float("thickness_max", 350.0f, kOne, nullptr, "minValue=(0.0),maxValue=(3000.0)"),
    Float("ior_ext", 1.0f, kOne, nullptr, "minValue=(0.2),maxValue=(100.0)"),
    Float("ior_film", 1.5f, kOne, nullptr, "minValue=(0.2),maxValue=(100.0)"),
    Float("ior_int", 1.0f, kOne, nullptr, "minValue=(0.2),maxValue=(100.0)"),
    Float("gamma", 1.0f, kOne, nullptr, "minValue=(0.05),maxValue=(20.0)"),
    Float("hue", 0.0f, kOne, nullptr, "minValue=(-180.0),maxValue=(180.0)"),
    Float("sat", 0.0f, kOne, nullptr, "minValue=(-100.0),maxValue=(100.0)"),
};
} // namespace
constinit const TypeDesc TexThinFilm{
    "TexThinFilm", 2018241086ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexThinFilmRows)};

namespace {
// n and k are given separately for red, green and blue as plain Floats, so they are constant over
// the surface. gamma, hue and sat repeat the defaults and ranges of TexThinFilm, and a change to
// one table does not carry over to the other.
constexpr ParamRow kTexComplexFresnelRows[] = {
    Block(&kTextureCommon),
    Float("n_red", 0.27105f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("n_green", 0.97907f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("n_blue", 1.2171f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("k_red", 3.6092f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("k_green", 2.369f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("k_blue", 2.2908f, kOne, nullptr, "minValue=(0.0),maxValue=(100.0)"),
    Float("gamma", 1.0f, kOne, nullptr, "minValue=(0.05),maxValue=(20.0)"),
    Float("hue", 0.0f, kOne, nullptr, "minValue=(-180.0),maxValue=(180.0)"),
    Float("sat", 0.0f, kOne, nullptr, "minValue=(-100.0),maxValue=(100.0)"),
};
} // namespace
constinit const TypeDesc TexComplexFresnel{
    "TexComplexFresnel", 2018241053ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexComplexFresnelRows)};

namespace {
// The color defaults run from black to white, the reverse of TexWaves. Small positive minimums
// keep size and strength above zero, and iterations starts at 1, so zero passes are outside the
// declared range.
constexpr ParamRow kTexDentRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("color2", {1.0f, 1.0f, 1.0f, 1.0f}),
    Float("size", 508.0f, kOne, nullptr, "minValue=(0.0001)"),
    Float("strength", 20.0f, kOne, nullptr, "minValue=(0.001)"),
    Int("iterations", 2, kOne, nullptr, "minValue=(1)"),
};
} // namespace
constinit const TypeDesc TexDent{
    "TexDent", 2018151034ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexDentRows)};

namespace {
// Codes 0 and 1 are blend positions between color_a and color_b, while 2 to 5 name properties of
// the hair itself and 6 and 7 are positions again. The codes are spelled out in both the help text
// and enum, and the two have to agree.
constexpr ParamRow kTexMaxHairInfoRows[] = {
    Int("output", 0, kOne,
        "Specifies the way of blending between the two input color textures. The value means : 0 - position along "
        "strand, 1 - random by strand id,2 - Hair color, 3 - Hair opacity, 4 - Hair transparency, 5 - Hair "
        "incandescence, 6 - Position along strand absolute, 7 - Position across strand",
        "enum=(0:Position along strand;1:Random by strand index;2:Hair Color;3:Hair opacity;4:Hair "
        "transparency;5:Hair incandescence;6: Position along strand absolute;7: Position across strand)"),
    Int("seed_offset", 1, kOne, "Seed offset"),
    Texture("color_a", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Color A"),
    Texture("color_b", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color B"),
    TextureFloat("bias", 0.5f, kOne, "Bias"),
    TextureFloat("max_distance", 1.0f, kOne, "Max distance"),
};
} // namespace
constinit const TypeDesc TexMaxHairInfo{
    "TexMaxHairInfo", 2014100801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMaxHairInfoRows)};

namespace {
// The order of steps matters: multiplier comes before gamma and color_space. An input of 0.5 with
// multiplier 2.0 is already 1.0 when a gamma curve is applied, and 1.0 raised to any power stays
// 1.0.
constexpr ParamRow kTexMaxGammaRows[] = {
    Texture("input", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The input texture"),
    Float("multiplier", 1.0f, kOne, "The texture multiplier. Applied before gamma/color_space"),
    Int("color_space", 0, kOne, "The color space (0 - linear; 1 - inverse gamma; 2 - sRGB)",
        "enum=(0:Linear; 1:Inverse gamma; 2:sRGB)"),
    Float("gamma", 1.0f, kOne, "The gamma value of the texture"),
};
} // namespace
constinit const TypeDesc TexMaxGamma{
    "TexMaxGamma", 2012112601ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMaxGammaRows)};

namespace {
constexpr ParamRow kTexColorToFloatRows[] = {
    Texture("input", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The color value"),
};
} // namespace
// A color goes in and a scalar comes out, hence FloatTexture. TexFloatToColor is the opposite
// bridge and is a ColorTexture.
constinit const TypeDesc TexColorToFloat{
    "TexColorToFloat", 2009042401ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexColorToFloatRows)};

namespace {
// The row is called input, as in TexColorToFloat, but it is a TextureFloat here and a Texture
// there.
constexpr ParamRow kTexFloatToColorRows[] = {
    TextureFloat("input", 0.0f, kOne, "The float value"),
    Bool("invert", false),
};
} // namespace
constinit const TypeDesc TexFloatToColor{
    "TexFloatToColor", 2009041701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexFloatToColorRows)};

namespace {
// alpha_mode affects alpha alone. With alphas of 0.5 in color_a and 0.4 in color_b, mode 0 gives
// 0.5, mode 1 gives 0.4 and the default mode 2 gives 0.2.
constexpr ParamRow kTexRGBMultiplyMaxRows[] = {
    Texture("color_a", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The first texture"),
    Texture("color_b", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The second texture"),
    Int("alpha_mode", 2, kOne, "Alpha mode (0 - from color_a, 1 - from color_b, 2 - multiply",
        "enum=(0:From color_a; 1:From color_b; 2:Multiply)"),
};
} // namespace
constinit const TypeDesc TexRGBMultiplyMax{
    "TexRGBMultiplyMax", 2009032302ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexRGBMultiplyMaxRows)};

namespace {
// The tints are Color rows with three components and no alpha, unlike the four of a Texture
// default. The defaults are the pure primaries: if each channel scales its own tint and the
// results are added, (0.2, 0.4, 0.6) comes out unchanged.
constexpr ParamRow kTexRGBTintMaxRows[] = {
    Texture("texture", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The texture"),
    Color("red", {1.0f, 0.0f, 0.0f}, kOne, "The red color"),
    Color("green", {0.0f, 1.0f, 0.0f}, kOne, "The green color"),
    Color("blue", {0.0f, 0.0f, 1.0f}, kOne, "The blue color"),
};
} // namespace
constinit const TypeDesc TexRGBTintMax{
    "TexRGBTintMax", 2009032301ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexRGBTintMaxRows)};

namespace {
// The override is declared from both sides, on color and on texture, so renaming either row means
// editing the other row's metadata too. texture has a white default here, while TexCombineColor
// declares none.
constexpr ParamRow kTexCombineColorLightMtlRows[] = {
    Color("color", {0.0f, 0.0f, 0.0f}, kOne, "The color value", "overridenBy=(texture)"),
    Texture("texture", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The texture", "overrides=(color)"),
    Float("result_multiplier", 1.0f, kOne, "A multiplier for the final result"),
};
} // namespace
constinit const TypeDesc TexCombineColorLightMtl{
    "TexCombineColorLightMtl", 2009052002ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexCombineColorLightMtlRows)};

namespace {
// texture_multiplier blends first, then comes the inversion, then result_multiplier. Taking the
// blend as linear and inversion as 1 - x, a color of 0.2 and a texture of 0.8 at 0.25 give 0.2 *
// 0.75 + 0.8 * 0.25 = 0.35, inverted 0.65, and a result_multiplier of 2.0 makes 1.3. Multiplying
// before inverting would give 0.3 instead. The attributes string marks color, texture and
// texture_multiplier as one triple, so they belong together.
constexpr ParamRow kTexCombineColorRows[] = {
    Color("color", {0.0f, 0.0f, 0.0f}, kOne, "The color value",
        "overridenBy=(texture), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("texture", kOne, "The texture",
        "overrides=(color;texture_multiplier), attributes=(partOf3dsMaxTriple)"),
    Float("texture_multiplier", 1.0f, kOne, "The texture multiplier (blends between the value and the texture)",
        "overridenBy=(texture), attributes=(partOf3dsMaxTriple)"),
    Bool("result_invert", false, kOne, "true to invert the result"),
    Float("result_multiplier", 1.0f, kOne, "A multiplier for the result (after inversion, if result_invert is true)"),
};
} // namespace
constinit const TypeDesc TexCombineColor{
    "TexCombineColor", 2009031702ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexCombineColorRows)};

namespace {
// texture is a color type row even though the plugin yields a scalar; TextureFloatNoDefault would
// be the scalar form. texture_clamp governs the upper bound alone: a texture value of 1.4 stays
// 1.4 when it is false and becomes 1.0 when true, while -0.2 becomes 0.0 either way.
constexpr ParamRow kTexCombineFloatRows[] = {
    Float("value", 0.0f, kOne, "The scalar value",
        "overridenBy=(texture), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("texture", kOne, "The texture",
        "overrides=(value;texture_multiplier), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("texture_multiplier", 1.0f, kOne, "The texture multiplier (blends between the value and the texture)",
        "overridenBy=(texture), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Bool("texture_clamp", false, kOne,
        "true if the texture should be clamped to 1 from above (it is always clamped to 0 from below)",
        "gpuSupport=(none)"),
    Float("result_multiplier", 1.0f, kOne, "A multiplier for the resulit (after inversion, if result_invert is true)",
        "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexCombineFloat{
    "TexCombineFloat", 2008113001ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexCombineFloatRows)};

namespace {
// The default (0.5, 0.5, 1.0) is the usual encoding of an undisturbed tangent-space normal: 2 * c
// - 1 turns it into (0, 0, 1). Flipping a channel as 1 - c leaves 0.5 at 0.5, and both channels
// hold the same value, so none of the three switches alters the default.
constexpr ParamRow kTexNormalMapFlipRows[] = {
    Block(&kTextureCommon),
    Texture("texmap", {0.5f, 0.5f, 1.0f, 1.0f}, kOne, "The texture", "gpuSupport=(full)"),
    Bool("flip_red", false, kOne, "true to flip the texture red channel", "gpuSupport=(full)"),
    Bool("flip_green", false, kOne, "true to flip the texture green channel", "gpuSupport=(full)"),
    Bool("swap_redgreen", false, kOne, "true to swap the red and green channels", "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexNormalMapFlip{
    "TexNormalMapFlip", 2009021701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexNormalMapFlipRows)};

namespace {
// output_mult is a Texture, so the multiplier can vary over the surface, and its white default
// leaves the color as it is. With output_clamp set, 1.5 becomes 1.0 and -0.5 becomes 0.0.
constexpr ParamRow kTexOutputRows[] = {
    Block(&kTextureCommon),
    Texture("texmap", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The texture", "gpuSupport=(full)"),
    Float("bump_amount", 1.0f, kOne, "Bump amount if the texture is used for bump mapping", "gpuSupport=(none)"),
    Texture("output_mult", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "A multiplier for the output AColor", "gpuSupport=(full)"),
    Bool("output_clamp", false, kOne, "Clamp the output in [0.0,1.0] range", "gpuSupport=(full)"),
    Bool("mono_output", false, kOne,
        "True if we have mono output in which case the color offset should not be multiplied by the alpha.",
        "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexOutput{
    "TexOutput", 2007110401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexOutputRows)};

namespace {
// Takes its parameters from the UVW transform block in the Uvw namespace, not from the texture
// blocks, because this plugin is a UvwGenerator and produces coordinates, not colors.
constexpr ParamRow kUVWGenObjectBBoxRows[] = {
    Block(&Uvw::kUvwTransform),
};
} // namespace
constinit const TypeDesc UVWGenObjectBBox{
    "UVWGenObjectBBox", 2007110302ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenObjectBBoxRows)};

namespace {
// Both corners default to the origin, so the box has no extent until they are set. Dividing by its
// size before then would divide by zero.
constexpr ParamRow kMtlObjBBoxRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material"),
    Vector("bbox_min", {0.0f, 0.0f, 0.0f}, kOne, "Min. coordinates for object bounding box"),
    Vector("bbox_max", {0.0f, 0.0f, 0.0f}, kOne, "Max. coordinates for object bounding box"),
};
} // namespace
// Listed as both Brdf and Material. Since base_mtl accepts the Material category, the categories
// allow one MtlObjBBox to wrap another.
constinit const TypeDesc MtlObjBBox{
    "MtlObjBBox", 2007110301ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlObjBBoxRows)};

namespace {
// The three default colors lie evenly between black and white with middle at 0.5, so together they
// form one straight ramp: a quarter of the way along, a linear blend gives 0.25. Moving middle to
// 0.25 would put the 0.5 grey there instead. noise_iterations is a Float, so fractional counts can
// be written.
constexpr ParamRow kTexGradientRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Middle color", "gpuSupport=(full)"),
    Texture("color3", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "End color", "gpuSupport=(full)"),
    Bool("has_textures", false, kOne,
        "This affects bump mapping, following a peculiarity in the 3ds Max implementation",
        "gpuSupport=(none)"),
    Float("middle", 0.5f, kOne, "Middle color position", "gpuSupport=(full)"),
    Int("type", 0, kOne, "Gradient type (0 - linear, 1 - radial)", "enum=(0:Linear; 1:Radial), gpuSupport=(full)"),
    Float("noise_amount", 0.0f, kOne, "Noise amount", "gpuSupport=(full)"),
    Float("noise_size", 1.0f, kOne, "Noise size", "gpuSupport=(full)"),
    Int("noise_type", 0, kOne, "Noise type (0 - regular, 1 - fractal, 2 - turbulence)",
        "enum=(0:Regular; 1:Fractal; 2:Turbulence), gpuSupport=(full)"),
    Float("noise_iterations", 4.0f, kOne, "Noise iterations", "gpuSupport=(full)"),
    Float("noise_phase", 0.0f, kOne, "Noise phase", "gpuSupport=(full)"),
    Float("noise_low", 0.0f, kOne, "Noise low threshold", "gpuSupport=(full)"),
    Float("noise_high", 1.0f, kOne, "Noise high threshold", "gpuSupport=(full)"),
    Float("noise_smooth", 0.0f, kOne, "Threshold smoothing", "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexGradient{
    "TexGradient", 2007110202ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexGradientRows)};

namespace {
// In enable, the semicolons between values of type are alternatives, since type cannot hold
// several at once, while commas in explicit_dir join conditions that all have to hold. With type=2
// and direction_type=3, explicit_dir and fresnel_ior are enabled; with type=4 and
// direction_type=3, explicit_dir is not, but the dist_ rows are. blend_output is an output, so it
// takes no default. blend_input replaces the computed amount only when use_blend_input is true,
// which is why connecting a texture is not enough by itself.
constexpr ParamRow kTexFalloffRows[] = {
    Block(&kTextureCommon),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Int("type", 0, kOne,
        "Type (0 - towards/away, 1 - perpendicular/parallel, 2 - Fresnel, 3 - shadow/light, 4 - distance blend)",
        "enum=(0:Towards / away; 1:Perpendicular / parallel; 2:Fresnel; 3:Shadow / light; 4:Distance blend), "
        "gpuSupport=(partial)"),
    Int("direction_type", 0, kOne,
        "Direction type (0 - viewZ, 1 - viewX, 2 - viewY, 3 - explicit, 4 - localX, 5 - localY, 6 - localZ, 7 - "
        "worldX, 8 - worldY, 9 - worldZ, 10 - ref node offset)",
        "enum=(0:View Z; 1:View X; 2:View Y; 3:Explicit; 4:Local X; 5:Local Y; 6:Local Z; 7:World X; 8:World Y; "
        "9:World Z; 10:Ref node offset), enable=(::type=0; ::type=1; ::type=2; ::type=4), gpuSupport=(partial)"),
    Vector("node_ref_offset", {0.0f, 0.0f, 0.0f}, kOne,
        "The offset of the referenced object used when Direction type is 'object'",
        "enable=(::direction_type=10), gpuSupport=(none)"),
    Float("fresnel_ior", 1.6f, kOne, "IOR for the Fresnel falloff type",
        "displayName=(Fresnel IOR), enable=(::type=2), minValue=(0), maxValue=(20), gpuSupport=(full)"),
    Bool("dist_extrapolate", false, kOne, "Extrapolate for the distance blend falloff type",
        "displayName=(Distance Extrapolate), enable=(::type=4), gpuSupport=(partial)"),
    Float("dist_near", 0.0f, kOne, "Near distance for the distance blend falloff type",
        "displayName=(Distance Near), enable=(::type=4), quantityType=(distance), minValue=(0), gpuSupport=(full)"),
    Float("dist_far", 100.0f, kOne, "Far distance for the distance blend falloff type",
        "displayName=(Distance Far), enable=(::type=4), quantityType=(distance), minValue=(0), gpuSupport=(full)"),
    Vector("explicit_dir", {0.0f, 0.0f, 1.0f}, kOne, "Direction for the explicit direction type",
        "displayName=(Explicit Direction), enable=(::type!=3,::type!=4,::direction_type=3), gpuSupport=(full)"),
    OutputTextureFloat("blend_output", "The blending amount, based on the parameters", "gpuSupport=(full)"),
    Bool("use_blend_input", false, kOne, nullptr, "gpuSupport=(full)"),
    TextureFloat("blend_input", 0.5f, kOne,
        "If specified and use_blend_input is true, the final blending amount will be taken from this texture",
        "enable=(::use_blend_input=1), gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexFalloff{
    "TexFalloff", 2007110201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexFalloffRows)};

namespace {
// iterations is enabled for type 1 (fractal) and 2 (turbulence), so at the default type 0 its
// value of 3.0 is disabled. The minimum of 0.0001 keeps size from reaching zero. low and high are
// limited separately, and their defaults of 0.0 and 1.0 span the whole permitted range.
constexpr ParamRow kTexNoiseMaxRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    TextureFloat("size", 1.0f, kOne, "Size", "minValue=(0.0001), gpuSupport=(full)"),
    TextureFloat("phase", 0.0f, kOne, "Phase", "gpuSupport=(full)"),
    TextureFloat("iterations", 3.0f, kOne, "Number of iterations for the fractal generator",
        "enable=(::type=1; ::type=2), minValue=(1), maxValue=(20), gpuSupport=(full)"),
    TextureFloat("low", 0.0f, kOne, "Low threshold", "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("high", 1.0f, kOne, "High threshold", "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Int("type", 0, kOne, "Type (0 - regular, 1 - fractal, 2 - turbulence)",
        "enum=(0:Regular; 1:Fractal; 2:Turbulence), gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexNoiseMax{
    "TexNoiseMax", 2007110104ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexNoiseMaxRows)};

namespace {
// A new descriptor has to be added here as well as defined above, or it is missing from
// kMaxTextureTypesFile without any compile error. The entries mix textures with a UVW generator
// and a material, so code that walks the list should look at the categories.
const TypeDesc *const kTypes[] = {
    &TexSimplexNoise,
    &TexFloatComposite,
    &TexComposite,
    &TexFloatMask,
    &TexColorMask,
    &TexFloatLogic,
    &TexColorLogic,
    &TexFloatCorrect,
    &TexColorCorrect,
    &TexFloatConstant,
    &TexColorConstant,
    &TexFloatCondition,
    &TexColorCondition,
    &TexAnimationCurve,
    &TexMaxPointCloudColor,
    &TexWaves,
    &TexThinFilm,
    &TexComplexFresnel,
    &TexDent,
    &TexMaxHairInfo,
    &TexMaxGamma,
    &TexColorToFloat,
    &TexFloatToColor,
    &TexRGBMultiplyMax,
    &TexRGBTintMax,
    &TexCombineColorLightMtl,
    &TexCombineColor,
    &TexCombineFloat,
    &TexNormalMapFlip,
    &TexOutput,
    &UVWGenObjectBBox,
    &MtlObjBBox,
    &TexGradient,
    &TexFalloff,
    &TexNoiseMax,
};
} // namespace

// Built from kTypes, which has internal linkage, so other files reach the list as a whole through
// this object. constinit requires tableFile to be usable in a constant expression.
constinit const TableFile kMaxTextureTypesFile = tableFile("MaxTextureTypes", kTypes);

} // namespace StubDesc::Textures
