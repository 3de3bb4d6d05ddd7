/*
 * Describes a set of procedural and utility textures as constant data: it contains no shading
 * code, just the parameters, defaults, help text and UI hints that a host can read. A texture with
 * parameters has a row array in an anonymous namespace, and rowsOf attaches that array to a
 * TypeDesc holding the type name, a numeric identifier and two plugin categories. Textures without
 * parameters use kNoRows instead. The descriptors are then gathered by address in kTypes, and
 * tableFile publishes that list under one name. Descriptors and the final table are constinit, so
 * they are ready before any dynamic initialization runs and other translation units can refer to
 * them regardless of start-up order.
 */
#include "texture/CoreProceduralTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// One row per ray kind, plus a fallback. By the help text, default_texture answers for an unknown
// ray type and for a known type whose own slot is unset; with no gi_ray_texture set, for example,
// a GI ray gets default_texture. The defaults are opaque black, the fourth component being 1.
constexpr ParamRow kTexRaySwitchRows[] = {
    Texture("default_texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "This texture is used if texture is not set for specific ray type or if the ray type is unknown.",
        "displayName=(Default tex)"),
    Texture("shadow_ray_texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "This texture is used for shadow rays.",
        "displayName=(Shadow rays tex)"),
    Texture("gi_ray_texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "This texture is used for GI rays.",
        "displayName=(GI rays tex)"),
    Texture("reflect_ray_texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "This texture is used for reflection rays.",
        "displayName=(Reflection rays tex)"),
    Texture("refract_ray_texture", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "This texture is used for refraction rays.",
        "displayName=(Refraction rays tex)"),
};
} // namespace
// The descriptor stands outside the anonymous namespace on purpose: inside it, the object would
// have internal linkage and an extern declaration in a header could not reach it. The row array
// stays inside, so its name cannot clash with one in another table. constinit makes the build fail
// if rowsOf or the constructor ever stops being a constant expression.
constinit const TypeDesc TexRaySwitch{
    "TexRaySwitch", 201309090ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexRaySwitchRows)};

namespace {
// The colors and positions rows are lists that belong together by index: entry i of positions
// places entry i of colors, so a caller should fill both to the same length. The noise settings
// come in amount and frequency pairs, with amounts defaulting to 0 and frequencies to 0.5, so the
// frequencies are ready to use once an amount is raised. The gpuSupport hints differ per row: type
// and interpolation are partial, while u_wave and v_wave are none. The enum numbers are the stored
// values, so reordering labels must not renumber them.
constexpr ParamRow kTexRampRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureFloat("positions", 0.0f, kList,
        "Positions of the given colors (see 'colors' param) along a 1D axis or 2D plane according to 'type'",
        "gpuSupport=(full)"),
    TextureNoDefault("colors", kList, "The given colors for their corresponding positions (see 'positions' param)",
        "gpuSupport=(full)"),
    Int("type", 0, kOne, "0:V, 1:U, 2:(U+V)/2, 3:radial, 4:circular, 5:box, 6:UV, 7:four corner, 8:tartan",
        "enum=(0:V; 1:U; 2:(U+V)/2; 3:Radial; 4:Circular; 5:Box; 6:UV; 7:Four corner; 8:Tartan), "
        "gpuSupport=(partial)"),
    Int("interpolation", 1, kOne, "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike",
        "enum=(0:None; 1:Linear; 2:Exponent Up; 3:Exponent Down; 4:Smooth; 5:Bump; 6:Stroke), gpuSupport=(partial)"),
    Float("u_wave", 0.0f, kOne, "Sine wave offset in the u direction", "gpuSupport=(none)"),
    Float("v_wave", 0.0f, kOne, "Sine wave offset in the v direction", "gpuSupport=(none)"),
    Float("noise_amount", 0.0f, kOne, "Distortion noise amount", "gpuSupport=(full)"),
    Float("noise_frequency", 0.5f, kOne, "Distortion noise frequency", "gpuSupport=(full)"),
    Float("hue_noise_amount", 0.0f, kOne, "Hue noise amount", "gpuSupport=(full)"),
    Float("hue_noise_frequency", 0.5f, kOne, "Hue noise frequency", "gpuSupport=(full)"),
    Float("saturation_noise_amount", 0.0f, kOne, "Saturation noise amount", "gpuSupport=(full)"),
    Float("saturation_noise_frequency", 0.5f, kOne, "Saturation noise frequency", "gpuSupport=(full)"),
    Float("value_noise_amount", 0.0f, kOne, "Value noise amount", "gpuSupport=(full)"),
    Float("value_noise_frequency", 0.5f, kOne, "Value noise frequency", "gpuSupport=(full)"),
};
} // namespace
// The shared blocks in the rows are passed by address, so an edit to kTextureCommon or
// kTextureMapping affects the other textures here that list the same block, not just this one.
constinit const TypeDesc TexRamp{
    "TexRamp", 200512270ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexRampRows)};

// Takes no parameters, hence kNoRows in place of a row array. The second category marks the result
// as an integer texture rather than a color. TexInt carries the next identifier up, 2012071250, so
// raising this one by 1 would make the two equal.
constinit const TypeDesc TexParticleId{
    "TexParticleId", 2012071249ull, {PluginCategory::Plugin, PluginCategory::IntTexture}, kNoRows};

namespace {
// Nearly every row here is an output: the texture exposes these per-particle channels for others
// to connect to instead of reading them as settings. Vector and color channels use OutputTexture,
// while scalar ones such as age or opacityPP use OutputTextureFloat, so a new channel has to pick
// the helper that matches its width. def_color_tex is the sole input and defaults to opaque black.
constexpr ParamRow kTexParticleSamplerRows[] = {
    OutputTexture("rgbPP", "Per-particle color."),
    OutputTexture("incandescencePP", "Per-particle emission/incandescence."),
    OutputTexture("acceleration", "Per-particle acceleration."),
    OutputTexture("worldVelocity", "Per-particle velocity in world space."),
    OutputTexture("userVector1PP", "Per-particle user color 1."),
    OutputTexture("userVector2PP", "Per-particle user color 2."),
    OutputTexture("userVector3PP", "Per-particle user color 3."),
    OutputTexture("userVector4PP", "Per-particle user color 4."),
    OutputTexture("userVector5PP", "Per-particle user color 5."),
    OutputTextureFloat("age", "Per-particle age."),
    OutputTextureFloat("lifespanPP", "Per-particle lifespan."),
    OutputTextureFloat("opacityPP", "Per-particle opacity."),
    OutputTextureFloat("userScalar1PP", "Per-particle user scalar 1."),
    OutputTextureFloat("userScalar2PP", "Per-particle user scalar 2."),
    OutputTextureFloat("userScalar3PP", "Per-particle user scalar 3."),
    OutputTextureFloat("userScalar4PP", "Per-particle user scalar 4."),
    OutputTextureFloat("userScalar5PP", "Per-particle user scalar 5."),
    Texture("def_color_tex", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
// Both category slots hold PluginCategory::Plugin, so unlike its neighbours this descriptor does
// not announce a color, float or integer texture category. Its values are described through the
// output rows instead.
constinit const TypeDesc TexParticleSampler{
    "TexParticleSampler", 2010051401ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTexParticleSamplerRows)};

// Has no parameters either, but is listed as a color texture, in contrast to the integer category
// of TexParticleId.
constinit const TypeDesc TexParticleDiffuse{
    "TexParticleDiffuse", 2008062501ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, kNoRows};

namespace {
// A lookup table split over two lists: ids holds the keys and values holds the result for the key
// at the same index. With ids {3, 7} and values {10, 20}, an id_tex result of 7 maps to 20, while
// 5 matches nothing and gives the default row's value. Keep the lists equal in length so that each
// key has a value. The nsamples help says that the global sample count applies when it is not
// supplied.
constexpr ParamRow kTexIDIntegerMapRows[] = {
    TextureInt("id_tex", 0, kOne, "This texture will suply the IDs"),
    Int("ids", 0, kList, "List of ids"),
    Int("values", 0, kList, "List of values for each id in \"ids\""),
    Int("default", 0, kOne, "Default value. Returned when no matching id is found."),
    Int("nsamples", 0, kOne,
        "The number of samples of the underlying geometry plugin. If not supplied, global nsamples will be used"),
};
} // namespace
// The integer category matches the Int type of the values and default rows, which supply the
// result.
constinit const TypeDesc TexIDIntegerMap{
    "TexIDIntegerMap", 2012260741ull, {PluginCategory::Plugin, PluginCategory::IntTexture},
    rowsOf(kTexIDIntegerMapRows)};

namespace {
constexpr ParamRow kTexNoiseRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Float("persistence", 1.0f, kOne, "amplitude(i+1) = amplitude(i) / persistence", "gpuSupport=(full)"),
    Float("amplitude_ratio", 1.0f, kOne, "amplitude(i+1) = amplitude(i) * amplitude_ratio", "gpuSupport=(full)"),
    Float("frequency_ratio", 2.0f, kOne, "frequency(i+1) = frequency(i) * frequency_ratio", "gpuSupport=(full)"),
    Float("frequency1", 1.0f, kOne, "The starting frequency", "gpuSupport=(full)"),
    Float("amplitude1", 1.0f, kOne, "The starting amplitude", "gpuSupport=(full)"),
    Int("octaves", 3, kOne, nullptr, "gpuSupport=(full)"),
    Int("noiseType", 0, kOne, "0: just noise(), 1: Perlin noise, 2: inflected Perlin noise, 3: marble (with Perlin)",
        "enum=(0:Just noise; 1:Perlin noise; 2:Inflected Perlin noise; 3:Marble (with Perlin)), "
        "gpuSupport=(partial)"),
    Float("frequency_mult", 1.0f, kOne, nullptr, "gpuSupport=(full)"),
    Float("amplitude_mult", 1.0f, kOne, nullptr, "gpuSupport=(full)"),
    Int("inflection", 0, kOne, "1: inflected, 0: not inflected", "gpuSupport=(full)"),
    Color("color1", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "gpuSupport=(full)"),
    Color("color2", {1.0f, 1.0f, 1.0f}, kOne, nullptr, "gpuSupport=(full)"),
    TextureNoDefault("color1_tex", kOne, nullptr, "gpuSupport=(full)"),
    TextureNoDefault("color2_tex", kOne, nullptr, "gpuSupport=(full)"),
    Float("color1_tex_mult", 1.0f, kOne, nullptr, "gpuSupport=(none)"),
    Float("color2_tex_mult", 1.0f, kOne, nullptr, "gpuSupport=(none)"),
    Bool("clamp", true, kOne, nullptr, "gpuSupport=(full)"),
    Int("dimensions", 3, kOne, "Two or Three dimensional noise", "gpuSupport=(full)"),
    Float("time", 0.0f, kOne,
        "The time of the noise, this will act as a third or fourth dimension to the noise generating function",
        "gpuSupport=(none)"),
    TextureFloat("threshold", 0.0f, kOne,
        "Value added to the noise function, noise function values above 1.0 are clamped.",
        "gpuSupport=(full)"),
    TextureNoDefault("scale", kOne, "Scale for the noise UVW coordinates.", "gpuSupport=(full)"),
    TextureNoDefault("origin", kOne, "Translation for the noise UVW coordinates.", "gpuSupport=(full)"),
    TextureFloat("implode", 0.0f, kOne, "Amount of implode performed on the UVW coordinates.", "gpuSupport=(full)"),
    Texture("implode_center", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The center of the implode effect",
        "gpuSupport=(full)"),
};
} // namespace
// The rows begin with kTextureMappingWrap, whereas TexRamp, TexGrid, TexCloth, TexChecker and
// TexBulge use kTextureMapping. Swapping one block for the other changes the set of parameters
// this type declares.
constinit const TypeDesc TexNoise{
    "TexNoise", 200501110ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexNoiseRows)};

namespace {
// A single integer input. TextureInt, unlike Int, describes a slot that a texture can drive, with
// 0 as the fallback.
constexpr ParamRow kTexIntRows[] = {
    TextureInt("input", 0, kOne, "input"),
};
} // namespace
// Declared as an integer texture to match its input row, so the pair describes an integer slot in
// and an integer result out.
constinit const TypeDesc TexInt{
    "TexInt", 2012071250ull, {PluginCategory::Plugin, PluginCategory::IntTexture}, rowsOf(kTexIntRows)};

namespace {
// The float counterpart of the TexInt row; the helper and the type of the default change together.
constexpr ParamRow kTexFloatRows[] = {
    TextureFloat("input", 0.0f, kOne, "input"),
};
} // namespace
// The category has to follow the row type: TexInt and TexFloat both name their parameter input, so
// the category and the helper are what tell the two apart.
constinit const TypeDesc TexFloat{
    "TexFloat", 2011010601ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexFloatRows)};

namespace {
// The mode row decides which other rows matter, and the enable hints encode that. Mode 30 uses
// id_gen_tex: a returned 2.6 becomes 3 with nearest rounding or 2 with rounding down, and with
// interpolate on it is always rounded down and the fraction 0.6 becomes the blend weight.
// random_mode is a bit set, so 9 combines node handle (1) and particle ID (8). random_user_mode is
// a plain choice whose values are the bit positions of those flags: 7 stands for mesh element
// because 1 shifted left by 7 is 128. Position 8, the user attribute itself, is absent.
constexpr ParamRow kTexMultiFloatRows[] = {
    Int("ids_list", 0, kList, "A list of material/object IDs"),
    Int("mode", 0, kOne,
        "The mode for the texture (0 - use face material ID, 1 - use object ID, 12 - random by composite seed, 30 - "
        "the ID is taken from the ID generator texture(id_gen_tex)). Modes between 2 and 11 are deprecated in favor "
        "of the composite seed usage.",
        "enum=(0:Face material ID; 1:Object ID; 12:Random by composite seed; 30:Use ID generator texture)"),
    TextureFloat("id_gen_tex", 0.0f, kOne,
        "Used when mode is \"Use ID Generator texture\"(30). Supports Integer textures as input.",
        "displayName=(ID Generator texture), enable=(::mode=30)"),
    Int("id_gen_tex_round_mode", 0, kOne,
        "How to round the values returned by 'id_gen_tex' when converting them to an integer. When 'interpolate' is "
        "enabled, this parameter is ignored and the values are always rounded down.",
        "enum=(0:Round Nearest;1:Round Down)"),
    Bool("interpolate", false, kOne,
        "Used when mode is \"Use ID Generator texture\"(30). When enabled, consecutive textures in the texture list "
        "are blended with a weight equal to the fractional part of the number returned by id_gen_tex.",
        "enable=(::mode=30)"),
    Int("loop_textures", 0, kOne,
        "Whether IDs outside of the ID list range will be wrapped inside the range (using modulo of the ID count)",
        "attributes=(boolean), enable=(::mode!=12)"),
    Int("seed", 0, kOne, "The seed used for the random number generation in random modes",
        "enable=(::mode!=0,::mode!=1,::mode!=30)"),
    Float("hue_variation", 0.0f, kOne, "Hue random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Float("saturation_variation", 0.0f, kOne, "Saturation random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Float("gamma_variation", 0.0f, kOne, "Gamma random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Int("random_mode", 0, kOne,
        "The composite-seed flags for the texture (1 - random by node handle, 2 - random by render id, 4 - random "
        "by node name, 8 - random by particle ID, 16 - random by instance ID, 32 - random by face material ID, 64 - "
        "random by object ID, 128 - random by mesh element, 256 - random by user attribute, 512 - random by scene "
        "name ID, 1024 - random by tile)",
        "attributes=(bitSet), enum=(1:Random by node handle; 2:Random by render ID; 4:Random by node name; "
        "8:Random by particle ID; 16:Random by instance ID; 32:Random by face material ID; 64:Random by object ID; "
        "128:Random by mesh element; 256:Random by user attribute; 512:Random by scene name; 1024:Random by tile), "
        "enable=(::mode=12)"),
    String("random_user_attr_name", "", kOne, "User attribute that serves to override input in user-id mode",
        "enable=(::mode=12)"),
    Int("random_user_mode", 0, kOne,
        "Random mode override when in user-id mode (0 - random by node handle, 1 - random by render id, 2 - random "
        "by node name, 3 - random by particle ID, 4 - random by instance ID, 5 - random by face material ID, 6 - "
        "random by object ID, 7 - random by mesh element, 9 - random by scene name ID)",
        "enum=(0:Random by node handle; 1:Random by render ID; 2:Random by node name; 3:Random by particle ID; "
        "4:Random by instance ID; 5:Random by face material ID; 6:Random by object ID; 7:Random by mesh element; "
        "9:Random by scene name), enable=(::mode=12)"),
    Plugin("textures_list", PluginCategory::FloatTexture, kList, "A list of the sub-float-textures."),
    TextureFloat("default_texture", 0.0f, kOne, "The default float texture color"),
};
} // namespace
// Apart from textures_list and default_texture, these rows repeat those of TexMulti. A change to a
// mode, an enum label or an enable hint has to be made in both arrays to keep the two types
// consistent.
constinit const TypeDesc TexMultiFloat{
    "TexMultiFloat", 2011010501ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexMultiFloatRows)};

namespace {
// In the enable hints, a comma joins conditions that must hold together and a semicolon separates
// alternatives, as the range in the variation rows shows: they apply for modes 2 to 9, or for mode
// 12. loop_textures wraps an ID by the ID count, so with 5 IDs an ID of 7 becomes 2; its hint
// switches it off in mode 12. It is stored as an Int with a boolean attribute, so it keeps an
// integer default of 0 instead of false.
constexpr ParamRow kTexMultiRows[] = {
    Int("ids_list", 0, kList, "A list of material/object IDs"),
    Int("mode", 0, kOne,
        "The mode for the texture (0 - use face material ID, 1 - use object ID, 12 - random by composite seed, 30 - "
        "the ID is taken from the ID generator texture(id_gen_tex)). Modes between 2 and 11 are deprecated in favor "
        "of the composite seed usage.",
        "enum=(0:Face material ID; 1:Object ID; 12:Random by composite seed; 30:Use ID generator texture)"),
    TextureFloat("id_gen_tex", 0.0f, kOne,
        "Used when mode is \"Use ID Generator texture\"(30). Supports Integer textures as input.",
        "displayName=(ID Generator texture), enable=(::mode=30)"),
    Int("id_gen_tex_round_mode", 0, kOne,
        "How to round the values returned by 'id_gen_tex' when converting them to an integer. When 'interpolate' is "
        "enabled, this parameter is ignored and the values are always rounded down.",
        "enum=(0:Round Nearest;1:Round Down)"),
    Bool("interpolate", false, kOne,
        "Used when mode is \"Use ID Generator texture\"(30). When enabled, consecutive textures in the texture list "
        "are blended with a weight equal to the fractional part of the number returned by id_gen_tex.",
        "enable=(::mode=30)"),
    Int("loop_textures", 0, kOne,
        "Whether IDs outside of the ID list range will be wrapped inside the range (using modulo of the ID count)",
        "attributes=(boolean), enable=(::mode!=12)"),
    Int("seed", 0, kOne, "The seed used for the random number generation in random modes",
        "enable=(::mode!=0,::mode!=1,::mode!=30)"),
    Float("hue_variation", 0.0f, kOne, "Hue random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Float("saturation_variation", 0.0f, kOne, "Saturation random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Float("gamma_variation", 0.0f, kOne, "Gamma random variation",
        "enable=((::mode>=2, ::mode<=9);::mode=12), minValue=(0), maxValue=(1)"),
    Int("random_mode", 0, kOne,
        "The composite-seed flags for the texture (1 - random by node handle, 2 - random by render id, 4 - random "
        "by node name, 8 - random by particle ID, 16 - random by instance ID, 32 - random by face material ID, 64 - "
        "random by object ID, 128 - random by mesh element, 256 - random by user attribute, 512 - random by scene "
        "name ID, 1024 - random by tile)",
        "attributes=(bitSet), enum=(1:Random by node handle; 2:Random by render ID; 4:Random by node name; "
        "8:Random by particle ID; 16:Random by instance ID; 32:Random by face material ID; 64:Random by object ID; "
        "128:Random by mesh element; 256:Random by user attribute; 512:Random by scene name; 1024:Random by tile), "
        "enable=(::mode=12)"),
    String("random_user_attr_name", "", kOne, "User attribute that serves to override input in user-id mode",
        "enable=(::mode=12)"),
    Int("random_user_mode", 0, kOne,
        "Random mode override when in user-id mode (0 - random by node handle, 1 - random by render id, 2 - random "
        "by node name, 3 - random by particle ID, 4 - random by instance ID, 5 - random by face material ID, 6 - "
        "random by object ID, 7 - random by mesh element, 9 - random by scene name ID)",
        "enum=(0:Random by node handle; 1:Random by render ID; 2:Random by node name; 3:Random by particle ID; "
        "4:Random by instance ID; 5:Random by face material ID; 6:Random by object ID; 7:Random by mesh element; "
        "9:Random by scene name), enable=(::mode=12)"),
    Plugin("textures_list", PluginCategory::ColorTexture, kList, "A list of the sub-textures."),
    Texture("default_texture", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The default texture color"),
};
} // namespace
// The color version: textures_list accepts ColorTexture plugins and default_texture is an opaque
// mid grey, where TexMultiFloat takes FloatTexture plugins and a default of 0. The list category
// and the descriptor category should change together.
constinit const TypeDesc TexMulti{
    "TexMulti", 2010110201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMultiRows)};

namespace {
// The probabilities are integers in a list that runs parallel to textures_list, so entry i weights
// sub-texture i. The adjustment rows come in three groups, all_, rnd_ and occ_, with gamma, hue
// and saturation in each and 0 as the default. The gamma rows hold the inverse of gamma, so a
// caller with a plain gamma value must convert it first. use_color chooses between the texture
// list and def_color, and is an Int, not a Bool.
constexpr ParamRow kTexMultiXRows[] = {
    Plugin("textures_list", PluginCategory::ColorTexture, kList, "A list of the sub-textures."),
    Int("probs_list", 0, kList, "A list of probabilities for the sub-textures."),
    Int("rnd_by", 0, kOne, "Type of randomization"),
    Int("rnd_seed", 0, kOne, "Seed for the randomization"),
    Int("use_color", 0, kOne, "Whether to use textures list or the flat color"),
    Float("all_gamma", 0.0f, kOne, "Inverse of gamma, applied in all points"),
    Float("all_hue", 0.0f, kOne, "Hue applied in all points"),
    Float("all_sat", 0.0f, kOne, "Saturation applied in all points"),
    Float("rnd_gamma", 0.0f, kOne, "Inverse of gamma, applied randomly"),
    Float("rnd_hue", 0.0f, kOne, "Hue, applied randomly"),
    Float("rnd_sat", 0.0f, kOne, "Saturation, applied randomly"),
    Float("occ_gamma", 0.0f, kOne, "Inverse of gamma, applied randomly"),
    Float("occ_hue", 0.0f, kOne, "Hue, applied randomly"),
    Float("occ_sat", 0.0f, kOne, "Saturation, applied randomly"),
    Color("def_color", {0.0f, 0.0f, 0.0f}, kOne, "Color used for variations instead of textures"),
};
} // namespace
// Selection here depends on weights and a seed; the rows have no ID list or mode, so the selection
// rows of TexMulti do not carry over to this type.
constinit const TypeDesc TexMultiX{
    "TexMultiX", 2015230811ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMultiXRows)};

namespace {
// The minValue and maxValue hints follow the meaning of each row: ratio is limited to 0 to 1,
// while widths, amplitude and depths have just a lower limit of 0. diffusion and contrast carry no
// hint, so no range is declared for them. The default depth range runs from 0 to 20. The color
// rows set a displayName, leaving the parameter key itself unchanged.
constexpr ParamRow kTexMarbleRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("filler_color_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "displayName=(Filler Color)"),
    Texture("vein_color_tex", {0.3f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Vein Color)"),
    TextureFloat("vein_width", 0.1f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("diffusion", 0.5f),
    TextureFloat("contrast", 0.5f),
    TextureFloat("amplitude", 1.5f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("ratio", 0.707f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    Texture("ripples", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("depth_min", 0.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("depth_max", 20.0f, kOne, nullptr, "minValue=(0)"),
};
} // namespace
// The row order puts the shared blocks first and the type's own parameters after them, the same
// layout as TexLeather and TexGranite.
constinit const TypeDesc TexMarble{
    "TexMarble", 200712100ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexMarbleRows)};

namespace {
// basemap is the image to be changed and file names the table to apply, with the fileAsset hint
// declaring a cube file. use_logspace is passed without a count, help text or hints, so it relies
// on the default arguments of Int, and it starts at 1.
constexpr ParamRow kTexLutRows[] = {
    Texture("basemap", {0.0f, 0.0f, 0.0f, 1.0f}),
    String("file", "", kOne, nullptr, "fileAsset=(cube)"),
    Int("use_logspace", 1),
};
} // namespace
// This identifier is larger than 4294967295, the greatest value an unsigned 32-bit integer can
// hold, so the field must stay 64 bits wide. TexInvert, TexICC and TexClamp have identifiers of
// this size too.
constinit const TypeDesc TexLut{
    "TexLut", 20110322000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexLutRows)};

namespace {
// Cell and crease colors appear twice: as texture slots with four-component defaults, and as plain
// Color rows with three components. The plain colors and the two multipliers have no displayName,
// unlike the texture slots. Matching defaults are used in both forms, white for cells and black
// for creases, so if you change one, change its partner too.
constexpr ParamRow kTexLeatherRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("cell_color_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "displayName=(Cell Color)"),
    Texture("crease_color_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Crease Color)"),
    Color("cell_color", {1.0f, 1.0f, 1.0f}),
    Color("crease_color", {0.0f, 0.0f, 0.0f}),
    Float("cell_color_tex_mult", 1.0f),
    Float("crease_color_tex_mult", 1.0f),
    TextureFloat("size", 0.5f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("density", 1.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("spottyness", 0.5f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("randomness", 0.5f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("threshold", 0.83f, kOne, nullptr, "minValue=(0)"),
    Bool("creases", true),
};
} // namespace
// A color texture whose shape controls, from size to threshold, are float texture slots and can
// therefore vary over the surface, whereas the color multipliers are plain floats.
constinit const TypeDesc TexLeather{
    "TexLeather", 2006072901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexLeatherRows)};

namespace {
// textures and blend_modes are parallel lists, with one blend mode for each layer. With modes {1,
// 6}, the first layer uses Over and the second Multiply. The default mode is 1, Over, not 0, None.
// The number-to-label mapping appears in both the help text and the enum hint, so a new mode must
// be added to both strings. alpha has no default value, which leaves it unset unless a texture is
// connected.
constexpr ParamRow kTexLayeredRows[] = {
    Block(&kTextureCommon),
    Plugin("textures", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Int("blend_modes", 1, kList,
        "0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, 7:Difference, 8:Lighten, 9:Darken, "
        "10:Saturate, 11:Desaturate, 12:Illuminate",
        "enum=(0:None; 1:Over; 2:In; 3:Out; 4:Add; 5:Subtract; 6:Multiply; 7:Difference; 8:Lighten; 9:Darken; "
        "10:Saturate; 11:Desaturate; 12:Illuminate), gpuSupport=(full)"),
    TextureFloatNoDefault("alpha", kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
// The GPU hints show that the layers and blend modes are fully supported there but alpha is not,
// so a scene relying on alpha is described as differing between the two.
constinit const TypeDesc TexLayered{
    "TexLayered", 2006080801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexLayeredRows)};

namespace {
// The scalar form of the input, with a default of 1 where TexInvert defaults to opaque white.
constexpr ParamRow kTexInvertFloatRows[] = {
    TextureFloat("texture", 1.0f, kOne, "The texture to be inverted"),
};
} // namespace
// Lists no output row and no alpha switch; a float result has no alpha to treat separately.
constinit const TypeDesc TexInvertFloat{
    "TexInvertFloat", 2014022401ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexInvertFloatRows)};

namespace {
// invert_alpha is separate from the color input and is off by default, so inverting the color
// leaves alpha alone unless it is requested. The result is also published as a named output,
// color, which other parameters can connect to.
constexpr ParamRow kTexInvertRows[] = {
    Texture("texture", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The texture to be inverted"),
    Bool("invert_alpha", false),
    OutputTexture("color", "The inverted texture color"),
};
} // namespace
// A color texture, where TexInvertFloat is a float texture; the two share the parameter name
// texture but differ in the type of its default.
constinit const TypeDesc TexInvert{
    "TexInvert", 20050418401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexInvertRows)};

namespace {
// Follows the same shape as the TexLut rows, a basemap plus a file path, but its fileAsset hint
// names the icc extension. render_intent is stored as a bare integer with neither an enum nor help
// text, so the row itself offers no labels to choose from. blackpoint is off by default.
constexpr ParamRow kTexICCRows[] = {
    Texture("basemap", {0.0f, 0.0f, 0.0f, 1.0f}),
    String("file", "", kOne, nullptr, "fileAsset=(icc)"),
    Int("render_intent", 0),
    Bool("blackpoint", false),
};
} // namespace
// The type takes its color from basemap, so it is meant to sit on top of another texture and has
// no mapping block of its own.
constinit const TypeDesc TexICC{
    "TexICC", 20110330000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexICCRows)};

namespace {
// The widths are fractions between 0 and 1, one for each UV direction, and can be textured. At the
// default of 0.1, lines are thin compared with the fill. Both colors default to opaque values,
// white lines on black.
constexpr ParamRow kTexGridRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("line_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("fill_color", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("u_width", 0.1f, kOne, "U Width", "minValue=(0), maxValue=(1)"),
    TextureFloat("v_width", 0.1f, kOne, "V Width", "minValue=(0), maxValue=(1)"),
};
} // namespace
// Listing the mapping block matters because the u and v widths are measured in the coordinates
// that such a block configures.
constinit const TypeDesc TexGrid{
    "TexGrid", 2005051303ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexGridRows)};

namespace {
// Three grain colors and a filler, each with a displayName. The key spottyness keeps its spelling
// and the displayName supplies the label Spottiness, so the label can be corrected without
// renaming the parameter that callers use. mix_ratio is limited to 0 to 1; the other numeric rows
// have a lower limit of 0 and no upper limit. Color components are given as fractions, so 0.784 is
// 78.4 percent of full intensity.
constexpr ParamRow kTexGraniteRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("color1_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Color 1)"),
    Texture("color2_tex", {0.549f, 0.784f, 0.392f, 1.0f}, kOne, nullptr, "displayName=(Color 2)"),
    Texture("color3_tex", {0.627f, 0.824f, 0.823f, 1.0f}, kOne, nullptr, "displayName=(Color 3)"),
    Texture("filler_color_tex", {0.588f, 0.294f, 0.196f, 1.0f}, kOne, nullptr, "displayName=(Filler Color)"),
    TextureFloat("cell_size", 0.15f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("density", 1.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("mix_ratio", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("spottyness", 0.3f, kOne, nullptr, "displayName=(Spottiness), minValue=(0)"),
    TextureFloat("randomness", 1.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("threshold", 0.5f, kOne, nullptr, "minValue=(0)"),
    Bool("creases", true),
};
} // namespace
// Several keys match TexLeather but not their defaults: spottyness is 0.3 here against 0.5 there,
// and threshold is 0.5 against 0.83. Do not merge the two row sets without keeping those
// differences.
constinit const TypeDesc TexGranite{
    "TexGranite", 200712140ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexGraniteRows)};

namespace {
// Each index of refraction exists as a plain float and as a texture slot, linked by hints that
// name each other: fresnel_ior points to fresnel_ior_tex, which points back. Rename one and the
// hint in the other must follow. The texture slots have no default, so the float's 1.55 stands
// when nothing is connected. softMaxValue 10 lies below the hard maxValue 100, so a UI can offer a
// short slider range while still accepting larger numbers. The side color defaults to alpha 0 and
// the front color to alpha 1.
constexpr ParamRow kTexFresnelRows[] = {
    Float("fresnel_ior", 1.55f, kOne, "Fresnel ior.",
        "displayName=(Fresnel IOR), minValue=(0), maxValue=(100), softMaxValue=(10), spinStep=(0.01), "
        "overridenBy=(fresnel_ior_tex), gpuSupport=(full)"),
    Float("refract_ior", 1.55f, kOne,
        "Refraction ior of the underlying surface; this is ignored if the surface has a volume shader (the volume "
        "IOR is used).",
        "displayName=(Refraction IOR), minValue=(0), maxValue=(100), softMaxValue=(10), spinStep=(0.01), "
        "overridenBy=(refract_ior_tex), gpuSupport=(full)"),
    Texture("white_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Refraction (front) color",
        "displayName=(Front Color), gpuSupport=(full)"),
    Texture("black_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Reflection (side) color",
        "displayName=(Side Color), gpuSupport=(full)"),
    TextureFloatNoDefault("fresnel_ior_tex", kOne, nullptr, "overrides=(fresnel_ior), gpuSupport=(full)"),
    TextureFloatNoDefault("refract_ior_tex", kOne, nullptr, "overrides=(refract_ior), gpuSupport=(full)"),
    Bool("contribute_to_fresnel_ior_re", false, kOne,
        "Flag that allows the texture to contribute to the Fresnel IOR render element.",
        "gpuSupport=(none)"),
};
} // namespace
// The color rows keep the keys white_color and black_color, but their labels read Front Color and
// Side Color; code must use the keys. The same two keys also occur in TexChecker with other
// meanings.
constinit const TypeDesc TexFresnel{
    "TexFresnel", 2004110801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexFresnelRows)};

namespace {
// width_type picks one of two width rows through the enable hints: 0 makes world_width active and
// 1 makes pixel_width active, so setting the inactive one is expected to have no effect.
// world_width is also tagged as a distance, which pixel_width must not be, since pixels do not
// scale with scene units. In the same way, raytraced_consider_same_object_only and raytraced_mode
// apply only while raytraced is 1. That switch is on by default, and its hint declares no GPU
// support.
constexpr ParamRow kTexEdgesRows[] = {
    Texture("edges_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "displayName=(Edges color), gpuSupport=(full)"),
    Texture("bg_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Background color), gpuSupport=(full)"),
    Bool("show_hidden_edges", false, kOne, nullptr, "displayName=(Show hidden edges), gpuSupport=(full)"),
    Int("width_type", 0, kOne, "0 : World units, 1 : Pixels",
        "displayName=(Width type), enum=(0:World units;1:Pixels;), gpuSupport=(full)"),
    TextureFloat("pixel_width", 1.0f, kOne, nullptr,
        "displayName=(Pixel width), enable=(::width_type=1), minValue=(0), gpuSupport=(full)"),
    TextureFloat("world_width", 1.0f, kOne, nullptr,
        "displayName=(World width), quantityType=(distance), enable=(::width_type=0), minValue=(0), "
        "gpuSupport=(full)"),
    Bool("show_subtriangles", false, kOne, nullptr, "displayName=(Show sub-triangles), gpuSupport=(full)"),
    Bool("raytraced", true, kOne,
        "true to use raytracing to compute the rounded corners and false to use static mesh analysis.",
        "gpuSupport=(none)"),
    Bool("raytraced_consider_same_object_only", true, kOne,
        "true to consider only corners on the same object, and false to consider other intersecting objects.",
        "displayName=(Consider same object only), enable=(::raytraced=1), gpuSupport=(full)"),
    Int("raytraced_mode", 0, kOne,
        "Which corners to smooth: 0 - both convex and concave; 1 - convex only; 2 - concave only.",
        "displayName=(Mode), enable=(::raytraced=1), enum=(0:Convex and Concave;1:Convex only;2:Concave only), "
        "gpuSupport=(none)"),
};
} // namespace
// A color texture without the common or mapping blocks: its rows describe edges and corners of the
// geometry, not a pattern laid out in UV space.
constinit const TypeDesc TexEdges{
    "TexEdges", 2009012101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexEdgesRows)};

namespace {
// Contains shared blocks and no rows of its own, so everything configurable comes from them. It is
// the one array here that uses kTextureMappingTile.
constexpr ParamRow kTexCustomBitmapRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingTile),
};
} // namespace
// There is no file row, unlike TexLut and TexICC, so this descriptor offers no parameter through
// which to name an image.
constinit const TypeDesc TexCustomBitmap{
    "TexCustomBitmap", 2010091501ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexCustomBitmapRows)};

namespace {
// The thread widths cover 0 to 1 and default to 0.75, which leaves a quarter for the gap color.
// The wave, randomness and spread rows default to 0, so the weave is regular until one is raised.
// The spreads are limited to 1, while wave and randomness have no declared maximum.
constexpr ParamRow kTexClothRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("gap_color", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("u_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("v_color", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("u_width", 0.75f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("v_width", 0.75f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("u_wave", 0.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("v_wave", 0.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("randomness", 0.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("width_spread", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("bright_spread", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
};
} // namespace
// The u_wave and v_wave keys also occur in TexRamp, but there they are plain floats and here they
// are texture slots, so the two declarations are not interchangeable.
constinit const TypeDesc TexCloth{
    "TexCloth", 200505130ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexClothRows)};

namespace {
// Compares op_a with op_b and returns one of two colors. With operation 3, op_a 2 and op_b 2,
// greater or equal holds and result_true is returned; operation 2 would give result_false.
// operation is a texture slot, so the test itself can vary over the surface. Both results default
// to transparent black, so until they are set the outcome looks the same either way. The numbering
// is written in both the help text and the enum hint and must agree.
constexpr ParamRow kTexConditionRows[] = {
    TextureInt("operation", 0, kOne,
        "The condition check: 0 - equal, 1 - not equal, 2 - greater than, 3 - greater or equal, 4 - less than, 5 - "
        "less or equal",
        "enum=(0:Equal;1:Not equal;2:Greater than;3:Greater or equal;4:Less than;5:Less or equal)"),
    TextureFloat("op_a", 0.0f, kOne, "The first number to compare"),
    TextureFloat("op_b", 0.0f, kOne, "The second number to compare"),
    Texture("result_true", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The color to return if the condition is true"),
    Texture("result_false", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The color to return if the condition is false"),
    OutputTexture("color", "The resulting color"),
};
} // namespace
// The two comparison inputs are floats but the result is a color, so the type is registered as a
// color texture and repeats its result as the output row color.
constinit const TypeDesc TexCondition{
    "TexCondition", 2007083100ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexConditionRows)};

namespace {
// The bounds are colors, not single numbers, so the red, green and blue limits can differ. By
// default they run from 0 to 1 in RGB, while alpha is 1 in both. Keep min_color at or below
// max_color in every component, as a reversed pair leaves no valid range.
constexpr ParamRow kTexClampRows[] = {
    Texture("texture", {0.5f, 0.5f, 0.5f, 1.0f}),
    Texture("min_color", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("max_color", {1.0f, 1.0f, 1.0f, 1.0f}),
};
} // namespace
// The three rows are texture slots, so the limits may themselves vary across the surface.
constinit const TypeDesc TexClamp{
    "TexClamp", 20060727000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexClampRows)};

namespace {
// The two colors differ in alpha as well as in brightness: white defaults to alpha 1 and black to
// alpha 0, so the dark squares are transparent where alpha is used. The contrast row is hinted as
// having no GPU support, unlike the two colors.
constexpr ParamRow kTexCheckerRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("white_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The white checker color", "gpuSupport=(full)"),
    Texture("black_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The black checker color", "gpuSupport=(full)"),
    TextureFloat("contrast", 1.0f, kOne, "Contrast value", "minValue=(0), maxValue=(1), gpuSupport=(none)"),
};
} // namespace
// Uses the plain mapping block, as TexGrid does, but has no width rows, so the size of the squares
// has to come from the mapping.
constinit const TypeDesc TexChecker{
    "TexChecker", 2004110502ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexCheckerRows)};

namespace {
// The widths are plain Float rows, in contrast to the TextureFloat widths of TexGrid and TexCloth,
// so they hold one value for the whole surface. Both keep the 0 to 1 range.
constexpr ParamRow kTexBulgeRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Float("u_width", 0.1f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    Float("v_width", 0.1f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
};
} // namespace
// Declared as a color texture even though its own rows contain no color.
constinit const TypeDesc TexBulge{
    "TexBulge", 200505137ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexBulgeRows)};

namespace {
// The order here is the order of definition above. A descriptor left out of this array still
// compiles, because it has external linkage and raises no unused warning, yet it would be missing
// from the published table; add a new type in both places. The entries are addresses of objects
// with static storage, so the pointers stay valid for the life of the program.
const TypeDesc *const kTypes[] = {
    &TexRaySwitch,
    &TexRamp,
    &TexParticleId,
    &TexParticleSampler,
    &TexParticleDiffuse,
    &TexIDIntegerMap,
    &TexNoise,
    &TexInt,
    &TexFloat,
    &TexMultiFloat,
    &TexMulti,
    &TexMultiX,
    &TexMarble,
    &TexLut,
    &TexLeather,
    &TexLayered,
    &TexInvertFloat,
    &TexInvert,
    &TexICC,
    &TexGrid,
    &TexGranite,
    &TexFresnel,
    &TexEdges,
    &TexCustomBitmap,
    &TexCloth,
    &TexCondition,
    &TexClamp,
    &TexChecker,
    &TexBulge,
};
} // namespace

// Publishes the list under a name that matches this table. It must follow kTypes, whose array type
// tells tableFile how many entries there are, so no separate count needs updating. Being
// constinit, the table cannot be read before it is initialized, even from another file's static
// constructors.
constinit const TableFile kCoreProceduralTypesFile = tableFile("CoreProceduralTypes", kTypes);

} // namespace StubDesc::Textures
