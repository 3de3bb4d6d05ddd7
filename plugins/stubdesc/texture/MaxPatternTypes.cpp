/*
 * Describes 3ds Max style pattern, layering and compositing textures as constant data; no texture
 * is evaluated here. Each type is a private ParamRow array plus a TypeDesc that takes the array
 * through rowsOf and adds the type name, a number and the plugin categories. The descriptors are
 * then gathered by address in kTypes and leave the file as a group through kMaxPatternTypesFile.
 * constinit makes the compiler reject a descriptor that would need run-time setup, so other code
 * may read these objects during its own static initialisation. An array has to stay above the
 * descriptor that uses it.
 */
#include "texture/MaxPatternTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The arguments are name, default, kOne or kList, help text and optional metadata. With neither
// shared block listed, these three rows are the whole parameter list.
constexpr ParamRow kTexMaskMaxRows[] = {
    Texture("texture", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The base texture"),
    Texture("mask", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The mask texture"),
    Bool("invert_mask", false, kOne, "true to invert the mask"),
};
} // namespace
// Names and numbers are unique among the descriptors in this file, so a block copied to add a
// texture needs new ones. The extern declaration in the header gives this const object external
// linkage.
constinit const TypeDesc TexMaskMax{
    "TexMaskMax", 2009031701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMaskMaxRows)};

namespace {
// Block refers to shared rows by address, so an edit to kTextureCommon reaches the tables that
// list it. The transition rows are enabled when use_curve is non-zero, and it defaults to 0, so
// the 0.3 to 0.7 zone is disabled at first. use_curve is an Int marked boolean in its metadata,
// not a Bool row.
constexpr ParamRow kTexMixRows[] = {
    Block(&kTextureCommon),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Texture("mix_map", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Mix amount texture",
        "attributes=(textureSlot), gpuSupport=(full)"),
    Float("mix_amount", 0.0f, kOne, "Mix amount", "gpuSupport=(full)"),
    Float("transition_upper", 0.7f, kOne, "Transition zone - upper", "enable=(::use_curve!=0), gpuSupport=(full)"),
    Float("transition_lower", 0.3f, kOne, "Transition zone - lower", "enable=(::use_curve!=0), gpuSupport=(full)"),
    Int("use_curve", 0, kOne, "If true the blend curve is used", "attributes=(boolean), gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexMix{
    "TexMix", 2008210701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMixRows)};

namespace {
// Unlike TexMix, this table also takes kTextureMapping. color2 defaults to alpha 0 as well as
// black, so an unset second color is transparent, not opaque black.
constexpr ParamRow kTexMarbleMaxRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Float("size", 70.0f, kOne, "Size"),
    Float("vein_width", 0.02f, kOne, "Vein width"),
};
} // namespace
constinit const TypeDesc TexMarbleMax{
    "TexMarbleMax", 2008190601ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMarbleMaxRows)};

namespace {
// random_seed is a Float here but an Int in TexTiles, so code that sets it by name has to match
// the type of the texture at hand.
constexpr ParamRow kTexSwirlRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color"),
    Float("swirl_intensity", 2.0f, kOne, "Swirl Intensity"),
    Float("color_contrast", 0.4f, kOne, "Color Contrast"),
    Float("swirl_amount", 1.0f, kOne, "Swirl Amount"),
    Int("constant_detail", 4, kOne, "Constant Detail"),
    Float("center_x", -0.5f, kOne, "Center Position X"),
    Float("center_y", -0.5f, kOne, "Center Position Y"),
    Float("random_seed", 0.0f, kOne, "Random Seed"),
    Float("twist", 1.0f, kOne, "Twist"),
};
} // namespace
constinit const TypeDesc TexSwirl{
    "TexSwirl", 2008140801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSwirlRows)};

namespace {
// Conditions joined by a comma in enable have to hold together. With pattern_type=0 and
// row_modify=1, per_row and row_change are enabled; with pattern_type=1 (Running Bond) they are
// not, even if row_modify is true. The column rows work the same way, while line_shift and
// random_shift depend on pattern_type alone. The patterns are listed in both the help text and
// enum, so a change to one has to be made in the other.
constexpr ParamRow kTexTilesRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Int("pattern_type", 0, kOne,
        "Tiles pattern: 0-Custom Tiles, 1-Running Bond, 2-Common Flemish Bond, 3-English Bond, 4-1/2 Running Bond, "
        "5-Stack Bond, 6-Fine Running Bond, 7-Fine Stack Bond",
        "enum=(0:Custom Tiles; 1:Running Bond; 2:Common Flemish Bond; 3:English Bond; 4:1/2 Running Bond; 5:Stack "
        "Bond; 6:Fine Running Bond; 7:Fine Stack Bond)"),
    Texture("color_mortar", {0.7f, 0.7f, 0.7f, 1.0f}, kOne, "Mortar color"),
    Texture("color_tiles", {0.6f, 0.5f, 0.4f, 1.0f}, kOne, "Tiles color"),
    Float("horizontal_count", 1.0f, kOne, "Tiles horizontal count", "minValue=(0)"),
    Float("vertical_count", 1.0f, kOne, "Tiles vertical count", "minValue=(0)"),
    Float("color_variance", 0.0f, kOne, "Color variance", "minValue=(0)"),
    Float("fade_variance", 0.0f, kOne, "Fade variance", "minValue=(0)"),
    Float("horizontal_gap", 0.0f, kOne, "Horizontal gap between tiles", "minValue=(0)"),
    Float("vertical_gap", 0.0f, kOne, "Vertical gap between tiles", "minValue=(0)"),
    Int("holes", 0, kOne, "Holes", "displayName=(Holes %), minValue=(0), maxValue=(100)"),
    Float("edge_roughness", 0.0f, kOne, "Edge roughness", "minValue=(0)"),
    Int("random_seed", 0, kOne, "Random seed", "minValue=(0)"),
    Float("line_shift", 0.5f, kOne, "Line shift", "minValue=(0), enable=(::pattern_type=0)"),
    Float("random_shift", 0.0f, kOne, "Random shift", "minValue=(0), enable=(::pattern_type=0)"),
    Bool("row_modify", false, kOne, "if true - custom row parameters", "enable=(::pattern_type=0)"),
    Int("per_row", 1, kOne, "every per_row row is modified by corresponding change value",
        "minValue=(0), enable=(::pattern_type=0, ::row_modify=1)"),
    Float("row_change", 1.0f, kOne, "row change value modifying the number of tiles in affected rows",
        "minValue=(0), enable=(::pattern_type=0, ::row_modify=1)"),
    Bool("column_modify", false, kOne, "if true - custom column parameters", "enable=(::pattern_type=0)"),
    Int("per_column", 1, kOne, "every per_column column is modified by corresponding change value",
        "minValue=(0), enable=(::pattern_type=0, ::column_modify=1)"),
    Float("column_change", 1.0f, kOne, "column change value modifying the number of tiles in affected columns",
        "minValue=(0), enable=(::pattern_type=0, ::column_modify=1)"),
};
} // namespace
constinit const TypeDesc TexTiles{
    "TexTiles", 200809051ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexTilesRows)};

namespace {
constexpr ParamRow kTexSpeckleRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Float("size", 1.0f, kOne, "Size"),
};
} // namespace
constinit const TypeDesc TexSpeckle{
    "TexSpeckle", 2007110103ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSpeckleRows)};

namespace {
// The rows this table adds itself are all marked gpuSupport=(full), unlike size in TexSpeckle,
// TexStucco and TexSplat, which has no metadata.
constexpr ParamRow kTexSmokeRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Float("size", 1.0f, kOne, "Size", "gpuSupport=(full)"),
    Int("iterations", 5, kOne, "Iterations", "gpuSupport=(full)"),
    Float("phase", 0.0f, kOne, "Phase", "gpuSupport=(full)"),
    Float("exponent", 1.5f, kOne, "Exponent", "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexSmoke{
    "TexSmoke", 2007110102ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSmokeRows)};

namespace {
// size, thickness and threshold declare no limits, so the table gives a caller no range to check
// against.
constexpr ParamRow kTexStuccoRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Float("size", 1.0f, kOne, "Size"),
    Float("thickness", 4.0f, kOne, "Thickness"),
    Float("threshold", 0.2f, kOne, "Threshold"),
};
} // namespace
constinit const TypeDesc TexStucco{
    "TexStucco", 2007110101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexStuccoRows)};

namespace {
// iterations counts steps of the fractal generator and is an Int; TexNoiseMax declares a row of
// that name as a TextureFloat.
constexpr ParamRow kTexSplatRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "First color", "gpuSupport=(full)"),
    Texture("color2", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Second color", "gpuSupport=(full)"),
    Float("size", 1.0f, kOne, "Size"),
    Int("iterations", 4, kOne, "Number of iterations for the fractal generator"),
    Float("threshold", 0.2f, kOne, "Threshold"),
    Float("smoothing", 0.02f, kOne, "Transition smoothing"),
};
} // namespace
constinit const TypeDesc TexSplat{
    "TexSplat", 2007103001ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSplatRows)};

namespace {
// The four kList rows describe layers side by side, so entry 2 of opacities goes with entry 2 of
// textures, and a layer has to be added or removed at the same index throughout. blend_modes
// defaults to 1 (Average), not 0 (Normal). The long strings are adjacent literals that the
// compiler joins with nothing between them, so the space at the end of a piece is part of the
// text.
constexpr ParamRow kTexLayeredMaxRows[] = {
    Block(&kTextureCommon),
    Plugin("textures", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Plugin("masks", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Int("blend_modes", 1, kList,
        "0:Normal, 1:Average, 2:Add, 3:Subtract, 4:Darken, 5:Multiply, 6:Color burn, 7:Linear burn, 8:Lighten, "
        "9:Screen, 10:Color Dodge, 11:Linear Dodge, 12:Spotlight, 13:Spotlight blend, 14:Overlay, 15:Softlight, "
        "16:Hardlight, 17:Pinlight, 18:Hardmix, 19:Difference, 20:Exclusion, 21:Hue, 22:Saturation, 23:Color, "
        "24:Value",
        "enum=(0:Normal; 1:Average; 2:Add; 3:Subtract; 4:Darken; 5:Multiply; 6:Color burn; 7:Linear burn; "
        "8:Lighten; 9:Screen; 10:Color Dodge; 11:Linear Dodge; 12:Spotlight; 13:Spotlight blend; 14:Overlay; "
        "15:Softlight; 16:Hardlight; 17:Pinlight; 18:Hardmix; 19:Difference; 20:Exclusion; 21:Hue; 22:Saturation; "
        "23:Color; 24:Value), gpuSupport=(full)"),
    Float("opacities", 1.0f, kList, "The opacity of each texture", "gpuSupport=(full)"),
    Bool("allow_negative_colors", false, kOne, "if false negative colors will be clamped"),
    TextureFloatNoDefault("alpha", kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
constinit const TypeDesc TexLayeredMax{
    "TexLayeredMax", 2008072702ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexLayeredMaxRows)};

namespace {
// positions holds the places of the entries in colors, so the two lists are matched by index: a
// black to white ramp would pair 0.0 with black and 1.0 with white. colors declares no default.
// interpolation is a list too, while gradient_type is one value for the whole ramp. noise_amount
// starts at 0.0, so the other noise rows have no distortion to shape until it is raised.
constexpr ParamRow kTexGradRampRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Float("positions", 0.5f, kList, "positions of the given colors", "gpuSupport=(full)"),
    TextureNoDefault("colors", kList, "the given colors", "gpuSupport=(full)"),
    Texture("texture_map", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "the texture used for mapped gradient ramp",
        "gpuSupport=(full)"),
    Int("gradient_type", 0, kOne,
        "0:four corner, 1:box, 2:diagonal, 3:lighting, 4:linear, 5:mapped, 6:normal, 7:pong, 8:radial, 9:spiral, "
        "10:sweep, 11:tartan",
        "enum=(0:Four corner; 1:Box; 2:Diagonal; 3:Lighting; 4:Linear; 5:Mapped; 6:Normal; 7:Pong; 8:Radial; "
        "9:Spiral; 10:Sweep; 11:Tartan), gpuSupport=(partial)"),
    Int("interpolation", 1, kList, "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike",
        "enum=(0:None; 1:Linear; 2:ExpUp; 3:ExpDown; 4:Smooth; 5:Bump; 6:Spike), gpuSupport=(full)"),
    Float("noise_amount", 0.0f, kOne, "Distortion noise amount", "gpuSupport=(full)"),
    Int("noise_type", 0, kOne, "0:regular, 1:fractal, 2:turbulence",
        "enum=(0:Regular; 1:Fractal; 2:Turbulence), gpuSupport=(full)"),
    Float("noise_size", 1.0f, kOne, "default = 1.0", "gpuSupport=(full)"),
    Float("noise_phase", 0.0f, kOne, "default = 0.0", "gpuSupport=(full)"),
    Float("noise_levels", 4.0f, kOne, "default = 4.0", "gpuSupport=(full)"),
    Float("noise_treshold_low", 0.0f, kOne, "default = 0.0f", "gpuSupport=(full)"),
    Float("noise_treshold_high", 1.0f, kOne, "default = 1.0f", "gpuSupport=(full)"),
    Float("noise_smooth", 0.0f, kOne, "default = 0.0f", "gpuSupport=(full)"),
    TextureFloat("gradient_position", 0.5f, kOne,
        "When 'gradient_type' is 'position' this will specify the position of color in gradient to return",
        "gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexGradRamp{
    "TexGradRamp", 200806241ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexGradRampRows)};

namespace {
// The sources are not interchangeable. With 0.25 on the left and 1.0 on the right, Subtract gives
// -0.75 and Divide gives 0.25; swapped, they give 0.75 and 4.0. Add, Multiply, Minimum and Maximum
// do not depend on the order.
constexpr ParamRow kTexCompMaxRows[] = {
    Block(&kTextureCommon),
    Texture("sourceA", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Left-side operation argument",
        "displayName=(Left side) gpuSupport=(full)"),
    Texture("sourceB", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Right-side operation argument",
        "displayName=(Right side) gpuSupport=(full)"),
    Int("operator", 0, kOne,
        "0:Add, 1:Subtract, 2:Difference, 3:Multiply, 4:Divide, 5:Minimum, 6:Maximum, 7:Colorize Shift, 8:Colorize "
        "Tint, 9:Alpha Blend Straight, 10:Alpha Blend Premultiplied",
        "displayName=(Comparison operator), enum=(0:Add; 1:Subtract; 2:Difference; 3:Multiply; 4:Divide; "
        "5:Minimum; 6:Maximum; 7:Colorize Shift; 8:Colorize Tint; 9:Alpha Blend Straight; 10:Alpha Blend "
        "Premultiplied), minValue=(0), maxValue=(8) gpuSupport=(full)"),
    Float("mix_amount", 1.0f, kOne, "Global multiplier (0.0-1.0) for the operation",
        "displayName=(Result multiplier), minValue=(0.0), maxValue=(1.0) gpuSupport=(full)"),
};
} // namespace
constinit const TypeDesc TexCompMax{
    "TexCompMax", 2009040156ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexCompMaxRows)};

namespace {
// The order here is the registration order named in the header. A descriptor defined above but
// left out of this list still compiles, yet never reaches kMaxPatternTypesFile.
const TypeDesc *const kTypes[] = {
    &TexMaskMax,
    &TexMix,
    &TexMarbleMax,
    &TexSwirl,
    &TexTiles,
    &TexSpeckle,
    &TexSmoke,
    &TexStucco,
    &TexSplat,
    &TexLayeredMax,
    &TexGradRamp,
    &TexCompMax,
};
} // namespace

// Comes last because it needs the finished kTypes. That array is private to this file, so the
// array of the same name in MaxTextureTypes.cpp does not clash with it.
constinit const TableFile kMaxPatternTypesFile = tableFile("MaxPatternTypes", kTypes);

} // namespace StubDesc::Textures
