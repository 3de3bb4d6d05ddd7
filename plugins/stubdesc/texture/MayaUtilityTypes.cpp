/*
 * Describes a set of utility plugins (color math, conversions, vertex color lookups, UV placement,
 * matte materials) purely as constant data; none of their evaluation is done here. Each plugin
 * gets a private array of parameter rows, then a descriptor that joins a name, a numeric id, the
 * categories it belongs to and those rows. The descriptors' addresses are gathered in one array
 * near the end, and the exported table is built from that array. The descriptors and the table are
 * constinit, so they are ready before any dynamic initialization runs and do not depend on the
 * order in which sources are initialized.
 */
#include "texture/MayaUtilityTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Rows put the parameter name first, then the fallback value where the kind has one.
// Four-component texture defaults carry alpha last, so this input falls back to opaque black.
// Output rows take no fallback, because the plugin produces them.
constexpr ParamRow kTexTemperatureToColorRows[] = {
    Texture("input", {0.0f, 0.0f, 0.0f, 1.0f}),
    Float("temperature", 1.0f),
    OutputTexture("color"),
};
} // namespace
// The constinit makes the build fail if rowsOf or the row array stops being a constant expression,
// instead of silently moving the setup to run time.
constinit const TypeDesc TexTemperatureToColor{
    "TexTemperatureToColor", 2010101101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexTemperatureToColorRows)};

namespace {
// base_mtl accepts only the Material category and has no fallback value. By its help text a fade
// of 1.0 leaves the result unfaded and smaller values fade it, so the default changes nothing.
constexpr ParamRow kMtlStreakFadeRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material"),
    Float("fade", 1.0f, kOne, "1.0f - no fade, < 1.0f - fade"),
};
} // namespace
// Listed as Brdf and Material rather than as a texture, so it fits Material slots such as its own
// base_mtl and the one in MayaMtlMatte.
constinit const TypeDesc MtlStreakFade{
    "MtlStreakFade", 2010052001ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlStreakFadeRows)};

namespace {
// The set is chosen by name here, unlike TexMeshVertexColorChannel, which also offers an integer
// index. default_color falls back to opaque black.
constexpr ParamRow kTexVertexColorDirectRows[] = {
    String("color_set_name", ""),
    Texture("default_color", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
constinit const TypeDesc TexVertexColorDirect{
    "TexVertexColorDirect", 2010041702ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVertexColorDirectRows)};

namespace {
// Both ends are float textures while the factor is a plain float, so the factor cannot be driven
// by a texture.
constexpr ParamRow kTexMayaConversionRows[] = {
    TextureFloat("input", 0.0f),
    Float("conversion_factor", 1.0f),
    OutputTextureFloat("output"),
};
} // namespace
constinit const TypeDesc TexMayaConversion{
    "TexMayaConversion", 2010041401ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexMayaConversionRows)};

namespace {
// The Block row refers to a row set shared with MayaProjectionTex, so a change to kTextureCommon
// reaches both types. Going by the help texts, color_key and the three range rows define which
// colors are masked, key_masking turns that on, and positive_key inverts it to keep only the keyed
// colors. Both switches default to false, so the white color_key and the zero ranges describe no
// active keying until key_masking is set.
constexpr ParamRow kTexStencilRows[] = {
    Block(&kTextureCommon),
    Texture("image", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The texture that is used as a stencil"),
    TextureFloat("mask", 0.0f, kOne, "Represents the Stencil's transparency"),
    Bool("key_masking", false, kOne,
        "If true, selects the areas in the texture similar to or equal to the Color Key and masks them out"),
    Bool("positive_key", false, kOne,
        "If true, inverts the Chroma Key mask(only the colors specified in the Color Key and HSV Range are "
        "displayed)"),
    Texture("color_key", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color to be masked in the texture"),
    TextureFloat("hue_range", 0.0f, kOne, "The range of hues centered on the Color Key color which are also masked"),
    TextureFloat("sat_range", 0.0f, kOne,
        "The range of saturations centered on the Color Key color which are also masked"),
    TextureFloat("val_range", 0.0f, kOne,
        "The range of values centered on the Color Key color which are also masked"),
    Texture("default_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Represents the texture that is underneath"),
    Float("edge_blend", 0.0f, kOne, "Controls the sharpness of the texture edges."),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "UVWGen from which the uvw coordinates will be taken"),
};
} // namespace
// Only ColorTexture is listed beside Plugin, so the float mask is an input and is not advertised
// as a result of this type.
constinit const TypeDesc TexStencil{
    "TexStencil", 2009110901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexStencilRows)};

namespace {
// Color and alpha arrive separately. The color fallback already carries alpha 1, and alpha_input
// falls back to 1 as well, so the two defaults agree on opaque.
constexpr ParamRow kTexColorAndAlphaRows[] = {
    Texture("color_input", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("alpha_input", 1.0f),
};
} // namespace
constinit const TypeDesc TexColorAndAlpha{
    "TexColorAndAlpha", 2009101501ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorAndAlphaRows)};

namespace {
// Takes a color and yields a single float, which is why the descriptor lists FloatTexture and not
// ColorTexture.
constexpr ParamRow kTexLuminanceRows[] = {
    Texture("input", {0.0f, 0.0f, 0.0f, 1.0f}),
    OutputTextureFloat("luminance"),
};
} // namespace
constinit const TypeDesc TexLuminance{
    "TexLuminance", 2009052801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexLuminanceRows)};

namespace {
// A channel can be given by index or by name. default_color uses the NoDefault form, so no
// substitute color is recorded in the row, unlike in TexVertexColorDirect, where it is opaque
// black.
constexpr ParamRow kTexMeshVertexColorChannelRows[] = {
    Int("channelIndex", 0),
    String("channel_name", "", kOne,
        "Name of the channel to use (it will match one of the channels in GeomStaticMesh::map_channels_names)"),
    TextureNoDefault("default_color"),
};
} // namespace
constinit const TypeDesc TexMeshVertexColorChannel{
    "TexMeshVertexColorChannel", 2009052202ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMeshVertexColorChannelRows)};

namespace {
// Neither input records a fallback color, so an unconnected slot is not described as black or
// white here.
constexpr ParamRow kTexMeshVertexColorWithDefaultRows[] = {
    TextureNoDefault("vertex_color"),
    TextureNoDefault("default_color"),
};
} // namespace
constinit const TypeDesc TexMeshVertexColorWithDefault{
    "TexMeshVertexColorWithDefault", 2009061101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMeshVertexColorWithDefaultRows)};

namespace {
// All three rows are lists, and their defaults are given per value. Color holds three components
// and no alpha, so opacity travels in the separate alphas list.
constexpr ParamRow kTexMeshVertexColorRows[] = {
    Color("colors", {0.0f, 0.0f, 0.0f}, kList),
    Float("alphas", 1.0f, kList),
    Int("faces", 0, kList),
};
} // namespace
// Listed as both ColorTexture and FloatTexture, so it qualifies for slots of either kind, for
// example input1D as well as input3D of TexPlusMinusAverage.
constinit const TypeDesc TexMeshVertexColor{
    "TexMeshVertexColor", 2009022301ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexMeshVertexColorRows)};

namespace {
// The defaults are not neutral zeros: contrast is 2 and bias is 0.5 in each color channel. Since
// all three are texture rows, each can vary over the surface.
constexpr ParamRow kTexMayaContrastRows[] = {
    Texture("value", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("contrast", {2.0f, 2.0f, 2.0f, 1.0f}),
    Texture("bias", {0.5f, 0.5f, 0.5f, 1.0f}),
};
} // namespace
constinit const TypeDesc TexMayaContrast{
    "TexMayaContrast", 2009022001ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaContrastRows)};

namespace {
// The single input is restricted to UvwGenerator, while the descriptor lists ColorTexture. This is
// what lets a UV generator such as UVWGenMayaPlace2dTexture stand behind a color slot.
constexpr ParamRow kTexUVWGenToTextureRows[] = {
    Plugin("input", PluginCategory::UvwGenerator),
};
} // namespace
constinit const TypeDesc TexUVWGenToTexture{
    "TexUVWGenToTexture", 2009021202ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexUVWGenToTextureRows)};

namespace {
// The code-to-meaning mapping appears twice, once in the help text and once in the enum hint, so
// both must change together. With nothing set, operation 0 compares 0 with 0, the test for
// equality holds, and color_if_true gives black; switching to operation 1 makes the same terms
// fail and selects the white color_if_false.
constexpr ParamRow kTexCondition2Rows[] = {
    Int("operation", 0, kOne,
        "0 : Equal; 1 : Not equal; 2 : Greater than; 3 : Greater or equal; 4 : Less than; 5 : Less or equal",
        "enum=(0:Equal; 1:Not equal; 2:Greater than; 3:Greater or equal; 4:Less than; 5:Less or equal)"),
    TextureFloat("first_term", 0.0f),
    TextureFloat("second_term", 0.0f),
    Texture("color_if_true", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("color_if_false", {1.0f, 1.0f, 1.0f, 1.0f}),
};
} // namespace
constinit const TypeDesc TexCondition2{
    "TexCondition2", 2009021201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexCondition2Rows)};

namespace {
// No fallback is passed for the transform, in contrast to TexVectorProduct, which names the
// identity explicitly.
constexpr ParamRow kTransformToTexRows[] = {
    TextureTransform("input"),
};
} // namespace
// The only descriptor in this group that lists TransformTexture, so it does not qualify for slots
// that ask for a color or float texture.
constinit const TypeDesc TransformToTex{
    "TransformToTex", 2010021011ull, {PluginCategory::Plugin, PluginCategory::TransformTexture},
    rowsOf(kTransformToTexRows)};

namespace {
// Wraps a float input, 0 when unset, in a plugin of category FloatTexture, so it can fill slots
// that require a plugin, such as the input1D list of TexPlusMinusAverage.
constexpr ParamRow kFloatToTexRows[] = {
    TextureFloat("input", 0.0f),
};
} // namespace
constinit const TypeDesc FloatToTex{
    "FloatToTex", 2009021002ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kFloatToTexRows)};

namespace {
// Three parallel sets of inputs and outputs share one operation. The 1D list takes FloatTexture
// plugins, while the 2D and 3D lists both take ColorTexture, so the category cannot tell a 2D
// source from a 3D one. The default is 1 (Sum), not 0. For inputs 9, 2 and 1, sum gives 12,
// subtract from first gives 6 and average gives 4.
constexpr ParamRow kTexPlusMinusAverageRows[] = {
    Int("operation", 1, kOne, "0 - No operation; 1 - Sum; 2 - Subtract from first; 3 - Average",
        "enum=(0:No operation; 1:Sum; 2:Subtract from first; 3:Average)"),
    Plugin("input1D", PluginCategory::FloatTexture, kList),
    Plugin("input2D", PluginCategory::ColorTexture, kList),
    Plugin("input3D", PluginCategory::ColorTexture, kList),
    OutputTextureFloat("output1D"),
    OutputTexture("output2D"),
    OutputTexture("output3D"),
};
} // namespace
// Only ColorTexture is listed, even though output1D is a float, so the descriptor as a whole does
// not count as a FloatTexture.
constinit const TypeDesc TexPlusMinusAverage{
    "TexPlusMinusAverage", 2009021001ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexPlusMinusAverageRows)};

namespace {
// Each point is paired by number with a transform. The points default to the same origin, so two
// unset points differ only through their transforms.
constexpr ParamRow kTexDistanceBetweenRows[] = {
    Texture("point1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("point2", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureTransform("transform1"),
    TextureTransform("transform2"),
    OutputTextureFloat("distance"),
};
} // namespace
constinit const TypeDesc TexDistanceBetween{
    "TexDistanceBetween", 2008082801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexDistanceBetweenRows)};

namespace {
// Plugin is the category that every descriptor here lists, so the slot does not narrow the kind of
// input. That is needed because integer, float and color textures are all accepted; the help text,
// not the category, states the limit.
constexpr ParamRow kTexToVectorRows[] = {
    Plugin("input", PluginCategory::Plugin, kOne, "Input texture (integer, float or color).", "gpuSupport=(none)"),
};
} // namespace
constinit const TypeDesc TexToVector{
    "TexToVector", 2023200616ull, {PluginCategory::Plugin, PluginCategory::VectorTexture}, rowsOf(kTexToVectorRows)};

namespace {
// The vector fallback has three components, unlike the four-component color rows, because a vector
// has no alpha.
constexpr ParamRow kTexVectorToColorRows[] = {
    TextureVector("input", {0.0f, 0.0f, 0.0f}),
    OutputTexture("color"),
};
} // namespace
constinit const TypeDesc TexVectorToColor{
    "TexVectorToColor", 2008082703ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVectorToColorRows)};

namespace {
// The enable hints tie parameters to operation: input2 applies to 1 and 2, transform to 3 and 4,
// and normalize to everything but 4. So operation 3 uses input1, transform and normalize, while 4
// drops normalize. Renumbering the operations means changing the help text, the enum hint and
// these conditions together. The identity is spelled out for transform because the count, help and
// hint arguments that follow are positional.
constexpr ParamRow kTexVectorProductRows[] = {
    Int("operation", 1, kOne,
        "Operation (0 - No operation, 1 - Dot Product, 2 - Cross Product, 3 - Vector Matrix Product, 4 - Point "
        "Matrix Product)",
        "enum=(0:No operation; 1:Dot Product; 2:Cross Product; 3:Vector Matrix Product; 4:Point Matrix Product)"),
    Texture("input1", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Right operand", "displayName=(Right Operand)"),
    Texture("input2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Left operand",
        "displayName=(Left Operand), enable=(::operation=1;::operation=2)"),
    TextureTransform("transform", kIdentityTransform, kOne, "Transformation for vector and point matrix products",
        "enable=(::operation=3;::operation=4)"),
    Bool("normalize", false, kOne,
        "When this is true the output vector will be normalized (in case of dot product, the input vectors are "
        "normalized before the operation)",
        "enable=(::operation!=4)"),
    OutputTexture("color"),
};
} // namespace
constinit const TypeDesc TexVectorProduct{
    "TexVectorProduct", 2008082702ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVectorProductRows)};

namespace {
// The value and the four limits are color textures, so a range can differ per channel. The limits
// all default to 0, which leaves both ranges with zero width until a scene sets them.
constexpr ParamRow kTexSetRangeRows[] = {
    Texture("value", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("oldMin", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("oldMax", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("newMin", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("newMax", {0.0f, 0.0f, 0.0f, 0.0f}),
    OutputTexture("color"),
};
} // namespace
constinit const TypeDesc TexSetRange{
    "TexSetRange", 2008082701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSetRangeRows)};

namespace {
// The HSV triple travels in an ordinary color texture row, so nothing in the row type marks it as
// HSV; connecting an RGB source would go unnoticed. The fallback alpha is 0 here, not 1.
constexpr ParamRow kTexHSVToRGBRows[] = {
    Texture("inHsv", {0.0f, 0.0f, 0.0f, 0.0f}),
    OutputTexture("color"),
};
} // namespace
constinit const TypeDesc TexHSVToRGB{
    "TexHSVToRGB", 2008061302ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexHSVToRGBRows)};

namespace {
// Counterpart of the TexHSVToRGB rows. Its color output holds HSV values although it is declared
// with the same row kind as an RGB result.
constexpr ParamRow kTexRGBToHSVRows[] = {
    Texture("inRgb", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Input RGB color", "displayName=(Input RGB)"),
    OutputTexture("color"),
};
} // namespace
constinit const TypeDesc TexRGBToHSV{
    "TexRGBToHSV", 2008061301ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexRGBToHSVRows)};

namespace {
// Two shared blocks come first, so unlike TexStencil there is no mapping row spelled out here. The
// nullptr stands in for the help text, because the hints are the next positional argument. Only
// base_texture is marked as fully supported on the GPU; the three transparency inputs are marked
// partial.
constexpr ParamRow kMayaProjectionTexRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    TextureNoDefault("base_texture", kOne, nullptr, "gpuSupport=(full)"),
    TextureNoDefault("nouvw_transparency", kOne, nullptr, "gpuSupport=(partial)"),
    TextureNoDefault("transparency_mult", kOne, nullptr, "gpuSupport=(partial)"),
    TextureNoDefault("transparency_offset", kOne, nullptr, "gpuSupport=(partial)"),
};
} // namespace
constinit const TypeDesc MayaProjectionTex{
    "MayaProjectionTex", 2008052101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kMayaProjectionTexRows)};

namespace {
// Many settings come as a pair: a plain value with a fallback and a _tex row without one, where
// the texture form is marked as having no GPU support. By the help texts the order is UV noise,
// rotate_frame, translate_frame, then wrap, coverage and clamp, then offset, mirror and rotate_uv.
// A coverage_u of 0.5 scales U by 1 / 0.5 = 2. The defaults leave coverage and repeat at 1 and
// offsets, rotations and noise at 0, but wrapping is on. Both rotations are in radians. An
// nsamples of 1 disables motion blur, while 0 takes the global value.
constexpr ParamRow kUVWGenMayaPlace2dTextureRows[] = {
    Int("uvw_channel", 1, kOne, "Index of the mapping channel to use (from GeomStaticMesh::map_channels).",
        "gpuSupport=(full)"),
    TextureIntNoDefault("uvw_channel_tex", kOne,
        "Used when more than one mesh has UV linking specified for this 2d placement. If present will override "
        "uvw_channel.",
        "gpuSupport=(none)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point",
        "gpuSupport=(full)"),
    Float("coverage_u", 1.0f, kOne, "U values are remapped to 1.0/coverage_u", "gpuSupport=(full)"),
    TextureFloatNoDefault("coverage_u_tex", kOne, "U values are remapped to 1.0/coverage_u", "gpuSupport=(none)"),
    Float("coverage_v", 1.0f, kOne, "V values are remapped to 1.0/coverage_v", "gpuSupport=(full)"),
    TextureFloatNoDefault("coverage_v_tex", kOne, "V values are remapped to 1.0/coverage_v", "gpuSupport=(none)"),
    Float("translate_frame_u", 0.0f, kOne,
        "Translate the frame in U direction after applying rotate_frame (and before wrap, coverage, clamp)",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("translate_frame_u_tex", kOne,
        "Translate the frame in U direction after applying rotate_frame (and before wrap, coverage, clamp)",
        "gpuSupport=(none)"),
    Float("translate_frame_v", 0.0f, kOne,
        "Translate the frame in V direction after applying rotate_frame (and before wrap, coverage, clamp)",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("translate_frame_v_tex", kOne,
        "Translate the frame in V direction after applying rotate_frame (and before wrap, coverage, clamp)",
        "gpuSupport=(none)"),
    Float("rotate_frame", 0.0f, kOne, "Rotate the frame after applying UV noise",
        "units=(radians), gpuSupport=(full)"),
    TextureFloatNoDefault("rotate_frame_tex", kOne, "Rotate the frame after applying UV noise", "gpuSupport=(none)"),
    Bool("mirror_u", false, kOne, "If true, every other tile outside the [0;1] range will be mirrored in U",
        "gpuSupport=(full)"),
    Bool("mirror_v", false, kOne, "If true, every other tile outside the [0;1] range will be mirrored in V",
        "gpuSupport=(full)"),
    Bool("wrap_u", true, kOne, "If true, U values outside the [0;1] range will wrap back to [0;1]",
        "gpuSupport=(full)"),
    Bool("wrap_v", true, kOne, "If true, V values outside the [0;1] range will wrap back to [0;1]",
        "gpuSupport=(full)"),
    Bool("stagger", false, kOne,
        "If true, tiles in the V direction will add +0.5 to the U value for a 'staggering' effect",
        "gpuSupport=(full)"),
    Bool("clamp_u", false, kOne, "Clamp the 'U' coordinate when accessing texture coordinate outside the [0,1] range",
        "gpuSupport=(full)"),
    Bool("clamp_v", false, kOne, "Clamp the 'V' coordinate when accessing texture coordinate outside the [0,1] range",
        "gpuSupport=(full)"),
    Float("repeat_u", 1.0f, kOne, "Multiplier for U values", "gpuSupport=(full)"),
    TextureFloatNoDefault("repeat_u_tex", kOne, "Multiplier for U values", "gpuSupport=(none)"),
    Float("repeat_v", 1.0f, kOne, "Multiplier for V values", "gpuSupport=(full)"),
    TextureFloatNoDefault("repeat_v_tex", kOne, "Multiplier for V values", "gpuSupport=(none)"),
    Float("offset_u", 0.0f, kOne, "Offset added to U before mirroring (after wrap, coverage, clamp)",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("offset_u_tex", kOne, "Offset added to U before mirroring (after wrap, coverage, clamp)",
        "gpuSupport=(none)"),
    Float("offset_v", 0.0f, kOne, "Offset added to V before mirroring (after wrap, coverage, clamp)",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("offset_v_tex", kOne, "Offset added to V before mirroring (after wrap, coverage, clamp)",
        "gpuSupport=(none)"),
    Float("rotate_uv", 0.0f, kOne, "Rotate the UVs after mirroring", "units=(radians), gpuSupport=(full)"),
    TextureFloatNoDefault("rotate_uv_tex", kOne, "Rotate the UVs after mirroring", "gpuSupport=(none)"),
    Float("noise_u", 0.0f, kOne, "Noise magnitude multiplier in U direction", "gpuSupport=(none)"),
    TextureFloatNoDefault("noise_u_tex", kOne, "Noise magnitude multiplier in U direction", "gpuSupport=(none)"),
    Float("noise_v", 0.0f, kOne, "Noise magnitude multiplier in V direction", "gpuSupport=(none)"),
    TextureFloatNoDefault("noise_v_tex", kOne, "Noise magnitude multiplier in V direction", "gpuSupport=(none)"),
    Int("nsamples", 1, kOne,
        "The number of parameter samples to take for motion blur. 0 means the global value. 1 means motion blur "
        "should be disabled for this plugin.",
        "gpuSupport=(none)"),
    String("uv_set_name", "", kOne, "The name of the uv channel that should be used.", "gpuSupport=(none)"),
};
} // namespace
// Listed as UvwGenerator and not as a texture, so it fits the uvwgen slots, including its own,
// which allows placements to be chained. Reaching a color slot takes TexUVWGenToTexture.
constinit const TypeDesc UVWGenMayaPlace2dTexture{
    "UVWGenMayaPlace2dTexture", 2008041904ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenMayaPlace2dTextureRows)};

namespace {
// The mode defaults to 2 (opacity gain). alpha_transparency is read only in mode 3, so connecting
// it without changing the mode has no effect. No enable hint expresses this; only the help text
// does.
constexpr ParamRow kMayaMtlMatteRows[] = {
    Int("mode", 2, kOne, "The matte mode (0 - black hole; 1 - solid matte; 2 - opacity gain; 3 - solid alpha)",
        "enum=(0:Black hole; 1:Solid matte; 2:Opacity gain; 3:Solid alpha)"),
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material"),
    TextureFloatNoDefault("matte_opacity", kOne, "Matte opacity (0 is transparent; 1 is opaque or normal)"),
    TextureFloatNoDefault("alpha_transparency", kOne, "Alpha transparency (used only in mode 3)"),
};
} // namespace
constinit const TypeDesc MayaMtlMatte{
    "MayaMtlMatte", 2006113001ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMayaMtlMatteRows)};

namespace {
// The gamma is a color texture, so each channel can have its own exponent. Its fallback of 1 is
// the neutral value that leaves the input as it is.
constexpr ParamRow kMayaGammaRows[] = {
    Texture("input", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The input color"),
    Texture("gamma", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Gamma values"),
    OutputTexture("color", "The resulting color"),
};
} // namespace
constinit const TypeDesc MayaGamma{
    "MayaGamma", 2006072903ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kMayaGammaRows)};

namespace {
// The operation codes start at 1, with no 0 for "no operation" as in TexPlusMinusAverage and
// TexVectorProduct. With color1 at 4 and color2 at 2, multiply gives 8, divide gives 2 and power
// gives 16. Both colors default to white, so an unset operand is neutral for multiplying and for
// dividing by it.
constexpr ParamRow kMayaMultiplyDivideRows[] = {
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color"),
    Texture("color2", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Second color"),
    Int("operation", 1, kOne, "Operation (1 - multiply, 2 - divide, 3 - power)",
        "enum=(1:Multiply; 2:Divide; 3:Power)"),
    OutputTexture("color", "The resulting color"),
};
} // namespace
constinit const TypeDesc MayaMultiplyDivide{
    "MayaMultiplyDivide", 2006072902ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kMayaMultiplyDivideRows)};

namespace {
// A descriptor defined above becomes part of the exported table only through an entry here;
// leaving one out still compiles. Entries follow the order of the definitions, which is not sorted
// by id: TexMeshVertexColorChannel, for one, precedes the higher-numbered
// TexMeshVertexColorWithDefault.
const TypeDesc *const kTypes[] = {
    &TexTemperatureToColor,
    &MtlStreakFade,
    &TexVertexColorDirect,
    &TexMayaConversion,
    &TexStencil,
    &TexColorAndAlpha,
    &TexLuminance,
    &TexMeshVertexColorChannel,
    &TexMeshVertexColorWithDefault,
    &TexMeshVertexColor,
    &TexMayaContrast,
    &TexUVWGenToTexture,
    &TexCondition2,
    &TransformToTex,
    &FloatToTex,
    &TexPlusMinusAverage,
    &TexDistanceBetween,
    &TexToVector,
    &TexVectorToColor,
    &TexVectorProduct,
    &TexSetRange,
    &TexHSVToRGB,
    &TexRGBToHSV,
    &MayaProjectionTex,
    &UVWGenMayaPlace2dTexture,
    &MayaMtlMatte,
    &MayaGamma,
    &MayaMultiplyDivide,
};
} // namespace

// Must stay below kTypes, since it is built from that array. Constant initialization works because
// the addresses of objects with static storage are constant expressions, so other sources can use
// the table during their own startup.
constinit const TableFile kMayaUtilityTypesFile = tableFile("MayaUtilityTypes", kTypes);

} // namespace StubDesc::Textures
