/*
 * Describes the parameters of a group of texture plugins as constant data, with no runtime logic.
 * For a type that has parameters, a private array of rows gives names, defaults, help text and
 * metadata, and a public descriptor joins that array to the plugin name, a numeric id and the
 * categories. The descriptor addresses are then gathered in one list, which is wrapped as the
 * table that stands for the whole group. The constinit objects must be computable at compile time,
 * so they are ready before dynamic initialization starts and do not depend on the order in which
 * source files are initialized.
 */
#include "texture/MayaTextureTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The single input is a link to another plugin, narrowed to those that implement the named
// interface, so there is no numeric default to fall back on. Because errors yield zero, a result
// of 0 can mean either a failed lookup or a sample point at no distance from the object.
constexpr ParamRow kTexDistanceToObjectRows[] = {
    Plugin("object", PluginCategory::EXT_WORLD_MATRIX, kOne,
        "This parameter references an object that implements the EXT_WORLD_MATRIX interface.  Given such an "
        "object, the texture result is the distance between that object and the point currently being sampled.  "
        "Distance is measured in world units.  In case of error, texture yields zero."),
};
} // namespace
// The result is a single distance, which is why the type is listed as a float texture and not as a
// color one.
constinit const TypeDesc TexDistanceToObject{
    "TexDistanceToObject", 2015122118ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexDistanceToObjectRows)};

namespace {
// Block rows pull in a shared group of parameters by address, so a change to such a group reaches
// the other types that refer to it. The two channels default to opaque red and opaque blue, which
// keeps them easy to tell apart until real textures are connected.
constexpr ParamRow kTexMayaStuccoRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Float("shaker1", 0.0f),
    Texture("channel1_tex", {1.0f, 0.0f, 0.0f, 1.0f}),
    Texture("channel2_tex", {0.0f, 0.0f, 1.0f, 1.0f}),
    Int("noise_type", 0),
};
} // namespace
// The id 201708151200 is larger than 4294967295, the top of the unsigned 32-bit range, so any code
// that stores or compares ids needs a 64-bit type. Narrowing it would change the value and could
// make two types collide.
constinit const TypeDesc TexMayaStucco{
    "TexMayaStucco", 201708151200ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaStuccoRows)};

namespace {
// Parameter names are plain strings, so the compiler cannot catch a misspelling. Here the trailing
// 1 is part of some names (ratio1, time1) but not of frequency_ratio and time_ratio, and it must
// be kept exactly. The depth1 default holds 8.0 in its second component, so this row carries
// numbers through a color-shaped value, and clamping it to the 0 to 1 range would lose them.
constexpr ParamRow kTexMayaSolidFractalRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Float("threshold1", 0.0f),
    Float("amplitude1", 1.0f),
    Float("ratio1", 0.707f),
    Float("frequency_ratio", 2.0f),
    Texture("ripples1", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("depth1", {0.0f, 8.0f, 0.0f, 1.0f}),
    Float("bias1", 0.0f),
    Bool("inflection1", false),
    Bool("animated1", false),
    Float("time1", 0.0f),
    Float("time_ratio", 2.0f),
};
} // namespace
// The row array sits in an unnamed namespace, so it is private to this source file, and the
// descriptor is the way in for other code. The array has static storage, so it lives as long as
// the descriptor built from it.
constinit const TypeDesc TexMayaSolidFractal{
    "TexMayaSolidFractal", 201708141847ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaSolidFractalRows)};

namespace {
// The fourth argument is the help text, used here as a short label such as "snow Altitude", while
// the first is the actual parameter name, snow_altitude. Only the first identifies the parameter,
// so rewording a label leaves the name as it was. depth_max is a float row, although its default
// of 20 is a whole number; the parameter of the same name in the TexNoiseMaya rows is an integer.
constexpr ParamRow kTexMayaMountainRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("rock_color_tex", {0.262f, 0.102f, 0.0f, 1.0f}, kOne, "rockColor"),
    Texture("snow_color_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "snowColor"),
    Float("amplitude1", 1.0f, kOne, "amplitude"),
    Float("snow_roughness", 0.4f, kOne, "snow roughness"),
    Float("rock_roughness", 0.707f, kOne, "rock roughness"),
    Float("boundary1", 1.0f, kOne, "boundary"),
    Float("snow_altitude", 0.5f, kOne, "snow Altitude"),
    Float("snow_dropoff", 2.0f, kOne, "snow Dropoff"),
    Float("snow_slope", 0.8f, kOne, "snow Slope"),
    Float("depth_max", 20.0f, kOne, "depth Max"),
};
} // namespace
// Listed as a color texture, in line with the rock and snow colors among its inputs.
constinit const TypeDesc TexMayaMountain{
    "TexMayaMountain", 201708141848ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaMountainRows)};

namespace {
// Cell and crease colors each come as a texture, a plain color and a multiplier for the texture.
// The texture and plain color defaults agree (white cells, black creases), so the two forms start
// from the same look. Where a row has metadata but no help, nullptr fills the help position;
// leaving it out would shift the metadata string into the help slot. The metadata is a
// comma-separated list of key=(value) items, and enum entries inside it are separated by
// semicolons. maya_legacy starts at 0, the accurate look, so the legacy look has to be asked for.
constexpr ParamRow kTexMayaLeatherRows[] = {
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
    Int("maya_legacy", 0, kOne, "Render in Maya legacy look, 0 - Non-legacy accurate look, 1 - Legacy look",
        "displayName=(Maya legacy look), enum=(0:Non-legacy; 1:Legacy)"),
};
} // namespace
// Only the descriptor is visible outside this file, so a leather parameter is added or changed in
// the row array above and nothing has to be edited here.
constinit const TypeDesc TexMayaLeather{
    "TexMayaLeather", 201708141849ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaLeatherRows)};

namespace {
// This type uses the plain mapping block, where the leather and mountain types use the wrap
// variant, so the two blocks must not be swapped when rows are copied between them. The widths and
// spreads are limited to 0 through 1, while the waves and randomness have only a lower limit of 0.
// With the defaults, v_color and gap_color are both black, so only the white u_color stands out
// from the gaps.
constexpr ParamRow kTexMayaClothRows[] = {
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
    Int("maya_legacy", 0, kOne, "Render in Maya legacy look, 0 - Non-legacy accurate look, 1 - Legacy look",
        "displayName=(Maya legacy look), enum=(0:Non-legacy; 1:Legacy)"),
};
} // namespace
// The numeric id is written by hand and nothing in this file checks that it is unique, so a
// descriptor copied from this one needs a new id as well as a new name.
constinit const TypeDesc TexMayaCloth{
    "TexMayaCloth", 201708141850ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMayaClothRows)};

namespace {
// Most rows here are outputs, which have no default because the plugin produces them. The one
// input, hair_max_distance, divides the absolute distance: a hit 3 units along a strand with a
// maximum of 4 gives 0.75, while the default of 1 leaves the distance in scene units. Its minimum
// of 1e-6 keeps the divisor above zero. It is marked as having no GPU support, the same as the
// distance_along_strand_absolute output it serves.
constexpr ParamRow kTexHairSamplerRows[] = {
    OutputTextureFloat("distance_along_strand",
        "Distance along the hair strand where the intersection occurred, in the [0,1] range.",
        "gpuSupport=(full)"),
    OutputTextureFloat("distance_along_strand_absolute",
        "Distance along the hair strand where the intersection occurred, in scene units, normalized to an absolute "
        "distance value.",
        "gpuSupport=(none)"),
    OutputTextureFloat("position_across_strand",
        "The relative position of the intersection across the hair strand width, in [0 1] range.",
        "gpuSupport=(full)"),
    OutputTexture("hair_color", "Color from hair primitive (if present)", "gpuSupport=(full)"),
    OutputTexture("hair_incandescence", "Incandescence from hair primitive (if present)", "gpuSupport=(none)"),
    OutputTexture("hair_transparency", "Transparency from hair primitive (if present)", "gpuSupport=(none)"),
    OutputTextureFloat("random_by_strand",
        "Random by the hair strand where the intersection occurred, in the [0,1] range.",
        "gpuSupport=(full)"),
    TextureFloat("hair_max_distance", 1.0f, kOne,
        "The maximum distance of strands, when using \"distance_along_strand_absolute\" (denominator).",
        "quantityType=(distance), minValue=(1e-6), gpuSupport=(none)"),
};
} // namespace
// No color or float texture category is listed here; the results are offered through the named
// output rows, some of them scalar and some color.
constinit const TypeDesc TexHairSampler{
    "TexHairSampler", 2012011501ull, {PluginCategory::Plugin, PluginCategory::Plugin}, rowsOf(kTexHairSamplerRows)};

namespace {
// Shares its four scalar outputs with the hair sampler, names included, but has no color,
// incandescence or transparency output. The divisor is called fur_max_distance here and
// hair_max_distance there, so a setting saved for one type will not match the other by name. The
// division works the same way: 2 units along a strand with a maximum of 8 gives 0.25.
constexpr ParamRow kTexZunoFurSamplerRows[] = {
    OutputTextureFloat("distance_along_strand",
        "Distance along the hair strand where the intersection occurred, in the [0,1] range.",
        "gpuSupport=(full)"),
    OutputTextureFloat("distance_along_strand_absolute",
        "Distance along the hair strand where the intersection occurred, in scene units, normalized to an absolute "
        "distance value.",
        "gpuSupport=(none)"),
    OutputTextureFloat("position_across_strand",
        "The relative position of the intersection across the hair strand width, in [0 1] range.",
        "gpuSupport=(full)"),
    OutputTextureFloat("random_by_strand",
        "Random by the hair strand where the intersection occurred, in the [0,1] range.",
        "gpuSupport=(full)"),
    TextureFloat("fur_max_distance", 1.0f, kOne,
        "The maximum distance of strands, when using \"distance_along_strand_absolute\" (denominator).",
        "gpuSupport=(none)"),
};
} // namespace
// Name and id both differ from those of the hair sampler, so the two remain separate types in
// spite of their nearly equal rows.
constinit const TypeDesc TexZunoFurSampler{
    "TexZunoFurSampler", 2010031001ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTexZunoFurSamplerRows)};

// kNoRows marks a type that takes no parameters, so there is nothing for a scene to set. This type
// and the next two differ only in name and id, which makes those two fields the sole way to tell
// them apart.
constinit const TypeDesc TexMayaHairTransparency{
    "TexMayaHairTransparency", 2010021104ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, kNoRows};

// Has the same shape as its neighbors, so a mistyped id here would still compile and would show up
// only when types are looked up.
constinit const TypeDesc TexMayaHairIncandescence{
    "TexMayaHairIncandescence", 2010021103ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, kNoRows};

// The name must stay distinct from the hair_color output of TexHairSampler: this is a whole plugin
// type, while that is one output of another type.
constinit const TypeDesc TexMayaHairColor{
    "TexMayaHairColor", 2010021102ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, kNoRows};

namespace {
// Wraps a fluid texture with a placement in the world, a value multiplier and optional noise. Two
// matrices are kept because auto-resize shifts the container: one includes that dynamic offset and
// the other leaves it out. Noise is off at first, and noise_gain is 0 as well, so turning on
// noise_tex_on alone blends nothing in; the gain has to be raised too. noise_size is a list and
// expects sizes already scaled by 0.2, so a Maya container 10 units wide is entered as 2.
constexpr ParamRow kTexMayaFluidTransformedRows[] = {
    Transform("object_to_world", 1, kIdentityTransform, kOne,
        "The transformation from object(texture) space to world space."),
    Transform("object_to_world_autosize", 1, kIdentityTransform, kOne,
        "The transformation from object(texture) space to world space excluding the dynamic offset from "
        "auto-resize."),
    Plugin("fluid_tex", PluginCategory::EXT_MAYA_FLUID_TEXTURE, kOne,
        "The base texture. Should support the EXT_MAYA_FLUID_TEXTURE interface."),
    Float("fluid_value_scale", 1.0f, kOne, "Multiplier for the value taken from fluid_tex."),
    Bool("noise_tex_on", false, kOne, "Is the built-in noise enabled ?"),
    TextureNoDefault("noise_tex", kOne, "The fluid's built-in noise."),
    TextureFloat("noise_gain", 0.0f, kOne,
        "Tells how much of the noise should be blended with the grid/gradient values."),
    Float("noise_size", 1.0f, kList,
        "The size of the fluid container used for noise calculation. In Maya it's the real size scaled by 0.2"),
    Float("dynamic_offset_x", 0.0f, kOne, "The x dynamic offset of the fluid container."),
    Float("dynamic_offset_y", 0.0f, kOne, "The y dynamic offset of the fluid container."),
    Float("dynamic_offset_z", 0.0f, kOne, "The z dynamic offset of the fluid container."),
};
} // namespace
// Lists both color and float categories, so the same type can be looked up for either kind of
// input.
constinit const TypeDesc TexMayaFluidTransformed{
    "TexMayaFluidTransformed", 2010042503ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexMayaFluidTransformedRows)};

namespace {
// Both inputs must implement the same fluid interface, which a plain texture does not gain just by
// being a color or float texture. No row selects how the two are combined, so that choice cannot
// be made through the parameters.
constexpr ParamRow kTexMayaFluidCombinedRows[] = {
    Plugin("tex1", PluginCategory::EXT_MAYA_FLUID_TEXTURE, kOne,
        "The first texture. Should support the EXT_MAYA_FLUID_TEXTURE interface."),
    Plugin("tex2", PluginCategory::EXT_MAYA_FLUID_TEXTURE, kOne,
        "The second texture. Should support the EXT_MAYA_FLUID_TEXTURE interface."),
};
} // namespace
// With only two links as parameters, this type holds no grid or shape data of its own and depends
// on the textures connected to it.
constinit const TypeDesc TexMayaFluidCombined{
    "TexMayaFluidCombined", 2010052401ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTexMayaFluidCombinedRows)};

namespace {
// The list of shapes is written twice, once as help for people and once as enum metadata for
// tools, so a new value has to be added to both strings. Valid values run from 0 to 11. The
// default is 1, the X gradient, and not the constant at 0. edge_fade_out exists for the cube
// drop-off, which is type 9.
constexpr ParamRow kTexMayaFluidProceduralRows[] = {
    Int("type", 1, kOne,
        "0 : constant(1.0); 1 : X gradient; 2 : Y gradient; 3 : Z gradient; 4 : center gradient; 5 : -X gradient; 6 "
        ": -Y gradient; 7 : -Z gradient; 8 : sphere; 9 : cube; 10 : cone; 11 : double cone;",
        "enum=(0:Constant(1.0); 1:X gradient; 2:Y gradient; 3:Z gradient; 4:Center gradient; 5:-X gradient; 6:-Y "
        "gradient; 7:-Z gradient; 8:Sphere; 9:Cube; 10:Cone; 11:Double cone;)"),
    Float("edge_fade_out", 0.0f, kOne,
        "Since the cube drop-off shape is computed a little differently, we need this here for this particular "
        "case."),
};
} // namespace
// The rows describe a shape by formula, so unlike TexMayaFluid this type needs no voxel counts or
// grid lists.
constinit const TypeDesc TexMayaFluidProcedural{
    "TexMayaFluidProcedural", 2010042502ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTexMayaFluidProceduralRows)};

namespace {
// Holds the voxel grids as flat lists in which x varies fastest, then y, then z. In a 4 by 3 by 2
// grid, voxel (1, 2, 1) is at 4*3*1 + 4*2 + 1 = 21, and the last voxel, (3, 2, 1), is at 23, so a
// full list has 24 entries. Changing a size without rebuilding the lists makes the same index
// point at another voxel. The sample counts for interpolation are 2 cubed and 3 cubed.
// frame_duration defaults to 1/24 of a second, and motion blur is off until mb_type is changed.
constexpr ParamRow kTexMayaFluidRows[] = {
    Int("size_x", 1, kOne, "The number of voxels in the x dimension."),
    Int("size_y", 1, kOne, "The number of voxels in the y dimension."),
    Int("size_z", 1, kOne, "The number of voxels in the z dimension."),
    Float("values", 1.0f, kList,
        "The float grid data, an index into this is computed as follows : idx = size_x*size_y*zidx + size_x*yidx + "
        "xidx"),
    Color("color_values", {1.0f, 1.0f, 1.0f}, kList,
        "The color grid data, an index into this is computed as follows : idx = size_x*size_y*zidx + size_x*yidx + "
        "xidx"),
    Int("interpolation_type", 0, kOne,
        "0 : linear(8 samples, faster, but voxel borders may be visible),1 : quadratic(27 samples, slower, but "
        "voxel borders are much less likely to be visible"),
    Plugin("velocity", PluginCategory::EXT_MAYA_FLUID_TEXTURE, kOne,
        "Velocity texture for the first frame. Used to calculate the motion blur. "),
    Float("dynamic_offset_x", 0.0f, kOne, "The x dynamic offset of the fluid container."),
    Float("dynamic_offset_y", 0.0f, kOne, "The y dynamic offset of the fluid container."),
    Float("dynamic_offset_z", 0.0f, kOne, "The z dynamic offset of the fluid container."),
    Float("cell_size", 1.0f, kList, "Cell size in the 3 axis"),
    Int("mb_type", 0, kOne, "Motion blur type, 0-Disabled, 1-Blend, 2-Velocity, 3-Velocity+Blend",
        "enum=(0:Disabled; 1:Blend; 2:Velocity; 3:Velocity+Blend)"),
    Float("frame_duration", 0.041667f, kOne, "The frame duration in sec."),
    Float("cache_frame", 0.0f, kOne, "Converts the current frame number to cache frame number."),
};
} // namespace
// Both texture categories fit the data, since the rows hold a float grid in values and a color
// grid in color_values.
constinit const TypeDesc TexMayaFluid{
    "TexMayaFluid", 2010042501ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexMayaFluidRows)};

namespace {
// The two inputs use the no-default form, so there is no stand-by color when one is left
// unconnected; each must be tied to its own color set on the mesh, bifrostVelocity for
// velocity_tex and bifrostVorticity for vorticity_tex. Multipliers of 1 leave the sampled values
// unscaled.
constexpr ParamRow kTexBifrostVVMixRows[] = {
    Float("velocity_mult", 1.0f, kOne, "The velocity texture multiplier"),
    Float("vorticity_mult", 1.0f, kOne, "The vorticity texture multiplier"),
    TextureNoDefault("velocity_tex", kOne,
        "The vorticity texture. This must be connected to the bifrostVelocity color set of the mesh."),
    TextureNoDefault("vorticity_tex", kOne,
        "The vorticity texture. This must be connected to the bifrostVorticity color set of the mesh."),
    OutputTexture("out_value", "The result float value of the velocity/vorticity mix."),
};
} // namespace
// The mix is listed as a float texture, which matches the single mixed value described for its
// output.
constinit const TypeDesc TexBifrostVVMix{
    "TexBifrostVVMix", 2014082102ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexBifrostVVMixRows)};

namespace {
// The samples row concerns diffuse lighting, so it matters for modes 2 and 3, which include
// diffuse light, and not for the default mode 1, which is direct light only. The mode numbers
// appear in both the help and the enum metadata and have to agree. Letting direct light contribute
// to GI is off by default and shows only where the texture feeds a diffuse calculation.
constexpr ParamRow kTexSurfaceLuminanceRows[] = {
    Int("luminance_mode", 1, kOne,
        "0: no luminance, 1: direct light, 2: diffuse light, 3: direct+diffuse light, 4: matte shadow",
        "enum=(0:No luminance; 1:Direct light; 2:Diffuse light; 3:Direct+diffuse light; 4:Matte Shadow)"),
    Int("samples", 0, kOne, "Samples for diffuse lighting"),
    Bool("contribute_to_gi", false, kOne,
        "If true, the direct light will contribute to the GI calculations. This have visual effect only if the "
        "texture is used for diffuse calculation."),
    OutputTextureFloat("luminance"),
    OutputTexture("color"),
};
} // namespace
// The two categories match the two outputs, luminance as a scalar and color as a color.
constinit const TypeDesc TexSurfaceLuminance{
    "TexSurfaceLuminance", 2011122101ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexSurfaceLuminanceRows)};

namespace {
// color_mode and radius_mode are open-ended numbers, so they carry no enum metadata, unlike
// blend_method with its three fixed choices. User channels follow the built-in ones: user color 1
// is color_mode 3, so user color 2 is 4, while user scalar 1 is radius_mode 2, so user scalar 2 is
// 3. The offsets differ because color has one more built-in source. source_transform goes from
// world to object, the opposite direction to object_to_world in the fluid rows, so a matrix taken
// from there must be inverted first.
constexpr ParamRow kParticleTexRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("blend_alpha", false),
    Int("blend_method", 1, kOne, "0: Equal; 1: Proportional; 2: Biggest",
        "enum=(0: Equal; 1: Proportional; 2: Biggest)"),
    Int("color_mode", 1, kOne, "0: not per particle; 1: pp color; 2: pp emission 1; 3: pp user color 1; etc..."),
    Color("color", {1.0f, 1.0f, 1.0f}),
    Texture("map", {1.0f, 1.0f, 1.0f, 1.0f}),
    Int("radius_mode", 1, kOne, "0: not per particle; 1: pp radius; 2: pp user scalar 1; etc..."),
    Float("radius", 1.0f),
    Float("amplitude", 1.0f),
    Bool("shift_mode", false),
    Float("shift", 1.0f),
    Bool("radius_scale", true),
    Bool("pa_color", false),
    Bool("pa_radius", false),
    Bool("pa_amplitude", false),
    Bool("pa_shift", false),
    Plugin("particle_systems", PluginCategory::Plugin, kList,
        "List of particle systems to get the particle data from"),
    Transform("source_transform", 0, kIdentityTransform, kOne, "world to 'object' transformation of the source"),
};
} // namespace
// The name has no Tex prefix, unlike the other types in this file, so code that picks out textures
// by that prefix would miss it.
constinit const TypeDesc ParticleTex{
    "ParticleTex", 2011081901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kParticleTexRows)};

namespace {
// One name, user_attribute, serves both the map channel and the user attribute lookup, so
// attribute_priority decides which wins when both exist; 0 prefers the map channel. default_value
// is used when neither is found, and as a texture input it can vary over the surface. The output
// is a float row named scalar, as in TexUserScalar, although the fallback is an integer.
constexpr ParamRow kTexUserIntegerRows[] = {
    Int("attribute_priority", 0, kOne, "User attribute lookup priority - 0 for map channel, 1 for user attribute",
        "enum=(0:Map Channel;1:User Attribute), displayName=(Attribute Look-Up Priority), gpuSupport=(none)"),
    Int("compatibility_with", 0, kOne,
        "Compatibility mode (0 - Default (Maya); 1 - Houdini).Currently affects the shading of some application "
        "specific attributes (P, N for Houdini)."),
    TextureInt("default_value", 0, kOne, "Default value if the attribute is not found", "gpuSupport=(none)"),
    String("user_attribute", "", kOne, "User attribute name of type float or color; OR name of mapping channel",
        "gpuSupport=(full)"),
    OutputTextureFloat("scalar", nullptr, "gpuSupport=(none)"),
};
} // namespace
// This is the one descriptor here in the integer texture category, so a lookup for float or color
// textures by category will not return it.
constinit const TypeDesc TexUserInteger{
    "TexUserInteger", 2016041250ull, {PluginCategory::Plugin, PluginCategory::IntTexture},
    rowsOf(kTexUserIntegerRows)};

namespace {
// Differs from the integer version only in the fallback, which is a float texture with a default
// of 0.0. The other rows are separate copies and not a shared block, so a change to the lookup
// options must be repeated in the integer, scalar and color arrays.
constexpr ParamRow kTexUserScalarRows[] = {
    Int("attribute_priority", 0, kOne, "User attribute lookup priority - 0 for map channel, 1 for user attribute",
        "enum=(0:Map Channel;1:User Attribute), displayName=(Attribute Look-Up Priority), gpuSupport=(none)"),
    Int("compatibility_with", 0, kOne,
        "Compatibility mode (0 - Default (Maya); 1 - Houdini).Currently affects the shading of some application "
        "specific attributes (P, N for Houdini)."),
    TextureFloat("default_value", 0.0f, kOne, "Default value if the attribute is not found", "gpuSupport=(none)"),
    String("user_attribute", "", kOne, "User attribute name of type float or color; OR name of mapping channel",
        "gpuSupport=(full)"),
    OutputTextureFloat("scalar", nullptr, "gpuSupport=(none)"),
};
} // namespace
// Only the category and the kind of fallback separate this type from TexUserInteger for a reader
// of the table, so the two should be kept in step.
constinit const TypeDesc TexUserScalar{
    "TexUserScalar", 2011052601ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexUserScalarRows)};

namespace {
// The fallback is called default_color here, not default_value as in the scalar and integer types,
// and the output is called color, not scalar. A missing attribute shows as opaque mid gray by
// default, which is easier to notice than black.
constexpr ParamRow kTexUserColorRows[] = {
    Int("attribute_priority", 0, kOne, "User attribute lookup priority - 0 for map channel, 1 for user attribute",
        "enum=(0:Map Channel;1:User Attribute), displayName=(Attribute Look-Up Priority), gpuSupport=(none)"),
    Int("compatibility_with", 0, kOne,
        "Compatibility mode (0 - Default (Maya); 1 - Houdini).Currently affects the shading of some application "
        "specific attributes (P, N for Houdini)."),
    Texture("default_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Default color when the attribute is not found",
        "gpuSupport=(none)"),
    String("user_attribute", "", kOne, "User attribute name of type color or float; OR name of mapping channel",
        "gpuSupport=(full)"),
    OutputTexture("color", nullptr, "gpuSupport=(none)"),
};
} // namespace
// Belongs to the color category alone; scalar and integer reads of the same attribute have types
// of their own above.
constinit const TypeDesc TexUserColor{
    "TexUserColor", 2011052501ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexUserColorRows)};

namespace {
// Several rows act only for one noise_type: density, spottyness, size_rand, randomness and falloff
// belong to Billow, the default, while num_waves matters only for Wave. With a frequency of 8 and
// a frequency_ratio of 2, successive layers run at 8, 16 and 32, and a whole ratio keeps the
// pattern repeating at the uv borders. Inflection folds the noise: -0.5 and 0.5 both become 0, and
// 0 becomes -1. A threshold of 0.3 lifts 0.8 to 1.1, which is clipped to 1. implode_center has no
// effect while implode is 0.
constexpr ParamRow kTexNoiseMayaRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Color("color1", {0.0f, 0.0f, 0.0f}, kOne, "First color", "gpuSupport=(full)"),
    Color("color2", {1.0f, 1.0f, 1.0f}, kOne, "Second color", "gpuSupport=(full)"),
    TextureNoDefault("color1_tex", kOne, "Texture for the first color", "gpuSupport=(full)"),
    TextureNoDefault("color2_tex", kOne, "Texture for the second color", "gpuSupport=(full)"),
    Float("color1_tex_mult", 1.0f, kOne, "Texture multiplier for the first color", "gpuSupport=(none)"),
    Float("color2_tex_mult", 1.0f, kOne, "Texture multiplier for the second color", "gpuSupport=(none)"),
    Int("dimensions", 3, kOne, "Two or Three dimensional noise", "gpuSupport=(full)"),
    TextureFloat("amplitude", 1.0f, kOne,
        "Amplitude is a scaling factor applied to all the values in the texture, centered around the texture's "
        "average value.  This means that when you increase Amplitude, the light areas get lighter and the dark "
        "areas get darker. If the Noise is being used as a bump map, then increasing Amplitude will make the bumps "
        "higher and the valleys deeper. If you set Amplitude to a value greater than 1.0, then those parts of the "
        "texture that scale out of range will be clipped. On a bump map, this will show up as plateau regions.",
        "gpuSupport=(full)"),
    TextureFloat("ratio", 0.707f, kOne,
        "Controls the frequency of the fractal noise.  Increase this value to increase the fineness of detail in "
        "the fractal.",
        "gpuSupport=(full)"),
    TextureFloat("threshold", 0.0f, kOne,
        "Threshold is a number that is added to the whole fractal, making it uniformly brighter.  If some parts of "
        "the fractal are pushed up out of range (greater than 1.0), then they will be clipped to 1.0.  If the Noise "
        "is being used as a bump map, this will show up as plateau regions. ",
        "gpuSupport=(full)"),
    Int("depth_max", 3, kOne, "Controls how much calculation is done by the Noise texture", "gpuSupport=(full)"),
    TextureFloat("frequency", 8.0f, kOne,
        "Determines the fundamental frequency for the noise. As this value increases the noise becomes more "
        "detailed. It has the inverse effect of the scale parameter.",
        "gpuSupport=(full)"),
    TextureFloat("frequency_ratio", 2.0f, kOne,
        "Determines the relative spacial scale of the noise frequencies. If this ratio is not a whole integer then "
        "the fractal will not repeat  at the integer uv boundaries.",
        "gpuSupport=(full)"),
    Bool("inflection", false, kOne,
        "If true applies a kink in the noise function. This is useful for creating puffy or bumpy effects. It is "
        "equivalent to abs(noise) * 2 - 1",
        "gpuSupport=(full)"),
    Float("time", 0.0f, kOne, "Animate the Noise texture. Control the rate and amount of change of the texture.",
        "gpuSupport=(full)"),
    Int("noise_type", 1, kOne,
        " 0 - Perlin Noise; 1 - Billow; 2 - Wave; 3 - Wispy. Determines which noise to use during the fractal "
        "iteration.",
        "enum=(0:Perlin Noise; 1:Billow; 2:Wave; 3:Wispy), gpuSupport=(full)"),
    TextureFloat("density", 1.0f, kOne,
        "Controls how many cells there are imbedded in the medium used by the Billow noise type. At 1.0, the medium "
        "is completely packed with cells. Reduce this value to make the cells more sparse. If the texture is being "
        "used as a bump map, then low values for Density will make it look like a smooth surface with occasional "
        "bumps on it.",
        "gpuSupport=(full)"),
    TextureFloat("spottyness", 0.1f, kOne,
        "Controls the randomization of the density\tof the individual cells used by the Billow noise type. When "
        "Spottyness is close to 0, all the cells will be the same density.  As you increase Spottyness, some cells "
        "will be denser or thinner than others, in a random fashion.",
        "gpuSupport=(full)"),
    TextureFloat("size_rand", 0.0f, kOne,
        "Controls the randomization of the size of the individual blobs used by the Billow noise type. When it is "
        "close to 0, all the cells will be the same size.  As you increase size_rand, some cells will be smaller "
        "than others,\tin a random fashion.",
        "gpuSupport=(full)"),
    TextureFloat("randomness", 1.0f, kOne,
        "Controls how the cells for the Billow noise type are arranged relative to one another. Set randomness to "
        "1.0 to get a realistic random distribution of cells, as would be found in nature. If you set Randomness to "
        "0, all the spots are laid out in a completely regular pattern.  This can provide interesting effects when "
        "used as a bump map;  you can make things like insect eyes, or machine-tooled raspy surfaces.",
        "gpuSupport=(full)"),
    Int("falloff", 2, kOne,
        "0 - Linear; 1 - Smooth; 2 - Fast; 3 - Bubble Controls the way intensity falls off for individual blobs for "
        "the Billow noise type. Linear is a uniform falloff from the center to a value of zero at the edges of the "
        "blobs. Smooth is more natural looking, using a gaussian falloff. Fast focuses the intensity more towards "
        "the center of the blobs. Bubble uses a reverse falloff, fading to zero at the blob center.",
        "enum=(0:Linear; 1:Smooth; 2:Fast; 3:Bubble), gpuSupport=(full)"),
    Int("num_waves", 5, kOne,
        "Determines how many waves to generate for the Wave noise type. The larger this number the more random "
        "looking and slower the texture.",
        "gpuSupport=(full)"),
    TextureFloat("implode", 0.0f, kOne,
        "Implode warps the noise function in a concentric fashion about a point defined by the implode_center. At a "
        "value of zero there is no effect, while at a value of 1.0 it is a spherical projection of the noise "
        "function, creating a starburst effect. Negative values can be used to skew the noise outward instead of "
        "inward.",
        "gpuSupport=(full)"),
    Texture("implode_center", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Implode center in UVW coordinates.",
        "gpuSupport=(full)"),
    Texture("scale", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Scale for the noise UVW coordinates.", "gpuSupport=(full)"),
    Texture("origin", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Translation for the noise UVW coordinates.",
        "gpuSupport=(full)"),
};
} // namespace
// The name differs from TexNoiseMax by its last letters only, and both sit in the same namespace,
// so take care which of the two is referred to.
constinit const TypeDesc TexNoiseMaya{
    "TexNoiseMaya", 2011050401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexNoiseMayaRows)};

namespace {
// A type becomes part of the group only by being listed here; one that is defined above but left
// out still compiles and is simply absent from the table. The entries follow the order of the
// definitions. They are pointers, so the descriptors are not copied and a lookup through the table
// reaches the same objects as their names do. The array length comes from the initializer, so
// adding an entry needs no separate count.
const TypeDesc *const kTypes[] = {
    &TexDistanceToObject,
    &TexMayaStucco,
    &TexMayaSolidFractal,
    &TexMayaMountain,
    &TexMayaLeather,
    &TexMayaCloth,
    &TexHairSampler,
    &TexZunoFurSampler,
    &TexMayaHairTransparency,
    &TexMayaHairIncandescence,
    &TexMayaHairColor,
    &TexMayaFluidTransformed,
    &TexMayaFluidCombined,
    &TexMayaFluidProcedural,
    &TexMayaFluid,
    &TexBifrostVVMix,
    &TexSurfaceLuminance,
    &ParticleTex,
    &TexUserInteger,
    &TexUserScalar,
    &TexUserColor,
    &TexNoiseMaya,
};
} // namespace

// Ties the group name to the list above. constinit turns any part that cannot be computed at
// compile time into a build error, so the table can be read even from the dynamic initializers of
// other source files. It must come after kTypes, which has to be declared before it is used.
constinit const TableFile kMayaTextureTypesFile = tableFile("MayaTextureTypes", kTypes);

} // namespace StubDesc::Textures
