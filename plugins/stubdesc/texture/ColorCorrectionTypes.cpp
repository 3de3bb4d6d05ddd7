/*
 * Describes three colour-correction plug-ins as constant tables, without doing any colour
 * arithmetic. Each table lists parameters with defaults, help texts and guide strings, and a type
 * description ties it to a name, a class id and categories. The guides carry much of the logic:
 * they start interface sections, limit values and make a parameter depend on others by name.
 * Nothing at compile time checks those names, so renaming a parameter means searching the guide
 * strings as well. The finished descriptions are collected in registration order for the exported
 * table file.
 */
#include "texture/ColorCorrectionTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The rows form stages, each opened by a switch that is off by default: preprocess, hsl_on,
// hsv_on, rgba_on and postprocess. The switch's own row starts the section, so rows moved across
// it land in another section. A parameter with two conditions needs both: pre_clamp_min is enabled
// only while preprocess and pre_clamp are 1. Offsets default to 0 and gains to 1, except the two
// hue gains, which are 0. The four channel selectors repeat the same 16 choices, in the help text
// and again in the enum guide, so a new choice has to be entered eight times.
constexpr ParamRow kColorCorrectRows[] = {
    AColor("source_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Source color"),
    TextureNoDefault("texture_map", kOne, "The texture being color corrected"),
    Bool("preprocess", false, kOne, "true to enable preprocessing",
        "startRollout=(RGB Pre-process), displayName=(Pre-process On)"),
    Float("pre_brightness", 0.0f, kOne, "Added to the texture brightness", "enable=(::preprocess=1)"),
    Float("pre_contrast", 1.0f, kOne, "Contrast", "enable=(::preprocess=1)"),
    Float("pre_gamma", 1.0f, kOne, "Gamma", "enable=(::preprocess=1)"),
    Bool("pre_mono", false, kOne, "true to convert to grayscale", "enable=(::preprocess=1)"),
    Bool("pre_invert", false, kOne, "true to invert the input color", "enable=(::preprocess=1)"),
    Bool("pre_unmult_alpha", false, kOne, "true to unmultiply alpha", "enable=(::preprocess=1)"),
    Bool("pre_clamp", false, kOne, "true to clamp the input color", "enable=(::preprocess=1)"),
    Float("pre_clamp_min", 0.0f, kOne, "low clamp value", "enable=(::preprocess=1, ::pre_clamp=1)"),
    Float("pre_clamp_max", 1.0f, kOne, "high clamp value", "enable=(::preprocess=1, ::pre_clamp=1)"),
    Bool("pre_clamp_normalize", false, kOne, "true to normalize the clamped input to 0.0-1.0",
        "enable=(::preprocess=1, ::pre_clamp=1)"),
    Bool("hsl_on", false, kOne, nullptr, "startRollout=(HSL), displayName=(HSL On)"),
    TextureFloat("hsl_hue_offset", 0.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    TextureFloat("hsl_hue_gain", 0.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    TextureFloat("hsl_saturation_offset", 0.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    TextureFloat("hsl_saturation_gain", 1.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    TextureFloat("hsl_lightness_offset", 0.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    TextureFloat("hsl_lightness_gain", 1.0f, kOne, nullptr, "enable=(::hsl_on=1)"),
    Bool("hsv_on", false, kOne, nullptr, "startRollout=(HSV), displayName=(HSV On)"),
    TextureFloat("hsv_hue_offset", 0.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    TextureFloat("hsv_hue_gain", 0.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    TextureFloat("hsv_saturation_offset", 0.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    TextureFloat("hsv_saturation_gain", 1.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    TextureFloat("hsv_value_offset", 0.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    TextureFloat("hsv_value_gain", 1.0f, kOne, nullptr, "enable=(::hsv_on=1)"),
    Bool("rgba_on", false, kOne, nullptr,
        "startRollout=(RGBA Channel Mapping), displayName=(RGBA Channel Mapping On)"),
    Int("red_channel", 0, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
        "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Intensity;5:In Red;6:In Green;7:In Blue;8:In Alpha;9:In "
        "Intensity;10:HSL hue;11:HSL saturation;12:HSL lightness;13:HSV hue;14:HSV saturation;15:HSV value), "
        "enable=(::rgba_on=1)"),
    TextureFloat("red_offset", 0.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    TextureFloat("red_gain", 1.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    Int("green_channel", 0, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
        "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Intensity;5:In Red;6:In Green;7:In Blue;8:In Alpha;9:In "
        "Intensity;10:HSL hue;11:HSL saturation;12:HSL lightness;13:HSV hue;14:HSV saturation;15:HSV value), "
        "enable=(::rgba_on=1)"),
    TextureFloat("green_offset", 0.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    TextureFloat("green_gain", 1.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    Int("blue_channel", 0, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
        "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Intensity;5:In Red;6:In Green;7:In Blue;8:In Alpha;9:In "
        "Intensity;10:HSL hue;11:HSL saturation;12:HSL lightness;13:HSV hue;14:HSV saturation;15:HSV value), "
        "enable=(::rgba_on=1)"),
    TextureFloat("blue_offset", 0.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    TextureFloat("blue_gain", 1.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    Int("alpha_channel", 0, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
        "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Intensity;5:In Red;6:In Green;7:In Blue;8:In Alpha;9:In "
        "Intensity;10:HSL hue;11:HSL saturation;12:HSL lightness;13:HSV hue;14:HSV saturation;15:HSV value), "
        "enable=(::rgba_on=1)"),
    TextureFloat("alpha_offset", 0.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    TextureFloat("alpha_gain", 1.0f, kOne, nullptr, "enable=(::rgba_on=1)"),
    Bool("premultiply_new_alpha", false, kOne, nullptr, "enable=(::rgba_on=1)"),
    Bool("postprocess", false, kOne, nullptr, "startRollout=(RGB Post-process), displayName=(Post-process On)"),
    Bool("post_mono", false, kOne, nullptr, "enable=(::postprocess=1)"),
    Bool("post_invert", false, kOne, nullptr, "enable=(::postprocess=1)"),
    Bool("post_clamp", false, kOne, nullptr, "enable=(::postprocess=1)"),
    Float("post_clamp_min", 0.0f, kOne, nullptr, "enable=(::postprocess=1, ::post_clamp=1)"),
    Float("post_clamp_max", 1.0f, kOne, nullptr, "enable=(::postprocess=1, ::post_clamp=1)"),
    Bool("post_clamp_normalize", false, kOne, nullptr, "enable=(::postprocess=1, ::post_clamp=1)"),
};
} // namespace
// The row table has static storage, so the description can refer to it for the whole run of the
// program. The category makes the type eligible wherever a parameter asks for a colour texture.
constinit const TypeDesc ColorCorrect{
    "ColorCorrect", 200905201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kColorCorrectRows)};

namespace {
// Two bare rows without help text or guides. The texture's default is black with alpha 0, given as
// four components because a texture default carries alpha.
constexpr ParamRow kColorTextureToMonoRows[] = {
    Float("value", 0.0f),
    Texture("color_texture", {0.0f, 0.0f, 0.0f, 0.0f}),
};
} // namespace
// Listed as a float texture although its input is a colour: the category states what the plug-in
// can be used as, not what it takes. Listing the colour category instead would stop it from
// answering where a float texture is wanted.
constinit const TypeDesc ColorTextureToMono{
    "ColorTextureToMono", 2009072801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kColorTextureToMonoRows)};

namespace {
// The guides on the first two rows make texture_map take precedence over source_color, and the map
// has no default, so the plain colour remains for the case without a texture. The rewire defaults
// 0, 1, 2, 3 pass each channel to itself; setting rewire_red to 2 would fill red from blue, and 4
// would use inverted red. lightness_mode chooses between two parameter sets: 0 enables brightness
// and contrast, 1 the adv_ rows. The printer lights row also needs adv_exposure_mode 2, so it
// stays disabled under Gain and F-Stops. An empty startRollout begins a section without a title.
constexpr ParamRow kColorCorrectionRows[] = {
    AColor("source_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Source color", "overridenBy=(texture_map)"),
    TextureNoDefault("texture_map", kOne, "The texture being color corrected", "overrides=(source_color)"),
    Int("rewire_red", 0, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Redinv;5:Greeninv;6:Blueinv;7:Alphainv;8:Monochrome;9:One;10:Zero), "
        "startRollout=(Channels)"),
    Int("rewire_green", 1, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Redinv;5:Greeninv;6:Blueinv;7:Alphainv;8:Monochrome;9:One;10:Zero)"),
    Int("rewire_blue", 2, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Redinv;5:Greeninv;6:Blueinv;7:Alphainv;8:Monochrome;9:One;10:Zero)"),
    Int("rewire_alpha", 3, kOne,
        "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero",
        "enum=(0:Red;1:Green;2:Blue;3:Alpha;4:Redinv;5:Greeninv;6:Blueinv;7:Alphainv;8:Monochrome;9:One;10:Zero)"),
    Float("hue_shift", 0.0f, kOne, "added to the color hue", "startRollout=(Color), minValue=(-180), maxValue=(180)"),
    Float("saturation", 0.0f, kOne, "added to the color saturation", "minValue=(-1), maxValue=(1)"),
    AColor("hue_tint", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Hue tint"),
    Float("tint_strength", 0.0f, kOne, "", "minValue=(0), maxValue=(1)"),
    Int("lightness_mode", 0, kOne, "Lightness mode (0 - standard, 1 - advanced)",
        "startRollout=(Lightness), enum=(0:Standard;1:Advanced)"),
    Float("brightness", 0.0f, kOne, "Value is added to the texture brightness",
        "minValue=(-1), maxValue=(1), enable=(::lightness_mode=0)"),
    Float("contrast", 1.0f, kOne, "", "minValue=(0), maxValue=(2), enable=(::lightness_mode=0)"),
    Int("adv_exposure_mode", 0, kOne, "Exposure mode (0 - Gain, 1 - F-Stops, 2 - Printer Lights)",
        "displayName=(Exposure Mode), enum=(0:Gain;1:F-Stops;2:Printer Lights), enable=(::lightness_mode=1)"),
    Float("adv_brightness", 1.0f, kOne, "Color multiplier",
        "displayName=(Brightness), minValue=(-10), maxValue=(10), enable=(::lightness_mode=1)"),
    Float("adv_contrast", 1.0f, kOne, "Color contrast",
        "displayName=(Gamma / Contrast), minValue=(0.01), enable=(::lightness_mode=1)"),
    Float("adv_base", 1.0f, kOne, "Contrast base",
        "displayName=(Base), minValue=(0.01), enable=(::lightness_mode=1)"),
    Float("adv_offset", 0.0f, kOne, "Color offset",
        "minValue=(-2), maxValue=(2), displayName=(Offset), enable=(::lightness_mode=1)"),
    Bool("adv_use_red", false, kOne, "true to use the red component ov the adv_rgb_* parameters",
        "startRollout=(), displayName=(Use Red), enable=(::lightness_mode=1)"),
    Bool("adv_use_green", false, kOne, "true to use the green component ov the adv_rgb_* parameters",
        "displayName=(Use Green), enable=(::lightness_mode=1)"),
    Bool("adv_use_blue", false, kOne, "true to use the blue component ov the adv_rgb_* parameters",
        "displayName=(Use Blue), enable=(::lightness_mode=1)"),
    Color("adv_rgb_brightness", {1.0f, 1.0f, 1.0f}, kOne, "Color multiplier rgb",
        "displayName=(RGB Brightness), enable=(::lightness_mode=1)"),
    Color("adv_rgb_contrast", {1.0f, 1.0f, 1.0f}, kOne, "Color contrast rgb",
        "displayName=(RGB Contrast), enable=(::lightness_mode=1)"),
    Color("adv_rgb_base", {1.0f, 1.0f, 1.0f}, kOne, "Contrast base rgb",
        "displayName=(RGB Base), enable=(::lightness_mode=1)"),
    Color("adv_rgb_offset", {0.0f, 0.0f, 0.0f}, kOne, "Color offset rgb",
        "displayName=(RGB Offset), enable=(::lightness_mode=1)"),
    Float("adv_printer_lights_per", 0.0f, kOne, "Printer lights per",
        "startRollout=(), displayName=(Printer Lights per Stop), enable=(::lightness_mode=1, ::adv_exposure_mode=2)"),
};
} // namespace
// Not to be confused with ColorCorrect above: the names are close and the categories equal, but
// the class ids and parameter lists differ. Scenes refer to parameters by name, so rows cannot be
// carried from one type to the other without changing what each accepts.
constinit const TypeDesc ColorCorrection{
    "ColorCorrection", 200808011ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kColorCorrectionRows)};

namespace {
// Holds addresses, not copies, so the registered descriptions are the same objects that other
// files see through the header. The order is the registration order; in a newest-first enumeration
// ColorCorrection is met first and ColorCorrect last of the three. A type left out here would
// still compile but would not be part of the table file.
const TypeDesc *const kTypes[] = {
    &ColorCorrect,
    &ColorTextureToMono,
    &ColorCorrection,
};
} // namespace

// Bundles the list under a name for registration. Because it is constant-initialized, it is ready
// before any start-up code runs, whichever source file that code is in.
constinit const TableFile kColorCorrectionTypesFile = tableFile("ColorCorrectionTypes", kTypes);

} // namespace StubDesc::Textures
