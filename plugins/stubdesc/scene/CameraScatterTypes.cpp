/*
 * Describes camera, scatter, volume grid and a few other scene plugins as constant tables. A
 * typical type starts as a constexpr array of parameter rows, which rowsOf turns into the span
 * passed to a TypeDesc along with the type's name, a number and its categories. The descriptor's
 * address then goes into kTypes, from which kCameraScatterTypesFile is built. Because the
 * descriptors are constinit, the build fails if one of them would need run-time initialization, so
 * code that runs during start-up can already read them.
 */
#include "scene/CameraScatterTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Parameters common to TexOpenVDB and GeomBifrost, kept once so that both types offer the same
// names and defaults; an edit here changes both. The interpolation row shows the full argument
// order: name, default, kOne or kList, help text, metadata. Its nullptr fills the help position so
// that the enum string lands in the metadata position, and its default of 1 selects "Quadratic"
// from that string.
constexpr ParamRow kGridHeadRows[] = {
    String("file", "", kOne, nullptr, "fileAsset=(vdb)"),
    Int("stream", 0, kList, "If \"file\" is missing, read the vdb data from a memory stream."),
    String("render_grid", ""),
    String("velocity_grid", ""),
    Bool("delay_load", true),
    Int("interpolation", 1, kOne, nullptr, "enum=(0:Linear;1:Quadratic;2:None)"),
};
// Has to be a named object with static storage, because the tables below pass its address to Block
// inside constant expressions, where the address of a temporary would not compile.
constexpr RowSpan kGridHead = rowsOf(kGridHeadRows);

// A single row still goes through an array, since rowsOf is given the array itself and the
// descriptor is built the same way for one row as for many.
constexpr ParamRow kGeomPlaneRows[] = {
    Int("real_world_scale", 0),
};
}
// A const object has internal linkage unless an extern declaration comes first, so a descriptor
// that other source files refer to must be declared extern before this point.
constinit const TypeDesc GeomPlane{
    "GeomPlane", 2009031907ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomPlaneRows)};

namespace {
// The Block row stands for the six grid parameters, so with the four rows written here the type
// describes ten. Both multipliers default to one in every component, which leaves a value they
// multiply unchanged.
constexpr ParamRow kTexOpenVDBRows[] = {
    Block(&kGridHead),
    Plugin("uvwgen", PluginCategory::UvwGenerator),
    Bool("use_3d_mapping", false),
    Float("float_mult", 1.0f),
    AColor("vector_mult", {1.0f, 1.0f, 1.0f, 1.0f}),
};
}
// Listed under both the colour and the float texture categories, in line with the table's separate
// vector_mult and float_mult parameters.
constinit const TypeDesc TexOpenVDB{
    "TexOpenVDB", 2015051901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexOpenVDBRows)};

namespace {
// Starts with the same grid block as TexOpenVDB, then adds one single-value flag and eight list
// parameters. In a kList row the default is still written as one element, such as a zero vector
// for positions, not as a list.
constexpr ParamRow kGeomBifrostRows[] = {
    Block(&kGridHead),
    Bool("primary_visibility", true),
    Vector("positions", {0.0f, 0.0f, 0.0f}, kList),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    Float("userScalar1PP", 0.0f, kList),
    Int("ids", 0, kList),
    Float("age_pp", 0.0f, kList),
    Color("acceleration_pp", {0.0f, 0.0f, 0.0f}, kList),
    Float("texture_coord_u", 0.0f, kList),
    Float("texture_coord_v", 0.0f, kList),
};
}
// Shares its leading parameters with TexOpenVDB but not its categories: this one is a geometry
// source, as GeomPlane is.
constinit const TypeDesc GeomBifrost{
    "GeomBifrost", 2015031301ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomBifrostRows)};

// Has no parameters of its own, so it passes kNoRows where the other types pass rowsOf of an
// array. To give it parameters, add a row array above and replace kNoRows.
constinit const TypeDesc CustomGlsl{
    "CustomGlsl", 2012112814ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kNoRows};

namespace {
// The meaning of type is given only in its help text, with no enum metadata as in the grid rows.
// With the default of 0 the mapping is linear and gamma is not used; gamma counts only when type
// is 2.
constexpr ParamRow kColorMapperTestRows[] = {
    Int("type", 0, kOne, "The type of color mapping: 0 - linear, 1 - sRGB, 2 - gamma"),
    Float("gamma", 1.0f, kOne, "The gamma value if type is set to 2."),
    Float("clamp_level", 20.0f),
};
}
// Categorised as scene settings, like CustomGlsl, so it is described as neither geometry nor a
// texture.
constinit const TypeDesc ColorMapperTest{
    "ColorMapperTest", 2014111456ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kColorMapperTestRows)};

namespace {
// The default of 2 triangulates closed splines only: an open spline stays a spline unless the
// value is set to 1.
constexpr ParamRow kGeomScatterSplineRows[] = {
    Vector("vertices", {0.0f, 0.0f, 0.0f}, kList),
    Int("triangulate", 2, kOne, "Triangulate as mesh (0:off; 1:on; 2:only if closed)"),
};
}
// The row array must outlive this descriptor, which holds for all tables here because they are
// namespace-scope constants rather than locals.
constinit const TypeDesc GeomScatterSpline{
    "GeomScatterSpline", 2023082342ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kGeomScatterSplineRows)};

namespace {
// Some lists are flattened and must be filled together. Two splines of 4 and 3 vertices put 7
// entries in spline_vertices and {4, 3} in spline_vertex_counts. Each 64-bit id in
// instance_override_id_packs takes two integers, so three overridden instances need six. Among the
// random ranges, translation and scale start with equal ends, while rotation runs from 0 to
// 6.283185 on z, a full turn in radians. The slope limit is on by default, but its range of 0 to
// 3.141593 spans 0 to 180 degrees. The default scatter_type of 1 means surfaces.
constexpr ParamRow kGeomScatterRows[] = {
    Plugin("targets", PluginCategory::AnyPlugin, kList),
    Float("target_factors", 1.0f, kList),
    Int("targets_tangent_mode", 0, kOne, nullptr, "enum=(0:UV independent;1:UV aligned)"),
    Plugin("models", PluginCategory::Plugin, kList),
    Float("model_frequencies", 1.0f, kList),
    Int("model_parents", -1, kList),
    Int("scatter_type", 1, kOne, nullptr, "enum=(0:1D - On Splines;1:2D - On surfaces;2:3D - In bounding box)"),
    Int("instance_count_limit", 1000000),
    Int("seed", 1),
    Bool("rest_pose_enabled", false),
    Double("rest_pose_frame", 0.0),
    Bool("avoid_collisions", false),
    Float("avoid_collisions_spacing", 1.0f),
    Int("surface_scatter_mode", 0, kOne, nullptr, "enum=(0:Random;1:UV map)"),
    Int("surface_random_count", 1000),
    Bool("surface_random_use_density", false),
    Float("surface_random_edge_size", 10.0f),
    TextureFloatNoDefault("surface_random_density_map"),
    Int("surface_map_pattern", 0, kOne, nullptr, "enum=(0:Grid;1:Running Grid;2:Hex Grid)"),
    Bool("surface_map_planar", false),
    Bool("surface_map_lock_v", true),
    Float("surface_map_spacing_u", 0.1f),
    Float("surface_map_spacing_v", 0.1f),
    Float("surface_map_jitter_u", 0.0f),
    Float("surface_map_jitter_v", 0.0f),
    Float("surface_map_offset_u", 0.5f),
    Float("surface_map_offset_v", 0.5f),
    Int("map_channel", 0),
    String("map_channel_name", "", kOne,
        "Target meshes mapping channel name. Overrides \"map_channel\" if not empty."),
    Int("surface_slope_limit_enabled", 1),
    Int("surface_slope_limit_mode", 0, kOne, nullptr, "enum=(0:Local;1:World)"),
    Float("surface_slope_limit_min", 0.0f),
    Float("surface_slope_limit_max", 3.141593f),
    Int("surface_altitude_limit_enabled", 0),
    Int("surface_altitude_limit_mode", 0, kOne, nullptr, "enum=(0:Position independent;1:World)"),
    Float("surface_altitude_limit_min", 0.0f),
    Float("surface_altitude_limit_max", 0.0f),
    Vector("surface_altitude_limit_falloff_curve", {0.0f, 0.0f, 0.0f}, kList),
    Int("surface_altitude_limit_falloff_curve_interp", 0, kOne,
        nullptr,
        "enum=(0:Piecewise cubic;1:Piecewise linear;2:Piecewise cubic uniform;3:Piecewise linear "
        "uniform;4:Bezier cubic)"),
    Vector("spline_vertices", {0.0f, 0.0f, 0.0f}, kList,
        "Spline target vertices. Allows for multiple separate splines one after the other. For two separate "
        "splines spline_vertices will contain all vertices and spline_vertex_counts will contain two numbers."),
    Int("spline_vertex_counts", 0, kList),
    Transform("spline_transforms", 0, kIdentityTransform, kList),
    Float("spline_spacing", 0.5f),
    Float("spline_jitter", 0.0f),
    Float("spline_offset", 0.0f),
    Float("spline_follow_amount", 1.0f),
    Int("volume_random_count", 1000),
    Bool("volume_random_use_density", false),
    Float("volume_random_edge_size", 10.0f),
    Vector("transforms_translation_from", {0.0f, 0.0f, 0.0f}),
    Vector("transforms_translation_to", {0.0f, 0.0f, 0.0f}),
    Float("transforms_translation_step", 0.0f),
    Bool("transforms_translation_step_x", true),
    Bool("transforms_translation_step_y", true),
    Bool("transforms_translation_step_z", true),
    TextureNoDefault("transforms_translation_map"),
    Int("transforms_translation_map_mode", 0, kOne, nullptr, "enum=(0:Fixed;1:Random amount)"),
    Bool("transforms_translation_map_x", true),
    Bool("transforms_translation_map_y", true),
    Bool("transforms_translation_map_z", true),
    Vector("transforms_rotation_from", {0.0f, 0.0f, 0.0f}),
    Vector("transforms_rotation_to", {0.0f, 0.0f, 6.283185f}),
    Float("transforms_rotation_step", 0.0f),
    Bool("transforms_rotation_step_x", true),
    Bool("transforms_rotation_step_y", true),
    Bool("transforms_rotation_step_z", true),
    Float("transforms_rotation_normal_alignment", 0.0f),
    TextureNoDefault("transforms_rotation_map"),
    Int("transforms_rotation_map_mode", 0, kOne, nullptr, "enum=(0:Fixed;1:Random amount)"),
    Bool("transforms_rotation_map_x", true),
    Bool("transforms_rotation_map_y", true),
    Bool("transforms_rotation_map_z", true),
    Bool("transforms_rotation_preserve", false),
    Int("look_at_enabled", 0),
    Plugin("look_at_target", PluginCategory::Plugin),
    Float("look_at_falloff_distance", 0.0f),
    Vector("look_at_falloff_curve", {0.0f, 0.0f, 0.0f}, kList),
    Int("look_at_falloff_curve_interp", 0, kOne,
        nullptr,
        "enum=(0:Piecewise cubic;1:Piecewise linear;2:Piecewise cubic uniform;3:Piecewise linear "
        "uniform;4:Bezier cubic)"),
    Int("look_at_models_orientation_axis", 0, kOne, nullptr, "enum=(0:X;1:Y;2:Z)"),
    Bool("look_at_models_orientation_axis_invert", false),
    Bool("look_at_horizontal", false),
    Vector("transforms_scale_from", {1.0f, 1.0f, 1.0f}),
    Vector("transforms_scale_to", {1.0f, 1.0f, 1.0f}),
    Float("transforms_scale_step", 0.0f),
    Bool("transforms_scale_step_x", true),
    Bool("transforms_scale_step_y", true),
    Bool("transforms_scale_step_z", true),
    Bool("transforms_scale_uniform", true),
    TextureNoDefault("transforms_scale_map"),
    Int("transforms_scale_map_mode", 0, kOne, nullptr, "enum=(0:Fixed;1:Random amount)"),
    Bool("transforms_scale_map_x", true),
    Bool("transforms_scale_map_y", true),
    Bool("transforms_scale_map_z", true),
    Bool("transforms_scale_preserve", false),
    Vector("area_modifiers_vertices", {0.0f, 0.0f, 0.0f}, kList),
    Int("area_modifiers_vertex_counts", 0, kList),
    Plugin("area_modifiers", PluginCategory::Plugin, kList),
    Int("area_modifiers_operation", 0, kList, nullptr, "enum=(0:Include;1:Exclude)"),
    Float("area_modifiers_falloff_near", 0.0f, kList),
    Float("area_modifiers_falloff_far", 0.0f, kList),
    Float("area_modifiers_scale", 0.0f, kList),
    Float("area_modifiers_density", 0.0f, kList),
    Int("area_modifiers_axis", 2, kList, nullptr, "enum=(0:X;1:Y;2:Z)"),
    Int("flip_axis", 1, kOne, nullptr, "enum=(0:None;1:Automatic;2:Z up;3:Y up)"),
    Int("edge_trimming_enabled", 0, kOne, nullptr, "enum=(0:Disabled;1:Enabled)"),
    Bool("camera_clipping_enabled", false, kOne, nullptr, "enum=(0:Disabled;1:Enabled)"),
    Int("camera_clipping_mode", 0, kOne, nullptr, "enum=(0:RenderCamera;1:SelectedCamera)"),
    Plugin("camera_clipping_selected_cam", PluginCategory::Plugin, kOne,
        "Selected clipping camera plugin, if the mode='SelectedCamera'"),
    Float("camera_clipping_extend_view", 10.0f),
    Bool("camera_clipping_near_far_enabled", false, kOne, nullptr, "enum=(0:Disabled;1:Enabled)"),
    Float("camera_clipping_near_distance", 0.0f),
    Float("camera_clipping_far_distance", 10000.0f),
    Int("instance_override_id_packs", 0, kList,
        "List of IDs for the overridden instances, where each pair of integeres represents single uint64 ID"),
    Transform("instance_override_transforms", 1, kIdentityTransform, kList),
    Bool("presample_surface_color_map", true, kOne, nullptr, "enum=(0:Disabled;1:Enabled)"),
};
}
// The one type here in the InstancesGenerator category. GeomPlane and GeomBifrost are listed as
// GeometrySource instead, so code that selects by category sees them as different kinds.
constinit const TypeDesc GeomScatter{
    "GeomScatter", 2023021342ull, {PluginCategory::Plugin, PluginCategory::InstancesGenerator},
    rowsOf(kGeomScatterRows)};

namespace {
// The defaults are neutral: both scales are 1, and the offsets, pivot and rotation are 0.
// rot_before_trans matters once rotation and translation are both set, because swapping the two
// operations then gives a different result.
constexpr ParamRow kCameraFilmTransformRows[] = {
    Float("prescale", 1.0f),
    Float("postscale", 1.0f),
    Float("transx", 0.0f),
    Float("transy", 0.0f),
    Float("pivotx", 0.0f),
    Float("pivoty", 0.0f),
    Float("rotation", 0.0f),
    Bool("rot_before_trans", true),
};
}
// Carries the scene settings category without Camera, unlike the three camera types that follow.
constinit const TypeDesc CameraFilmTransform{
    "CameraFilmTransform", 2010042200ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kCameraFilmTransformRows)};

namespace {
// The fov default is in radians: 0.785398 is a quarter of pi, or 45 degrees. A value typed in
// degrees would be far too large.
constexpr ParamRow kCameraDomeRows[] = {
    Bool("flip_x", false),
    Bool("flip_y", false),
    Float("fov", 0.785398f),
    Bool("dont_affect_settings", false),
    String("scene_name", ""),
};
}
// Belongs to both Camera and SceneSettings, as do CameraPhysical and CameraLensSystem.
constinit const TypeDesc CameraDome{
    "CameraDome", 2005070800ull, {PluginCategory::Plugin, PluginCategory::Camera, PluginCategory::SceneSettings},
    rowsOf(kCameraDomeRows)};

namespace {
// Several rows depend on others. With specify_focus off, target_distance sets the focus; both
// distances default to 200, so turning the flag on changes nothing until one is edited. ISO has an
// enable condition of exposure being 1, which is the default. The condition on
// rolling_shutter_duration names use_moblur and rolling_shutter_mode, and both start at 0, so
// neither part is met by default. distortion_tex is for distortion_type 3, while the default 0 is
// quadratic. The fov default of 1.570796 is 90 degrees in radians.
constexpr ParamRow kCameraPhysicalRows[] = {
    Int("type", 0, kOne, nullptr, "enum=(0:Still;1:Movie;2:Video)"),
    Float("film_width", 36.0f),
    Float("focal_length", 40.0f),
    Float("zoom_factor", 1.0f),
    Float("distortion", 0.0f),
    Int("distortion_type", 0, kOne, nullptr, "enum=(0:Quadratic;1:Cubic;2:Lens file;3:Texture)"),
    Float("f_number", 8.0f),
    Float("lens_shift", 0.0f),
    Float("shutter_speed", 300.0f),
    Float("shutter_angle", 180.0f),
    Float("shutter_offset", 0.0f),
    Float("latency", 0.0f),
    Float("ISO", 200.0f, kOne, nullptr, "enable=(::exposure=1)"),
    Bool("specify_focus", false),
    Float("focus_distance", 200.0f),
    Bool("targeted", true, kOne,
        "Has no effect. Target distance is used when the focus distance is not used (if specify_focus=0)."),
    Float("target_distance", 200.0f),
    Float("dof_display_threshold", 0.001f),
    Int("exposure", 1, kOne, nullptr, "enum=(0:No exposure;1:Physical Exposure;2:Exposure Value)"),
    Color("white_balance", {1.0f, 1.0f, 1.0f}),
    Float("vignetting", 1.0f),
    Bool("blades_enable", false),
    Int("blades_num", 5),
    Float("blades_rotation", 0.0f),
    Float("center_bias", 0.0f),
    Float("anisotropy", 0.0f),
    Bool("use_dof", false),
    Bool("use_moblur", false),
    Int("subdivs", 1, kOne, "Deprecated. This has no effect."),
    Bool("dont_affect_settings", false),
    String("lens_file", ""),
    Bool("specify_fov", false),
    Float("fov", 1.570796f),
    Float("horizontal_shift", 0.0f),
    Float("horizontal_offset", 0.0f),
    Float("vertical_offset", 0.0f),
    Texture("distortion_tex", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "Distortion texture to use when distortion_type=3. Values are in image space - (0,0) maps to bottom "
        "left, (1,1) maps to top right."),
    Bool("bmpaperture_enable", false),
    Int("bmpaperture_resolution", 512),
    Texture("bmpaperture_tex", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "Aperture texture to use when bmpaperture_enable=1. The aperture is open where the texture is white."),
    Float("optical_vignetting", 0.0f),
    Bool("bmpaperture_affects_exposure", true),
    Bool("enable_thin_lens_equation", true),
    Int("rolling_shutter_mode", 0, kOne,
        nullptr,
        "enum=(0:Disabled;1:Top to bottom;2:Bottom to top;3:Left to right;4:Right to left)"),
    Float("rolling_shutter_duration", 200.0f, kOne, nullptr, "enable=(::use_moblur!=0, ::rolling_shutter_mode!=0)"),
    Float("exposure_value", 0.0f),
    String("scene_name", ""),
    TextureNoDefault("camera_shader_tex"),
};
}
// The name string is separate from the C++ identifier, so renaming one does not rename the other,
// and the compiler will not report a mismatch.
constinit const TypeDesc CameraPhysical{
    "CameraPhysical", 2007012401ull, {PluginCategory::Plugin, PluginCategory::Camera, PluginCategory::SceneSettings},
    rowsOf(kCameraPhysicalRows)};

namespace {
// Repeats the CameraPhysical rows up to enable_thin_lens_equation with the same names and
// defaults, but as its own copy, so a change to a common parameter has to be made in both tables.
// The differences matter: exposure is a Bool here, not a three-way Int, so there is no exposure
// value mode, and ISO has no enable condition. The rolling shutter, exposure_value, scene_name and
// camera_shader_tex rows are absent, and the last two rows exist only here.
constexpr ParamRow kCameraLensSystemRows[] = {
    Int("type", 0, kOne, nullptr, "enum=(0:Still;1:Movie;2:Video)"),
    Float("film_width", 36.0f),
    Float("focal_length", 40.0f),
    Float("zoom_factor", 1.0f),
    Float("distortion", 0.0f),
    Int("distortion_type", 0, kOne, nullptr, "enum=(0:Quadratic;1:Cubic;2:Lens file;3:Texture)"),
    Float("f_number", 8.0f),
    Float("lens_shift", 0.0f),
    Float("shutter_speed", 300.0f),
    Float("shutter_angle", 180.0f),
    Float("shutter_offset", 0.0f),
    Float("latency", 0.0f),
    Float("ISO", 200.0f),
    Bool("specify_focus", false),
    Float("focus_distance", 200.0f),
    Bool("targeted", true),
    Float("target_distance", 200.0f),
    Float("dof_display_threshold", 0.001f),
    Bool("exposure", true),
    Color("white_balance", {1.0f, 1.0f, 1.0f}),
    Float("vignetting", 1.0f),
    Bool("blades_enable", false),
    Int("blades_num", 5),
    Float("blades_rotation", 0.0f),
    Float("center_bias", 0.0f),
    Float("anisotropy", 0.0f),
    Bool("use_dof", false),
    Bool("use_moblur", false),
    Int("subdivs", 1),
    Bool("dont_affect_settings", false),
    String("lens_file", ""),
    Bool("specify_fov", false),
    Float("fov", 1.570796f),
    Float("horizontal_shift", 0.0f),
    Float("horizontal_offset", 0.0f),
    Float("vertical_offset", 0.0f),
    Texture("distortion_tex", {0.0f, 0.0f, 0.0f, 0.0f}),
    Bool("bmpaperture_enable", false),
    Int("bmpaperture_resolution", 512),
    Texture("bmpaperture_tex", {0.0f, 0.0f, 0.0f, 0.0f}),
    Float("optical_vignetting", 0.0f),
    Bool("bmpaperture_affects_exposure", true),
    Bool("enable_thin_lens_equation", true),
    String("lens_system_description_file", ""),
    Bool("chromatic_aberration", false),
};
}
// Has the same three categories as CameraPhysical, so the two differ in name, number and rows, not
// in kind.
constinit const TypeDesc CameraLensSystem{
    "CameraLensSystem", 2018053134ull,
    {PluginCategory::Plugin, PluginCategory::Camera, PluginCategory::SceneSettings},
    rowsOf(kCameraLensSystemRows)};

namespace {
// Defining a descriptor does not add it to the table; its address must also be listed here, and
// the compiler does not check for an omission. The entries follow the order of the definitions
// above, which makes a gap easy to spot. They are pointers, so the table refers to the same
// objects that other code reaches by name.
const TypeDesc *const kTypes[] = {
    &GeomPlane,
    &TexOpenVDB,
    &GeomBifrost,
    &CustomGlsl,
    &ColorMapperTest,
    &GeomScatterSpline,
    &GeomScatter,
    &CameraFilmTransform,
    &CameraDome,
    &CameraPhysical,
    &CameraLensSystem,
};
} // namespace

// Must come after kTypes, which it takes as an argument. constinit applies here too, so tableFile
// has to be usable in a constant expression.
constinit const TableFile kCameraScatterTypesFile = tableFile("CameraScatterTypes", kTypes);

} // namespace StubDesc::Scene
