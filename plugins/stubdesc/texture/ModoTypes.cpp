/*
 * Describes the MODO-related plug-in types as constant data: their names, categories and
 * parameters, with defaults, help text and metadata. Each TypeDesc takes its parameters through
 * rowsOf() from a ParamRow array defined ahead of it, and kTypes then collects the addresses of
 * the descriptors for kModoTypesFile. The row arrays and kTypes stay private in unnamed
 * namespaces, while the descriptors and the table sit in StubDesc::Textures itself. Nothing here
 * evaluates a texture or material. Definitions must keep the order rows, descriptor, kTypes,
 * table, since each step names the one before it.
 */
#include "texture/ModoTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The two plug-in inputs are tied together: 'uvwgen' has to be the generator that 'texture'
// already uses. Nothing in the rows enforces this, so whoever fills in the parameters must connect
// the same generator in both places.
constexpr ParamRow kTexModoUVResetAndFalloffRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "This must be the same uvw generator used by 'texture'."),
    Bool("reset_u", false),
    Bool("reset_v", false),
};
} // namespace
// constinit makes the build fail if the descriptor can't be constant-initialized, so its contents
// never depend on the start-up order of other source files. The category list starts with the
// general Plugin entry and then names the specific kind, here a texture that returns a color.
constinit const TypeDesc TexModoUVResetAndFalloff{
    "TexModoUVResetAndFalloff", 2015031201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoUVResetAndFalloffRows)};

namespace {
// The coordinate source is chosen in layers. A nonzero gpu_override sets aside uv_set_name,
// uv_set_index and uvwgen; otherwise a connected uvwgen replaces the named UV set. The remaining
// rows adjust the coordinates: tiling, repeat, rotation, offsets and the matrix. Rotation is in
// radians, so a quarter turn is about 1.5708, not 90. uv_matrix is row-major, so m01 is the second
// element and m10 the fourth. The gpuSupport metadata is set row by row, so a new row needs its
// own value.
constexpr ParamRow kUVWGenModoRows[] = {
    String("uv_set_name", "", kOne,
        "The name of the uv channel that should be used. The special values *empty string* and '(none)' will use "
        "the first available uv channel when rendering in RT GPU. In this case, the value of uv_set_index is "
        "ignored.",
        "gpuSupport=(none)"),
    Int("uv_set_index", 0, kOne,
        "Used only as a fallback when UV maps identified with a string are not supported by a sub-system ( for "
        "example Zuno GPU, or texture baking ). Deprecated.",
        "gpuSupport=(partial)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "Optional UVWGen from which the initial uvw coordinates will be taken, instead of using 'uv_set_name'.",
        "gpuSupport=(none)"),
    Bool("uvwgen_has_local_tm", true, kOne,
        "When set to false uvwgen->getLocalUVWTransform must not be used, instead uvwgen->getUVW must be used.",
        "gpuSupport=(none)"),
    Int("tile_mode_u", 1, kOne, "Horizontal tiling mode.",
        "enum=(0:Reset;1:Repeat;2:Mirror;3:Edge), gpuSupport=(partial)"),
    Int("tile_mode_v", 1, kOne, "Vertical tiling mode.",
        "enum=(0:Reset;1:Repeat;2:Mirror;3:Edge), gpuSupport=(partial)"),
    Float("repeat_u", 1.0f, kOne, "How many times to repeat the UV space horizontally.", "gpuSupport=(full)"),
    Float("repeat_v", 1.0f, kOne, "How many times to repeat the UV space vertically.", "gpuSupport=(full)"),
    Float("rotation", 0.0f, kOne, "Rotation of the UV space in radians.", "gpuSupport=(full)"),
    TextureNoDefault("texture_offset_tex", kOne,
        "The color value of this texture is added to the generated UVW coordinates.",
        "gpuSupport=(none)"),
    TextureFloatNoDefault("texture_offset_random", kOne,
        "Similar to texture_offset_tex, but used for implementing random texture offsets from MODO. The value of "
        "this scalar texture is used as an offset for the U coordinate, the V offset is derived from it by a random "
        "number generator.",
        "gpuSupport=(none)"),
    Float("texture_offset_amplitude", 1.0f, kOne, "Multiplier for the values in the 'texture_offset' texture.",
        "gpuSupport=(none)"),
    Matrix("uv_matrix", kIdentityMatrix, kOne,
        "These are the m00...m22 channels from MODO. The matrix is in row-major order.",
        "gpuSupport=(full)"),
    Bool("cylindrical_base_uvwgen", false, kOne,
        "The cylindrical projection applies the repeat_u/repeat_v options a little differently.",
        "gpuSupport=(full)"),
    Bool("legacy_uv_rotation", false, kOne,
        "Changes the pivot used to apply the repeat_u/repeat_v and uv_matrix transformations. Only used when uvwgen "
        "is NULL  i.e. the UV coordinates come from an UV map and not from a projection.",
        "gpuSupport=(full)"),
    Int("gpu_override", 0, kOne, "When enabled uv_set_name, uv_set_index and uvwgen are ignored.",
        "enum=(0:None;1:SolidObject;2:SolidWorld), gpuSupport=(full)"),
    Transform("gpu_override_transform", 0, kIdentityTransform, kOne,
        "Additional transformation used only when gpu_override is not 0.",
        "gpuSupport=(full)"),
};
} // namespace
// Listed as a UvwGenerator rather than a texture, which is the same category that the 'uvwgen'
// rows in this table ask for. One UVWGenModo can therefore feed another, or feed TexModoSampler.
constinit const TypeDesc UVWGenModo{
    "UVWGenModo", 2015031101ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator}, rowsOf(kUVWGenModoRows)};

namespace {
// 'low' and 'high' give the results for samples of 0 and 1. With low = 0.2 and high = 0.8, a
// sample of 0 becomes 0.2 and a sample of 1 becomes 0.8. The defaults 0 and 1 leave both end
// points where they were. Nothing requires low to be less than high. Clamping is off by default.
constexpr ParamRow kTexModoLowHighRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The texture to be remapped. The texture's alpha is unaffected by the remapping."),
    Float("low", 0.0f, kOne, "The new value for texture samples equal to 0."),
    Float("high", 1.0f, kOne, "The new value for texture samples equal to 1."),
    Float("brightness", 1.0f, kOne, "A simple brightness adjustment."),
    Float("contrast", 1.0f, kOne, "A simple contrast adjustment."),
    Bool("clamp", false, kOne, "True to clamp the result."),
};
} // namespace
constinit const TypeDesc TexModoLowHigh{
    "TexModoLowHigh", 2016053101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoLowHighRows)};

namespace {
// The mode picks one channel, copies it to red, green and blue, and sets alpha to 1. For an input
// of (0.2, 0.5, 0.8, 0.3), mode 1 gives (0.5, 0.5, 0.5, 1) and mode 3 gives (0.3, 0.3, 0.3, 1).
// The mode numbers appear in both the help text and the enum metadata, so change them together.
constexpr ParamRow kTexModoSwizzleRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The texture to be swizzled."),
    Int("mode", 0, kOne, "The swizzling mode. 0 - (RRR1), 1 - (GGG1), 2 - (BBB1), 3 - (AAA1)",
        "displayName=(Swizzling mode), enum=(0:Red;1:Green;2:Blue;3:Alpha)"),
};
} // namespace
constinit const TypeDesc TexModoSwizzle{
    "TexModoSwizzle", 2016040503ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoSwizzleRows)};

namespace {
// These rows are all outputs, so the plug-in has nothing to set. Output rows take a name with
// optional help and metadata, but no default value, because the plug-in produces the value itself.
constexpr ParamRow kTexModoRayTypeRows[] = {
    OutputTextureFloat("cameraRay"),
    OutputTextureFloat("shadowRay"),
    OutputTextureFloat("reflectRay"),
    OutputTextureFloat("refractRay"),
    OutputTextureFloat("indirectRay"),
    OutputTextureFloat("causticRay"),
    OutputTextureFloat("bounceCount"),
};
} // namespace
// The type is a FloatTexture in its own right, besides the seven named float outputs it offers.
constinit const TypeDesc TexModoRayType{
    "TexModoRayType", 2014102801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoRayTypeRows)};

namespace {
// The comparison and the returned value are separate choices. 'op' yields true or false, then
// option_true or option_false selects which value to return, while the 'result' output reports the
// outcome itself as 1.0 or 0.0. For example, with op = 0, both inputs at 0.5, option_true = 2 and
// value_true = 3.0, the texture returns 3.0 and 'result' is 1.0. Choice 2 means value_true in one
// list and value_false in the other. The nullptr fills the help position so that the enum text
// lands in the metadata position.
constexpr ParamRow kTexModoChanModLogicRows[] = {
    Int("op", 0, kOne, nullptr,
        "enum=(0:Equal;1:Not equal;2:Greater than;3:Less than;4:Greater than or equal;5:Less than or "
        "equal;6:And;7:Or)"),
    Int("option_true", 0, kOne, "Determines what value to return when the result of the operation is 'true'",
        "enum=(0:input1;1:intpu2;2:value_true)"),
    Int("option_false", 0, kOne, "Determines what value to return when the result of the operation is 'false'",
        "enum=(0:input1;1:intpu2;2:value_false)"),
    TextureFloat("input1", 0.0f),
    TextureFloat("input2", 0.0f),
    TextureFloat("value_true", 0.0f),
    TextureFloat("value_false", 0.0f),
    OutputTextureFloat("result", "The result of the logical operation as a float, either 0.0 or 1.0"),
};
} // namespace
constinit const TypeDesc TexModoChanModLogic{
    "TexModoChanModLogic", 2014102701ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoChanModLogicRows)};

namespace {
// Hue is in degrees over -180 to 180, while saturation and value run from -1 to 1; the default 0
// is the middle of each range. The limits live inside metadata strings, so the compiler can't
// check a default against them. 'curve' asks for the float-to-float remap interface instead of a
// general texture, so an ordinary color texture doesn't meet its stated requirement.
constexpr ParamRow kTexModoChanModColorCorrectRows[] = {
    Texture("input_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The input color"),
    Bool("invert", false),
    TextureFloat("hue", 0.0f, kOne, "The hue adjustment. This is in degrees.",
        "minValue=(-180.0f), maxValue=(180.0f)"),
    TextureFloat("saturation", 0.0f, kOne, "The saturation adjustment.", "minValue=(-1.0f), maxValue=(1.0f)"),
    TextureFloat("value", 0.0f, kOne, "The value adjustment.", "minValue=(-1.0f), maxValue=(1.0f)"),
    Texture("color_balance", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The color balance adjustment."),
    Plugin("curve", PluginCategory::EXT_REMAP_FLOAT_TO_FLOAT, kOne,
        "The curve adjustment - must support the EXT_REMAP_FLOAT_TO_FLOAT interface."),
};
} // namespace
constinit const TypeDesc TexModoChanModColorCorrect{
    "TexModoChanModColorCorrect", 2014102301ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoChanModColorCorrectRows)};

namespace {
// 'opacity' is a plain number, whereas 'layer_mask' is a texture input with no default value, so
// an unconnected mask has to be told apart from a mask that is set to some number.
constexpr ParamRow kTexModoOpacityToZunoWeightRows[] = {
    Float("opacity", 1.0f),
    TextureFloatNoDefault("layer_mask"),
};
} // namespace
// Registered as a ColorTexture although both of its inputs are scalar.
constinit const TypeDesc TexModoOpacityToZunoWeight{
    "TexModoOpacityToZunoWeight", 2014062301ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoOpacityToZunoWeightRows)};

namespace {
// The scalar counterpart of the TexModoProcess rows. It shares bias, gain and val with the same
// defaults but has no hue or saturation controls, since a single float carries neither.
constexpr ParamRow kTexModoProcessFloatRows[] = {
    TextureFloat("base_texture", 0.0f),
    Float("bias", 0.5f),
    Float("gain", 0.5f),
    Float("val", 0.0f),
};
} // namespace
constinit const TypeDesc TexModoProcessFloat{
    "TexModoProcessFloat", 2017010601ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoProcessFloatRows)};

namespace {
// Keep the names and defaults of bias, gain and val in step with kTexModoProcessFloatRows if the
// two types are meant to stay interchangeable. The input here is a four-component color, so its
// default is opaque black instead of 0.0.
constexpr ParamRow kTexModoProcessRows[] = {
    Texture("base_texture", {0.0f, 0.0f, 0.0f, 1.0f}),
    Float("bias", 0.5f),
    Float("gain", 0.5f),
    Float("hue", 0.0f),
    Float("hueShift", 0.0f),
    Float("sat", 0.0f),
    Float("val", 0.0f),
};
} // namespace
constinit const TypeDesc TexModoProcess{
    "TexModoProcess", 2014052901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoProcessRows)};

namespace {
// Both TexModoExtractAlpha and TexModoExtractColor use this array. A row added, renamed or given
// another default here changes both types at once; a parameter meant for only one of them needs a
// separate array.
constexpr ParamRow kTexModoExtractAlphaRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
// The alpha variant returns one number, hence FloatTexture. Together with the name and the number
// after it, the category is all that separates it from TexModoExtractColor.
constinit const TypeDesc TexModoExtractAlpha{
    "TexModoExtractAlpha", 2014022403ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoExtractAlphaRows)};

// Reuses the alpha variant's rows on purpose of having the same single 'texture' input, but is
// listed as a ColorTexture because its result is a color.
constinit const TypeDesc TexModoExtractColor{
    "TexModoExtractColor", 2014022402ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoExtractAlphaRows)};

namespace {
// The threshold belongs to the stenciled side: 0.49 selects base_tex, while exactly 0.5 selects
// stenciled_value. With all defaults, stencil_tex is 1.0, so the result is stenciled_value, 0.0,
// and not the 1.0 of base_tex. Anyone who wants the base to show must connect or lower
// stencil_tex.
constexpr ParamRow kTexModoStencilRows[] = {
    TextureFloat("base_tex", 1.0f, kOne, "The base texture."),
    TextureFloat("stencil_tex", 1.0f, kOne,
        "The stencil texture. Where stencil_tex is < 0.5 the result color is taken from base_tex, where "
        "stencil_tex is >= 0.5 the result is taken from stenciled_value."),
    Float("stenciled_value", 0.0f, kOne, "The result where stencil_tex is >= 0.5 ."),
};
} // namespace
constinit const TypeDesc TexModoStencil{
    "TexModoStencil", 2014022101ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoStencilRows)};

namespace {
// Opacity and mask multiply, so opacity 0.5 with a mask of 0.4 gives the foreground a weight of
// 0.2; either one at 0 removes it. The 25 blend modes, 0 to 24, are written twice, with commas in
// the help text and semicolons in the enum metadata, and both lists must agree. foreground_color
// takes the place of 'foreground' when used: its luminance supplies the value and its alpha acts
// as a further mask.
constexpr ParamRow kTexModoBlendLayersScalarRows[] = {
    Float("opacity", 1.0f, kOne, "The opacity for the foreground layer."),
    TextureFloat("mask", 1.0f, kOne,
        "Opacity mask for the foreground layer. This is multiplied by the opacity parameter but can be a texture."),
    Int("blend_mode", 0, kOne,
        "0:Normal, 1:Average, 2:Add, 3:Subtract, 4:Darken, 5:Multiply, 6:Color burn, 7:Linear burn, 8:Lighten, "
        "9:Screen, 10:Color Dodge, 11:Linear Dodge, 12:Spotlight, 13:Spotlight blend, 14:Overlay, 15:Softlight, "
        "16:Hardlight, 17:Pinlight, 18:Hardmix, 19:Difference, 20:Exclusion, 21:Hue, 22:Saturation, 23:Color, "
        "24:Value",
        "enum=(0:Normal; 1:Average; 2:Add; 3:Subtract; 4:Darken; 5:Multiply; 6:Color burn; 7:Linear burn; "
        "8:Lighten; 9:Screen; 10:Color Dodge; 11:Linear Dodge; 12:Spotlight; 13:Spotlight blend; 14:Overlay; "
        "15:Softlight; 16:Hardlight; 17:Pinlight; 18:Hardmix; 19:Difference; 20:Exclusion; 21:Hue; 22:Saturation; "
        "23:Color; 24:Value)"),
    TextureFloat("background", 0.0f),
    TextureFloat("foreground", 0.0f),
    Texture("foreground_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "If this parameter is not NULL it will be used instead of the 'foreground' parameter.The luminance of the "
        "returned color will be used, together with the alpha as a mask."),
};
} // namespace
// This variant returns a float, which is why its layers are TextureFloat rows and a color
// foreground has to be reduced to its luminance.
constinit const TypeDesc TexModoBlendLayersScalar{
    "TexModoBlendLayersScalar", 2014021902ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoBlendLayersScalarRows)};

namespace {
// Repeats the opacity, mask and blend_mode rows of the scalar variant, with the same numbers for
// the same modes. A mode added or renumbered in one array must be changed in the other too, or the
// same stored blend_mode would mean different things in the two types. The layers are full colors
// here, so there is no separate foreground_color.
constexpr ParamRow kTexModoBlendLayersColorRows[] = {
    Float("opacity", 1.0f, kOne, "The opacity for the foreground layer."),
    TextureFloat("mask", 1.0f, kOne,
        "Opacity mask for the foreground layer. This is multiplied by the opacity parameter but can be a texture."),
    Int("blend_mode", 0, kOne,
        "0:Normal, 1:Average, 2:Add, 3:Subtract, 4:Darken, 5:Multiply, 6:Color burn, 7:Linear burn, 8:Lighten, "
        "9:Screen, 10:Color Dodge, 11:Linear Dodge, 12:Spotlight, 13:Spotlight blend, 14:Overlay, 15:Softlight, "
        "16:Hardlight, 17:Pinlight, 18:Hardmix, 19:Difference, 20:Exclusion, 21:Hue, 22:Saturation, 23:Color, "
        "24:Value",
        "enum=(0:Normal; 1:Average; 2:Add; 3:Subtract; 4:Darken; 5:Multiply; 6:Color burn; 7:Linear burn; "
        "8:Lighten; 9:Screen; 10:Color Dodge; 11:Linear Dodge; 12:Spotlight; 13:Spotlight blend; 14:Overlay; "
        "15:Softlight; 16:Hardlight; 17:Pinlight; 18:Hardmix; 19:Difference; 20:Exclusion; 21:Hue; 22:Saturation; "
        "23:Color; 24:Value)"),
    Texture("background", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("foreground", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
constinit const TypeDesc TexModoBlendLayersColor{
    "TexModoBlendLayersColor", 2014021901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoBlendLayersColorRows)};

namespace {
// use_ior selects between two ways of giving the reflectivity at normal incidence, and the enable
// metadata mirrors that choice: reflectivity_at_normal is active at use_ior=0 and ior at
// use_ior=1. Only one of them counts at a time, and by default it is reflectivity_at_normal.
// fresnel_power applies in both cases, so it has no enable condition. At 0.0 it removes the
// dependence on viewing angle.
constexpr ParamRow kTexModoFresnelSchlickRows[] = {
    TextureFloat("reflectivity_at_normal", 1.0f, kOne,
        "Amount of reflection when the viewing and normal vectors are the same.",
        "enable=(::use_ior=0)"),
    TextureFloat("fresnel_power", 1.0f, kOne,
        "How much the Schlick fresnel approximation affects the result. At 0.0, reflectivity_at_normal will be "
        "returned for all viewing directions."),
    Bool("use_ior", false, kOne,
        "If true, the ior paameter will be used to determine the reflectivity when the viewing and normal vectors "
        "are the same. In this case the reflectivity_at_normal parameter is ignored."),
    Float("ior", 1.0f, kOne, "Used to compute the reflectivity when use_ior is enabled.", "enable=(::use_ior=1)"),
};
} // namespace
constinit const TypeDesc TexModoFresnelSchlick{
    "TexModoFresnelSchlick", 2014021801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoFresnelSchlickRows)};

namespace {
// 'invert' starts as false, so adding the plug-in doesn't change the texture until the switch is
// set. Having a switch lets the effect be animated without rewiring the input.
constexpr ParamRow kTexModoInvertFloatRows[] = {
    TextureFloat("texture", 0.0f, kOne, "The texture to be inverted."),
    Bool("invert", false, kOne, "Parameter that enables the inverting to be animated."),
};
} // namespace
constinit const TypeDesc TexModoInvertFloat{
    "TexModoInvertFloat", 2014020603ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoInvertFloatRows)};

namespace {
// Same two parameters as the float variant, but with a color input whose default is opaque black.
// Keep the names equal so that both variants can be filled in the same way.
constexpr ParamRow kTexModoInvertRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The texture to be inverted."),
    Bool("invert", false, kOne, "Parameter that enables the inverting to be animated."),
};
} // namespace
constinit const TypeDesc TexModoInvert{
    "TexModoInvert", 2014020602ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoInvertRows)};

namespace {
// Here each color channel has its own switch instead of the single 'invert' of TexModoInvert.
// There is no switch for alpha. With all three left at false, no channel is selected for
// inversion.
constexpr ParamRow kTexModoInvertChannelsRows[] = {
    Texture("texture", {0.0f, 0.0f, 0.0f, 1.0f}),
    Bool("invert_red", false),
    Bool("invert_green", false),
    Bool("invert_blue", false),
};
} // namespace
constinit const TypeDesc TexModoInvertChannels{
    "TexModoInvertChannels", 2014020601ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoInvertChannelsRows)};

namespace {
// Two inputs feed a long list of named float outputs. On the GPU only incidenceNobump and
// incidenceAngle are marked as fully supported; the other outputs are marked (none), although both
// inputs are (full). The nullptr arguments hold the empty help position, because the arguments are
// positional and the metadata would otherwise be taken as help text.
constexpr ParamRow kTexModoSamplerRows[] = {
    Transform("locatorTransform", 1, kIdentityTransform, kOne, "Locator transformation.", "gpuSupport=(full)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    OutputTextureFloat("cameraDistance", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("distance", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("objDistance", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("screenR", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("screenX", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("screenY", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("textureU", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("textureV", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("distanceX", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("objDistanceX", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("distanceY", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("objDistanceY", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("distanceZ", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("objDistanceZ", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("backFacing", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("incidenceNobump", nullptr, "gpuSupport=(full)"),
    OutputTextureFloat("incidenceAngle", nullptr, "gpuSupport=(full)"),
    OutputTextureFloat("locatorIncAngle", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("slope", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("slopeUndisplaced", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("surfaceID", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("thickness", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("envAltitude", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("particle", nullptr, "gpuSupport=(none)"),
    OutputTextureFloat("meshPart", nullptr, "gpuSupport=(none)"),
};
} // namespace
constinit const TypeDesc TexModoSampler{
    "TexModoSampler", 2014020401ull, {PluginCategory::Plugin, PluginCategory::Plugin}, rowsOf(kTexModoSamplerRows)};

namespace {
// The default type 2 is the four-color gradient, which matches the four color rows for zenith,
// sky, ground and nadir. Those rows are Color values with three components and no alpha, unlike
// the four-component Texture defaults. sky_tex matters only for type 4, so it has no default and
// can stay unconnected for the other types. The type numbers are repeated in the help text and the
// enum metadata and must match.
constexpr ParamRow kTexModoEnvironmentColorRows[] = {
    Int("type", 2, kOne,
        "0 : Constant, 1 : 2 Color Gradient, 2 : 4 Color Gradient, 3 : CIE Overcast Sky, 4 : Physically-based "
        "Daylight",
        "enum=(0:Constant; 1:2 Color Gradient; 2:4 Color Gradient; 3:CIE Overcast Sky; 4:Physically-based "
        "Daylight;)"),
    Color("zenith_color", {0.9f, 0.9f, 0.9f}),
    Color("sky_color", {0.34f, 0.34f, 0.34f}),
    Color("ground_color", {0.34f, 0.34f, 0.34f}),
    Color("nadir_color", {0.03f, 0.03f, 0.03f}),
    Float("sky_exponent", 4.0f),
    Float("ground_exponent", 4.0f),
    TextureNoDefault("sky_tex", kOne,
        "Used when type is 4 (physically-based daylight). Should point to a texture plug-in of type TexSky."),
    Bool("sky_clamp_brightness", false, kOne, "True to clamp the physical sky brightness."),
};
} // namespace
constinit const TypeDesc TexModoEnvironmentColor{
    "TexModoEnvironmentColor", 2014011001ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoEnvironmentColorRows)};

namespace {
// This parameter and its reflection and specular counterparts default to 1.0, while the diffuse
// one defaults to 0.0. Each name carries its own prefix, so the four sets of rows can't be swapped
// for one another.
constexpr ParamRow kTexModoRefractionRoughnessRows[] = {
    TextureFloat("modo_refraction_roughness", 1.0f),
};
} // namespace
constinit const TypeDesc TexModoRefractionRoughness{
    "TexModoRefractionRoughness", 2014010904ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoRefractionRoughnessRows)};

namespace {
// Unlike the other roughness types, this one has a switch, blurry_reflections, beside the
// roughness value. It is off by default even though the roughness itself starts at 1.0, so a
// caller that sets only the roughness leaves the switch at false.
constexpr ParamRow kTexModoReflectionRoughnessRows[] = {
    Bool("blurry_reflections", false),
    TextureFloat("modo_reflection_roughness", 1.0f),
};
} // namespace
constinit const TypeDesc TexModoReflectionRoughness{
    "TexModoReflectionRoughness", 2014010903ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoReflectionRoughnessRows)};

namespace {
// Holds a single scalar input with no switch, in the same form as the refraction rows.
constexpr ParamRow kTexModoSpecularRoughnessRows[] = {
    TextureFloat("modo_specular_roughness", 1.0f),
};
} // namespace
constinit const TypeDesc TexModoSpecularRoughness{
    "TexModoSpecularRoughness", 2014010902ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoSpecularRoughnessRows)};

namespace {
constexpr ParamRow kTexModoDiffuseRoughnessRows[] = {
    TextureFloat("modo_diffuse_roughness", 0.0f),
};
} // namespace
constinit const TypeDesc TexModoDiffuseRoughness{
    "TexModoDiffuseRoughness", 2014010901ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexModoDiffuseRoughnessRows)};

namespace {
// Both inputs have the same opaque black default, so leaving one unconnected contributes 0 in red,
// green and blue and 1 in alpha.
constexpr ParamRow kTexModoMaxColorComponentRows[] = {
    Texture("color1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("color2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
constinit const TypeDesc TexModoMaxColorComponent{
    "TexModoMaxColorComponent", 2014010801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexModoMaxColorComponentRows)};

namespace {
// kList marks 'alpha_elements' as taking several render channels, whereas kOne marks 'base_mtl' as
// a single material. The alpha of that one material goes to every channel in the list.
constexpr ParamRow kMtlSelectRERows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne,
        "The base material. The alpha result of this material will be written to all alpha channels specified in "
        "the 'alpha_elements' parameter."),
    Plugin("alpha_elements", PluginCategory::RenderChannel, kList, "A list of alpha render elements."),
};
} // namespace
// Has two specific categories after Plugin, so it is listed both as a Brdf and as a Material. The
// two BRDFModo types below are listed only as Brdf.
constinit const TypeDesc MtlSelectRE{
    "MtlSelectRE", 2015061500ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlSelectRERows)};

namespace {
// Base and emissive colors are scaled by separate multipliers. Emission has two: a red value of
// 0.4 with emissive_mult 0.5 and emissivelevel 2.0 comes to 0.4 × 0.5 × 2.0 = 0.4. The default
// metallic of 0.0 selects only the dielectric part, where fresrel0 applies. reflRays counts rays,
// not subdivisions: 64 rays correspond to 8 subdivs, and 100 rays to 10. The ambient occlusion map
// is kept only so that it survives export and import; connecting it doesn't alter a render.
constexpr ParamRow kBRDFModoUnityRows[] = {
    Color("albedo_mult", {1.0f, 1.0f, 1.0f}, kOne, "Multiplier for the 'albedo' texture."),
    Texture("albedo", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The base color is used as the main reflection color for both the dielectric and metallic sub-materials.",
        "displayName=(Base Albedo), attributes=(textureSlot)"),
    TextureFloat("metallic", 0.0f, kOne,
        "The metallic amount defines the mix between the dielectric and metallic sub-materials. 0.0 - only "
        "dieletric (diffuse + white specular with fresnel).1.0 - only metallic (tinted specular with NO fresnel).",
        "minValue=(0.0), maxValue=(1.0)"),
    TextureFloat("smoothness", 0.5f, kOne,
        "Smoothness for both the dielectric and metallic sub-materials. Same as Zuno glossiness.",
        "minValue=(0.0), maxValue=(1.0)"),
    Color("emissive_mult", {1.0f, 1.0f, 1.0f}, kOne, "Multiplier for the 'emissive' texture."),
    Texture("emissive", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Emission color.",
        "displayName=(Emissive Color), attributes=(textureSlot)"),
    Float("emissivelevel", 1.0f, kOne, "Multiplier for the emissive color.",
        "displayName=(Emissive Level), minValue=(0.0)"),
    Float("fresrel0", 0.04f, kOne, "Incident fresnel reflection amount for the dielectric sub-material.",
        "displayName=(Fresnel Reflectance 0), minValue=(0.0), maxValue=(1.0)"),
    Int("reflRays", 64, kOne, "Number of reflection rays. This is the square of the Zuno subdivs parameter.",
        "displayName=(Reflection rays), minValue=(1)"),
    TextureNoDefault("ambient_occlusion_map", kOne,
        "This map is NOT used when rendering with Zuno. The purpose of this parameter is to facilitate "
        "export/import to/from a .znscene of the ambient occlusion map.",
        "attributes=(textureSlot)"),
};
} // namespace
constinit const TypeDesc BRDFModoUnity{
    "BRDFModoUnity", 2016040502ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFModoUnityRows)};

namespace {
// Similar to the Unity rows, but not interchangeable with them. The color input is called 'base'
// rather than 'albedo', surface finish is given as roughness instead of smoothness, and there are
// no color or emission multipliers. Whole-material opacity exists only here. 'specular' may go up
// to 12.5, well beyond the 0 to 1 range of its neighbors. reflRays follows the same square rule,
// so the default 64 again means 8 subdivs.
constexpr ParamRow kBRDFModoUnrealRows[] = {
    Texture("base", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The base color is used as the main reflection color for both the dielectric and metallic sub-materials.",
        "displayName=(Base Color)"),
    TextureFloat("metallic", 0.0f, kOne,
        "The metallic amount defines the mix between the dielectric and metallic sub-materials. 0.0 - only "
        "dieletric (diffuse + white specular with fresnel).1.0 - only metallic (tinted specular with NO fresnel).",
        "minValue=(0.0), maxValue=(1.0)"),
    TextureFloat("specular", 1.0f, kOne, "Incident specular amount for the dielectric sub-material.",
        "minValue=(0.0), maxValue=(12.5)"),
    TextureFloat("roughness", 0.5f, kOne, "Roughness for both the dielectric and metallic sub-materials.",
        "minValue=(0.0), maxValue=(1.0)"),
    Texture("emissive", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Emission color.", "displayName=(Emissive Color)"),
    TextureFloat("opacityUE", 1.0f, kOne, "Opacity of the whole material.",
        "displayName=(Opacity), minValue=(0.0), maxValue=(1.0)"),
    Int("reflRays", 64, kOne, "Number of reflection rays. This is the square of the Zuno subdivs parameter.",
        "displayName=(Reflection rays), minValue=(1)"),
    TextureNoDefault("ambient_occlusion_map", kOne,
        "This map is NOT used when rendering with Zuno. The purpose of this parameter is to facilitate "
        "export/import to/from a .znscene of the ambient occlusion map.",
        "attributes=(textureSlot)"),
};
} // namespace
constinit const TypeDesc BRDFModoUnreal{
    "BRDFModoUnreal", 2016040501ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFModoUnrealRows)};

namespace {
// Lists each descriptor defined above, in the order of definition. A new descriptor that isn't
// added here still compiles but is left out of kModoTypesFile. The array holds pointers and not
// copies, which works because the descriptors have static storage and live as long as the program.
const TypeDesc *const kTypes[] = {
    &TexModoUVResetAndFalloff,
    &UVWGenModo,
    &TexModoLowHigh,
    &TexModoSwizzle,
    &TexModoRayType,
    &TexModoChanModLogic,
    &TexModoChanModColorCorrect,
    &TexModoOpacityToZunoWeight,
    &TexModoProcessFloat,
    &TexModoProcess,
    &TexModoExtractAlpha,
    &TexModoExtractColor,
    &TexModoStencil,
    &TexModoBlendLayersScalar,
    &TexModoBlendLayersColor,
    &TexModoFresnelSchlick,
    &TexModoInvertFloat,
    &TexModoInvert,
    &TexModoInvertChannels,
    &TexModoSampler,
    &TexModoEnvironmentColor,
    &TexModoRefractionRoughness,
    &TexModoReflectionRoughness,
    &TexModoSpecularRoughness,
    &TexModoDiffuseRoughness,
    &TexModoMaxColorComponent,
    &MtlSelectRE,
    &BRDFModoUnity,
    &BRDFModoUnreal,
};
} // namespace

// constinit requires tableFile() to run at compile time, which is possible because kTypes holds
// only addresses of static objects. The table is therefore ready before any dynamic initialization
// begins, and code that runs during start-up in another source file can already read it.
constinit const TableFile kModoTypesFile = tableFile("ModoTypes", kTypes);

} // namespace StubDesc::Textures
