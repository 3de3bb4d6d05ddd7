/*
 * Describes a group of surface materials, and one bump texture, as constant tables of parameters
 * rather than as shading code. For most types, an array of rows gives each parameter's name,
 * default, single or list form, help text and metadata string; a TypeDesc then ties the array to a
 * type name, a number and its plugin categories. Three of the glossy types share one array. The
 * descriptors' addresses are gathered in kTypes, and kSurfaceBrdfTypesFile hands out that list
 * under one name. The tables are constant-initialized, so they are complete before any dynamic
 * initializer runs.
 */
#include "brdf/SurfaceBrdfTypes.h"

#include "brdf/GlossyBrdfBlock.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// One base BRDF carries four bump layers, numbered 0 to 3. A layer is three rows that belong
// together by suffix: bump_tex_N, bump_mult_N and map_type_N. The number of layers is fixed by the
// rows, so a fifth would need its own three rows ending in _4. The single normal_uvwgen row has no
// suffix and so serves whichever layers use map type 1. Each map_type starts at 0, which reads the
// regular texture output as a bump map.
constexpr ParamRow kBRDFMultiBumpRows[] = {
    Plugin("base_brdf", PluginCategory::Brdf, kOne, "Base BRDF"),
    TextureNoDefault("bump_tex_0", kOne, "Bump texture"),
    TextureFloatNoDefault("bump_mult_0", kOne, "Bump multipler 0"),
    Int("map_type_0", 0, kOne,
        "A list with the type of the maps (0 - from regular texture output, 1 - normal map in tangent space, 2 - "
        "normal map in object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from "
        "texture bump output, 6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal)"),
    TextureNoDefault("bump_tex_1", kOne, "Bump texture"),
    TextureFloatNoDefault("bump_mult_1", kOne, "Bump multipler 0"),
    Int("map_type_1", 0, kOne,
        "A list with the type of the maps (0 - from regular texture output, 1 - normal map in tangent space, 2 - "
        "normal map in object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from "
        "texture bump output, 6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal)"),
    TextureNoDefault("bump_tex_2", kOne, "Bump texture"),
    TextureFloatNoDefault("bump_mult_2", kOne, "Bump multipler 0"),
    Int("map_type_2", 0, kOne,
        "A list with the type of the maps (0 - from regular texture output, 1 - normal map in tangent space, 2 - "
        "normal map in object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from "
        "texture bump output, 6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal)"),
    TextureNoDefault("bump_tex_3", kOne, "Bump texture"),
    TextureFloatNoDefault("bump_mult_3", kOne, "Bump multipler 0"),
    Int("map_type_3", 0, kOne,
        "A list with the type of the maps (0 - from regular texture output, 1 - normal map in tangent space, 2 - "
        "normal map in object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from "
        "texture bump output, 6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal)"),
    Plugin("normal_uvwgen", PluginCategory::UvwGenerator, kOne,
        "The uvw generator for the normal map texture when map_type is 1."),
};
} // namespace
// The span comes from the array itself, so adding a row above needs no count to be updated here.
// The array has static storage, which keeps the span valid for the whole run. With constinit, the
// build fails if any part of the descriptor stops being a constant expression.
constinit const TypeDesc BRDFMultiBump{
    "BRDFMultiBump", 2013111854ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFMultiBumpRows)};

namespace {
// Color and transparency are each spread over three rows: a plain value, a texture and a texture
// multiplier. The metadata links them by name: color_tex overrides color and color_tex_mult, and
// both of those name color_tex in return. Renaming one row of a triple therefore means editing the
// strings of the other two. The dimming distance defaults to 1e18 and its switch to off, so a
// material left at its defaults has no distance dimming. A trace_depth of -1 is not a depth but a
// request to use the global limit.
constexpr ParamRow kBRDFMirrorRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, "Base color texture",
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, "Base transparency texture",
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Float("cutoff", 0.01f, kOne, nullptr, "gpuSupport=(none)"),
    Bool("back_side", false, kOne, nullptr, "gpuSupport=(full)"),
    Bool("trace_reflections", true, kOne, nullptr, "gpuSupport=(full)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "gpuSupport=(full)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the BRDF (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels",
        "gpuSupport=(none)"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached",
        "gpuSupport=(none)"),
    Bool("reflect_dim_distance_on", false, kOne, "True to enable dim distance", "gpuSupport=(full)"),
    Float("reflect_dim_distance", 1000000000000000000.0f, kOne,
        "How much to dim reflection as length of rays increases",
        "quantityType=(distance), gpuSupport=(full)"),
    Float("reflect_dim_distance_falloff", 0.0f, kOne, "Fall off for the dim distance", "gpuSupport=(none)"),
};
} // namespace
// Listed under both the general Plugin category and Brdf, like the other materials here.
// Parameters elsewhere in these tables that take a BRDF, such as base_brdf and brdfs, are declared
// with that same Brdf category.
constinit const TypeDesc BRDFMirror{
    "BRDFMirror", 2004101902ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFMirrorRows)};

namespace {
// Color, multiplier and transparency are single rows that accept a texture and also carry a
// default, so they need no triple with override links. The default color is black, so the
// multiplier of 1 yields no light until a color is set. The startTab and startRollout entries
// stand on the first row only; a row placed before it would come ahead of that group. With
// multiplyByOpacity on, a transparency of 0.25 leaves an opacity of 0.75, so a light value of 2
// becomes 1.5. The channels row is a list, so several render channels can receive the result.
constexpr ParamRow kBRDFLightRows[] = {
    Texture("color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The self-illumination color",
        "startTab=(Zuno Light Mtl), startRollout=(Zuno Light Mtl), displayName=(Light color), gpuSupport=(full)"),
    TextureFloat("colorMultiplier", 1.0f, kOne, "Color Multiplier",
        "displayName=(Color multiplier), gpuSupport=(full)"),
    Texture("transparency", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "Transparency of the BRDF", "gpuSupport=(full)"),
    Bool("doubleSided", false, kOne, "If false, the light color is black for back-facing surfaces",
        "displayName=(Double sided), gpuSupport=(full)"),
    Bool("emitOnBackSide", true, kOne, "Emit on back side", "displayName=(Emit on back side), gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to",
        "gpuSupport=(none)"),
    Bool("compensateExposure", false, kOne, "Compensate camera exposure",
        "displayName=(Compensate exposure), gpuSupport=(full)"),
    Bool("multiplyByOpacity", false, kOne,
        "When enabled the color of the light brdf is multiplied by the brdf's opacity ( inverse of the brdf's "
        "transparency )",
        "displayName=(Multiply by opacity), gpuSupport=(none)"),
    Bool("affect_gi", true, kOne, "When enabled, the light emission affects GI rays and illuminates the scene",
        "displayName=(Affect GI), gpuSupport=(full)"),
};
} // namespace
// The array above is in an unnamed namespace and has internal linkage, so other source files reach
// these rows through this descriptor and not by the array's name.
constinit const TypeDesc BRDFLight{
    "BRDFLight", 2005102101ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFLightRows)};

namespace {
// The layers are described by three separate lists: brdfs, weights and opacities. Nothing in the
// rows forces the lists to the same length. The weights are ColorTexture plugins, while the
// opacities are plain floats with a default of 1. There is no color triple, only a transparency
// triple, since color is left to the layered BRDFs. In additive_mode the enum names just 0 and 1;
// values 2 and 3 are described as RT GPU modes and have no label in that list.
constexpr ParamRow kBRDFLayeredRows[] = {
    Plugin("brdfs", PluginCategory::Brdf, kList, nullptr, "gpuSupport=(full)"),
    Plugin("weights", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Float("opacities", 1.0f, kList, "The opacity of each coat texture", "gpuSupport=(full)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Int("additive_mode", 0, kOne,
        "Weight for the material layers. 0 = Default, 1 = Additive. 2 and 3 used by RT GPU only (2 = MDL normalize, "
        "3 = MDL clamp max)",
        "displayName=(Mode), enum=(0:Energy Conserving;1:Additive), gpuSupport=(full)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// Because brdfs is itself a list of Brdf plugins and this type is categorized as a Brdf, the
// categories alone do not rule out one layered material being used as a layer of another.
constinit const TypeDesc BRDFLayered{
    "BRDFLayered", 2005060703ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFLayeredRows)};

namespace {
// The rows from color to ior_tex are the same as the whole of kBRDFGlassRows, in the same order;
// the glossiness triple and the sampling, dispersion and interpolation rows follow. The shared
// part is written out twice, so a change to a common parameter has to be made in both arrays to
// keep the two glasses alike. The ior value of 1.55 counts only while the surface has no volume
// shader. The refract_exit_color applies when exit_color_on is true, which it is not by default.
// Subdivs starts at 8 within a stated range of 1 to 1000.
constexpr ParamRow kBRDFGlassGlossyRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, nullptr,
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Float("ior", 1.55f, kOne,
        "IOR for the glass; this is ignored if the surface has a volume shader (the volume IOR is used).",
        "gpuSupport=(full)"),
    Float("cutoff", 0.01f, kOne, nullptr, "gpuSupport=(none)"),
    Bool("affect_shadows", false, kOne, nullptr, "gpuSupport=(full)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the glass (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels",
        "enum=(0:Color only;1:Color and alpha;2:All channels), gpuSupport=(partial)"),
    Bool("trace_refractions", true, kOne, nullptr, "gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum refraction bounces (-1 is controlled by the global options)",
        "gpuSupport=(full)"),
    Bool("exit_color_on", false, kOne, nullptr, "gpuSupport=(full)"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached",
        "gpuSupport=(none)"),
    Texture("refract_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when maximum depth is reached when exit_color_on is true",
        "gpuSupport=(full)"),
    Plugin("volume", PluginCategory::VolumeShader, kOne, nullptr, "gpuSupport=(partial)"),
    TextureFloatNoDefault("ior_tex", kOne, nullptr, "gpuSupport=(none)"),
    Float("glossiness", 0.8f, kOne, nullptr,
        "overridenBy=(glossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureFloatNoDefault("glossiness_tex", kOne, nullptr,
        "overrides=(glossiness;glossiness_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("glossiness_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(glossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Int("dispersion_on", 0, kOne, nullptr, "gpuSupport=(none)"),
    Float("dispersion", 1.0f, kOne, nullptr, "gpuSupport=(none)"),
    Int("interpolation_on", 0, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_min_rate", -1, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_max_rate", 1, kOne, nullptr, "gpuSupport=(none)"),
    Float("imap_color_thresh", 0.25f, kOne, nullptr, "gpuSupport=(none)"),
    Float("imap_norm_thresh", 0.4f, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_samples", 20, kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
// Separate from BRDFGlass although their parameters overlap: the two have their own names, numbers
// and row arrays, so extending this one leaves plain glass unchanged.
constinit const TypeDesc BRDFGlassGlossy{
    "BRDFGlassGlossy", 2006130101ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFGlassGlossyRows)};

namespace {
// Plain glass stops at ior_tex and has no glossiness, subdivision, dispersion or interpolation
// rows. Two different limits affect the refraction rays: trace_refractions switches them on or
// off, while trace_depth caps the bounces, with -1 deferring to the global options. The black
// refract_exit_color is used at the depth limit only once exit_color_on is set. Affect_alpha
// starts at 0, which passes on the color channel alone; 1 adds alpha and 2 covers all channels.
constexpr ParamRow kBRDFGlassRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, nullptr,
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Float("ior", 1.55f, kOne,
        "IOR for the glass; this is ignored if the surface has a volume shader (the volume IOR is used).",
        "gpuSupport=(full)"),
    Float("cutoff", 0.01f, kOne, nullptr, "gpuSupport=(none)"),
    Bool("affect_shadows", false, kOne, nullptr, "gpuSupport=(full)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the glass (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels",
        "enum=(0:Color only;1:Color and alpha;2:All channels), gpuSupport=(partial)"),
    Bool("trace_refractions", true, kOne, nullptr, "gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum refraction bounces (-1 is controlled by the global options)",
        "gpuSupport=(full)"),
    Bool("exit_color_on", false, kOne, nullptr, "gpuSupport=(full)"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached",
        "gpuSupport=(none)"),
    Texture("refract_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when maximum depth is reached when exit_color_on is true",
        "gpuSupport=(full)"),
    Plugin("volume", PluginCategory::VolumeShader, kOne, nullptr, "gpuSupport=(partial)"),
    TextureFloatNoDefault("ior_tex", kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
// Its span covers only kBRDFGlassRows, so rows added to the glossy glass array do not appear on
// this type.
constinit const TypeDesc BRDFGlass{
    "BRDFGlass", 2004110201ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFGlassRows)};

namespace {
constexpr ParamRow kBRDFDiffuse_forSSSRows[] = {
    Color("color", {0.5f, 0.5f, 0.5f}, kOne, "Color of the material.",
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, "Color of the material using a texture.",
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne,
        "Blends between color and color_tex. A value of 0 results in color being used. A value of 1 results in "
        "color_tex.",
        "softMinValue=(0.0), softMaxValue=(1.0), overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, "The transparency of the material.",
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, "The transparency of the material using a texture.",
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne,
        "Blends between transparency and transparency_tex. A value of 0 results in transparency being used. A value "
        "of 1 results in transparency_tex.",
        "softMinValue=(0.0), softMaxValue=(1.0), overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(none)"),
    Texture("back_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color on the back sides of the material"),
    TextureFloat("roughness", 0.0f, kOne,
        "The roughness of the material. Used to simulate rough surfaces or surfaces covered with dust (for example, "
        "skin, or the surface of the Moon).",
        "softMinValue=(0.0), softMaxValue=(1.0), gpuSupport=(none)"),
    Bool("use_irradiance_map", true, kOne,
        "When enabled Zuno can use cached GI solutions (irradiance map/light cache) to approximate the diffuse "
        "portion of the BRDF.",
        "gpuSupport=(none)"),
};
} // namespace
// The type name string keeps the underscore and mixed case of the identifier. It is separate text,
// so renaming the C++ object would not change it, and the two have to be kept in step by hand.
constinit const TypeDesc BRDFDiffuse_forSSS{
    "BRDFDiffuse_forSSS", 2007010103ull, {PluginCategory::Plugin, PluginCategory::Brdf},
    rowsOf(kBRDFDiffuse_forSSSRows)};

namespace {
// The default color is mid grey, 0.5 in each channel, unlike the white used for mirror and glass.
// Transparency is black, meaning opaque. The transparency multiplier blends like the color one: at
// 0 the plain transparency is used, at 1 the texture. There is a second source of transparency in
// the alpha of color_tex, which is off unless color_tex_alpha_as_transparency is set. Roughness
// takes either a number or a texture in one row, so it needs no override links.
constexpr ParamRow kBRDFDiffuseRows[] = {
    Color("color", {0.5f, 0.5f, 0.5f}, kOne, "Color of the material.",
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, "Color of the material using a texture.",
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne,
        "Blends between color and color_tex. A value of 0 results in color being used. A value of 1 results in "
        "color_tex.",
        "softMinValue=(0.0), softMaxValue=(1.0), overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, "The transparency of the material.",
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, "The transparency of the material using a texture.",
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne,
        "Blends between transparency and transparency_tex. A value of 0 results in transparency being used. A value "
        "of 1 results in transparency_tex.",
        "softMinValue=(0.0), softMaxValue=(1.0), overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(none)"),
    TextureFloat("roughness", 0.0f, kOne,
        "The roughness of the material. Used to simulate rough surfaces or surfaces covered with dust (for example, "
        "skin, or the surface of the Moon).",
        "softMinValue=(0.0), softMaxValue=(1.0), gpuSupport=(none)"),
    Bool("use_irradiance_map", true, kOne,
        "When enabled Zuno can use cached GI solutions (irradiance map/light cache) to approximate the diffuse "
        "portion of the BRDF.",
        "gpuSupport=(none)"),
    Bool("color_tex_alpha_as_transparency", false, kOne, "Use the alpha of color_tex as transparency.",
        "gpuSupport=(none)"),
};
} // namespace
// A distinct descriptor from BRDFDiffuse_forSSS, with its own name and number. Neither one refers
// to the other's rows.
constinit const TypeDesc BRDFDiffuse{
    "BRDFDiffuse", 2004101901ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFDiffuseRows)};

namespace {
// The map_type row steers much of this table: bump_tex_mult is tied to types other than 6,
// bump_delta_scale to type 0, the additional bump rows to types other than 0 and 5, and the
// rotation angle is valid for type 1. Renumbering the map types would break those conditions and
// the help texts that quote the numbers. The default blue2Z_mapping_method of 1 stretches blue
// from [0, 1] to [-1, 1], so 0.75 becomes 2 * 0.75 - 1 = 0.5; method 0 keeps it at 0.75. The
// normal_uvwgen_auto switch matters only while normal_uvwgen is unset.
constexpr ParamRow kTexNormalBumpRows[] = {
    TextureNoDefault("bump_tex_color", kOne, "Bump texture", "gpuSupport=(full)"),
    TextureFloatNoDefault("bump_tex_float", kOne, "Bump texture", "gpuSupport=(full)"),
    Float("bump_tex_mult", 1.0f, kOne, "Bump amount", "enable(::map_type!=6), gpuSupport=(full)"),
    TextureFloatNoDefault("bump_tex_mult_tex", kOne, "Bump amount texture", "gpuSupport=(full)"),
    Int("map_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(partial)"),
    Plugin("normal_uvwgen", PluginCategory::UvwGenerator, kOne,
        "The uvw generator for the normal map texture when map_type is 1.",
        "gpuSupport=(none)"),
    Bool("normal_uvwgen_auto", false, kOne,
        "The uvw generator using TextureParametersInterface if \"normal_uvwgen\" is not set.",
        "gpuSupport=(none)"),
    Bool("maya_compatible", false, kOne,
        "When this is true the TexNormalBump will try to match the Maya bump/normal mapping",
        "gpuSupport=(partial)"),
    Float("bump_delta_scale", 1.0f, kOne,
        "Scale for sampling the bitmap when map_type is 0. Normally this is tied to the ray differentials, but can "
        "be changed if necessary.",
        "enable=(::map_type=0), gpuSupport=(none)"),
    Float("normal_map_mult", 1.0f, kOne, "Multiplier applied to the normal map", "gpuSupport=(full)"),
    TextureNoDefault("additional_bump", kOne,
        "Texture for additional bump effect. This is used only when map_type is not 0 or 5. This param always work "
        "with output from the texture bump output (5).",
        "enable(::map_type!=0, ::map_type!=5)gpuSupport=(partial)"),
    Float("bump_map_mult", 1.0f, kOne, "Multiplier applied to the additional bump map",
        "enable(::map_type!=0, ::map_type!=5)gpuSupport=(partial)"),
    Int("additional_bump_type", 0, kOne, "Type for the additional bump map",
        "enable(::map_type!=0, ::map_type!=5)gpuSupport=(partial)"),
    Int("units", 0, kOne,
        "The units for the bump amount (0 - default scene units; 1 - cm). Only valid if the mode is 0 (\"bump map\")",
        "enum=(0:Default;1:cm), gpuSupport=(full)"),
    Int("blue2Z_mapping_method", 1, kOne,
        "Mapping method of the B->Z. 0 : B[0, 1] -> Z[0, 1]. 1 (default) : B[0, 1] -> Z[-1, 1]",
        "gpuSupport=(none)"),
    Float("normal_map_rotation_angle", 0.0f, kOne,
        "Angle in degrees for clockwise rotation of the normal map. Only valid if map_type is 1 (\"normal map in "
        "tangent space\")",
        "gpuSupport=(none)"),
};
} // namespace
// The one descriptor here categorized as ColorTexture instead of Brdf, because it describes a
// texture. That is also why its rows have neither a base_brdf to wrap nor a channels list to write
// to.
constinit const TypeDesc TexNormalBump{
    "TexNormalBump", 2020032502ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexNormalBumpRows)};

namespace {
// Wraps a base BRDF and repeats much of kTexNormalBumpRows, but the two arrays are not
// interchangeable. This one adds the deprecated bump_tex, the two shadow options and the channels
// list, and leaves out normal_uvwgen_auto, additional_bump_type and the rotation angle. Metadata
// differs too: map_type is marked gpuSupport=(none) here and (partial) there, so a row copied
// across needs its string checked. Bump_shadows moves the shading point as well as the normal,
// while compute_bump_for_shadows decides whether shadow rays evaluate the bump at all.
constexpr ParamRow kBRDFBumpRows[] = {
    Plugin("base_brdf", PluginCategory::Brdf, kOne, "Base BRDF", "gpuSupport=(full)"),
    TextureNoDefault("bump_tex_color", kOne, "Bump texture", "gpuSupport=(full)"),
    TextureFloatNoDefault("bump_tex_float", kOne, "Bump texture", "gpuSupport=(full)"),
    Float("bump_tex_mult", 1.0f, kOne, "Bump amount", "enable=(::map_type!=6), gpuSupport=(full)"),
    TextureFloatNoDefault("bump_tex_mult_tex", kOne, "Bump amount texture",
        "enable=(::map_type!=6), gpuSupport=(full)"),
    Plugin("bump_tex", PluginCategory::AnyPlugin, kOne,
        "Bump texture; this is deprecated, use bump_tex_color or bump_tex_float",
        "gpuSupport=(none)"),
    Bool("bump_shadows", false, kOne, "true to offset the surface shading point, in addition to the normal",
        "gpuSupport=(none)"),
    Int("map_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(none)"),
    Plugin("normal_uvwgen", PluginCategory::UvwGenerator, kOne,
        "The uvw generator for the normal map texture when map_type is 1.",
        "gpuSupport=(none)"),
    Bool("maya_compatible", false, kOne,
        "When this is true the BRDFBump will try to match the Maya bump/normal mapping",
        "gpuSupport=(partial)"),
    Bool("compute_bump_for_shadows", true, kOne,
        "true to compute bump mapping for shadow rays in case the material is transparent; false to skip the bump "
        "map for shadow rays (faster rendering)",
        "gpuSupport=(none)"),
    Float("bump_delta_scale", 1.0f, kOne,
        "Scale for sampling the bitmap when map_type is 0. Normally this is tied to the ray differentials, but can "
        "be changed if necessary.",
        "enable=(::map_type=0), gpuSupport=(none)"),
    Float("normal_map_mult", 1.0f, kOne, "Multiplier applied to the normal map", "gpuSupport=(full)"),
    TextureNoDefault("additional_bump", kOne,
        "Texture for additional bump effect. This is used only when map_type is not 0 or 5. This param always work "
        "with output from the texture bump output (5).",
        "enable(::map_type!=0, ::map_type!=5)gpuSupport=(full)"),
    Float("bump_map_mult", 1.0f, kOne, "Multiplier applied to the additional bump map",
        "enable(::map_type!=0, ::map_type!=5)gpuSupport=(full)"),
    Int("units", 0, kOne,
        "The units for the bump amount (0 - default scene units; 1 - cm). Only valid if the mode is 0 (\"bump map\")",
        "enum=(0:Default;1:cm), gpuSupport=(full)"),
    Int("blue2Z_mapping_method", 1, kOne,
        "Mapping method of the B->Z. 0 : B[0, 1] -> Z[0, 1]. 1 (default) : B[0, 1] -> Z[-1, 1]",
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// Categorized as a Brdf, and it takes its base_brdf from the same category, so it stands in a
// material chain as a wrapper around another material.
constinit const TypeDesc BRDFBump{
    "BRDFBump", 2005060602ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFBumpRows)};

namespace {
// Starts with a block entry that points to kGlossyBrdf, a definition held outside this array, so a
// change to that block reaches the other table that includes it as well. The next four rows, from
// anisotropy to fix_dark_edges, repeat those of kBRDFCookTorranceRows. The last two, gtr_gamma and
// new_gtr_anisotropy, exist only here. The gamma defaults to 2 within stated limits of 0.001 to
// 1000.
constexpr ParamRow kBRDFGGXRows[] = {
    Block(&kGlossyBrdf),
    TextureFloat("anisotropy", 0.0f, kOne, "Reflection anisotropy in the range (-1, 1)", "gpuSupport=(full)"),
    Plugin("anisotropy_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    TextureFloat("anisotropy_rotation", 0.0f, kOne, "Anisotropy rotation in the range [0, 1]", "gpuSupport=(full)"),
    Bool("fix_dark_edges", true, kOne,
        "true to fix dark edges with glossy reflections; only set this to false for compatibility with older "
        "versions",
        "gpuSupport=(full)"),
    TextureFloat("gtr_gamma", 2.0f, kOne,
        "How much to increase/decrease the tail of the glossy highlight when using GGX reflection model",
        "displayName=(GTR gamma), minValue=(0.001), maxValue=(1000.0), gpuSupport=(full)"),
    Bool("new_gtr_anisotropy", false, kOne,
        "If true, the new phisically correct GTR anisotropy is used. Otherwise, the old anisotropy that applies to "
        "all brdf types is used.",
        "defaultValue=(1), hide=(1), gpuSupport=(full)"),
};
} // namespace
// Has its own array because of the two GTR rows. Pointing it at the shared Cook-Torrance rows
// would drop those parameters from the type.
constinit const TypeDesc BRDFGGX{
    "BRDFGGX", 2014051201ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFGGXRows)};

namespace {
// Shared by three descriptors: BRDFCookTorrance, BRDFWard and BRDFBlinn. Any row added, removed or
// given a new default here changes all three at once, so a parameter meant for just one of them
// needs a separate array, as GGX has. The anisotropy range of -1 to 1 and the rotation range of 0
// to 1 appear only in the help text; the metadata sets no minimum or maximum.
constexpr ParamRow kBRDFCookTorranceRows[] = {
    Block(&kGlossyBrdf),
    TextureFloat("anisotropy", 0.0f, kOne, "Reflection anisotropy in the range (-1, 1)", "gpuSupport=(full)"),
    Plugin("anisotropy_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    TextureFloat("anisotropy_rotation", 0.0f, kOne, "Anisotropy rotation in the range [0, 1]", "gpuSupport=(full)"),
    Bool("fix_dark_edges", true, kOne,
        "true to fix dark edges with glossy reflections; only set this to false for compatibility with older "
        "versions",
        "gpuSupport=(full)"),
};
} // namespace
// The first of the three users of this array. The array is named after this type, but it is not
// private to it.
constinit const TypeDesc BRDFCookTorrance{
    "BRDFCookTorrance", 2011111601ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCookTorranceRows)};

// Reuses the Cook-Torrance rows by design of the tables: the span refers to the same array rather
// than to a copy, so only the name and number tell this type apart from its two siblings.
constinit const TypeDesc BRDFWard{
    "BRDFWard", 2007012601ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCookTorranceRows)};

// Also refers to the shared Cook-Torrance rows, and so offers the same parameters and defaults as
// BRDFWard. Giving this type a row array of its own would leave the other two untouched.
constinit const TypeDesc BRDFBlinn{
    "BRDFBlinn", 2004101903ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCookTorranceRows)};

namespace {
// The list follows the order in which the descriptors are defined above. A new type has to be
// added here as well as defined, or it will not be part of the table file; defining it alone gives
// no error. The entries are addresses of objects with static storage, so the pointers stay valid
// for the whole run and are usable in constant initialization.
const TypeDesc *const kTypes[] = {
    &BRDFMultiBump,
    &BRDFMirror,
    &BRDFLight,
    &BRDFLayered,
    &BRDFGlassGlossy,
    &BRDFGlass,
    &BRDFDiffuse_forSSS,
    &BRDFDiffuse,
    &TexNormalBump,
    &BRDFBump,
    &BRDFGGX,
    &BRDFCookTorrance,
    &BRDFWard,
    &BRDFBlinn,
};
} // namespace

// Has to come after kTypes, whose name it uses. Constinit makes the compiler reject the definition
// if building it from the list would need run-time work. Since the list is passed as an array, its
// length does not have to be stated here when types are added or removed.
constinit const TableFile kSurfaceBrdfTypesFile = tableFile("SurfaceBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
