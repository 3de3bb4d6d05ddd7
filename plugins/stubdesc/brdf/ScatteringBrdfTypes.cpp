/*
 * Describes thirteen plugin types as constant tables: eleven BRDFs, among them woven cloth,
 * flakes, skin, subsurface scattering and measured materials, and two render channel elements.
 * Each type has a private array of parameter rows and a descriptor that joins those rows to a
 * name, an id and two categories. The last type has no rows of its own and points at the glossy
 * block shared with other BRDFs. A list of descriptor addresses then feeds one TableFile. As each
 * step takes the result of the one before, the order within the unit is rows, descriptor, list,
 * table file.
 */
#include "brdf/ScatteringBrdfTypes.h"

#include "brdf/GlossyBrdfBlock.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// The last eleven rows are switches that pair by name with the eleven rows before them: bend_on
// with bend, yarnsize_on with yarnsize, and so on in the same order. A new value row therefore
// needs its own _on row. Each switch defaults to false. From bend onwards the rows are marked
// kList, while the four pattern rows above them are kOne, so the switches have to keep the same
// marking as the values they belong to. Plugin rows give a category, here FloatTexture, in the
// place where other rows have a default value.
constexpr ParamRow kBRDFThunderLoomRows[] = {
    String("filepath", "", kOne, "File path to pattern file"),
    Float("uscale", 1.0f, kOne, "Scale factor for u coordinate"),
    Float("vscale", 1.0f, kOne, "Scale factor for v coordinate"),
    Float("uvrotation", 1.0f, kOne, "Rotation of the uv coordinates"),
    Plugin("bend", PluginCategory::FloatTexture, kList, "How much each visible yarn segment gets bent."),
    Plugin("yarnsize", PluginCategory::FloatTexture, kList, "Width of yarn."),
    Plugin("twist", PluginCategory::FloatTexture, kList,
        "How strongly to simulate the twisting nature of the yarn. Usually synthetic yarns, such as polyester, "
        "have less twist than organic yarns, such as cotton."),
    Plugin("phase_alpha", PluginCategory::FloatTexture, kList,
        "Alpha value. Constant term to the fiber scattering function."),
    Plugin("phase_beta", PluginCategory::FloatTexture, kList,
        "Beta value. Directionality intensity of the fiber scattering function."),
    Texture("specular_color", {0.4f, 0.4f, 0.4f, 1.0f}, kList,
        "Color of the specular reflections. This will implicitly affect the strength of the diffuse reflections."),
    Plugin("specular_color_amount", PluginCategory::FloatTexture, kList, "Factor to multiply specular color with."),
    Plugin("specular_noise", PluginCategory::FloatTexture, kList, "Noise on specular reflections."),
    Plugin("highlight_width", PluginCategory::FloatTexture, kList,
        "Width over which to average the specular reflections. Gives wider highlight streaks on the yarns."),
    Texture("diffuse_color", {0.0f, 0.3f, 0.0f, 1.0f}, kList, "Diffuse color."),
    Plugin("diffuse_color_amount", PluginCategory::FloatTexture, kList, "Factor to multiply diffuse color with."),
    Bool("bend_on", false, kList, ""),
    Bool("yarnsize_on", false, kList, ""),
    Bool("twist_on", false, kList, ""),
    Bool("phase_alpha_on", false, kList, ""),
    Bool("phase_beta_on", false, kList, ""),
    Bool("specular_color_on", false, kList, ""),
    Bool("specular_color_amount_on", false, kList, ""),
    Bool("specular_noise_on", false, kList, ""),
    Bool("highlight_width_on", false, kList, ""),
    Bool("diffuse_color_on", false, kList, ""),
    Bool("diffuse_color_amount_on", false, kList, ""),
};
} // namespace
// No row count is written down. The array takes its length from its initialiser, 26 rows at
// present, and the array alone is passed to rowsOf, so adding a row needs no second edit here.
constinit const TypeDesc BRDFThunderLoom{
    "BRDFThunderLoom", 2017041301ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFThunderLoomRows)};

namespace {
// num_flakes is a square root, so the default 3000 stands for 3000 * 3000 = 9 million flakes per
// unit area, and doubling it gives four times as many. blend_min and blend_max split the work by
// flakes per pixel: under 500 only flakes, over 2000 only the smooth distribution, and a mix
// between, for example at 1250. Both allow 0 to 10000 and no condition keeps the first below the
// second. colored_flakes_option starts at 0, so the conditions on saturation and lightness (1),
// random_color_map (2) and white_average (above 0) are false at first.
constexpr ParamRow kBRDFStochasticFlakesRows[] = {
    Bool("enable_flakes", true, kOne,
        "Turn on the stochastic flakes. If this option is off, the underlying smooth distribution is used.",
        "startTab=(Zuno Stochastic Flakes), startRollout=(Basic parameters), gpuSupport=(full)"),
    Int("num_flakes", 3000, kOne, "The square root of the number of flakes per unit area in the texture space.",
        "displayName=(Number of Flakes), minValue=(1), maxValue(46340), enable=(::enable_flakes=1), "
        "gpuSupport=(full)"),
    TextureFloat("hilight_glossiness", 0.9f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("blur_angle", 3.0f, kOne,
        "The angle of the cone, in which flakes transfer light. The more narrow the angle the sharper the flakes.",
        "minValue=(0), maxValue=(20), enable=(::enable_flakes=1), gpuSupport=(full)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Texture("reflect_filter", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Flakes reflection filter color.", "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), enable=(::enable_flakes=1), gpuSupport=(full)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "If specified and mapping type is Explicit mapping channel, will be used instead of map_channel.",
        "enable=(::enable_flakes=1), gpuSupport=(full)"),
    Int("map_channel", 0, kOne, "The mapping channel when the mapping_type is 0",
        "enable=(::enable_flakes=1,::mapping_type=0), gpuSupport=(full)"),
    Float("flake_scale", 1.0f, kOne, "Locally scale the flakes pattern.",
        "enable=(::enable_flakes=1), gpuSupport=(full)"),
    Int("brdf_type", 1, kOne, "BRDF type (0 - Beckmann, 1 - GGX)",
        "displayName=(BRDF Type), enum=(0:Beckmann;1:GGX), gpuSupport=(full)"),
    Int("seed", 0, kOne, "Seed generating completely different random pattern",
        "minValue=(0), maxValue=(1000000000), enable=(::enable_flakes=1), gpuSupport=(full)"),
    Int("colored_flakes_option", 0, kOne, "Colored flakes option (0 - Off, 1 - Random hue, 2 - Random from map)",
        "startRollout=(Colored flakes parameters), displayName=(Colored flakes), enum=(0:Off;1:Random hue;2:Random "
        "from map), gpuSupport=(full)"),
    Float("saturation", 1.0f, kOne, "Flake color saturation",
        "minValue=(0), maxValue=(1), enable=(::colored_flakes_option=1), gpuSupport=(full)"),
    Float("lightness", 0.5f, kOne, "Flake color lightness",
        "minValue=(0), maxValue=(1), enable=(::colored_flakes_option=1), gpuSupport=(full)"),
    TextureNoDefault("random_color_map", kOne,
        "Texture to sample random flake colors. The u coordinate is sampled in uv space.",
        "enable=(::colored_flakes_option=2), gpuSupport=(full)"),
    Bool("white_average", false, kOne, "Normalize flakes colors to be white (1, 1, 1) on avarage.",
        "enable=(::colored_flakes_option>0), gpuSupport=(full)"),
    Int("tex_subdivs", 12, kOne,
        "The subdivisions of a unit square in texture space. Increase only if you observe square-like artefacts in "
        "zoomed regions.",
        "minValue=(10), maxValue=(24), enable=(::enable_flakes=1), gpuSupport=(none)"),
    Float("blend_min", 500.0f, kOne,
        "Number of flakes per pixel, below which the smooth distribution is not computed and blended.",
        "startRollout=(Advanced parameters), minValue=(0), maxValue=(10000), enable=(::enable_flakes=1), "
        "gpuSupport=(full)"),
    Float("blend_max", 2000.0f, kOne,
        "Number of flakes per pixel, above which only the smooth distribution is computed.",
        "minValue=(0), maxValue=(10000), enable=(::enable_flakes=1), gpuSupport=(full)"),
};
} // namespace
// Several row names, such as hilight_glossiness, reflect_filter and mapping_type, also occur in
// BRDFFiltering, but the two types keep separate arrays in separate source files. Changing a
// default or a limit here has no effect on the other type.
constinit const TypeDesc BRDFStochasticFlakes{
    "BRDFStochasticFlakes", 2015050561ull, {PluginCategory::Plugin, PluginCategory::Brdf},
    rowsOf(kBRDFStochasticFlakesRows)};

namespace {
// multiple_scattering decides which later rows matter. Its default of 2 meets the condition of the
// two raytraced rows; prepass_rate and prepass_id ask for 0, the geom rows for 1, and
// prepass_interpolation_accuracy for anything below 2. Some rows need two conditions at once:
// geom_samples_per_unit_area also wants geom_auto_density off. The caps matter even at the
// defaults, since the shallow, medium and deep amounts add up to 1 + 1 + 1 = 3 while
// max_sss_amount is 1. Reflection amounts add up to 1 + 0 = 1, which just meets their cap. The
// enum numbers must stay fixed, because the conditions quote them.
constexpr ParamRow kBRDFSkinComplexRows[] = {
    Float("scale", 1.0f, kOne,
        "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make it look as if it "
        "is smaller",
        "startTab=(Zuno Skin), startRollout=(General parameters), minValue=(0), maxValue=(10000)"),
    TextureFloat("max_sss_amount", 1.0f, kOne, "The maximum summed weight of the SSS components",
        "displayName=(Max SSS amount), minValue=(0), maxValue=(10000)"),
    TextureFloat("max_reflection_amount", 1.0f, kOne, "The maximum summed weight of the reflection components",
        "displayName=(Max refl amount), minValue=(0), maxValue=(10000)"),
    Texture("opacity", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Opacity"),
    Texture("diffuse_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, nullptr, "startRollout=()"),
    TextureFloat("diffuse_amount", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1000)"),
    Texture("shallow_color", {0.776471f, 0.603922f, 0.545098f, 1.0f}, kOne, nullptr, "startRollout=()"),
    TextureFloat("shallow_amount", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1000)"),
    TextureFloat("shallow_radius", 0.1f, kOne, "The radius for shallow scattering, in cm",
        "displayName=(Shallow Radius (in cm)), minValue=(0)"),
    Texture("medium_color", {0.682353f, 0.407843f, 0.133333f, 1.0f}, kOne, nullptr, "startRollout=()"),
    TextureFloat("medium_amount", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1000)"),
    TextureFloat("medium_radius", 0.5f, kOne, "The radius for medium scattering, in cm",
        "displayName=(Medium Radius (in cm)), minValue=(0)"),
    Texture("deep_color", {0.929412f, 0.078431f, 0.039216f, 1.0f}, kOne, nullptr, "startRollout=()"),
    TextureFloat("deep_amount", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1000)"),
    TextureFloat("deep_radius", 2.0f, kOne, "The radius for deep scattering, in cm",
        "displayName=(Deep Radius (in cm)), minValue=(0)"),
    Texture("primary_reflecton_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "displayName=(Prim. refl. color), startRollout=(Primary reflection)"),
    TextureFloat("primary_reflection_amount", 1.0f, kOne, nullptr,
        "displayName=(Prim. refl. amount), minValue=(0), maxValue=(1000)"),
    TextureFloat("primary_reflection_glossiness", 0.6f, kOne, nullptr,
        "displayName=(Prim. refl. glossiness), minValue=(0), maxValue=(1)"),
    Int("primary_reflection_subdivs", 8, kOne, nullptr,
        "displayName=(Prim. refl. subdivs), minValue=(1), maxValue=(1000), quantityType=(localSubdivs)"),
    Bool("primary_reflection_fresnel", true, kOne, nullptr, "displayName=(Prim. refl. fresnel)"),
    Float("primary_reflection_fresnel_ior", 1.33f, kOne, nullptr,
        "displayName=(Prim. refl. fresnel IOR), enable=(::primary_reflection_fresnel=1), minValue=(1), "
        "maxValue=(100)"),
    Texture("secondary_reflecton_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "displayName=(Sec. refl. color), startRollout=(Secondary reflection)"),
    TextureFloat("secondary_reflection_amount", 0.0f, kOne, nullptr,
        "displayName=(Sec. refl. amount), minValue=(0), maxValue=(1000)"),
    TextureFloat("secondary_reflection_glossiness", 0.6f, kOne, nullptr,
        "displayName=(Sec. refl. glossiness), minValue=(0), maxValue=(1)"),
    Int("secondary_reflection_subdivs", 8, kOne, nullptr,
        "displayName=(Sec. refl. subdivs), minValue=(1), maxValue=(1000), quantityType=(localSubdivs)"),
    Bool("secondary_reflection_fresnel", true, kOne, nullptr, "displayName=(Sec. refl. fresnel)"),
    Float("secondary_reflection_fresnel_ior", 1.33f, kOne, nullptr,
        "displayName=(Sec. refl. fresnel IOR), enable=(::secondary_reflection_fresnel=1), minValue=(1), "
        "maxValue=(100)"),
    Int("multiple_scattering", 2, kOne,
        "The algorithm used to compute multiple scattering: 0 - prepass-based illumination map; 1 - object space "
        "illumination map; 2 - raytraced; 3 - none (diffuse approx.)",
        "startRollout=(Multiple scattering options), enum=(0:Prepass-based illumination map;1:Object-based "
        "illumination map;2:Raytraced;3:None)"),
    Bool("scatter_gi", false, kOne, "true to enable scattering of GI rays", "displayName=(Scatter GI)"),
    Bool("raytraced_scatter_textures", false, kOne, "true to scatter SSS textures when using raytraced scattering",
        "enable=(::multiple_scattering=2)"),
    Int("raytraced_subdivs", 8, kOne, nullptr,
        "enable=(::multiple_scattering=2), minValue=(1), maxValue=(1000), quantityType=(localSubdivs)"),
    Int("prepass_rate", -1, kOne, "Sampling density for the illumination map",
        "enable=(::multiple_scattering=0), minValue=(-100), maxValue=(100)"),
    Int("prepass_id", 0, kOne,
        "0 to calculate a separate illuminataion map for this shader; otherwise all shaders with the same prepass "
        "ID will share the same illumination map",
        "enable=(::multiple_scattering=0)"),
    Float("prepass_interpolation_accuracy", 1.0f, kOne,
        "Interpolation accuracy for the illumination map; normally 1.0 is fine.",
        "enable=(::multiple_scattering<2)"),
    Bool("geom_auto_density", false, kOne, nullptr, "displayName=(Auto density), enable=(::multiple_scattering=1)"),
    Float("geom_samples_per_unit_area", 16.0f, kOne, nullptr,
        "displayName=(Samples per unit area), enable=(::geom_auto_density=0, ::multiple_scattering=1), minValue=(0)"),
    Float("geom_surface_offset", 0.001f, kOne,
        "An offset along the geometric surface normal at which to perform shading in order to avoid surface acne.",
        "displayName=(Surface offset), enable=(::multiple_scattering=1), minValue=(0)"),
    Bool("geom_preview_samples", false, kOne, nullptr,
        "displayName=(Preview samples), enable=(::multiple_scattering=1)"),
    Float("geom_max_distance", 0.1f, kOne, nullptr,
        "displayName=(Max distance), enable=(::multiple_scattering=1, ::geom_preview_samples=1), "
        "quantityType=(distance), minValue=(0), maxValue=(10000)"),
    Color("geom_background_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "displayName=(Background color), enable=(::multiple_scattering=1, ::geom_preview_samples=1)"),
    Color("geom_samples_color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "displayName=(Samples color), enable=(::multiple_scattering=1, ::geom_preview_samples=1)"),
    Bool("option_reflections_trace", true, kOne, nullptr, "displayName=(Trace reflections), startRollout=(Options)"),
    Int("option_reflections_maxDepth", 5, kOne, nullptr,
        "displayName=(Reflection max depth), minValue=(1), maxValue=(100)"),
    Float("option_reflections_cutoff", 0.001f, kOne, nullptr, "displayName=(Reflection cutoff), minValue=(0)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to"),
};
} // namespace
// The rows are handed over in array order, and that order carries meaning: a row with startRollout
// opens a group for the rows after it. Sorting the array by name would scatter the shallow, medium
// and deep settings across the wrong groups.
constinit const TypeDesc BRDFSkinComplex{
    "BRDFSkinComplex", 2014011356ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFSkinComplexRows)};

namespace {
// geometry_based_sampling uses the codes 0 to 3 in the sense that multiple_scattering has in
// kBRDFSkinComplexRows, under a different name, so conditions can't be copied between the tables
// unchanged. prepass_fileName needs two things, sampling 0 and a prepass_mode above 0, because
// mode 0 neither saves nor loads a map. color_mode reinterprets sub_surface_color and
// scatter_radius without touching their stored values, so switching from 0 to 1 changes the look
// with the same numbers. Enum lists run over several string literals, which the compiler joins
// with nothing between them; the space at the end of a piece is part of the label.
constexpr ParamRow kBRDFSSS2ComplexRows[] = {
    Float("scale", 1.0f, kOne,
        "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make it look as if it "
        "is smaller",
        "startTab=(Zuno Fast SSS2), startRollout=(General parameters), minValue=(0), maxValue=(10000), "
        "gpuSupport=(full)"),
    Float("ior", 1.5f, kOne, nullptr,
        "displayName=(Index of refraction), defaultValue=(1.3), minValue=(0), softMaxValue=(3), maxValue=(100), "
        "gpuSupport=(full)"),
    TextureFloat("opacity", 1.0f, kOne, "Opacity texture", "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Texture("overall_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "startRollout=(Diffuse and sub-surface scattering layers), gpuSupport=(full)"),
    Texture("diffuse_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, nullptr, "gpuSupport=(full)"),
    TextureFloat("diffuse_amount", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Texture("sub_surface_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne,
        "This parameter has different effect based on the color mode value: 0 - Sub-surface color: Specifies the "
        "general color for the sub-surface layer of the material; 1 - Scatter Coefficient: Specifies the outside "
        "color for the sub-surface layer of the material and also affects its outer translucency",
        "displayName=(Sub-surface Color), gpuSupport=(full)"),
    Texture("scatter_radius", {0.92f, 0.52f, 0.175f, 1.0f}, kOne,
        "This parameter has different effect based on the color mode value: 0 - Scatter Color: Specifies the "
        "internal scattering color for the material; 1 - Fog Color: Specifies the inside or backlit color of the "
        "object and affects its inner translucency",
        "displayName=(Scatter Color), defaultValue=(0.5,0.5,0.5), gpuSupport=(full)"),
    TextureFloat("scatter_radius_mult", 2.0f, kOne, "The scatter color will be multiplied by this number",
        "displayName=(Scatter Radius (in cm)), minValue=(0), softMaxValue=(10), quantityType=(distance), "
        "units=(centimeters), gpuSupport=(full)"),
    Float("phase_function", 0.0f, kOne,
        "Specifies a value between -1.0 and 1.0 that determines the general way light scatters inside the material. "
        "A value of 0.0 means that light scatters uniformly in all directions (isotropic scattering). Positive "
        "values mean that light scatters predominantly forward. Negative values mean that light scatters mostly "
        "backward.",
        "minValue=(-1), maxValue=(1), gpuSupport=(full)"),
    Int("color_mode", 0, kOne,
        "Determines the meaning of the sub surface color and scatter radius parameters: 0 - sub-surface color and "
        "scatter color (radius); 1 - scatter coefficient and fog color",
        "enum=(0:Sub-surface color and scatter radius;1:Scatter coefficient and fog color), gpuSupport=(none)"),
    Texture("specular_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Specifies the specular color for the material.",
        "startRollout=(Specular layer), gpuSupport=(full)"),
    TextureFloat("specular_amount", 1.0f, kOne, "Specifies the strength of the specular component for the material.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("specular_glossiness", 0.6f, kOne,
        "Determines the glossiness (highlights shape). A value of 1.0 produces sharp reflections, lower values "
        "produce more blurred reflections and highlights.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Int("specular_subdivs", 8, kOne, nullptr,
        "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("cutoff_threshold", 0.01f, kOne, "Specifies a threshold below which reflections are not traced.",
        "minValue=(0), gpuSupport=(none)"),
    Bool("trace_reflections", false, kOne,
        "Enables the calculations of glossy reflections. When disabled, only highlights are calculated.",
        "gpuSupport=(none)"),
    Int("reflection_depth", 5, kOne, "Specifies the number of reflection bounces for the material.",
        "minValue=(1), maxValue=(100), gpuSupport=(none)"),
    Int("geometry_based_sampling", 2, kOne,
        "0 - Prepass-based illumination map; 1 - Object-based illumination map; 2 - Raytraced; 3 - None (diffuse "
        "approx.);",
        "startRollout=(Multiple scattering), displayName=(Multiple scattering), enum=(0:Prepass-based illumination "
        "map;1:Object-based illumination map;2:Raytraced;3:None), gpuSupport=(partial)"),
    Int("prepass_rate", -1, kOne, "Sampling density for the illumination map",
        "enable=(::geometry_based_sampling=0), minValue=(-100), maxValue=(100), gpuSupport=(none)"),
    Int("prepass_id", 0, kOne,
        "0 to calculate a separate illuminataion map for this shader; otherwise all shaders with the same prepass "
        "ID will share the same illumination map",
        "enable=(::geometry_based_sampling=0), gpuSupport=(none)"),
    Int("prepass_mode", 0, kOne,
        "Prepass mode: 0 - calculate new irradiance map for each frame (meaningless in RT); 1 - calculate and save "
        "map for each frame (meaningless in RT); 2 - load saved irradiance map for each frame; 3 - calculate and "
        "save map only for the first rendered frame; 4 - load saved irradiance map on the first rendered frame only",
        "enum=(0:New for each frame;1:Save map for each frame;2:Load saved map for each frame;3:Save map only for "
        "first frame;4:Load saved map for first frame), enable=(::geometry_based_sampling=0), gpuSupport=(none)"),
    String("prepass_fileName", "", kOne,
        "File path template for saved irradiance map files, frame number is appended for modes 1 and 2.",
        "displayName=(Prepass File), fileAsset=(znsssmap), fileAssetNames=(ZunoFastSSS2 illumination map), "
        "fileAssetOp=(bothLoadAndSave), enable=(::geometry_based_sampling=0, ::prepass_mode>0), gpuSupport=(none)"),
    Bool("auto_density", false, kOne,
        "If this parameter is true then 'Samples per unit area' will be computed automatically.",
        "enable=(::geometry_based_sampling=1), gpuSupport=(full)"),
    Float("samples_per_unit_area", 16.0f, kOne, nullptr,
        "enable=(::auto_density=0, ::geometry_based_sampling=1), minValue=(0), gpuSupport=(none)"),
    Float("surface_offset", 0.001f, kOne,
        "An offset along the geometric surface normal at which to perform shading in order to avoid surface acne.",
        "enable=(::geometry_based_sampling=1), minValue=(0), gpuSupport=(none)"),
    Bool("preview_samples", false, kOne, nullptr, "enable=(::geometry_based_sampling=1), gpuSupport=(none)"),
    Float("max_distance", 0.1f, kOne, nullptr,
        "enable=(::geometry_based_sampling=1, ::preview_samples=1), quantityType=(distance), minValue=(0), "
        "maxValue=(10000), gpuSupport=(none)"),
    Color("background_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "enable=(::geometry_based_sampling=1, ::preview_samples=1), gpuSupport=(none)"),
    Color("samples_color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "enable=(::geometry_based_sampling=1, ::preview_samples=1), gpuSupport=(none)"),
    Int("single_scatter", 1, kOne,
        "Controls how the single scattering component is calculated. 0 - None: No single scattering component is "
        "calculated; 1 - Simple: Approximates the single scattering component from the surface lighting; 2 - "
        "Raytraced (solid): Accurately calculates the single scattering component by sampling the volume inside the "
        "object. Only the volume is raytraced; no refraction rays on the other side of the object are traced; 3 - "
        "Raytraced (refractive): Similar to the Raytraced (solid) mode, but in addition refraction rays are traced",
        "startRollout=(Options), enum=(0:None;1:Simple;2:Raytraced (solid);3:Raytraced (refractive)), "
        "gpuSupport=(partial)"),
    Int("subdivs", 8, kOne, "Single scatter subdivisions",
        "displayName=(Single scatter subdivs), minValue=(1), maxValue=(1000), quantityType=(localSubdivs), "
        "gpuSupport=(none)"),
    Int("refraction_depth", 5, kOne, nullptr, "minValue=(1), maxValue=(1000), gpuSupport=(none)"),
    Bool("front_scatter", true, kOne, nullptr,
        "enable=(::geometry_based_sampling=0), displayName=(Front lighting), gpuSupport=(full)"),
    Bool("back_scatter", true, kOne, nullptr,
        "enable=(::geometry_based_sampling=0), displayName=(Back lighting), gpuSupport=(full)"),
    Bool("scatter_gi", false, kOne, nullptr, "displayName=(Scatter GI), gpuSupport=(none)"),
    Float("interpolation_accuracy", 1.0f, kOne,
        "Interpolation accuracy for the illumination map; normally 1.0 is fine.",
        "enable=(::geometry_based_sampling<2), minValue=(0.1), maxValue=(100.0), gpuSupport=(none)"),
    Float("prepass_blur", 1.2f, kOne, nullptr,
        "enable=(::geometry_based_sampling<2), minValue=(0), maxValue=(100), gpuSupport=(none)"),
    Bool("consider_all_objects", false, kOne,
        "When enabled, the shader will bleed SSS between all objects in the scene; when disabled, only objects with "
        "the same raytrace SSS ID are considered.",
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to",
        "gpuSupport=(none)"),
    Bool("linear_workflow", false, kOne, "Set to true to apply the inverse of gamma correction", "gpuSupport=(none)"),
};
} // namespace
// A separate type from BRDFSSS2, although many rows agree in name and default. Each has its own id
// and its own array, so a scene that names one does not get the rows of the other, and a default
// shared by both has to be changed twice.
constinit const TypeDesc BRDFSSS2Complex{
    "BRDFSSS2Complex", 2009061901ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFSSS2ComplexRows)};

namespace {
// A flatter relative of kBRDFSSS2ComplexRows, without enable conditions, rollouts or a specular
// layer. Matching names don't guarantee matching meaning: single_scatter 3 is raytraced volumetric
// here and raytraced refractive there, and code 4 exists only here. preview_samples is an Int with
// default 0 here and a Bool there. The scatter radius is given per colour channel and scaled by
// scatter_radius_mult, so the defaults come to 0.92 * 2 = 1.84 cm for red, 0.52 * 2 = 1.04 cm for
// green and 0.175 * 2 = 0.35 cm for blue.
constexpr ParamRow kBRDFSSS2Rows[] = {
    Int("prepass_rate", -1, kOne, "Sampling density for the illumination map", "gpuSupport=(none)"),
    Float("interpolation_accuracy", 1.0f, kOne,
        "Interpolation accuracy for the illumination map; normally 1.0 is fine.",
        "gpuSupport=(none)"),
    Float("scale", 1.0f, kOne,
        "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make it look as if it "
        "is smaller",
        "gpuSupport=(full)"),
    Float("ior", 1.5f, kOne, nullptr, "gpuSupport=(full)"),
    Texture("diffuse_reflectance", {0.81f, 0.81f, 0.69f, 1.0f}, kOne, nullptr, "gpuSupport=(full)"),
    Texture("scatter_radius", {0.92f, 0.52f, 0.175f, 1.0f}, kOne, "This is measured in centimeters",
        "gpuSupport=(full)"),
    TextureFloat("scatter_radius_mult", 2.0f, kOne, "The scatter radius will be multiplied by this number",
        "gpuSupport=(full)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("phase_function", 0.0f, kOne, nullptr, "gpuSupport=(full)"),
    Int("single_scatter", 1, kOne,
        "How to compute single scattering (0 - off; 1 - approximation; 2 - raytraced (solid); 3 - raytraced "
        "(volumetric); 4 - only provide a volume, BRDF itself is transparent",
        "gpuSupport=(partial)"),
    Bool("front_scatter", true, kOne, nullptr, "gpuSupport=(full)"),
    Bool("back_scatter", true, kOne, nullptr, "gpuSupport=(full)"),
    Bool("scatter_gi", false, kOne, nullptr, "gpuSupport=(none)"),
    Float("prepass_lod_threshold", 4.0f, kOne, nullptr, "gpuSupport=(none)"),
    Float("prepass_blur", 1.2f, kOne, nullptr, "gpuSupport=(none)"),
    Int("prepass_id", 0, kOne,
        "0 to calculate a separate illuminataion map for this shader; otherwise all shaders with the same prepass "
        "ID will share the same illumination map",
        "gpuSupport=(none)"),
    Bool("linear_workflow", false, kOne, "Set to true to apply the inverse of gamma correction", "gpuSupport=(none)"),
    Int("color_mode", 0, kOne,
        "Determines the meaning of the two colors: 0 - diffuse surface reflectance and scatter radius; 1 - scatter "
        "coefficient and fog color",
        "gpuSupport=(none)"),
    Int("geometry_based_sampling", 2, kOne, nullptr, "gpuSupport=(partial)"),
    Float("samples_per_unit_area", 16.0f, kOne, nullptr, "gpuSupport=(none)"),
    Float("surface_offset", 0.001f, kOne,
        "An offset along the geometric surface normal at which to perform shading in order to avoid surface acne.",
        "gpuSupport=(none)"),
    Int("preview_samples", 0, kOne, nullptr, "gpuSupport=(none)"),
    Float("max_distance", 0.1f, kOne, nullptr, "quantityType=(distance), gpuSupport=(none)"),
    Color("background_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "gpuSupport=(none)"),
    Color("samples_color", {1.0f, 1.0f, 1.0f}, kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
// The array is constexpr and so has static storage although it sits in an unnamed namespace; it
// lives as long as this descriptor does. The unnamed namespace only hides its name from other
// source files.
constinit const TypeDesc BRDFSSS2{
    "BRDFSSS2", 2008100201ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFSSS2Rows)};

namespace {
// color_mode changes how color and scatter_color are read, as diffuse reflectance with a radius or
// as a scatter coefficient with a fog colour, while their stored values stay the same. The reach
// of the scattering comes from two rows: radius is a length in centimetres and radius_mult, which
// can be textured, scales it down, so 1.0 with a multiplier of 0.25 gives 0.25 cm. overall_color
// is white by default and multiplies both colours, which leaves them unchanged. bounces has a soft
// limit of 10 and a hard one of 100, so 50 is above the first but still within the second.
constexpr ParamRow kBRDFScatterVolumeRows[] = {
    Texture("overall_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "Overall multiplier for both the color and the scatter color.",
        "startTab=(Zuno Scatter Volume), startRollout=(General Parameters)"),
    Int("color_mode", 0, kOne,
        "The color mode (0 - diffuse reflectance and scatter radius, 1 - scatter coefficient and fog color).",
        "enum=(0:Sub-surface color + radius;1:Scatter coefficient + fog color)"),
    Texture("color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Color.", "displayName=(Sub-surface Color)"),
    Texture("scatter_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "Scatter color (radii for red/green/blue scattering)."),
    Float("radius", 1.0f, kOne, "Scatter radius.", "displayName=(Radius (in cm)), minValue=(0.0)"),
    TextureFloat("radius_mult", 1.0f, kOne, "Radius multipler between 0 and 1.",
        "displayName=(Radius Multiplier), attributes=(textureSlot)"),
    Float("phase_function", 0.0f, kOne,
        "Phase function (-1.0 is backward scattering, 0.0 is isotropic, 1.0 is forward scattering).",
        "minValue=(-1.0), maxValue=(1.0)"),
    Int("bounces", 5, kOne, "Number of scatter bounces.", "minValue=(1), maxValue=(100), softMaxValue=(10)"),
    Int("subdivs", 8, kOne, "Subdivs when using local subdivisions.",
        "minValue=(1), maxValue=(1000), softMaxValue=(20), quantityType=(localSubdivs)"),
    Float("light_multiplier", 1.0f, kOne,
        "Multiplier for the direct lighting on the volume. A value of 1.0 is physically accurate; larger values may "
        "be used to make the volume appear brighter.",
        "startRollout=(Advanced Parameters), minValue=(0.0), maxValue=(1000.0) softMaxValue=(10.0)"),
};
} // namespace
// Uses the Brdf category like the surface types around it, even though its parameters describe a
// volume. Code that selects types by category will therefore find it among the BRDFs and not in a
// group of its own.
constinit const TypeDesc BRDFScatterVolume{
    "BRDFScatterVolume", 2019012456ull, {PluginCategory::Plugin, PluginCategory::Brdf},
    rowsOf(kBRDFScatterVolumeRows)};

namespace {
// Colour, translucency and glossiness each come as a triple: a plain value, a texture and a
// multiplier. The texture row names the other two under overrides and they name it back, so the
// three must be renamed together. The glossiness triple uses Float and TextureFloatNoDefault,
// because it is a single number and not a colour. The texture rows are the NoDefault kind, so the
// starting value comes from the plain row alone. The last three rows have neither description nor
// limits; thickness starts at 1e18, which is huge but well within the range of a float.
constexpr ParamRow kBRDFSSSRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr, "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("color_tex", kOne, nullptr, "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr, "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple)"),
    Color("translucency", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "overridenBy=(translucency_tex), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("translucency_tex", kOne, nullptr,
        "overrides=(translucency;translucency_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("translucency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(translucency_tex), attributes=(partOf3dsMaxTriple)"),
    Float("glossiness", 0.0f, kOne, nullptr, "overridenBy=(glossiness_tex), attributes=(partOf3dsMaxTriple)"),
    TextureFloatNoDefault("glossiness_tex", kOne, nullptr,
        "overrides=(glossiness;glossiness_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("glossiness_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(glossiness_tex), attributes=(partOf3dsMaxTriple)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs)"),
    Float("thickness", 1000000000000000000.0f),
    Float("scatter_coeff", 0.0f),
    Float("scatter_direction", 1.0f),
};
} // namespace
// The name is a prefix of BRDFSSS2 and BRDFSSS2Complex, which are listed in the same table, so a
// lookup has to compare complete names. The parameters have little in common with those two, and
// values can't simply be moved across by name.
constinit const TypeDesc BRDFSSS{
    "BRDFSSS", 2006012301ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFSSSRows)};

namespace {
// The default of name is a label for the channel and not the type name: an element left as it is
// shows up as ZNScansZoneMask, while its type is ZNScansZoneElement. Two elements that both keep
// the default carry the same label. zone is a whole number starting at 0 and has no limits in the
// table.
constexpr ParamRow kZNScansZoneElementRows[] = {
    String("name", "ZNScansZoneMask", kOne, "Display name of this render channel"),
    Int("zone", 0, kOne, "Display name of this render channel"),
};
} // namespace
// Registered as a RenderChannel where the BRDFs have Brdf. That is the category the channels row
// asks for in kBRDFSkinComplexRows and kBRDFSSS2ComplexRows, so the second entry in the braces
// settles which kind of parameter the type fits.
constinit const TypeDesc ZNScansZoneElement{
    "ZNScansZoneElement", 2012111433ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kZNScansZoneElementRows)};

namespace {
// A single row, but still written as an array because rowsOf is given an array for each type.
// Compared with the zone element there is no zone row, so one such element can't be told from
// another by a number, only by its name.
constexpr ParamRow kZNScansPMaskElementRows[] = {
    String("name", "ZNScansPaintMask", kOne, "Display name of this render channel"),
};
} // namespace
// Its id 2012111432 lies between those of BRDFScanned, ending in 1431, and ZNScansZoneElement,
// ending in 1433. The three differ only in the last digit, so a slip when copying one of these
// definitions would give two types the same id.
constinit const TypeDesc ZNScansPMaskElement{
    "ZNScansPMaskElement", 2012111432ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kZNScansPMaskElementRows)};

namespace {
// The file row is marked for loading only, unlike prepass_fileName in kBRDFSSS2ComplexRows, which
// is marked for both loading and saving. param_block is an Int row with kList, which is how a
// binary block travels through a parameter table: as a list of integers and not as a type of its
// own. tiling_factor multiplies both U and V, so 2.0 takes a coordinate of 0.75 to 1.5; its lower
// limit of 0.001 rules out zero, which would collapse the whole pattern to one point. The three
// colour inputs have no default colour.
constexpr ParamRow kBRDFScannedRows[] = {
    String("file", "", kOne, nullptr,
        "fileAsset=(znscan), fileAssetNames=(Scanned material), fileAssetOp=(load), gpuSupport=(full)"),
    TextureNoDefault("paintcolor", kOne, "Paint replacement color",
        "displayName=(Paint replacement color), gpuSupport=(partial)"),
    TextureNoDefault("filtercolor", kOne, "Filter color", "displayName=(Filter color), gpuSupport=(partial)"),
    TextureNoDefault("ccmult", kOne, "Clear Coat Multiplier",
        "displayName=(Clear coat multiplier), gpuSupport=(full)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "", "gpuSupport=(full)"),
    Float("tiling_factor", 1.0f, kOne, "Global multiplier for U and V coordinates.",
        "minValue=(0.001), maxValue=(1000.0), gpuSupport=(full)"),
    Int("param_block", 0, kList, "All parameters serialized to a binary param block", "gpuSupport=(full)"),
};
} // namespace
// The BRDF that goes with the two ZNScans channel elements above, although nothing in the
// descriptors links them: they are independent entries that share a naming scheme. It comes after
// them in the list, so the elements are registered before the material.
constinit const TypeDesc BRDFScanned{
    "BRDFScanned", 2012111431ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFScannedRows)};

namespace {
// brdf_nsamples_d_phi of 1 means a single sample around that angle, so the material looks the same
// when turned about its normal; more than 1 describes an anisotropic one. The last three rows tune
// the importance sampling: the BRDF is resampled at the given resolution, 32, and the resulting
// matrix is split into 4 view terms and 2 half-angle terms. More terms follow the data more
// closely at a higher cost. They have no enable condition on brdf_importance_sampling_on, so the
// table doesn't show that they depend on it. Transparency starts at 0.5 here, not at 0 as in the
// CSV types.
constexpr ParamRow kBRDFSampledRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr, "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("color_tex", kOne, nullptr, "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr, "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple)"),
    Color("transparency", {0.5f, 0.5f, 0.5f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("transparency_tex", kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Float("cutoff", 0.01f),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs)"),
    Bool("back_side", false),
    Plugin("brdf_bitmap", PluginCategory::Bitmap),
    Int("brdf_nsamples_d_theta", 0, kOne, "Number of d_theta samples"),
    Int("brdf_nsamples_d_phi", 1, kOne, "Number of d_phi samples (1 means isotropic BRDF)"),
    Bool("brdf_importance_sampling_on", true, kOne, "true to use importance sampling for the reflections"),
    Int("brdf_importance_sampling_resolution", 32, kOne,
        "Resolution for the resampling of the BRDF used for importance sampling of reflections"),
    Int("brdf_importance_sampling_view_terms", 4, kOne,
        "Number of terms to decompose the view-dependent portion of the resampling matrix"),
    Int("brdf_importance_sampling_half_terms", 2, kOne,
        "Number of terms to decompose the half-angle portion of the resampling matrix"),
};
} // namespace
// The measured data enters through brdf_bitmap, a Plugin row that takes a Bitmap, and not through
// a file path as for BRDFScanned and BRDFCSV. The three types describe measured or tabulated
// materials but need different inputs.
constinit const TypeDesc BRDFSampled{
    "BRDFSampled", 2008061101ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFSampledRows)};

namespace {
// use_particle_color chooses between two colour sources, and its default of false selects
// diffuse_color. That row has no default colour and no condition tying it to the switch, so the
// table alone doesn't show that setting the switch to true makes it irrelevant. phase_function is
// limited to -1 to 1, the same range as in kBRDFScatterVolumeRows.
constexpr ParamRow kBSDFPointParticleRows[] = {
    TextureNoDefault("diffuse_color", kOne, "Diffuse color",
        "startTab=(Zuno Point Particle Material), startRollout=(Zuno Point Particle Material)"),
    Bool("use_particle_color", false, kOne, "true to render the particle colors instead of using the diffuse color"),
    Float("phase_function", 0.0f, kOne, "Parameter used to determine the phase function of the brdf",
        "minValue=(-1.0), maxValue=(1.0)"),
};
} // namespace
// The name begins with BSDF, but the category is Brdf as for the other materials here. Selection
// should go by the category list, since a test for names starting with BRDF would miss this type.
constinit const TypeDesc BSDFPointParticle{
    "BSDFPointParticle", 2014042426ull, {PluginCategory::Plugin, PluginCategory::Brdf},
    rowsOf(kBSDFPointParticleRows)};

namespace {
// One row that stands for the whole shared block, so an array of length 1 describes 30 parameters.
// Block takes the address of kGlossyBrdf and not the span itself. The block is only declared
// extern in its header, so its contents can't be read in a constant expression in this source
// file, whereas its address can be used, and that lets this array be constexpr. Code that walks
// the rows has to follow the pointer to reach the actual parameters, and counting array elements
// would give 1.
constexpr ParamRow kBRDFPhongRows[] = {
    Block(&kGlossyBrdf),
};
} // namespace
// Whatever is added to or changed in the shared glossy block changes this type as well, without an
// edit here. Parameters meant for Phong alone belong in kBRDFPhongRows next to the Block row and
// not inside the block, where the other BRDFs that open with it would get them too.
constinit const TypeDesc BRDFPhong{
    "BRDFPhong", 2004101933ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFPhongRows)};

namespace {
// Holds both kinds of type, eleven BRDFs and two render channel elements, so code going through it
// can't assume that an entry is a BRDF and has to look at the categories. The order follows
// neither name nor id, and it matches the order of the definitions above, which makes a forgotten
// entry easier to spot. A descriptor left out here compiles without complaint and is missing from
// the table file.
const TypeDesc *const kTypes[] = {
    &BRDFThunderLoom,
    &BRDFStochasticFlakes,
    &BRDFSkinComplex,
    &BRDFSSS2Complex,
    &BRDFSSS2,
    &BRDFScatterVolume,
    &BRDFSSS,
    &ZNScansZoneElement,
    &ZNScansPMaskElement,
    &BRDFScanned,
    &BRDFSampled,
    &BSDFPointParticle,
    &BRDFPhong,
};
} // namespace

// kTypes is also the name of the list in the hair unit. The two don't collide because each sits in
// the unnamed namespace of its own source file, and this call uses the list just above. The table
// file has external use in mind and so stands outside that namespace, under a name that is unique
// across both units.
constinit const TableFile kScatteringBrdfTypesFile = tableFile("ScatteringBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
