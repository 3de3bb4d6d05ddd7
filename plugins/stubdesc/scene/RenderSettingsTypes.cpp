/*
 * Describes render settings plugins as constant data. A row array gives the parameters of one
 * plugin with their kinds, defaults, help texts and hint strings, and a TypeDesc ties that array
 * to a plugin name, a number and a category list. Row arrays sit at namespace scope, ahead of the
 * descriptor that uses them, because rowsOf hands the descriptor a view of the array. At the end
 * the descriptor addresses are gathered into kTypes, which tableFile wraps into the one object
 * that stands for the group. Everything is constant-initialised, so no start-up order has to be
 * kept between the descriptors.
 */
#include "scene/RenderSettingsTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// The file_name default and its znsh;xml extension list match those in
// kSphericalHarmonicsExporterRows, so both plugins point at the same path until one is set
// differently; change the two together. The doubled backslash is C++ escaping for a single one.
// Rows such as apply_filtering hold 0 or 1 but are declared Int, so turning them into Bool would
// change the declared parameter kind.
constexpr ParamRow kSphericalHarmonicsRendererRows[] = {
    String("file_name", "C:\\temp", kOne, nullptr, "fileAsset=(znsh;xml)"),
    Int("use_single_znsh", 1),
    Int("precalc_light_per_frame", 1),
    Int("sample_environment", 1),
    Int("is_hemispherical", 1),
    Int("subdivs", 30),
    Int("apply_filtering", 0),
    Float("filter_strength", 0.5f),
};
}
// The quoted name is independent of the C++ identifier: renaming the variable does not rename the
// plugin, and the two have to be kept equal by hand. constinit makes compilation fail if the
// initialiser would need code to run at start-up.
constinit const TypeDesc SphericalHarmonicsRenderer{
    "SphericalHarmonicsRenderer", 201003090ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSphericalHarmonicsRendererRows)};

namespace {
// Spherical harmonics with n bands have n*n coefficients, so the default of 4 bands means 16 and
// raising it to 5 means 25. Keep that square in mind when changing the default, since file size
// and memory grow with it.
constexpr ParamRow kSphericalHarmonicsExporterRows[] = {
    Bool("anim_on", false),
    Int("mode", 0),
    Int("bands", 4),
    Int("subdivs", 50),
    Int("bounces", 1),
    Float("ray_bias", 0.001f),
    String("file_name", "C:\\temp", kOne, nullptr, "fileAsset=(znsh;xml)"),
    Int("file_format", 0),
    Bool("per_normal", false),
    Bool("hit_recording", false),
    Int("max_mem_usage", 2000),
    Bool("object_space", false),
    Bool("adaptive_on", false),
    Float("adaptive_thresh", 0.1f),
    Int("adaptive_depth", 3),
    Float("adaptive_edge", 0.1f),
    Bool("save_obj", false),
    Plugin("node", PluginCategory::AnyPlugin),
};
}
constinit const TypeDesc SphericalHarmonicsExporter{
    "SphericalHarmonicsExporter", 200907030ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSphericalHarmonicsExporterRows)};

namespace {
// frames_scale and seconds_scale express the same thing from two sides. At 25 frames per second
// frames_scale is 25 and seconds_scale is 1/25 = 0.04. With the default frames_scale of 0 the
// seconds_scale value of 1.0 is the one used. The default up direction is the Z axis, so a Y-up
// scene has to supply (0, 1, 0) itself.
constexpr ParamRow kSettingsUnitsInfoRows[] = {
    Float("meters_scale", 1.0f),
    Float("photometric_scale", 0.001f),
    Vector("scene_upDir", {0.0f, 0.0f, 1.0f}),
    Float("seconds_scale", 1.0f),
    Float("frames_scale", 0.0f, kOne,
        "Frames per second, equal to 1/seconds_scale. If it is 0, then seconds_scale is used instead."),
    Int("rgb_color_space", 1, kOne, nullptr, "enum=(0:Legacy CIE RGB;1:sRGB;2:ACEScg)"),
    Int("coordinate_system", 0, kOne, nullptr, "enum=(0:Right-Handed;1:Left-Handed)"),
    String("ocio_config_file", ""),
};
}
constinit const TypeDesc SettingsUnitsInfo{
    "SettingsUnitsInfo", 2007041202ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsUnitsInfoRows)};

namespace {
// The size travels through an environment variable that is written before renderBegin, so a value
// changed after that point comes too late for the render already under way.
constexpr ParamRow kSettingsTextureCacheRows[] = {
    Int("cache_size", 0, kOne,
        "Texture cache size. This parameter is set as value of envirment variable ZUNO_TEXTURE_CACHE before "
        "renderBegin."),
    Int("max_mipmap_resolution", 0),
};
}
constinit const TypeDesc SettingsTextureCache{
    "SettingsTextureCache", 2016030801ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsTextureCacheRows)};

namespace {
// The meaning of xc and yc depends on xymeans. With the default 0 they are a region size, 48 by 48
// pixels; with xymeans 1 the same numbers ask for 48 by 48 regions. The default seqtype of 4 picks
// Triangulation. The number before each colon is the stored value, so inserting a label in the
// middle and renumbering would change what existing scenes select.
constexpr ParamRow kSettingsRegionsGeneratorRows[] = {
    Int("xc", 48),
    Int("yc", 48),
    Int("xymeans", 0, kOne, nullptr, "enum=(0:Size in pixels;1:Number of regions)"),
    Int("seqtype", 4, kOne,
        nullptr,
        "enum=(0:Top-Bottom;1:Left-Right;2:Checker;3:Spiral;4:Triangulation;5:Hilbert curve;6:Random)"),
    Bool("reverse", false),
    Int("dynbuckets", 1, kOne, nullptr, "enum=(0:Disabled;1:Enabled;2:Enabled (legacy algorithm))"),
};
}
constinit const TypeDesc SettingsRegionsGenerator{
    "SettingsRegionsGenerator", 2006051201ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsRegionsGeneratorRows)};

namespace {
// dynMemLimit has three cases. A positive value is a limit in megabytes, 0 removes the limit, and
// a negative value is added to the physical RAM: -2000 on a machine with 16000 MB gives 14000 MB.
// The optLevel labels use the values 0, 2 and 4, so a label's position in the list cannot stand in
// for its value; the third label is 4, not 2.
constexpr ParamRow kSettingsRaycasterRows[] = {
    Int("maxLevels", 80),
    Float("minLeafSize", 0.0f),
    Float("faceLevelCoef", 1.0f),
    Int("dynMemLimit", 0, kOne,
        "Limit for dynamic geometry, in megabytes. 0 means no limit. Negative numbers mean the amount of "
        "physical RAM with the negative number added to it."),
    Int("optLevel", 0, kOne, "Optimization level (must be 0)", "enum=(0:Low;2:Average;4:High)"),
    Bool("embreeUse", true),
    Bool("embreeUseMB", true),
    Bool("embreeHair", true),
    Bool("embreeLowMemory", false),
    Bool("embreeRayPackets", false),
};
}
constinit const TypeDesc SettingsRaycaster{
    "SettingsRaycaster", 2005052801ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsRaycasterRows)};

namespace {
// random_seed defaults to a constant, so runs that leave it alone start from the same seed.
// subdivs_mult is a factor whose default of 1.0 leaves the multiplied values unchanged.
constexpr ParamRow kSettingsDMCSamplerRows[] = {
    Bool("time_dependent", false),
    Float("adaptive_amount", 0.85f),
    Float("adaptive_threshold", 0.005f),
    Int("adaptive_min_samples", 16),
    Float("subdivs_mult", 1.0f),
    Int("random_seed", 0),
    Bool("use_local_subdivs", true),
    Bool("use_blue_noise_optimization", false),
};
}
// This number is one above the 2005041200 of SettingsPhotonMap. The numbers differ between all
// types listed in kTypes, so take care with the last digit when copying a descriptor as a template
// for a new one.
constinit const TypeDesc SettingsDMCSampler{
    "SettingsDMCSampler", 2005041201ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsDMCSamplerRows)};

namespace {
constexpr ParamRow kSettingsDMCGIRows[] = {
    Int("subdivs", 8),
    Int("depth", 3),
    Bool("adaptivity_prepass", false),
};
}
constinit const TypeDesc SettingsDMCGI{
    "SettingsDMCGI", 2004121302ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsDMCGIRows)};

namespace {
// Two file rows share the znpmap extension but run in opposite directions: file names a map to use
// when mode is 1, while auto_save_file carries fileAssetOp=(save) and names a file to be written.
// Losing that marker would make the output path look like an input asset. The search_distance
// default of 1e18 is so large that it acts as no limit for ordinary scene sizes.
constexpr ParamRow kSettingsPhotonMapRows[] = {
    Int("bounces", 10),
    Int("max_photons", 30),
    Bool("prefilter", false),
    Int("prefilter_samples", 10),
    Int("mode", 0, kOne, nullptr, "enum=(0:New map;1:From file)"),
    String("file", "", kOne, nullptr, "fileAsset=(znpmap)"),
    Bool("auto_search_distance", true),
    Float("search_distance", 1e18f),
    Bool("convex_hull_estimate", false),
    Bool("dont_delete", true),
    Bool("auto_save", false),
    String("auto_save_file", "", kOne, nullptr, "fileAsset=(znpmap), fileAssetOp=(save)"),
    Bool("store_direct_light", true),
    Float("multiplier", 1.0f),
    Float("max_density", 0.0f),
    Float("retrace_corners", 0.0f),
    Int("retrace_bounces", 10),
    Bool("show_calc_phase", false),
};
}
constinit const TypeDesc SettingsPhotonMap{
    "SettingsPhotonMap", 2005041200ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsPhotonMapRows)};

namespace {
// Several rows only make sense in pairs. dr_assetsCacheLimitValue takes its unit from
// dr_assetsCacheLimitType: 24 means 24 hours with type 1 and 24 GB with type 2.
// probabilistic_lights_on is a three-way choice despite its ending, so it must stay an Int; 2
// selects Adaptive Lights. For probabilistic_vol_on the row default is false while the hint string
// says defaultValue=(1). These are two separate values, as are 5 and 1 for
// probabilistic_vol_gi_samples, and editing one leaves the other as it was.
constexpr ParamRow kSettingsOptionsRows[] = {
    Bool("geom_displacement", true),
    Bool("geom_doHidden", true),
    Bool("light_doLights", true),
    Bool("light_doDefaultLights", true),
    Bool("light_doHiddenLights", true),
    Bool("light_doShadows", true),
    Bool("light_onlyGI", false),
    Bool("light_disableSelfIllumination", false),
    Bool("gi_dontRenderImage", false),
    Bool("mtl_reflectionRefraction", true),
    Bool("mtl_limitDepth", false),
    Int("mtl_maxDepth", 5),
    Bool("mtl_doMaps", true),
    Bool("mtl_filterMaps", true),
    Bool("mtl_SSSEnabled", true),
    Bool("mtl_filterMapsForSecondaryRays", true),
    Int("mtl_transpMaxLevels", 50),
    Float("mtl_transpCutoff", 0.001f),
    Bool("mtl_override_on", false),
    Bool("mtl_glossy", true),
    Bool("mtl_uninvertedNormalBump", false),
    Int("mtl_matteShadowMode", 0),
    Bool("geom_backfaceCull", false),
    Float("ray_bias", 0.0f),
    Float("gi_texFilteringMultiplier", 1.0f),
    Bool("misc_abortOnMissingAsset", false),
    Bool("misc_transferAssets", false),
    Bool("misc_useCachedAssets", true),
    Int("dr_assetsCacheLimitType", 0, kOne, nullptr, "enum=(0:none;1:age (hours);2:size (GBs))"),
    Float("dr_assetsCacheLimitValue", 0.0f),
    Bool("dr_overwriteLocalCacheSettings", false),
    Bool("ray_max_intensity_on", false),
    Float("ray_max_intensity", 20.0f),
    Int("probabilistic_lights_on", 0, kOne, nullptr, "enum=(0:Full Evaluation;1:Light Tree;2:Adaptive Lights)"),
    Int("num_probabilistic_lights", 8),
    Bool("probabilistic_vol_on", false, kOne, nullptr, "defaultValue=(1)"),
    Int("probabilistic_vol_samples", 5),
    Int("probabilistic_vol_gi_samples", 5, kOne, nullptr, "defaultValue=(1)"),
    Bool("probabilistic_vol_mis", false),
    Int("misc_lowThreadPriority", 0, kOne, nullptr, "enum=(0:Normal priority;1:Low priority;2:Lowest priority)"),
    Bool("misc_consistentLightingElements", false),
    Bool("lightSelect_metadata", false),
};
}
constinit const TypeDesc SettingsOptions{
    "SettingsOptions", 2005112301ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsOptionsRows)};

namespace {
// A duration of 1.0 centred on 0.5 runs from 0.0 to 1.0. Changing only one of these two defaults
// moves that span: a duration of 0.5 with the same centre would run from 0.25 to 0.75.
constexpr ParamRow kSettingsMotionBlurRows[] = {
    Bool("on", false),
    Int("geom_samples", 2),
    Int("low_samples", 1),
    Float("duration", 1.0f),
    Int("subdivs", 1),
    Float("bias", 0.0f),
    Float("shutter_efficiency", 1.0f),
    Float("interval_center", 0.5f),
    Bool("camera_motion_blur", true),
    Int("sampling_type", 0, kOne, nullptr, "enum=(0:Normal;1:Sample only shutter open;2:Sample only shutter middle)"),
};
}
constinit const TypeDesc SettingsMotionBlur{
    "SettingsMotionBlur", 2005091901ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsMotionBlurRows)};

namespace {
// Output is off and the three strings are empty by default, so code that turns the tracker on
// should also supply the directory and prefix it wants rather than count on a built-in path.
constexpr ParamRow kSettingsMemoryTrackerRows[] = {
    Bool("output_enabled", false),
    String("scene_name", ""),
    String("output_directory", ""),
    String("output_file_prefix", ""),
};
}
constinit const TypeDesc SettingsMemoryTracker{
    "SettingsMemoryTracker", 2019032993ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsMemoryTrackerRows)};

namespace {
// Auto is not the same number in both choices: it is 1 for solids_enabled and 0 for build_quality.
// Setting solids_enabled to 0 therefore disables the feature instead of leaving the decision to
// the renderer.
constexpr ParamRow kSettingsLightTreeRows[] = {
    Bool("on", false),
    Int("solids_enabled", 1, kOne, nullptr, "enum=(0:Disabled;1:Auto;2:Enabled)"),
    Int("build_quality", 0, kOne, nullptr, "enum=(0:Auto;1:Optimal;2:Fast)"),
};
}
constinit const TypeDesc SettingsLightTree{
    "SettingsLightTree", 2010031002ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsLightTreeRows)};

namespace {
// auto_save defaults to true here, unlike in the photon map, irradiance map and caustics tables,
// while auto_save_file starts empty; a caller that wants the result on disk has to give a path.
// The defaults pick Nearest filtering, Single frame mode and the Hash map type. The file rows use
// their own znlmap extension, so these maps are not interchangeable with the znpmap files of the
// photon tables.
constexpr ParamRow kSettingsLightCacheRows[] = {
    Int("subdivs", 500),
    Float("sample_size", 0.02f),
    Int("filter_type", 1, kOne, nullptr, "enum=(0:None;1:Nearest;2:Fixed)"),
    Int("filter_samples", 5),
    Float("filter_size", 0.06f),
    Bool("prefilter", false),
    Int("prefilter_samples", 10),
    Int("depth", 100),
    Bool("show_calc_phase", true),
    Bool("store_direct_light", true),
    Bool("world_scale", false),
    Int("mode", 0, kOne, nullptr, "enum=(0:Single frame;1:Fly-through;2:From File;3:Progressive path tracing)"),
    String("file", "", kOne, nullptr, "fileAsset=(znlmap)"),
    Bool("dont_delete", true),
    Bool("auto_save", true),
    String("auto_save_file", "", kOne, nullptr, "fileAsset=(znlmap), fileAssetOp=(save)"),
    Int("num_passes", 64),
    Bool("use_for_glossy_rays", false),
    Bool("adaptive_sampling", false),
    Bool("premultiplied", false),
    Bool("multiple_views", false),
    Bool("retrace_enabled", false),
    Float("retrace_threshold", 1.0f),
    Float("retrace_leak_prevention", 0.0f),
    Int("type", 1, kOne, nullptr, "enum=(0:KD tree;1:Hash map)"),
    Bool("path_guiding", false),
};
}
constinit const TypeDesc SettingsLightCache{
    "SettingsLightCache", 2004121303ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsLightCacheRows)};

namespace {
// Take a sub list holding light A followed by node B. With flag 0 the light reaches everything
// except B, with flag 1 it reaches only B, and with flag 2 the list is ignored and it reaches
// everything. The light has to come first, since position is the only thing that sets it apart
// from the nodes. kListType with kList makes the parameter a list whose elements are lists, and
// the flag rows are lists too.
constexpr ParamRow kSettingsLightLinkerRows[] = {
    Generic("ignored_lights", kListType, kList,
        "List containing lists of plugins. Every sub list contains a light plugin (always the first element) "
        "and some node plugins the light is not illuminating."),
    Generic("ignored_shadow_lights", kListType, kList,
        "List containing lists of plugins. Every sub list contains a light plugin (always the first element) "
        "and some node plugins that do not receive shadows from the light."),
    Int("include_exclude_light_flags", 0, kList,
        "0 - the list is an exclude list (default). 1 - the list is an include list. 2 - ignored_lights is "
        "ignored and the light illuminates all objects in the scene, useful for animating the light linking."),
    Int("include_exclude_shadow_flags", 0, kList,
        "0 - the list is an exclude list (default). 1 - the list is an include list. 2 - "
        "ignored_shadow_lights is ignored and the light casts shadows on all objects in the scene, useful "
        "for animating the shadow linking."),
};
}
// This is the one descriptor in kTypes here whose second category is LightLinker; the others use
// SceneSettings. Code that collects plugins by the SceneSettings category alone will pass it by.
constinit const TypeDesc SettingsLightLinker{
    "SettingsLightLinker", 2011072200ull, {PluginCategory::Plugin, PluginCategory::LightLinker},
    rowsOf(kSettingsLightLinkerRows)};

namespace {
// Some enum labels contain brackets themselves, as in Nearest (draft), so a reader of these hints
// has to end the list at the matching outer bracket and not at the first closing one. The long
// hints are adjacent string literals that the compiler joins, which is why a piece ends in a space
// where a label is split: without it, "with Voronoi" would become "withVoronoi". The defaults
// select Least-squares fit, Density-based lookup and Single frame.
constexpr ParamRow kSettingsIrradianceMapRows[] = {
    Int("min_rate", -3),
    Int("max_rate", 0),
    Int("subdivs", 50),
    Int("interp_samples", 20),
    Int("calc_interp_samples", 15),
    Int("interp_frames", 2),
    Float("color_threshold", 0.3f),
    Float("normal_threshold", 0.1f),
    Float("distance_threshold", 0.1f),
    Bool("detail_enhancement", false),
    Float("detail_radius", 60.0f),
    Float("detail_subdivs_mult", 0.3f),
    Int("detail_scale", 0, kOne, nullptr, "enum=(0:Screen;1:World)"),
    Bool("randomize_samples", true),
    Int("interpolation_mode", 1, kOne,
        nullptr,
        "enum=(0:Weighted average;1:Least-squares fit;2:Local Delaunay triangulation;3:Least-squares with "
        "Voronoi weights)"),
    Int("lookup_mode", 3, kOne,
        nullptr,
        "enum=(0:Nearest (draft);1:Quad-balanced (good);2:Overlapping (very good/fast);3:Density-based "
        "(best))"),
    Int("mode", 0, kOne,
        nullptr,
        "enum=(0:Single frame;1:Multiframe incremental;2:From file;3:Add to current map;4:Incremental add to "
        "current map;5:Bucket mode;6:Animation (prepass);7:Animation (rendering))"),
    Bool("dont_delete", true),
    String("file", "", kOne, nullptr, "fileAsset=(znmap)"),
    Bool("show_samples", false),
    Bool("show_calc_phase", true),
    Bool("show_direct_light", false),
    Bool("multiple_views", false),
    Bool("multipass", true),
    Bool("check_sample_visibility", false),
    Bool("auto_save", false),
    String("auto_save_file", "", kOne, nullptr, "fileAsset=(znmap), fileAssetOp=(save)"),
};
}
constinit const TypeDesc SettingsIrradianceMap{
    "SettingsIrradianceMap", 2004121301ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsIrradianceMapRows)};

namespace {
// The three hide conditions compare render_mask_mode with 1, 2 and 3, so at most one of the mask
// inputs is shown. At the default 0 all three conditions hold and all three are hidden; at 2 only
// render_mask_objects appears. In the mask texture a value of 0 skips the pixel, while 0.5 is
// above 1e-6 and lets it render. dmc_adaptivity_clamp starts at 100 although its hint says 1.5, so
// keep the two values apart when editing.
constexpr ParamRow kSettingsImageSamplerRows[] = {
    Int("type", 0, kOne, nullptr, "enum=(0:Fixed rate;1:Adaptive;2:Adaptive subdivision;3:Progressive)"),
    Int("min_shade_rate", 0, kOne, nullptr, "minValue=(1)"),
    Int("fixed_subdivs", 1),
    Bool("fixed_per_pixel_filtering", false),
    Int("dmc_minSubdivs", 1),
    Int("dmc_maxSubdivs", 4),
    Float("dmc_threshold", 0.01f),
    Bool("dmc_per_pixel_filtering", false),
    Float("dmc_adaptivity_clamp", 100.0f, kOne, nullptr, "defaultValue=(1.5)"),
    Int("subdivision_minRate", -1),
    Int("subdivision_maxRate", 2),
    Bool("subdivision_jitter", true),
    Float("subdivision_threshold", 0.15f),
    Bool("subdivision_edges", false),
    Bool("subdivision_normals", false),
    Float("subdivision_normals_threshold", 0.1f),
    Int("progressive_minSubdivs", 1),
    Int("progressive_maxSubdivs", 4),
    Float("progressive_threshold", 0.01f),
    Float("progressive_maxTime", 0.0f),
    Int("progressive_bundleSize", 64),
    Bool("progressive_showMask", false),
    Int("progressive_progNoiseThreshold", 80),
    Int("progressive_effectsUpdate", 10),
    Int("render_mask_mode", 0, kOne, nullptr, "enum=(0:Disabled;1:Texture;2:Objects;3:ObjectIDs)"),
    TextureFloat("render_mask_texture", 0.0f, kOne,
        "Texture used for render mask when render_mask_mode=Texture.This accepts float textures, where a "
        "value of <=1e-6, means that Zuno won't render in this pixel",
        "hide=(::render_mask_mode!=1)"),
    Plugin("render_mask_objects", PluginCategory::SceneObject, kList, nullptr, "hide=(::render_mask_mode!=2)"),
    Int("render_mask_object_ids", 0, kList, nullptr, "hide=(::render_mask_mode!=3)"),
    Int("render_mask_clear", 1, kOne, nullptr, "enum=(0:Don't clear;1:Clear)"),
    Bool("progressive_autoswitch_effectsresult", true),
};
}
constinit const TypeDesc SettingsImageSampler{
    "SettingsImageSampler", 2004121210ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsImageSamplerRows)};

namespace {
constexpr ParamRow kSettingsHairRows[] = {
    Float("min_hair_width", 0.0f),
};
}
constinit const TypeDesc SettingsHair{
    "SettingsHair", 2016052469ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsHairRows)};

namespace {
// The two engine choices agree on 1, 2 and 3 but not on 0, which is Irradiance Map for the primary
// engine and None for the secondary one, so a value of 0 cannot be copied between them. The
// defaults give Irradiance Map followed by Brute force. reflect_caustics is stored as an Int and
// only marked boolean through its hint.
constexpr ParamRow kSettingsGIRows[] = {
    Bool("on", false),
    Bool("refract_caustics", true),
    Int("reflect_caustics", 0, kOne, nullptr, "attributes=(boolean)"),
    Float("saturation", 1.0f),
    Float("contrast", 1.0f),
    Float("contrast_base", 0.5f),
    Int("primary_engine", 0, kOne, nullptr, "enum=(0:Irradiance Map;1:Photon Map;2:Brute force;3:Light Cache)"),
    Float("primary_multiplier", 1.0f),
    Int("secondary_engine", 2, kOne, nullptr, "enum=(0:None;1:Photon Map;2:Brute force;3:Light Cache)"),
    Float("secondary_multiplier", 1.0f),
    Bool("ray_distance_on", false),
    Float("ray_distance", 100000.0f),
    Bool("ao_on", false),
    Float("ao_amount", 0.8f),
    Float("ao_radius", 10.0f),
    Int("ao_subdivs", 8),
};
}
constinit const TypeDesc SettingsGI{
    "SettingsGI", 2004121221ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsGIRows)};

namespace {
// The rows repeat one pattern: a colour, a texture that replaces it and a multiplier, all enabled
// by a use_ switch. The overridenBy and overrides hints state the same link from both ends, so
// renaming a texture row means editing its colour, its multiplier, its own hint and any other hint
// that names it. The conditions refer by name to use_ rows that come later in the array, so they
// can only be resolved once the whole table is known. Textures have no default, which leaves the
// colour in effect until one is connected.
constexpr ParamRow kSettingsEnvironmentRows[] = {
    Color("bg_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::use_bg!=0), overridenBy=(bg_tex)"),
    TextureNoDefault("bg_tex", kOne, nullptr, "enable=(::use_bg!=0), overrides=(bg_color;bg_tex_mult)"),
    Float("bg_tex_mult", 1.0f, kOne, nullptr, "enable=(::use_bg!=0), overridenBy=(bg_tex)"),
    Color("gi_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::use_gi!=0), overridenBy=(gi_tex)"),
    TextureNoDefault("gi_tex", kOne, nullptr, "enable=(::use_gi!=0), overrides=(gi_color;gi_tex_mult)"),
    Float("gi_tex_mult", 1.0f, kOne, nullptr, "enable=(::use_gi!=0), overridenBy=(gi_tex)"),
    Color("reflect_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::use_reflect!=0), overridenBy=(reflect_tex)"),
    TextureNoDefault("reflect_tex", kOne,
        nullptr,
        "enable=(::use_reflect!=0), overrides=(reflect_color;reflect_tex_mult)"),
    Float("reflect_tex_mult", 1.0f, kOne, nullptr, "enable=(::use_reflect!=0), overridenBy=(reflect_tex)"),
    Color("refract_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::use_refract!=0), overridenBy=(refract_tex)"),
    TextureNoDefault("refract_tex", kOne,
        nullptr,
        "enable=(::use_refract!=0), overrides=(refract_color;refract_tex_mult)"),
    Float("refract_tex_mult", 1.0f, kOne, nullptr, "enable=(::use_refract!=0), overridenBy=(refract_tex)"),
    Color("secondary_matte_color", {0.0f, 0.0f, 0.0f}, kOne,
        nullptr,
        "enable=(::use_secondary_matte!=0), overridenBy=(secondary_matte_tex)"),
    TextureNoDefault("secondary_matte_tex", kOne,
        nullptr,
        "enable=(::use_secondary_matte!=0), overrides=(secondary_matte_color;secondary_matte_tex_mult)"),
    Float("secondary_matte_tex_mult", 1.0f, kOne,
        nullptr,
        "enable=(::use_secondary_matte!=0), overridenBy=(secondary_matte_tex)"),
    Plugin("environment_volume", PluginCategory::VolumeShader, kList),
    Int("num_environment_objects", 0),
    Color("global_light_level", {1.0f, 1.0f, 1.0f}),
    Bool("use_bg", true),
    Bool("use_gi", true),
    Bool("use_reflect", true),
    Bool("use_refract", true),
    Bool("use_secondary_matte", true),
};
}
constinit const TypeDesc SettingsEnvironment{
    "SettingsEnvironment", 2005022401ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsEnvironmentRows)};

namespace {
// override_on is true by default, so the values in this table, such as edgeLength 4 and maxSubdivs
// 256, are active without the scene asking for them.
constexpr ParamRow kSettingsDefaultDisplacementRows[] = {
    Bool("override_on", true),
    Float("edgeLength", 4.0f),
    Bool("viewDependent", true),
    Int("maxSubdivs", 256),
    Bool("tightBounds", true),
    Float("amount", 1.0f),
    Bool("relative", false),
    Bool("zero_subdivs_optimization", true),
};
}
constinit const TypeDesc SettingsDefaultDisplacement{
    "SettingsDefaultDisplacement", 2006051202ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsDefaultDisplacementRows)};

namespace {
constexpr ParamRow kSettingsCurrentFrameRows[] = {
    Int("current_frame", 0),
};
}
constinit const TypeDesc SettingsCurrentFrame{
    "SettingsCurrentFrame", 2012021701ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsCurrentFrameRows)};

namespace {
// search_distance_units decides which distance row counts: 0 goes with search_distance_pixels and
// 1 with search_distance. The row default is 1, World, while the hint string gives
// defaultValue=(0), and search_distance_pixels likewise has 4.0 against 1.0. Whoever changes a
// default has to decide for each of the two values separately.
constexpr ParamRow kSettingsCausticsRows[] = {
    Bool("on", false),
    Int("max_photons", 30),
    Int("search_distance_units", 1, kOne, nullptr, "enum=(0:Pixels;1:World), defaultValue=(0)"),
    Float("search_distance", 1e18f),
    Float("search_distance_pixels", 4.0f, kOne, nullptr, "defaultValue=(1.0)"),
    Float("max_density", 0.0f),
    Float("multiplier", 1.0f),
    Int("mode", 0, kOne, nullptr, "enum=(0:New map;1:From file;2:Progressive)"),
    String("file", "", kOne, nullptr, "fileAsset=(znpmap)"),
    Bool("dont_delete", true),
    Bool("auto_save", false),
    String("auto_save_file", "", kOne, nullptr, "fileAsset=(znpmap), fileAssetOp=(save)"),
    Bool("show_calc_phase", false),
};
}
constinit const TypeDesc SettingsCaustics{
    "SettingsCaustics", 2005061700ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsCausticsRows)};

namespace {
// The order is part of the contract, because the header promises registration order. A new type
// needs three edits: a declaration in the header, its definition above, and an entry here. Leaving
// out the entry still compiles and links, but the type is then absent from the table file.
const TypeDesc *const kTypes[] = {
    &SphericalHarmonicsRenderer,
    &SphericalHarmonicsExporter,
    &SettingsUnitsInfo,
    &SettingsTextureCache,
    &SettingsRegionsGenerator,
    &SettingsRaycaster,
    &SettingsDMCSampler,
    &SettingsDMCGI,
    &SettingsPhotonMap,
    &SettingsOptions,
    &SettingsMotionBlur,
    &SettingsMemoryTracker,
    &SettingsLightTree,
    &SettingsLightCache,
    &SettingsLightLinker,
    &SettingsIrradianceMap,
    &SettingsImageSampler,
    &SettingsHair,
    &SettingsGI,
    &SettingsEnvironment,
    &SettingsDefaultDisplacement,
    &SettingsCurrentFrame,
    &SettingsCaustics,
};
} // namespace

// Being constant-initialised, this table is complete before any dynamic initialiser runs, so
// start-up code in another source file can already read it. The quoted name identifies the group
// and is not derived from the file name.
constinit const TableFile kRenderSettingsTypesFile = tableFile("RenderSettingsTypes", kTypes);

} // namespace StubDesc::Scene
