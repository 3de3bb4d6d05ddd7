/*
 * Describes the sun light, camera, stereo and render engine settings as constant data, with one
 * row per parameter giving its name, default and optional hints. Each row array is wrapped by
 * `rowsOf` inside a `TypeDesc`, and the addresses of those descriptors are collected in `kTypes`
 * and published as one `TableFile`. Nothing here runs at startup: `constinit` makes the build fail
 * if a descriptor cannot be initialised at compile time, so other source files can use them during
 * their own static initialisation. Parameter names inside the metadata strings are plain text, so
 * the compiler does not notice when a row is renamed and its references are not.
 */
#include "scene/ViewSettingsTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// The `enable` strings tie rows to a controlling row by name, so renaming `sky_model`, `clouds_on`
// or `clouds_contrails_on` means editing those strings too. With the default `sky_model` of 0, the
// conditions on `turbidity` and `ozone` hold, while `horiz_illum` needs 1 or 2. Contrail details
// list two conditions, one for clouds and one for contrails. `shadow_color` and `shadow_color_tex`
// name each other and must be changed as a pair. `TextureNoDefault` takes no default, so its
// remaining arguments sit one place earlier than in `Color`.
constexpr ParamRow kSunLightRows[] = {
    Float("intensity_multiplier", 1.0f),
    Transform("transform", 1, kIdentityTransform, kOne,
        "The transformation of the Sun. Only the rotation determines its position in the sky. The "
        "translation is used only for photon mapping."),
    Transform("target_transform", 1),
    Float("turbidity", 3.0f, kOne, nullptr, "enable=(::sky_model!=4)"),
    Float("ozone", 0.35f, kOne, nullptr, "enable=(::sky_model!=4)"),
    Float("size_multiplier", 1.0f),
    Int("sky_model", 0, kOne,
        nullptr,
        "enum=(0:Preetham et al;1:CIE Clear;2:CIE Overcast;3:Hosek et al;4:PRG Clear Sky)"),
    Float("horiz_illum", 25000.0f, kOne, nullptr, "enable=(::sky_model==1;::sky_model==2)"),
    Int("color_mode", 0, kOne, nullptr, "enum=(0:Filter;1:Direct;2:Override)"),
    Color("filter_color", {1.0f, 1.0f, 1.0f}),
    Color("ground_albedo", {0.2f, 0.2f, 0.2f}),
    Float("blend_angle", 5.739171f),
    Float("horizon_offset", 0.0f),
    Float("water_vapour", 2.0f),
    Vector("up_vector", {0.0f, 0.0f, 1.0f}),
    Bool("invisible", false),
    Bool("enabled", true),
    Bool("shadows", true),
    Color("shadow_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "overridenBy=(shadow_color_tex)"),
    TextureNoDefault("shadow_color_tex", kOne, nullptr, "overrides=(shadow_color)"),
    Bool("atmos_shadows", true),
    Float("shadowBias", 0.0f),
    Int("shadow_subdivs", 8),
    Float("photon_radius", 50.0f),
    Int("photonSubdivs", 500),
    Int("causticSubdivs", 1000),
    Float("diffuseMult", 1.0f),
    Float("causticMult", 1.0f),
    Bool("affectDiffuse", true),
    Bool("affectSpecular", true),
    Bool("affectAtmospherics", true),
    Float("diffuse_contribution", 1.0f),
    Float("specular_contribution", 1.0f),
    Float("atmospherics_contribution", 1.0f),
    Bool("bumped_below_surface_check", false),
    Plugin("channels", PluginCategory::RenderChannel, kList),
    Plugin("channels_raw", PluginCategory::RenderChannel, kList),
    Plugin("channels_diffuse", PluginCategory::RenderChannel, kList),
    Plugin("channels_specular", PluginCategory::RenderChannel, kList),
    Plugin("channels_full", PluginCategory::RenderChannel, kList),
    String("lpe_label", ""),
    Bool("clouds_on", false),
    Bool("clouds_ground_shadows", false, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_density", 0.5f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_variety", 0.3f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_cirrus_amount", 0.2f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_offset_x", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_offset_y", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_height", 1000.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_thickness", 500.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_phase_x", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Float("clouds_phase_y", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Bool("clouds_ostrel_compatibility", false, kOne, nullptr, "hide=(1)"),
    Float("clouds_density_multiplier", 1.0f, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Int("clouds_seed", 0, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Bool("clouds_contrails_on", false, kOne, nullptr, "enable=(::clouds_on!=0)"),
    Int("clouds_contrails_num_planes", 5, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
    Float("clouds_contrails_strength", 0.5f, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
    Float("clouds_contrails_distortion", 0.5f, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
    Float("clouds_contrails_offset_x", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
    Float("clouds_contrails_offset_y", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
    Float("clouds_contrails_time", 0.0f, kOne, nullptr, "enable=(::clouds_on!=0,::clouds_contrails_on!=0)"),
};
}
// Listing `Light` beside `SceneObject` gives this type the category named by the `lights` row of
// `Node`, as well as the one named by `exclude_list` in the stereo settings below.
constinit const TypeDesc SunLight{
    "SunLight", 2006030100ull, {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light},
    rowsOf(kSunLightRows)};

namespace {
// The merge angles are in radians: 1.047198 is pi/3, or 60 degrees. `shademap_file` is marked for
// both loading and saving because `sm_mode` 1 renders the shade map and 2 uses an existing one.
// The numbers in each `enum` string are the stored values, so reordering labels without keeping
// their numbers changes what saved settings mean. `pole_merge_method` explains its two values in
// the help text and has no `enum` string, so a reader of the metadata alone does not see them.
constexpr ParamRow kZunoStereoscopicSettingsRows[] = {
    Float("eye_distance", 6.5f),
    Bool("specify_focus", false),
    Float("focus_distance", 200.0f),
    Int("focus_method", 0, kOne, nullptr, "enum=(0:None/parallel;1:Rotation;2:Shear)"),
    Int("interocular_method", 0, kOne, nullptr, "enum=(0:Symmetric/shift both;1:Shift left;2:Shift right)"),
    Float("top_merge_angle", 1.047198f),
    Float("bottom_merge_angle", 1.047198f),
    Int("pole_merge_method", 0, kOne,
        "0 - the smooth method of the renderer, 1 - a cosine method that matches other renderers"),
    Int("view", 0, kOne, nullptr, "enum=(0:Both;1:Left;2:Right)"),
    Int("output_layout", 0, kOne, nullptr, "enum=(0:Side-by-Side;1:Top-Bottom)"),
    Bool("adjust_resolution", false, kOne, "Unused parameter."),
    Int("sm_mode", 0, kOne, nullptr, "enum=(0:Disabled;1:Render shade map;2:Use shade map)"),
    Float("reuse_threshold", 1.0f),
    String("shademap_file", "", kOne, nullptr, "fileAsset=(znst;exr), fileAssetOp=(bothLoadAndSave)"),
    Bool("float_colors_mode", false),
    Int("znst_compression", 1, kOne, nullptr, "enum=(0:None;1:ZLIB)"),
    Int("exr_compression", 2, kOne, nullptr, "enum=(0:None;1:RLE;2:ZIPS)"),
    Plugin("exclude_list", PluginCategory::SceneObject, kList),
    Bool("exclude_list_inclusive", false),
    Plugin("left_camera", PluginCategory::AnyPlugin),
    Plugin("right_camera", PluginCategory::AnyPlugin),
    Float("film_offset_x_left", 0.0f),
    Float("film_offset_x_right", 0.0f),
    Float("film_offset_y_left", 0.0f),
    Float("film_offset_y_right", 0.0f),
};
}
constinit const TypeDesc ZunoStereoscopicSettings{
    "ZunoStereoscopicSettings", 2011063001ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kZunoStereoscopicSettingsRows)};

namespace {
// The effect is off by default, and `sides_on` is a separate switch that is also off, so the
// default `sides_num` of 5 does not by itself turn on a polygonal shape.
constexpr ParamRow kSettingsCameraDofRows[] = {
    Bool("on", false),
    Float("aperture", 5.0f),
    Float("center_bias", 0.0f),
    Float("focal_dist", 200.0f),
    Bool("sides_on", false),
    Int("sides_num", 5),
    Float("rotation", 0.0f),
    Float("anisotropy", 0.0f),
    Int("subdivs", 1),
    Bool("dont_affect_settings", false),
    String("scene_name", ""),
};
}
constinit const TypeDesc SettingsCameraDof{
    "SettingsCameraDof", 2005092117ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsCameraDofRows)};

namespace {
// `fov` is in radians, and its default 0.785398 is pi/4, or 45 degrees. A negative value is a
// marker for leaving the field of view alone, so it must not be clamped to zero or rejected as out
// of range. The `type` choices run from 0 to 10 in one string built from two literals; the space
// after "Warped" keeps the joined label as "Warped spherical". The 640 by 480 override size comes
// with `override_resolution` off.
constexpr ParamRow kSettingsCameraRows[] = {
    Int("type", 0, kOne,
        nullptr,
        "enum=(0:Standard;1:Spherical;2:Cylindrical (point);3:Cylindrical (ortho);4:Box;5:Fish eye;6:Warped "
        "spherical;7:Orthogonal;8:Pinhole;9:Spherical panorama;10:Cube 6x1)"),
    Float("height", 400.0f),
    Float("dist", 2.0f),
    Float("fov", 0.785398f, kOne, "Field of view; if negative, the field of view will not be modified"),
    Bool("auto_fit", true),
    Float("curve", 1.0f),
    Bool("dont_affect_settings", false),
    Plugin("image_planes", PluginCategory::Plugin),
    Int("auto_corrections_mode", 0, kOne, nullptr, "enum=(0:Cameras without exposure only;1:All cameras)"),
    Int("auto_exposure", 0, kOne, nullptr, "enum=(0:Disabled;1:Center-weighted average;2:Histogram)"),
    Int("auto_white_balance", 0, kOne, nullptr, "enum=(0:Disabled;1:Temperature;2:RGB)"),
    Float("auto_exposure_compensation", 0.0f),
    Int("auto_white_balance_sample_accumulation_mode", 0, kOne,
        nullptr,
        "enum=(0:Weighted average;1:Simple average;2:All RGB components greater than 1)"),
    String("scene_name", ""),
    Bool("override_resolution", false),
    Int("override_width", 640),
    Int("override_height", 480),
};
}
constinit const TypeDesc SettingsCamera{
    "SettingsCamera", 2005092101ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsCameraRows)};

namespace {
// All three paths are marked `load` only, unlike the stereo shade map path, which is marked for
// both directions.
constexpr ParamRow kSceneModifierTestRows[] = {
    String("particle_scene", "", kOne, nullptr, "fileAsset=(znscene), fileAssetOp=(load)"),
    String("proxy_scene", "", kOne, nullptr, "fileAsset=(znscene), fileAssetOp=(load)"),
    String("material_scene", "", kOne, nullptr, "fileAsset=(znscene), fileAssetOp=(load)"),
};
}
constinit const TypeDesc SceneModifierTest{
    "SceneModifierTest", 2014112056ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kSceneModifierTestRows)};

namespace {
// CPU and GPU work sizes have separate rows with different defaults: bundles of 64 against 256,
// and 4 against 16 samples per pixel. `stereo_focus` defaults to 2, Shear, while `focus_method` in
// the stereo settings uses the same numbering but defaults to 0, so copying one default over the
// other changes the result. Textures default to mode 1, resizing, with 512 as the size and format
// 1, 16-bit half float.
constexpr ParamRow kSettingsRTEngineRows[] = {
    Int("trace_depth", 5),
    Int("gi_depth", 3),
    Int("cpu_bundle_size", 64),
    Int("cpu_samples_per_pixel", 4),
    Int("gpu_bundle_size", 256),
    Int("gpu_samples_per_pixel", 16),
    Bool("low_gpu_thread_priority", false),
    Bool("coherent_tracing", false),
    Bool("stereo_mode", false),
    Float("stereo_eye_distance", 6.5f),
    Int("stereo_focus", 2, kOne, nullptr, "enum=(0:None;1:Rotation;2:Shear)"),
    Int("opencl_texsize", 512, kOne, nullptr, "enable=(::opencl_resizeTextures=1)"),
    Int("opencl_resizeTextures", 1, kOne,
        nullptr,
        "enum=(0:Full size textures;1:Resize textures;2:On-demand mipmapping;3:Compressed)"),
    Int("opencl_textureFormat", 1, kOne,
        nullptr,
        "enum=(0:32-bit float per channel;1:16-bit half float per channel;2:8-bit per channel)"),
    Bool("progressive_samples_per_pixel", false),
    Int("undersampling", 4),
    Bool("disable_render_elements", false),
    Float("max_render_time", 0.0f),
    Int("max_sample_level", 10000),
    Float("noise_threshold", 0.001f),
    Bool("enable_mask", false),
    Int("max_draw_interval", 0),
    Int("min_draw_interval", 0),
    Int("interactive", 0),
    Int("enable_cpu_interop", 0),
    Int("enable_bucket_sampler", 0),
    Bool("out_of_core", false),
    Bool("disable_auto_rpp", false),
};
}
constinit const TypeDesc SettingsRTEngine{
    "SettingsRTEngine", 2013090501ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsRTEngineRows)};

namespace {
// These switches belong to a type of their own, separate from `SettingsRTEngine`; `use_opencl` is
// here, while the `opencl_` texture options are in the other table.
constexpr ParamRow kRTEngineRows[] = {
    Bool("enabled", true),
    Bool("use_opencl", false),
    Bool("separate_window", true),
    Bool("full_recalc_aa_mask", false),
};
}
constinit const TypeDesc RTEngine{
    "RTEngine", 2007032001ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kRTEngineRows)};

namespace {
constexpr ParamRow kCameraDefaultRows[] = {
    Bool("orthographic", false),
};
}
constinit const TypeDesc CameraDefault{
    "CameraDefault", 2012052901ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kCameraDefaultRows)};

namespace {
// `stereo_on` combines the on switch with the layout, so its numbers are one higher than those of
// `output_layout` in `ZunoStereoscopicSettings`: top-bottom is 2 here and 1 there, and passing a
// value across unchanged picks the wrong layout. `stereo_view` and `stereo_focus_method` do keep
// the same numbering as their counterparts. Angles are in radians, with `fov` at 45 degrees and
// the merge angles at 60. The clipping distances have their own switch, off by default, and the
// far default of 1e18 still fits a float, whose limit is about 3.4e38.
constexpr ParamRow kRenderViewRows[] = {
    Transform("transform", 1),
    Float("fov", 0.785398f),
    Float("focalDistance", 1.0f),
    Float("aperture", 0.1f),
    Float("lens_rotation", 0.0f),
    Int("frame_samples", 2),
    Bool("clipping", false),
    Float("clipping_near", 0.0f),
    Float("clipping_far", 1e18f),
    Float("zoom", 1.0f),
    Bool("orthographic", false),
    Float("orthographicWidth", 1.0f),
    Bool("ortho_adjust_to_scene", true),
    Bool("dont_affect_settings", false),
    Bool("use_scene_offset", true),
    Float("mayaFocalLength", 1.0f),
    Float("mayaApperture", 1.0f),
    Int("stereo_on", 0, kOne, nullptr, "enum=(0:disbled;1:enabled, side-by-side;2:enabled, top-bottom)"),
    Float("stereo_eye_distance", 1.0f),
    Int("stereo_interocular_method", 0, kOne, nullptr, "enum=(0:center;1:keep left view;2:keep right view)"),
    Bool("stereo_specify_focus", false),
    Float("stereo_focus_distance", 1.0f),
    Int("stereo_focus_method", 0, kOne, nullptr, "enum=(0:parallel;1:rotate;2:shift)"),
    Int("stereo_view", 0, kOne, nullptr, "enum=(0:both views;1:left view;2:right view)"),
    Float("stereo_top_merge_angle", 1.047198f),
    Float("stereo_bottom_merge_angle", 1.047198f),
    Int("stereo_pole_merge_method", 0, kOne,
        "0 - the smooth method of the renderer, 1 - a cosine function compatible with other renderers"),
    String("scene_name", ""),
};
}
// This is the one descriptor in this source file with the `CameraView` category; the camera
// settings types above are listed under `SceneSettings`.
constinit const TypeDesc RenderView{
    "RenderView", 2004090101ull, {PluginCategory::Plugin, PluginCategory::CameraView},
    rowsOf(kRenderViewRows)};

namespace {
// The entries hold addresses, which stay valid because the descriptors have static storage
// duration. The unnamed namespace lets this array share the name `kTypes` with the one in the
// scene node source without a clash at link time. A new descriptor must be added here as well as
// defined above.
const TypeDesc *const kTypes[] = {
    &SunLight,
    &ZunoStereoscopicSettings,
    &SettingsCameraDof,
    &SettingsCamera,
    &SceneModifierTest,
    &SettingsRTEngine,
    &RTEngine,
    &CameraDefault,
    &RenderView,
};
} // namespace

// The array length comes from the initialiser of `kTypes`, so adding an entry there needs no
// separate count here.
constinit const TableFile kViewSettingsTypesFile = tableFile("ViewSettingsTypes", kTypes);

} // namespace StubDesc::Scene
