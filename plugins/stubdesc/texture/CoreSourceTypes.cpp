/*
 * Holds plugin type descriptions as constant data and evaluates no texture itself. Each type has a
 * private array of parameter rows, followed by a public descriptor that joins a name, a number, a
 * category list and those rows. At the end, the descriptors' addresses are gathered in one array,
 * from which the exported table is built. Descriptors and table are constinit, so the compiler
 * must settle their values before run time and they do not depend on start-up order between source
 * files.
 */
#include "texture/CoreSourceTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Row arguments are positional: name, default, arity, help text, metadata. Trailing ones may be
// left out, as in choppy_mult, but a row with metadata and no help text must pass nullptr to hold
// the place. The resolution value is an index into the enum labels, which double at each step from
// 32: the default 4 selects 512, and 6 selects 2048.
constexpr ParamRow kTexWaterRows[] = {
    Plugin("uvwgen", PluginCategory::UvwGenerator),
    Float("height_mult", 1.0f, kOne, "multiplier for the height of the water", "minValue=(0.0)"),
    Float("wind_direction", 0.0f, kOne, "direction of the wind"),
    Float("wind_magnitude", 0.0f, kOne, "magnitude of the wind", "minValue=(0.0)"),
    Float("wind_direction_mult", 0.0f, kOne, nullptr, "minValue=(0.0), maxValue=(1.0)"),
    Float("choppy_mult", 0.0f),
    Float("movement_rate", 1.0f, kOne, nullptr, "minValue=(0.0)"),
    Int("seed", 1, kOne, "Used to produce different waters"),
    Int("resolution", 4, kOne, "Resolution -> real resolution is 2^res",
        "enum=(0:32; 1:64; 2:128; 3:256; 4:512; 5:1024; 6:2048)"),
    Float("patch_size", 128.0f, kOne, "Size of the patch -> real resolution is 2^res", "minValue=(0.0)"),
};
} // namespace
// The row array has static storage, so it lives as long as the descriptor that refers to it. It
// must be defined above this point because rowsOf takes the array itself. The constinit keyword
// turns an initialiser that cannot be evaluated at compile time into a build error.
constinit const TypeDesc TexWater{
    "TexWater", 2007010701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexWaterRows)};

namespace {
// Visibility is packed as bits inside integers, so the list length is not the face count. With 32
// faces to an integer, 70 faces take 3 elements, the last one partly used. The basis list matters
// for proxies made of several voxels, where it tells where each voxel's bits begin; it has to be
// kept in step with visibility_list whenever that is repacked.
constexpr ParamRow kMeshGeometryTrimRows[] = {
    Int("visibility_list", 0, kList, "A list containing bitpacked per-face visibility for the target mesh/proxy."),
    Int("voxels_face_basis", 0, kList,
        "Optional list of indices, indicating where each voxel visibility bits are positioned in the "
        "'visibility_list'.Used in case TexExtMaterialID is targeting a proxy geometry, which is possibly "
        "consisting of several voxels."),
};
} // namespace
// Both category entries are the general Plugin one, so unlike the Tex types here this descriptor
// does not announce a colour, float or integer texture output.
constinit const TypeDesc MeshGeometryTrim{
    "MeshGeometryTrim", 202305191ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kMeshGeometryTrimRows)};

namespace {
// The source value decides which inputs count: 0 reads the distribution surface maps, with their
// IDs, and 1 reads custom_map. The texture rows use the NoDefault builders, so no fallback colour
// is given for an unconnected map. Maps and nodes each have their own separate ID list, so a
// change to one list should be matched in its partner.
constexpr ParamRow kTexScatterSurfaceColorRows[] = {
    Int("source", 0, kOne, "Source(0 - Surface diffuse/base map(s); 1 - Custom map",
        "enum = (0:Shade/tint the instance with color sampled from the scatter surface face maps; 1::Shade/tint "
        "the instance with color sampled from custom map), gpuSupport=(none)"),
    TextureNoDefault("custom_map", kOne, "Custom shading map, used when source=1", "gpuSupport=(full)"),
    TextureNoDefault("distribution_surface_maps", kList, "Distribution surfaces maps, used when source=0",
        "gpuSupport=(full)"),
    Int("surface_map_ids", 0, kList, "Distribution surface map IDs, used when source=0", "gpuSupport=(full)"),
    Plugin("surface_nodes", PluginCategory::Plugin, kList, "Distribution surface nodes", "gpuSupport=(full)"),
    Int("surface_node_ids", 0, kList, "Distribution surface node IDs", "gpuSupport=(full)"),
    Float("hue_randomness", 0.0f, kOne, "Hue randomness %", "gpuSupport=(full)"),
    Float("gamma_randomness", 0.0f, kOne, "Gamma randomness %", "gpuSupport=(full)"),
};
} // namespace
// The category list offers a colour texture, matching a type whose job is to tint scattered
// instances with a sampled colour.
constinit const TypeDesc TexScatterSurfaceColor{
    "TexScatterSurfaceColor", 2021072101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexScatterSurfaceColorRows)};

namespace {
// Height limits are parameters rather than values taken from the file: the defaults -3 and 3 span
// 6 units, and waves outside them fall beyond the range used for colouring. A mask_file replaces
// the masks stored in the spectra file instead of adding to them. The two output rows publish
// displacement as a colour-type texture and cusp as a single float.
constexpr ParamRow kTexOceanSpectraRows[] = {
    String("spectra_file", "", kOne, "Path to the ocean spectra file", "fileAsset=(vdb), gpuSupport=(none)"),
    String("mask_file", "", kOne, "Path to a VDB volume mask that will override the masks in the spectra file.",
        "fileAsset=(vdb), gpuSupport=(none)"),
    Int("sampler_type", 0, kOne, "Sampler type to be used for interpolation of displace values", "gpuSupport=(none)"),
    Int("downsample", 0, kOne, "Downsample exponent by which the input ocean spectra will be divided",
        "gpuSupport=(none)"),
    Float("min_wave_height", -3.0f, kOne, "Minimum height of the waves, used to properly color the surface",
        "gpuSupport=(none)"),
    Float("max_wave_height", 3.0f, kOne, "Maximum height of the waves, used to properly color the surface",
        "gpuSupport=(none)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "The uvw generator for the texture",
        "startRollout=(Mapped), gpuSupport=(none)"),
    OutputTexture("out_displace", "Displacement", "gpuSupport=(none)"),
    OutputTextureFloat("out_cusp", "Cusp value", "gpuSupport=(none)"),
};
} // namespace
// Two texture categories are listed because the type has both a colour output and a float output.
// The number is above 4294967295, so it does not fit in 32 bits; any code that copies it must keep
// a 64-bit type.
constinit const TypeDesc TexOceanSpectra{
    "TexOceanSpectra", 20211019000ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexOceanSpectraRows)};

namespace {
// The integer seed is mixed with whatever color_seed or float_seed gives at the shading point, so
// results can vary over a surface while staying tied to one number. The soft limits differ from
// the hard minValue and maxValue used in other rows: they suggest a working range, here 0 to 1 for
// range_min and range_max. With range_min 2 and range_max 5, for instance, the value is meant to
// lie between 2 and 5.
constexpr ParamRow kTexRandomRows[] = {
    Int("seed", 42, kOne, "Random seed. Mixed with color_seed or float_seed.",
        "softMinValue=(0), softMaxValue=(1000), gpuSupport=(full)"),
    TextureNoDefault("color_seed", kOne, "Each color component at the shading point affects seed.",
        "gpuSupport=(none)"),
    TextureFloatNoDefault("float_seed", kOne, "Float value at the shading point affects seed.", "gpuSupport=(full)"),
    Float("range_min", 0.0f, kOne, "Random value range minimum value.",
        "softMinValue=(0.0), softMaxValue=(1.0), gpuSupport=(full)"),
    Float("range_max", 1.0f, kOne, "Random value range maximum value.",
        "softMinValue=(0.0), softMaxValue=(1.0), gpuSupport=(full)"),
    OutputTexture("color", "The resulting random color.", "gpuSupport=(none)"),
    OutputTextureFloat("value", "The resulting random value.", "gpuSupport=(none)"),
};
} // namespace
// Colour and float categories both appear, in line with the color and value outputs in the rows;
// adding or removing an output kind means looking at this list too.
constinit const TypeDesc TexRandom{
    "TexRandom", 2020161710ull, {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexRandomRows)};

namespace {
// The packing mode sets how many faces one list element covers: 1, 4 or 32. For 100 faces that
// means 100 elements in mode 0, 25 in mode 1 and 4 in mode 2, the last of these partly filled. The
// saving limits the IDs: a byte can tell apart 256 values and a single bit just two. Writer and
// reader must agree on the mode, since the list itself does not show which one was used.
constexpr ParamRow kTexExtMaterialIDRows[] = {
    Int("ids_list", 0, kList, "A list of per-face material IDs."),
    Int("voxels_face_basis", 0, kList,
        "Optional list of indices, indicating where each voxel material IDs are positioned in the 'ids_list'.Used "
        "in case TexExtMaterialID is targeting a proxy geometry, which is possibly consisting of several voxels."),
    Int("packing_mode", 0, kOne,
        "Mode for packing/encoding material IDs into the ids_list elements.Packing is used to save memory on large "
        "ID lists, mainly in relation with instanced geometry.The supported modes are:0 - default (no packing) - "
        "i.e. single ids_list element holds single material ID;1 - pack material ID in single byte - single "
        "ids_list element holds 4 material IDs;2 - pack material ID in single bit - single ids_list element holds "
        "32 material IDs;"),
};
} // namespace
// The integer category says that the result is an ID to be compared or looked up, not a colour or
// a weight.
constinit const TypeDesc TexExtMaterialID{
    "TexExtMaterialID", 201707100ull, {PluginCategory::Plugin, PluginCategory::IntTexture},
    rowsOf(kTexExtMaterialIDRows)};

namespace {
// One generic nested list is used because a channel mixes a name, vectors or strings, and indices,
// which no single typed row could hold. The second element tells the two layouts apart: vertices
// or strings. A channel with exactly one vertex and an empty face list is constant, so a vertex
// (0.5, 0.5, 0) is returned for every uvw request. The channel index may be left out.
constexpr ParamRow kExtMapChannelsRows[] = {
    Generic("map_channels", kListType, kList,
        "A list of mapping channels. Each channel itself is a list of 3 elements: (0 - channel name; 1 - vertices; "
        "2 - faces; 3 - channel index (optional)) or (0 - channel name; 1 - strings; 2 - per-face index into "
        "strings; 3 - channel index (optional)) if the vertices list has exactly 1 vertex and the faces list is "
        "empty this will be a constant channel - for every uvw request the only vertex will be returned."),
};
} // namespace
// This type has its own category, ExternalMapChannels, rather than a texture one, because it
// supplies mapping data and not a shaded value.
constinit const TypeDesc ExtMapChannels{
    "ExtMapChannels", 2017140716ull, {PluginCategory::Plugin, PluginCategory::ExternalMapChannels},
    rowsOf(kExtMapChannelsRows)};

namespace {
// The two lists are matched by position. Patterns "wood*" and "metal*" with IDs 10 and 20 give 20
// for a match on the second; with the ID list empty the same match gives its index, 1. Reordering
// the patterns therefore changes results when no IDs are set. Turning on use_scene_name matches
// against the scene path, and user_attribute is then not used.
constexpr ParamRow kTexPatternIDRows[] = {
    String("user_attribute", "", kOne, "User attribute name of type string.", "gpuSupport=(none)"),
    String("patterns", nullptr, kList, "A list of string patterns to match.", "gpuSupport=(none)"),
    Int("patterns_ids", 0, kList,
        "A list of respective patterns IDs. If emtpy or not set - pattern list index is used.",
        "gpuSupport=(none)"),
    Bool("use_scene_name", false, kOne, "Use path from scene_name instead of user attribute.", "gpuSupport=(none)"),
};
} // namespace
constinit const TypeDesc TexPatternID{
    "TexPatternID", 2020080718ull, {PluginCategory::Plugin, PluginCategory::IntTexture}, rowsOf(kTexPatternIDRows)};

namespace {
// Each channel has its own curve, with R as the fallback. When points_g or points_b is empty, that
// channel takes not just the R points but also the R types, sample count, tangent flag and
// extrapolation type, so its own settings have no effect. Setting points_r alone thus applies one
// curve to all three channels. Points are flat runs of 6 floats, so point i starts at index 6 * i:
// for i = 2 the position is at 12 and 13, the left tangent at 14 and 15, and the right one at 16
// and 17.
constexpr ParamRow kTexBezierCurveColorRows[] = {
    Texture("input_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The input color texture."),
    Float("points_r", 0.0f, kList,
        "The control points for R channel. If there are no G or B control points, this control points will be used "
        "instead; 6 floats for each point: 2D coords of the point itself, and 2D coords of the left and right "
        "tangent."),
    Float("points_g", 0.0f, kList,
        "The control points for G channel. If this is empty, points_r will be used instead; 6 floats for each "
        "point: 2D coords of the point itself, and 2D coords of the left and right tangent."),
    Float("points_b", 0.0f, kList,
        "The control points for B channel. If this is empty, points_r will be used instead; 6 floats for each "
        "point: 2D coords of the point itself, and 2D coords of the left and right tangent."),
    Int("types_r", 0, kList, "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth.",
        "enum=(0:Free; 1:Bezier; 2:Bezier smooth)"),
    Int("types_g", 0, kList,
        "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth. If points_g is empty, types_r will "
        "be used",
        "enum=(0:Free; 1:Bezier; 2:Bezier smooth)"),
    Int("types_b", 0, kList,
        "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth. If points_b is empty, types_r will "
        "be used",
        "enum=(0:Free; 1:Bezier; 2:Bezier smooth)"),
    Int("num_bezier_points_r", 256, kOne,
        "The number of precisely calculated points from bezier curves: default 256."),
    Int("num_bezier_points_g", 256, kOne,
        "The number of precisely calculated points from bezier curves: default 256. If points_g is not set, "
        "num_bezier_points_r will be used instead"),
    Int("num_bezier_points_b", 256, kOne,
        "The number of precisely calculated points from bezier curves: default 256. If points_b is not set, "
        "num_bezier_points_r will be used instead"),
    Bool("use_end_tangents_r", true, kOne, "true to extrapolate beyound the control points."),
    Bool("use_end_tangents_g", true, kOne,
        "true to extrapolate beyound the control points. If points_g is empty, use_end_tangents_r will be used "
        "instead"),
    Bool("use_end_tangents_b", true, kOne,
        "true to extrapolate beyound the control points. If points_b is empty, use_end_tangents_r will be used "
        "instead"),
    Int("out_of_range_type_r", 0, kOne,
        "The type of extrapolation for points out of the control range: 0 - end tangnts, 1 - linear, 2 - constant. "
        "Used when use_end_tangents is true. ",
        "enum=(0:End tangent; 1:Linear; 2:Constant)"),
    Int("out_of_range_type_g", 0, kOne,
        "The type of extrapolation for points out of the control range: 0 - end tangnts, 1 - linear, 2 - constant. "
        "Used when use_end_tangents is true. If points_g is empty, out_of_range_type_r will be used instead",
        "enum=(0:End tangent; 1:Linear; 2:Constant)"),
    Int("out_of_range_type_b", 0, kOne,
        "The type of extrapolation for points out of the control range: 0 - end tangnts, 1 - linear, 2 - constant. "
        "Used when use_end_tangents is true. If points_b is empty, out_of_range_type_r will be used instead",
        "enum=(0:End tangent; 1:Linear; 2:Constant)"),
};
} // namespace
// Row names ending in _r, _g and _b form parallel sets, so a parameter added for one channel needs
// its two counterparts and the matching fallback rule in the help text.
constinit const TypeDesc TexBezierCurveColor{
    "TexBezierCurveColor", 2016090120ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexBezierCurveColorRows)};

namespace {
// A single-channel curve with the same 6-float point layout, so a list of 3 points holds 18 floats
// and its length should be a multiple of 6. The out_of_range_type value is read when
// use_end_tangents is on, which is the default. The clamp limits 0 and 1 do nothing until clamp is
// turned on. On the GPU, gpu_curve_mode picks which component the curve stands for, with 0 meaning
// intensity.
constexpr ParamRow kTexBezierCurveRows[] = {
    TextureFloat("input_float", 0.0f, kOne, "The input texture"),
    Float("points", 0.0f, kList,
        "The control points; 6 floats for each point: 2D coords of the point itself, and 2D coords of the left and "
        "right tangent."),
    Int("types", 0, kList, "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth",
        "enum=(0:Free; 1:Bezier; 2:Bezier smooth)"),
    Int("num_bezier_points", 256, kOne, "The number of precisely calculated points from bezier curves: default 256"),
    Bool("use_end_tangents", true, kOne, "true to extrapolate beyound the control points"),
    Int("out_of_range_type", 0, kOne,
        "The type of extrapolation for points out of the control range: 0 - end tangnts, 1 - linear, 2 - constant. "
        "Used when use_end_tangents is true.",
        "enum=(0:End tangent; 1:Linear; 2:Constant)"),
    Int("gpu_curve_mode", 0, kOne,
        "The GPU curve mode: 0 - Intensity; 1: Red component; 2: Green component; 3: Blue component; 4: Alpha "
        "component",
        "enum=(0:Intensity; 1:Red; 2:Green; 3:Blue; 4:Alpha)"),
    Bool("clamp", false, kOne, "Clamp output."),
    Float("clamp_value_min", 0.0f, kOne, "Clamp min value."),
    Float("clamp_value_max", 1.0f, kOne, "Clamp max value."),
};
} // namespace
// Declared as a float texture, in contrast to the three-channel curve type above, which is a
// colour texture.
constinit const TypeDesc TexBezierCurve{
    "TexBezierCurve", 2008040290ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexBezierCurveRows)};

namespace {
// The enable entries in the metadata refer to other rows by name, as in ::filter_type, and the
// compiler does not check them, so renaming a row means searching these strings too. With the
// default filter_type 0, the width, blur, lerp and anisotropic rows are disabled; sharpness needs
// exactly 4, bicubic. The channel indices are enabled when the matching auto flag is off. The
// gamma row applies to color_space 1, where its default 1.0 changes nothing. A gain of 1 and an
// offset of 0 leave the colour as it was.
constexpr ParamRow kTexPtexRows[] = {
    String("ptex_file", "", kOne, "The Ptex texture file", "fileAsset=(ptx);"),
    Bool("use_image_sequence", false, kOne, ""),
    Int("image_number", 0, kOne, "", "enable=(::use_image_sequence=1)"),
    Int("image_offset", 0, kOne, "", "enable=(::use_image_sequence=1)"),
    Int("ifl_start_frame", 0),
    Float("ifl_playback_rate", 1.0f, kOne, nullptr, "minValue=(0)"),
    Int("ifl_end_condition", 0, kOne, "Image file list (IFL) end condition: 0 - Loop; 1 - Ping Pong; 2 - Hold;",
        "enum=(0:Loop;1:Ping Pong;2:Hold)"),
    Int("filter_type", 0, kOne, "Type of filter used for the texture",
        "enum=(0:No filtering;1:Bi-linear;2:Box;3:Gaussian;4:Bicubic;5:B-Splice;6:Catmull-Rom;7:Mitchell)"),
    Float("width", 1.0f, kOne, "width parameter used for filtering", "enable=(::filter_type!=0), minValue=(0)"),
    Float("blur", 0.0f, kOne, "blur parameter used for filtering",
        "enable=(::filter_type!=0), minValue=(0), maxValue=(1)"),
    Float("sharpness", 0.0f, kOne, "Sharpness parameter for the general bicubic filter",
        "enable=(::filter_type==4), minValue=(0)"),
    Bool("lerp", false, kOne, "Interpolation between mipmap levels",
        "displayName=(Interpolation between mipmap levels), enable=(::filter_type!=0)"),
    Bool("anisotropic_filtering", true, kOne, "Allow anisotropic texture filtering", "enable=(::filter_type!=0)"),
    Bool("reverse_vertices", false, kOne, "Reverses the order of vertices", "displayName=(Reverse vertex order)"),
    Int("cache_size", 50, kOne, "The size of the texture cache(in MB)",
        "displayName=(Cache size(MBs)), minValue=(1)"),
    Bool("auto_color", true, kOne, "Use automatic color channel selection.",
        "displayName=(Auto select color channels)"),
    Int("r_channel", 0, kOne, "The index of the channel which will be used as a red channel.",
        "enable=(::auto_color=0), minValue=(0)"),
    Int("g_channel", 1, kOne, "The index of the channel which will be used as a green channel.",
        "enable=(::auto_color=0), minValue=(0)"),
    Int("b_channel", 2, kOne, "The index of the channel which will be used as a blue channel.",
        "enable=(::auto_color=0), minValue=(0)"),
    Bool("auto_alpha", true, kOne, "Use automatic alpha channel selection.",
        "displayName=(Auto select alpha channel)"),
    Int("a_channel", -1, kOne, "The index of the channel which will be used as a alpha channel.",
        "enable=(::auto_alpha=0), minValue=(0)"),
    Int("alpha_type", -1, kOne, "Where to take the alpha from.",
        "enum=(0:Solid;1:Alpha from texture;2:Alpha from luminance)"),
    Int("color_space", 1, kOne, "0 - linear, 1 - gamma corrected, 2 - sRGB",
        "enum=(0:Linear;1:Gamma corrected;2:sRGB)"),
    Float("gamma", 1.0f, kOne, nullptr, "enable=(::color_space=1), minValue=(0.05), maxValue=(20)"),
    Vector("vertices", {0.0f, 0.0f, 0.0f}, kList),
    Int("origFaces", 0, kList),
    Int("faces", 0, kList),
    Int("origFacesDegree", 0, kList),
    OutputTexture("color", "The final texture color"),
    Texture("color_gain", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "A multiplier for the texture color"),
    Texture("color_offset", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "An additional offset for the texture color"),
};
} // namespace
// The number needs more than 32 bits here as well, which is why the field must not be narrowed.
constinit const TypeDesc TexPtex{
    "TexPtex", 20100607000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexPtexRows)};

namespace {
// The mode value splits most rows into groups, named by the prefixes cdl_, filetr_, logconvert_,
// disp_ and look_, and the enable entries keep the other groups inactive. In those entries a
// semicolon joins alternatives: config_file is enabled for config_src 0 or 2, which could not both
// hold. A comma joins conditions, so cdl_file needs mode 1 and cdl_use_file on. The CDL defaults
// are neutral: slope 1, offset 0, power 1 and saturation 1 return the input. Context keys and
// values are separate lists and should be kept at equal length.
constexpr ParamRow kTexOCIORows[] = {
    Texture("basemap", {0.0f, 0.0f, 0.0f, 0.0f}),
    Int("mode", 0, kOne,
        "Operation mode (0 - ColorSpace, 1 - CDL Transform, 2 - File Transform, 3 - LogConvert, 4 - Display, 5 - "
        "Look)",
        "enum=(0:ColorSpace; 1:CDL Transform; 2:File Transform; 3:LogConvert; 4:Display; 5:Look)"),
    String("config_file", "", kOne, "OCIO configuration file (*.ocio)",
        "fileAsset=(ocio), enable=(::config_src=0;::config_src=2)"),
    String("ocio_stored_env", "", kOne, "stored OCIO environment config for slave renders (*.ocio)"),
    Int("config_src", 0, kOne,
        "Config source: 0 - auto (env, stored env for slaves, file, internal), 1 - environment, 2 - file, 3 - "
        "internal",
        "enum=(0:Auto; 1:Environment; 2:File; 3:Internal)"),
    String("colorspace_in", "", kOne, "ColorSpace: input colorspace/role", "enable=(::mode=0)"),
    String("colorspace_out", "", kOne, "ColorSpace: output colorspace/role", "enable=(::mode=0)"),
    Color("cdl_slope", {1.0f, 1.0f, 1.0f}, kOne, "CDLTransform: slope", "enable=(::mode=1)"),
    Color("cdl_offset", {0.0f, 0.0f, 0.0f}, kOne, "CDLTransform: offset", "enable=(::mode=1)"),
    Color("cdl_power", {1.0f, 1.0f, 1.0f}, kOne, "CDLTransform: power", "enable=(::mode=1)"),
    Float("cdl_saturation", 1.0f, kOne, "CDLTransform: saturation", "enable=(::mode=1)"),
    Int("cdl_direction", 0, kOne, "CDLTransform: direction (0 - forward, 1 - inverse)",
        "enum=(0:Forward; 1:Inverse), enable=(::mode=1)"),
    Bool("cdl_use_file", false, kOne,
        "CDLTransform: true - get slope, offset, power and saturation from the specified file",
        "enable=(::mode=1)"),
    String("cdl_file", "", kOne, "CDLTransform: file (.cc or .ccc)",
        "fileAsset=(cc;ccc), enable=(::mode=1,::cdl_use_file!=0)"),
    String("cdl_cccid", "", kOne, "CDLTransform: cccid (if needed)", "enable=(::mode=1)"),
    String("filetr_file", "", kOne, "FileTransform: color correction file",
        "fileAsset=(3dl;ccc;cc;csp;lut;itx;cube;mga;spi1d;spi3d;spimtx;cub;vf), enable=(::mode=2)"),
    String("filetr_cccid", "", kOne, "FileTransform: cccid (if needed)", "enable=(::mode=2)"),
    Int("filetr_direction", 0, kOne, "FileTransform: direction (0 - forward, 1 - inverse)",
        "enum=(0:Forward; 1:Inverse), enable=(::mode=2)"),
    Int("filetr_interpolation", 0, kOne,
        "FileTransform: interpolation (0 - nearest, 1 - linear, 2 - tetrahedral, 3 - best)",
        "enum=(0:Nearest; 1:Linear; 2:Tetrahedral; 3:Best), enable=(::mode=2)"),
    Int("logconvert_operation", 0, kOne, "LogConvert: operation (0 - log to lin, 1 - lin to log)",
        "enum=(0:Log to lin; 1:Lin to log), enable=(::mode=3)"),
    String("disp_input_colorspace", "", kOne, "Display: input colorspace/role", "enable=(::mode=4)"),
    String("disp_display_device", "", kOne, "Display: device", "enable=(::mode=4)"),
    String("disp_view_transform", "", kOne, "Display: view transform", "enable=(::mode=4)"),
    String("look_input_colorspace", "", kOne, "Look: input colorspace/role", "enable=(::mode=5)"),
    String("look_looks", "", kOne, "Look: looks", "enable=(::mode=5)"),
    String("look_output_colorspace", "", kOne, "Look: output colorspace/role", "enable=(::mode=5)"),
    Int("look_direction", 0, kOne, "Look: direction (0 - forward, 1 - inverse)",
        "enum=(0:Forward; 1:Inverse), enable=(::mode=5)"),
    Int("look_ignore_errors", 0, kOne, "Look: ignore errors", "enable=(::mode=5), attributes=(boolean)"),
    String("context_keys", nullptr, kList, "List of context key names"),
    String("context_values", nullptr, kList, "List of context values"),
    Int("inout_type", 0, kOne,
        "This parameter is currently ignored. Input/Output type: 0 - use colorspaces, 1 - use roles",
        "enum=(0:Colorspaces; 1:Roles)"),
};
} // namespace
// The category list is the same for every mode, because the chosen operation changes how the
// colour is converted and not the kind of output.
constinit const TypeDesc TexOCIO{
    "TexOCIO", 20130827000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexOCIORows)};

namespace {
// Density, flame and fuel are passed as flat float lists, so the separate resolution vector is
// needed to give them a three-dimensional shape. The names pair up: each input list has an output
// row with the prefix out_, and a new fluid channel needs both.
constexpr ParamRow kTexVoxelDataRows[] = {
    Int("interpolation", 0, kOne, "Interpolation type: 0 - Linear, 1 - Quadratic"),
    Vector("resolution", {0.0f, 0.0f, 0.0f}, kOne, "Resolution"),
    Float("density", 0.0f, kList, "Fluid density"),
    Float("flame", 0.0f, kList, "Fluid flame"),
    Float("fuel", 0.0f, kList, "Fluid fuel"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "The UVW generator for the texture"),
    OutputTexture("out_density", "Density"),
    OutputTexture("out_flame", "Flame"),
    OutputTexture("out_fuel", "Fuel"),
};
} // namespace
// The category list names the float texture kind, in keeping with the scalar lists that the type
// takes as input.
constinit const TypeDesc TexVoxelData{
    "TexVoxelData", 538051842ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexVoxelDataRows)};

namespace {
// The factor scales thickness into a usable colour range. An object 2.5 units thick with a factor
// of 0.2 gives 0.5, while the default 1.0 passes on the 2.5 as it is, above the usual 0 to 1
// range.
constexpr ParamRow kTexThicknessRows[] = {
    Float("thickness_mult", 1.0f, kOne, "The object thickness is multiplied by this value to get the texture color."),
};
} // namespace
// A rows array with one entry goes through rowsOf in the same way as the long ones, so more
// parameters can be added without touching this descriptor.
constinit const TypeDesc TexThickness{
    "TexThickness", 2013110201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexThicknessRows)};

namespace {
// The use_roughness flag changes how base_glossiness is read without changing its number: the
// default 0.99 is nearly mirror-like as glossiness but very rough as roughness. The bump_mode
// default of 1 expects a tangent-space normal map, so a plain height map needs 0. The map is a
// plugin reference and so has no constant colour to fall back on. Rows marked hide=(1), the debug
// outputs and filter settings, remain real parameters with working defaults.
constexpr ParamRow kTexBump2GlossinessRows[] = {
    OutputTexture("out_dbg_moment1", "Debug output containing first moments", "hide=(1), gpuSupport=(none)"),
    OutputTexture("out_dbg_moment2", "Debug output containing second moments", "hide=(1), gpuSupport=(none)"),
    OutputTexture("out_dbg_sigma", "Debug output containing determinant of sigma matrix",
        "hide=(1), gpuSupport=(none)"),
    Plugin("map", PluginCategory::ColorTexture, kOne, "A texture providing the bump map", "gpuSupport=(none)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "The uvw generator for the bump map", "gpuSupport=(none)"),
    Float("bump_amount", 1.0f, kOne, "Bump amount", "softMinValue=(0), softMaxValue=(1), gpuSupport=(none)"),
    TextureFloat("base_glossiness", 0.99f, kOne, "Base glossiness texture",
        "minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("use_roughness", false, kOne,
        "Whether to treat the base glossiness texture as roughness (true) or glossiness (false)."),
    Int("bump_mode", 1, kOne, "Bump Mode: 0 - bump map; 1 - normal map in tangent space",
        "enum=(0:Bump Map;1:Normal Map in Tangent Space)"),
    Int("filter_mode", 1, kOne, "Filter mode for the bump map",
        "enum=(0:Isotropic;1:Elliptical;2:Elliptical Approximate;3:Isotropic Sharp), hide=(1)"),
    Float("filter_width", 1.0f, kOne, "Filter width for the bump map", "minValue=(0.01), maxValue=(100), hide=(1)"),
    Float("filter_sharpness", 4.0f, kOne, "Filter sharpness for the bump map",
        "minValue=(0.01), maxValue=(100), hide=(1)"),
    Float("filter_max_eccentricity", 32.0f, kOne, "Filter max eccentricity for the bump map",
        "minValue=(0.01), maxValue=(100), hide=(1)"),
    Float("filter_blur", 1.0f, kOne, "Filter blur for the bump map", "minValue=(1.0), maxValue=(100), hide=(1)"),
};
} // namespace
// Float is the announced texture kind because the main result is one glossiness value; the
// colour-type outputs in the rows are for debugging.
constinit const TypeDesc TexBump2Glossiness{
    "TexBump2Glossiness", 2022101801ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexBump2GlossinessRows)};

namespace {
// Membership and order are set here by hand, in the same order as the definitions above. A
// descriptor that is defined but not added to this array compiles without complaint and is simply
// absent from the table.
const TypeDesc *const kTypes[] = {
    &TexWater,
    &MeshGeometryTrim,
    &TexScatterSurfaceColor,
    &TexOceanSpectra,
    &TexRandom,
    &TexExtMaterialID,
    &ExtMapChannels,
    &TexPatternID,
    &TexBezierCurveColor,
    &TexBezierCurve,
    &TexPtex,
    &TexOCIO,
    &TexVoxelData,
    &TexThickness,
    &TexBump2Glossiness,
};
} // namespace

// The table is built from the array above, so it has to follow it. Being constinit, it is ready
// before any dynamic initialiser runs, and code in another source file can read it during
// start-up.
constinit const TableFile kCoreSourceTypesFile = tableFile("CoreSourceTypes", kTypes);

} // namespace StubDesc::Textures
