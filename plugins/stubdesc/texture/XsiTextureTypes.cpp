/*
 * Describes a family of renderer plugin types as constant data: a volume shader, two UVW
 * generators, and textures that give colors or floats. Each type has a table of parameter rows and
 * a TypeDesc that joins that table to a type name, a number and a set of plugin categories; no
 * shading is computed here. A row gives a parameter's kind and name and, where present, its
 * default, a single-or-list marker, help text and a metadata string, while Block rows pull in
 * shared parameter groups. The descriptors are finally gathered by address into one list, which is
 * wrapped as a single TableFile.
 */
#include "texture/XsiTextureTypes.h"

#include "texture/TextureBlocks.h"
#include "uvw/UvwTransformBlock.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Both parameters are marked kList. Nothing in the rows ties the length of ids_list to that of
// volumes, so the table itself does not stop a scene from giving lists of different lengths.
constexpr ParamRow kvolumeXSIMultiRows[] = {
    Plugin("volumes", PluginCategory::VolumeShader, kList, "A list of volume plugins"),
    Int("ids_list", 1, kList, "A list of material IDs"),
};
} // namespace
// constinit makes the build fail if the descriptor cannot be initialized at compile time, so its
// contents do not depend on the order in which source files run their static initializers. A
// namespace-scope const also has internal linkage unless an extern declaration is seen first, so a
// new type that other source files refer to needs one in a header.
constinit const TypeDesc volumeXSIMulti{
    "volumeXSIMulti", 2009042405ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kvolumeXSIMultiRows)};

namespace {
// Two transformations sit at opposite ends of the mapping: uvw_matrix acts on the incoming
// directions, uvw_transform on the UVW result, and both default to identity. The default
// mapping_type of 1 selects Cylindrical, not the first choice. The choices are spelled twice, once
// in the help text and once in the enum metadata, so an added mapping has to go into both strings.
constexpr ParamRow kxsiUVWGenEnvironmentRows[] = {
    Matrix("uvw_matrix", kIdentityMatrix, kOne, "Transformation of the input directions"),
    Transform("uvw_transform", 0, kIdentityTransform, kOne, "Transformation of the resulting UVW coordinates"),
    Int("mapping_type", 1, kOne,
        "spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), cubic cross(4)",
        "enum=(0:Spherical; 1:Cylindrical; 2:Cubic strip; 3:Cubic cross sideways; 4:Cubic cross)"),
};
} // namespace
// The category list holds the general Plugin category as well as the specific one, a pattern that
// every descriptor here follows. A new type should list both.
constinit const TypeDesc xsiUVWGenEnvironment{
    "xsiUVWGenEnvironment", 2009061543ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kxsiUVWGenEnvironmentRows)};

namespace {
// The shared UVW transform block comes first, followed by the rows specific to this generator.
// Coordinates start from the optional uvwgen when one is given, otherwise from the surface point.
// The remap rows form a minimum and maximum for each axis, with a default range of 0 to 1.
// channel_type has no enum metadata, so its two values are documented in the help text alone.
constexpr ParamRow kxsiUVWGenChannelRows[] = {
    Block(&Uvw::kUvwTransform),
    Int("uvw_channel", 1),
    Int("channel_type", 0, kOne, "Type of the channel used. 0 - uvw, 1 - vertex colors"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point"),
    Int("u_alternate", 0, kOne, "alternate image in u direction"),
    Int("v_alternate", 0, kOne, "alternate image in v direction"),
    Float("x_remapMin", 0.0f, kOne, "min remap in x direction"),
    Float("y_remapMin", 0.0f, kOne, "min remap in y direction"),
    Float("z_remapMin", 0.0f, kOne, "min remap in z direction"),
    Float("x_remapMax", 1.0f, kOne, "max remap in x direction"),
    Float("y_remapMax", 1.0f, kOne, "max remap in y direction"),
    Float("z_remapMax", 1.0f, kOne, "max remap in z direction"),
};
} // namespace
// Falls in the same UvwGenerator category that its own uvwgen parameter names, so by category one
// generator of this type can take another as its source.
constinit const TypeDesc xsiUVWGenChannel{
    "xsiUVWGenChannel", 2009041481ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kxsiUVWGenChannelRows)};

namespace {
// This table serves three descriptors below, so a changed name, default or help text changes all
// three types at once; a row meant for one of them needs a separate table. channel packs two
// values into one integer: channel 2 with component offset 1 is stored as 2 * 3 + 1 = 7, and
// dividing 7 by 3 gives back channel 2, remainder 1. The offset has to stay within 0 to 2, or it
// would spill into the next channel.
constexpr ParamRow kTexXSIVertexColorLookupRows[] = {
    Int("channel", 0, kOne, "The channel number * 3 + a number indicating which of the x,y or z values are used."),
    Float("factor", 1.0f, kOne, "Weight multiplication factor"),
    Float("weight_min", 0.0f, kOne, "Minimum weight (w/o factor)"),
    Float("weight_max", 1.0f, kOne, "Minimum weight (w/o factor)"),
};
} // namespace
// Listed as a color texture only, unlike the two weightmap types that share its rows.
constinit const TypeDesc TexXSIVertexColorLookup{
    "TexXSIVertexColorLookup", 2011102718ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIVertexColorLookupRows)};

// Carries both texture categories, so it is described as fitting color inputs and float inputs
// alike. The rows are reused from the vertex color lookup.
constinit const TypeDesc TexXSIWeightmapColorLookup{
    "TexXSIWeightmapColorLookup", 2011050811ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexXSIVertexColorLookupRows)};

// Has the same rows and categories as the descriptor above; only the name and the number tell the
// two apart. The numbers differ in a single digit, so take care when copying one entry to make
// another.
constinit const TypeDesc TexXSIWeightmapLookup{
    "TexXSIWeightmapLookup", 2011020811ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexXSIVertexColorLookupRows)};

namespace {
// Per-layer settings are parallel lists, while alpha is a single input. mask_modes is a set of bit
// flags whose values add up: InvertMask with ThresholdMask is 1 + 16 = 17. blend_modes is a plain
// choice of one value from 0 to 14, so its values must not be combined. With a default of 1, a
// mask mode means InvertMask and a blend mode means In. Adjacent string literals join with nothing
// between them, so the spaces and tabs inside the quotes are part of the text and reformatting
// them changes it.
constexpr ParamRow kTexXSILayeredRows[] = {
    Block(&kTextureCommon),
    Plugin("textures", PluginCategory::ColorTexture, kList),
    Plugin("mask_textures", PluginCategory::FloatTexture, kList),
    Int("mask_modes", 1, kList,
        "Combination of following 0:NoMask, 1:InvertMask, 2:MaskConnectionPoint,\t\t\t\t\t\t\t\t\t\t  "
        "4:InputAlphaMask, 8:IntensityMask, 16:ThresholdMask",
        "enum=(0:NoMask; 1:InvertMask; 2:MaskConnectionPoint;4:InputAlphaMask; 8:IntensityMask; 16:ThresholdMask)"),
    Int("blend_modes", 1, kList,
        "0:Over, 1:In, 2:Out, 3:Plus, 4:BoundedPlus, 5:Hide-Reveal(Multiply),\t\t\t\t\t\t\t\t\t\t  6:Hide-Reveal "
        "Bonded, 7:Difference, 8:Darken, 9:Lighten, 10:Hard Light,\t\t\t\t\t\t\t\t\t\t  11:Soft Light, 12:Screen, "
        "13:Overlay, 14:Blend",
        "enum=(0:Over; 1:In; 2:Out; 3:Plus; 4:BoundedPlus; 5:Hide-Reveal(Multiply);6:Hide-Reveal Bonded; "
        "7:Difference; 8:Darken; 9:Lighten; 10:Hard Light; 11:Soft Light; 12:Screen; 13:Overlay; 14:Blend)"),
    TextureFloatNoDefault("alpha"),
    Float("weights", 1.0f, kList, "Weight list"),
    Float("maskthresholds", 1.0f, kList, "Layer threshold list"),
};
} // namespace
// The type yields a color although it takes float textures too: mask_textures accepts the
// FloatTexture category and textures accepts ColorTexture.
constinit const TypeDesc TexXSILayered{
    "TexXSILayered", 2008040248ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSILayeredRows)};

namespace {
// The two colors are declared without a default, while each of the five scalar inputs supplies
// one. The common and mapping blocks come ahead of the type's own rows, an order the other tables
// that use both blocks also keep.
constexpr ParamRow kTexXSISnowRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("snow_col"),
    TextureNoDefault("surface_col"),
    TextureFloat("threshold", 0.9f),
    TextureFloat("depth_decay", 5.0f),
    TextureFloat("thickness", 0.7f),
    TextureFloat("randomness", 0.5f),
    TextureFloat("rand_freq", 15.0f),
};
} // namespace
// The two shared blocks are part of this type's parameter set, so a change to either block reaches
// this type and every other one that refers to it.
constinit const TypeDesc TexXSISnow{
    "TexXSISnow", 2008102300ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSISnowRows)};

namespace {
// None of the type's own rows supplies a default, so the table gives no fallback for an input left
// unset. The strand inputs are expected in the [0,1] range, and root_crossover_tex runs from
// mostly tip at 0 to mostly root at 1, so swapping its ends would exchange the tip and root
// colors.
constexpr ParamRow ktexRenderHairRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("a_color_tex", kOne, "Defines the main diffuse color of the hair strand's tips."),
    TextureNoDefault("b_color_tex", kOne,
        "Defines a secondary diffuse color for the hair strand's tips. This provides an alternate color that gets "
        "added to random hair strands. "),
    TextureNoDefault("root_color_tex", kOne, "Defines the diffuse color of the hair roots"),
    TextureFloatNoDefault("root_crossover_tex", kOne, "A value of 0 is mostly Tip and 1 is mostly Root"),
    TextureFloatNoDefault("distance_along_strand", kOne,
        "Distance along the hair strand where the intersection occurred, in the [0,1] range."),
    TextureFloatNoDefault("random_by_strand", kOne,
        "Random by the hair strand where the intersection occurred, in the [0,1] range."),
    TextureFloatNoDefault("a_b_balance", kOne, "The probability ratio between a and b textures"),
};
} // namespace
// The quoted name is separate from the C++ identifier and keeps the lower-case first letter.
// Renaming the variable does not rename the plugin type, and changing the case of the string gives
// a different name to any case-sensitive lookup.
constinit const TypeDesc texRenderHair{
    "texRenderHair", 2010112936ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(ktexRenderHairRows)};

namespace {
// Falloff and Shape are selectors, and the later rows hold settings named after the individual
// choices, such as StepWidth for Step or the Turb rows for Turbulence. Both selectors default to
// 0, None. The RGB switches default to 0 and the alpha switches to 1, so out of the box the
// effects are directed at alpha and not at color. Switches here are Int rows, not Bool, and a new
// choice has to be added to both the help text and the enum metadata.
constexpr ParamRow kTexParticleShapeRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("clr_txt", kOne, "Color texture, the particles'color"),
    Int("Falloff", 0, kOne,
        "Falloff Type - None(0), Linear(1), Square(2), Smooth(3), Cubic(4), Gaussian(5), User-defined(6)",
        "enum=(0:None; 1:Linear; 2:Square; 3:Smooth; 4:Cubic; 5:Gaussian; 6:User-defined)"),
    Float("FalloffX", 0.5f),
    Float("FalloffY", 0.5f),
    Int("FalloffRGB", 0),
    Int("FalloffAlpha", 1),
    Int("FalloffRGBInvert", 0),
    Int("FalloffAlphaInvert", 0),
    Float("FalloffStart", 0.0f),
    Float("FalloffEnd", 1.0f),
    Float("Exponent", 3.0f),
    Float("GaussRate", 1.0f),
    Int("Shape", 0, kOne,
        "Shape - None(0), Step(1), Sine(2), Star3), Beam(4), Symmetry(5), Noise(6), Turbulence(7), Fractal(8)",
        "enum=(0:None; 1:Step; 2:Sine; 3:Star; 4:Beam; 5:Symmetry; 6:Noise; 7:Turbulence; 8:Fractal)"),
    Float("ShapeX", 0.5f),
    Float("ShapeY", 0.5f),
    Int("ShapeRGB", 0),
    Int("ShapeAlpha", 1),
    Int("ShapeRGBInvert", 0),
    Int("ShapeAlphaInvert", 0),
    Float("StepWidth", 0.4f),
    Float("SineScale", 11.0f),
    Float("StarBranches", 4.0f),
    Float("BeamWidth", 0.02f),
    Float("SymmetryWidth", 0.2f),
    Float("NoiseTime", 0.0f),
    Float("NoiseScale", 1.0f),
    Float("TurbTime", 0.0f),
    Float("TurbScale", 1.0f),
    Float("TurbLoFreq", 1.0f),
    Float("TurbHiFreq", 4.0f),
    Float("FracTime", 0.0f),
    Float("FracScale", 0.4f),
    Float("FracWeight", 0.5f),
    Float("FracGranular", 1.0f),
    Int("FracOctave", 4),
};
} // namespace
// All settings for all falloffs and shapes belong to this one type, so they stay declared
// whichever selector values are in use.
constinit const TypeDesc TexParticleShape{
    "TexParticleShape", 2008111407ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexParticleShapeRows)};

namespace {
// The float counterpart of the volume list table: the ids_list row is the same, but the plugins
// listed are float textures. The two tables are separate, so an edit to ids_list in one does not
// reach the other.
constexpr ParamRow kTexXSIMultiRows[] = {
    Plugin("textures", PluginCategory::FloatTexture, kList, "A list of float textures"),
    Int("ids_list", 1, kList, "A list of material IDs"),
};
} // namespace
// The result category matches the category of the listed textures, so one of these can itself be
// an entry in another's textures list.
constinit const TypeDesc TexXSIMulti{
    "TexXSIMulti", 2008110452ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexXSIMultiRows)};

namespace {
// The three switches are Bool rows and default to off. Other tables here use Int for similar
// switches, so the kind must be checked row by row before a value is set.
constexpr ParamRow kTexXSIColorMixRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Color or Texture"),
    Float("xsi_scale", 1.0f, kOne, "Scale color parameter"),
    Bool("use_alpha", false, kOne, "Use alpha of the texture as return greyscale value"),
    Bool("xsi_invert", false, kOne, "Invert"),
    Bool("fix_alpha_to_1", false, kOne, "Make result alpha 1"),
};
} // namespace
constinit const TypeDesc TexXSIColorMix{
    "TexXSIColorMix", 2008072550ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIColorMixRows)};

namespace {
// Has no common texture block. In this code that block is used only by types in the ColorTexture
// category, and this one returns a float.
constexpr ParamRow kTexXSIScalarInvertRows[] = {
    TextureFloatNoDefault("input", kOne, "Specifies the input value to be inverted"),
};
} // namespace
// Input and output are both float textures, so inverters can be chained with other float types.
constinit const TypeDesc TexXSIScalarInvert{
    "TexXSIScalarInvert", 2011012653ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexXSIScalarInvertRows)};

namespace {
// Nine offsets cover three tonal ranges times three channels, and all start at 0. The rows are
// plain Float, so the balance is a fixed number per parameter and only xsi_color takes a texture.
constexpr ParamRow kTexXSIColorBalanceRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Input texture"),
    Float("shadows_red", 0.0f),
    Float("shadows_green", 0.0f),
    Float("shadows_blue", 0.0f),
    Float("midtones_red", 0.0f),
    Float("midtones_green", 0.0f),
    Float("midtones_blue", 0.0f),
    Float("highlights_red", 0.0f),
    Float("highlights_green", 0.0f),
    Float("highlights_blue", 0.0f),
    Int("preserve_value", 0),
};
} // namespace
constinit const TypeDesc TexXSIColorBalance{
    "TexXSIColorBalance", 2010012455ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIColorBalanceRows)};

namespace {
// The thresholds are color inputs like the source, which lets each one hold separate values per
// channel. Neither they nor the two result colors have a default. The alpha switch starts at 0, so
// alpha is left out unless it is asked for.
constexpr ParamRow kTexXSIRGBAKeyerRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Input texture"),
    TextureNoDefault("min_thresh", kOne, "Minimum threshold"),
    TextureNoDefault("max_thresh", kOne, "Maximum threshold"),
    TextureNoDefault("inrange", kOne, "Color if in range"),
    TextureNoDefault("outrange", kOne, "Color if outside range"),
    Int("alpha", 0, kOne, "Include alpha"),
};
} // namespace
// This number and that of the HLS adjust type differ only in the last digit. Numbers are distinct
// across the types defined here, and a copied entry needs its own.
constinit const TypeDesc TexXSIRGBAKeyer{
    "TexXSIRGBAKeyer", 2011011714ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIRGBAKeyerRows)};

namespace {
// Twenty-one adjustments form a grid of seven groups, the master and six hues, by three
// components. The suffix picks the component: _h is hue, _l lightness and _s saturation, in that
// order within each group. Every one defaults to 0.
constexpr ParamRow kTexXSIHLSAdjustRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Input texture"),
    Float("master_h", 0.0f, kOne, "master hue"),
    Float("master_l", 0.0f, kOne, "master lightness"),
    Float("master_s", 0.0f, kOne, "master saturation"),
    Float("red_h", 0.0f, kOne, "red hue"),
    Float("red_l", 0.0f, kOne, "red lightness"),
    Float("red_s", 0.0f, kOne, "red saturation"),
    Float("green_h", 0.0f, kOne, "green hue"),
    Float("green_l", 0.0f, kOne, "green lightness"),
    Float("green_s", 0.0f, kOne, "green saturation"),
    Float("blue_h", 0.0f, kOne, "blue hue"),
    Float("blue_l", 0.0f, kOne, "blue lightness"),
    Float("blue_s", 0.0f, kOne, "blue saturation"),
    Float("cyan_h", 0.0f, kOne, "cyan hue"),
    Float("cyan_l", 0.0f, kOne, "cyan lightness"),
    Float("cyan_s", 0.0f, kOne, "cyan saturation"),
    Float("yellow_h", 0.0f, kOne, "yellow hue"),
    Float("yellow_l", 0.0f, kOne, "yellow lightness"),
    Float("yellow_s", 0.0f, kOne, "yellow saturation"),
    Float("magenta_h", 0.0f, kOne, "yellow hue"),
    Float("magenta_l", 0.0f, kOne, "yellow lightness"),
    Float("magenta_s", 0.0f, kOne, "yellow saturation"),
};
} // namespace
constinit const TypeDesc TexXSIHLSAdjust{
    "TexXSIHLSAdjust", 2011011715ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIHLSAdjustRows)};

namespace {
// The default factor of 1 leaves the input unchanged, since it is a multiplier.
constexpr ParamRow kTexXSIIntensityRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Color or Texture"),
    Float("factor", 1.0f, kOne, "multiply factor"),
};
} // namespace
constinit const TypeDesc TexXSIIntensity{
    "TexXSIIntensity", 2008041244ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIIntensityRows)};

namespace {
// Neutral values differ between rows, so they cannot all be reset to one number: contrast has no
// effect at 0.5, gamma at 1 and hue at 0.
constexpr ParamRow kTexXSIColorCorrectionRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("xsi_color", kOne, "Input texture"),
    Float("gamma", 1.0f, kOne,
        "Used to compensate for non-linearity in displays. Often used as a general brightness control."),
    Float("contrast", 0.5f, kOne,
        "Increases and decreases the contrast levels between light and dark colors. 0.5 = no change in contrast"),
    Float("hue", 0.0f, kOne,
        "Controls a 360 degrees hue shift through the HLS color space spectrum without modifying the intensity or "
        "saturation of the color"),
    Float("saturation", 0.0f, kOne,
        "Adjusts the saturation, or amount of <pigment> in a color. A value of 1 results in no white and all "
        "color; a value of 0 results in no color, just white light"),
    Float("level", 0.0f, kOne, "Adjusts the level or luminance of a color. Similar to intensity or brightness"),
};
} // namespace
constinit const TypeDesc TexXSIColorCorrection{
    "TexXSIColorCorrection", 2008112750ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIColorCorrectionRows)};

namespace {
// method chooses between a direct copy, the default 0, and a normal map, 1. It carries no enum
// metadata, so the help text is the one place that names the two values. output_scale has no
// default in this table.
constexpr ParamRow ktexXSIColor2VectorRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("clr_txt", kOne, "Scalar2Vector will be calculated on the base of a color texture"),
    TextureFloatNoDefault("output_scale", kOne, "The intensity to output"),
    Int("method", 0, kOne, "method: direct copy(0), normal map(1)"),
};
} // namespace
// Categorized as a color texture even though the result stands for a vector, since the three
// components travel in the color channels.
constinit const TypeDesc texXSIColor2Vector{
    "texXSIColor2Vector", 2009082112ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(ktexXSIColor2VectorRows)};

namespace {
// Close to the vector conversion above but without a method choice, and the scaling input here is
// named intensity_txt, not output_scale.
constexpr ParamRow ktexXSIColor2AlphaRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("clr_txt", kOne, "Scalar2Alpha will be calculated on the base of a color texture"),
    TextureFloatNoDefault("intensity_txt", kOne, "The intensity to output"),
};
} // namespace
constinit const TypeDesc texXSIColor2Alpha{
    "texXSIColor2Alpha", 2009040833ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(ktexXSIColor2AlphaRows)};

namespace {
// Offers a color input and a float input side by side. The float is meant to lie between 0 and 1
// and is copied to the RGB channels; alpha is set apart by a plain Float that defaults to 1, fully
// opaque.
constexpr ParamRow kTexXSIScalar2ColorRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("clr_txt", kOne, "Scalar2Color will be calculated on the base of a color or float texture"),
    TextureFloatNoDefault("float_txt", kOne,
        "Specifies the input scalar value (value between 0 and 1) to be copied to RGB channels"),
    Float("alpha", 1.0f, kOne, "Specifies the input scalar value to be copied to the alpha channel of the output"),
};
} // namespace
constinit const TypeDesc TexXSIScalar2Color{
    "TexXSIScalar2Color", 2008021428ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIScalar2ColorRows)};

namespace {
// Reduces a color to one float through its intensity. use_alpha decides whether alpha joins the
// average, and its default of 0 keeps it out. It is an Int here, whereas the color mix table
// declares a parameter of the same name as Bool.
constexpr ParamRow kTexColor2ScalarRows[] = {
    TextureNoDefault("clr_txt", kOne, "Color texture, which intensity will be used"),
    TextureFloatNoDefault("mult", kOne, "intensity multiplier"),
    Int("use_alpha", 0, kOne, "add alpha in the average calculation"),
};
} // namespace
// Listed under FloatTexture, which makes it the bridge from a color texture to inputs that ask for
// that category, such as mask_textures of the layered type.
constinit const TypeDesc TexColor2Scalar{
    "TexColor2Scalar", 2008090815ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexColor2ScalarRows)};

namespace {
// tangents and dir_tex are data carried in color inputs. The direction is read from a texture of
// the form (r, 0, 0), so the red channel is the one that matters.
constexpr ParamRow kTexXSINormalMapRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("xsi_color", kOne, "Color or Texture"),
    TextureNoDefault("tangents", kOne, "Vertex color map"),
    TextureNoDefault("dir_tex", kOne, "Direction texture of type (r, 0, 0)"),
    Int("TangentsAreUnbiased", 0, kOne, "Unbiased Tangents"),
};
} // namespace
constinit const TypeDesc TexXSINormalMap{
    "TexXSINormalMap", 2008121932ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSINormalMapRows)};

namespace {
// Uses the tiling mapping block where the other mapped textures use the plain one. The nullptr in
// the bitmap row holds the help text position, so that the next string lands in the metadata
// position. The metadata marks bitmap as fully supported on the GPU and each adjustment after it
// as unsupported there, so a new adjustment row needs its own gpuSupport entry. Effects are off by
// default.
constexpr ParamRow kTexXSIBitmapRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingTile),
    Plugin("bitmap", PluginCategory::Bitmap, kOne, nullptr, "gpuSupport=(full)"),
    Float("hue", 0.0f, kOne,
        "Controls a 360 degrees hue shift through HLS color space spectrum without modifying the intensity or "
        "saturation of the color.",
        "gpuSupport=(none)"),
    Float("saturation", 100.0f, kOne, "Adjusts the saturation or amount of \"pigment\" in a color.",
        "gpuSupport=(none)"),
    Float("gain", 100.0f, kOne,
        "Increases and decreases the contrast levels between light and dark colors. 0.5 = no change in contrast.",
        "gpuSupport=(none)"),
    Float("brightness", 0.0f, kOne,
        "Controls the brightness of the image clip. A negative value darkens the image and a positive value "
        "brightens it.",
        "gpuSupport=(none)"),
    Bool("rgba_to_grayscl", false, kOne, "If true, converts the image to a gray scale (black and white) image.",
        "gpuSupport=(none)"),
    Bool("flip_u", false, kOne, "Flip horizontal", "gpuSupport=(none)"),
    Bool("flip_v", false, kOne, "Flip vertical", "gpuSupport=(none)"),
    Bool("enable_effects", false, kOne, "Enable effects", "gpuSupport=(none)"),
    Float("exposure", 0.0f, kOne, "HDR exposure", "gpuSupport=(none)"),
};
} // namespace
constinit const TypeDesc TexXSIBitmap{
    "TexXSIBitmap", 2008013019ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIBitmapRows)};

namespace {
// Colors and positions are matched by the number in their names. The defaults put color1 at 0 and
// color2 at 1, the two ends of the range, while positions 3 to 8 start at -1, outside it. input
// also starts at -1. Adding a color therefore takes two rows, one in each group. The six gradient
// types are listed in both the help text and the enum metadata.
constexpr ParamRow kTexXSIGradientRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("color1"),
    TextureNoDefault("color2"),
    TextureNoDefault("color3"),
    TextureNoDefault("color4"),
    TextureNoDefault("color5"),
    TextureNoDefault("color6"),
    TextureNoDefault("color7"),
    TextureNoDefault("color8"),
    Float("pos_color1", 0.0f),
    Float("pos_color2", 1.0f),
    Float("pos_color3", -1.0f),
    Float("pos_color4", -1.0f),
    Float("pos_color5", -1.0f),
    Float("pos_color6", -1.0f),
    Float("pos_color7", -1.0f),
    Float("pos_color8", -1.0f),
    Int("gradient_type", 0, kOne,
        "Gradient type: 0 (Vertical), 1(Horizontal), 2(Radial Wave), 3(RadialRainbow), 4(DiagonalDown), "
        "5(DiagonalUp)",
        "enum=(0:Vertical; 1:Horizontal; 2:Radial Wave; 3:RadialRainbow; 4:DiagonalDown; 5:DiagonalUp)"),
    Bool("invert_direction", false, kOne, "Inverts gradient directions if true"),
    Bool("clip", false, kOne,
        "If true, the gradient ends at the edge of the outermost color. Otherwise the outermost color bleeds over "
        "the untextured portion of the object"),
    Bool("alpha_output", false, kOne,
        "If true, copies the gradient's alpha channel into the RGB channels, creating a grayscale image."),
    TextureFloatNoDefault("alpha_factor", kOne,
        "Determines the factor by which the Alpha is multiplied when it is copied into the RGB channels"),
    Float("input", -1.0f, kOne, "Especially for XSI Gradient Mixer, when input type is scalar"),
};
} // namespace
constinit const TypeDesc TexXSIGradient{
    "TexXSIGradient", 2007102219ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIGradientRows)};

namespace {
// Most shape settings are TextureFloat rows with defaults, while the three colors have none. The
// default center is not symmetric: center_u is 0.5 and center_v is -0.5, so the sign must survive
// any edit. frequency holds one value per axis and starts at 1 on each.
constexpr ParamRow kTexXSIWoodRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("filler_color_tex"),
    TextureNoDefault("vein_color_tex"),
    TextureFloat("vein_spread", 0.25f),
    TextureNoDefault("grain_color_tex"),
    TextureFloat("grain_bias", 0.5f),
    TextureFloat("grain_size", 0.5f),
    TextureFloat("grain_density", 0.5f),
    Bool("wobbly_struct", true),
    TextureFloat("age", 50.0f),
    TextureFloat("layer_size", 0.05f),
    TextureFloat("randomness", 0.5f),
    TextureFloat("center_u", 0.5f),
    TextureFloat("center_v", -0.5f),
    TextureFloat("ratio", 0.35f),
    TextureFloat("complexity", 0.35f),
    TextureFloat("u_amp", 0.0f),
    TextureFloat("v_amp", 0.0f),
    Vector("frequency", {1.0f, 1.0f, 1.0f}),
    Bool("absolute", false),
};
} // namespace
constinit const TypeDesc TexXSIWood{
    "TexXSIWood", 2007121400ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIWoodRows)};

namespace {
// scale is declared as a Color row but holds three coordinate factors, one each for U, V and W. At
// (1, 1, 1) the coordinates keep their size.
constexpr ParamRow kTexXSIVeinRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("color1"),
    TextureNoDefault("color2"),
    TextureFloat("complexity", 2.0f),
    TextureFloat("thickness", 0.5f),
    TextureFloat("falloff", 0.5f),
    TextureFloat("sharpness", 0.5f),
    TextureFloat("intensity", 1.0f),
    TextureFloat("time", 0.0f),
    Color("scale", {1.0f, 1.0f, 1.0f}, kOne, "UVW coordinates scale"),
};
} // namespace
constinit const TypeDesc TexXSIVein{
    "TexXSIVein", 2008052701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIVeinRows)};

namespace {
// A descriptor reaches the TableFile only through this list, so a new type defined above but not
// added here is left out without a build error. The entries follow the order of the definitions.
// The array size is deduced, so there is no count to update.
const TypeDesc *const kTypes[] = {
    &volumeXSIMulti,
    &xsiUVWGenEnvironment,
    &xsiUVWGenChannel,
    &TexXSIVertexColorLookup,
    &TexXSIWeightmapColorLookup,
    &TexXSIWeightmapLookup,
    &TexXSILayered,
    &TexXSISnow,
    &texRenderHair,
    &TexParticleShape,
    &TexXSIMulti,
    &TexXSIColorMix,
    &TexXSIScalarInvert,
    &TexXSIColorBalance,
    &TexXSIRGBAKeyer,
    &TexXSIHLSAdjust,
    &TexXSIIntensity,
    &TexXSIColorCorrection,
    &texXSIColor2Vector,
    &texXSIColor2Alpha,
    &TexXSIScalar2Color,
    &TexColor2Scalar,
    &TexXSINormalMap,
    &TexXSIBitmap,
    &TexXSIGradient,
    &TexXSIWood,
    &TexXSIVein,
};
} // namespace

// constinit requires this to be a constant expression. kTypes is const but not constexpr, so
// during that evaluation its address and length can be used but its pointers cannot be read. A
// tableFile that looked inside the entries would stop this line from compiling.
constinit const TableFile kXsiTextureTypesFile = tableFile("XsiTextureTypes", kTypes);

} // namespace StubDesc::Textures
