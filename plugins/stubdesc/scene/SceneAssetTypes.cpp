/*
 * Describes plugins that bring in scene files, place decals, clip geometry or add fog, fades and
 * toon lines, as constant parameter tables. Most row arrays belong to one descriptor. Two are
 * first turned into named RowSpan objects because they are used twice: as the complete table of
 * one type and as a Block inside a larger one. Those spans have to be defined above the tables
 * that take their address. The descriptor addresses are finally collected in kTypes and wrapped
 * into a TableFile, and nothing is computed at run time.
 */
#include "scene/SceneAssetTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// These rows serve both ZunoScene and ZunoSceneAsset, so a change here alters two plugin types.
// The anim_ settings are enabled only while anim_override is 1. In the same way the matte
// settings, from mw_shadows to mw_matte_for_secondary_rays, depend on mw_matte_surface alone;
// mw_use is not part of their conditions. A single equals sign in a condition is a comparison, not
// an assignment. Values of -1 for objectID and mw_trace_depth lie outside the normal range of an
// ID or depth, so do not treat them as ordinary numbers.
constexpr ParamRow kZunoSceneRows[] = {
    String("filepath", "", kOne,
        nullptr,
        "fileAsset=(znscene), fileAssetNames=(Zuno Scene), fileAssetOp=(load), displayName=(File Path)"),
    Transform("transform", 1),
    Bool("use_transform", true),
    Bool("add_nodes", true),
    Bool("add_lights", true),
    Bool("anim_override", false),
    Float("anim_speed", 1.0f, kOne, nullptr, "enable=(::anim_override=1)"),
    Int("anim_type", 0, kOne, nullptr, "enum=(0:Loop;1:Once;2:Ping-Pong;3:Still), enable=(::anim_override=1)"),
    Float("anim_offset", 0.0f, kOne, nullptr, "enable=(::anim_override=1)"),
    Int("anim_start", 0, kOne, nullptr, "enable=(::anim_override=1)"),
    Int("anim_length", 0, kOne, nullptr, "enable=(::anim_override=1)"),
    Plugin("material_override", PluginCategory::Plugin),
    String("hidden_objects", "", kList),
    Int("hidden_objects_inclusive", 1),
    Bool("disable", false),
    Int("objectID", -1),
    Int("user_attributes_bin", 0),
    Plugin("object_properties", PluginCategory::ObjectProperties),
    Bool("mw_use", false),
    Bool("mw_use_irrad_map", true),
    Float("mw_generate_gi", 1.0f),
    Float("mw_receive_gi", 1.0f),
    Float("mw_generate_caustics", 1.0f),
    Float("mw_receive_caustics", 1.0f),
    Float("mw_alpha_contribution", 1.0f),
    Bool("mw_matte_surface", false),
    Bool("mw_shadows", false, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Bool("mw_affect_alpha", false, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Color("mw_shadow_tint_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Float("mw_shadow_brightness", 1.0f, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Float("mw_reflection_amount", 1.0f, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Float("mw_refraction_amount", 1.0f, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Float("mw_gi_amount", 1.0f, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Bool("mw_no_gi_on_other_mattes", true, kOne, nullptr, "enable=(::mw_matte_surface=1)"),
    Int("mw_matte_for_secondary_rays", 0, kOne,
        nullptr,
        "enum=(0:Disable;1:Without Projection Mapping;2:With Projection Mapping), "
        "enable=(::mw_matte_surface=1)"),
    Int("mw_gi_surface_id", 0),
    Float("mw_gi_quality_multiplier", 1.0f),
    Bool("mw_maya_background_shader_compatibility", false),
    Int("mw_trace_depth", -1),
    Plugin("mw_channels", PluginCategory::RenderChannel, kList),
    Bool("mw_generate_render_elements", true),
    Plugin("mw_reflection_exclude", PluginCategory::SceneObject, kList),
    Bool("mw_reflection_list_is_inclusive", false),
    Plugin("mw_refraction_exclude", PluginCategory::SceneObject, kList),
    Bool("mw_refraction_list_is_inclusive", false),
    Bool("mrs_use", false),
    Bool("mrs_camera_visibility", true),
    Bool("mrs_reflections_visibility", true),
    Bool("mrs_refractions_visibility", true),
    Bool("mrs_gi_visibility", true),
    Bool("mrs_shadows_visibility", true),
    Bool("mrs_shadows_receive", true),
    Float("mrs_visibility", 1.0f),
    Int("flip_axis", 0, kOne, nullptr, "enum=(0:As Is;1:Auto;2:Z-Up To Y-Up;3:Y-Up To Z-Up)"),
    Bool("use_overrides", false),
    String("override_snippet", "", kOne, "Runtime plugin parameter overrides. A string in znscene format."),
    String("override_filepath", "", kOne,
        "Runtime plugin parameter overrides. A path to an override file in znscene format."),
    Plugin("override_mtl_link", PluginCategory::Plugin),
    Plugin("channels", PluginCategory::RenderChannel, kList),
    Plugin("channels_raw", PluginCategory::RenderChannel, kList),
    Plugin("channels_diffuse", PluginCategory::RenderChannel, kList),
    Plugin("channels_specular", PluginCategory::RenderChannel, kList),
    Plugin("channels_full", PluginCategory::RenderChannel, kList),
    Bool("preload_assets", false),
    Bool("override_settings_options", false),
    Bool("override_render_elements", false),
    Plugin("parser", PluginCategory::SceneParser, kList),
    String("usd_root_path", ""),
    Int("apply_usd_meters_scale", 0),
};
// A named span is needed because Block takes a pointer. As a namespace-scope constant it has
// static storage, so its address is valid in a constant initialiser and for the life of the
// program.
constexpr RowSpan kZunoScene = rowsOf(kZunoSceneRows);

// color starts as mid grey and color_mult scales it by 0.1, which gives 0.05 per component.
// color_tex has no default, so readers must handle the case where nothing is connected.
constexpr ParamRow kVolumeFogRows[] = {
    Color("emission", {0.0f, 0.0f, 0.0f}),
    Color("color", {0.5f, 0.5f, 0.5f}),
    TextureNoDefault("color_tex"),
    Float("color_mult", 0.1f),
    Float("ior", 1.0f),
    Float("bias", 0.0f),
    Bool("closed_volume", false),
};
// Shared by VolumeFog, which uses it as its whole table, and VolumeScatterFog, which places it
// ahead of its own rows. A row added above appears in both, so check that its name does not clash
// with a row of the larger table.
constexpr RowSpan kVolumeFog = rowsOf(kVolumeFogRows);

// There is one row for each kind of value, with param_name beside them to say what the value is
// for. Row names such as bool and int are plain strings here, so their being C++ keywords does no
// harm. The acolor default is opaque black, since its fourth component, alpha, is 1.
constexpr ParamRow kPluginParameterStoreRows[] = {
    String("param_name", ""),
    Bool("bool", false),
    Int("int", 0),
    Float("float", 0.0f),
    Double("double", 0.0),
    Color("color", {0.0f, 0.0f, 0.0f}),
    AColor("acolor", {0.0f, 0.0f, 0.0f, 1.0f}),
    Plugin("object", PluginCategory::Plugin),
};
}
// Both category entries are Plugin, so the descriptor declares nothing narrower. Code that looks
// for types by a specific category will not find this one and has to go by name or number.
constinit const TypeDesc PluginParameterStore{
    "PluginParameterStore", 20171002ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kPluginParameterStoreRows)};

namespace {
// Block puts the full ZunoScene table in front, which saves repeating those rows and keeps both
// types in step. The rows below it exist only on the asset type. asset_type is a plain Int whose
// meanings are given in the help text and not as an enum hint, so a value of 2, texture, is
// offered without a label list. Definitions and overrides are separate lists of lists that
// correspond to each other, so a change to one has to keep the other matching.
constexpr ParamRow kZunoSceneAssetRows[] = {
    Block(&kZunoScene),
    String("asset_name", ""),
    Plugin("asset_plugins", PluginCategory::Plugin, kList),
    Int("asset_type", 0, kOne,
        "Determines the type of asset (0 = geometry, 1 = material, 2 = texture, 3 = node, 4 = znmat)"),
    Generic("asset_param_definition", kListType, kList,
        "List each modifiable parameter of this asset as a key/value string list"),
    Generic("asset_param_override", kListType, kList,
        "List each parameter which whould be used as override for the corresponding modifiable parameter "
        "definition"),
};
}
constinit const TypeDesc ZunoSceneAsset{
    "ZunoSceneAsset", 20170926ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kZunoSceneAssetRows)};

// kZunoScene is already a RowSpan, so it is passed as it is instead of through rowsOf. The
// descriptor and the Block in kZunoSceneAssetRows thus refer to the same row array.
constinit const TypeDesc ZunoScene{
    "ZunoScene", 604446739ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    kZunoScene};

namespace {
// map_channel_name wins over map_channel when it is not empty; with the defaults it is empty, so
// channel 1 is used. flip_axis shares its name with a row of the scene table but not its meanings:
// 1 is Automatic here and Auto there, while 2 is Z up here and Z-Up To Y-Up there, and 0 means
// None here but As Is there. The two gizmo matrices are declared without a default of their own.
constexpr ParamRow kGeomKnitraRows[] = {
    Plugin("source_mesh", PluginCategory::AnyPlugin),
    Plugin("ref_nodes", PluginCategory::SceneObject, kList),
    Float("obj_scale", 1.0f),
    Float("rep_u", 1.0f),
    Float("rep_v", 1.0f),
    Bool("flip_u", false),
    Bool("flip_v", false),
    Float("height", -1.0f),
    Float("rotation", 0.0f),
    Float("offset_u", 0.0f),
    Float("offset_v", 0.0f),
    Float("height_offset", 0.0f),
    Float("random_offset_u", 0.0f),
    Float("random_offset_v", 0.0f),
    Float("cropbox_x", 0.0f),
    Float("cropbox_y", 0.0f),
    Float("cropbox_z", 0.0f),
    Vector("gizmo_center", {0.0f, 0.0f, 0.0f}),
    Matrix("gizmo_rotate"),
    Matrix("gizmo_scale"),
    Int("map_channel", 1),
    String("map_channel_name", "", kOne, "Mapping channel name. Overrides \"map_channel\" if not empty."),
    Bool("use_mesh_uvw_mapping", false),
    Bool("use_mesh_ids", true),
    Bool("use_rotation_step", false),
    Float("random_rotation", 0.0f),
    Int("flip_axis", 1, kOne, nullptr, "enum=(0:None;1:Automatic;2:Z up;3:Y up)"),
};
}
constinit const TypeDesc GeomKnitra{
    "GeomKnitra", 2020101604ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomKnitraRows)};

namespace {
// The switch is phrased in the negative: leaving it at false means the settings may be affected.
// Keep the polarity in mind when connecting it to a user interface.
constexpr ParamRow kSettingsDecalRows[] = {
    Bool("dont_affect_settings", false),
};
}
constinit const TypeDesc SettingsDecal{
    "SettingsDecal", 148601036ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsDecalRows)};

namespace {
// exclusion_mode is true to include the listed nodes and false to exclude them, the reverse of the
// row of the same name in kZunoClipperRows. Both tables default to excluding, which is why one
// default is false and the other true. Most rows are enabled by enabled, but transform and
// material are not. fade_angle names two conditions: with enabled true and fade_on 0 the second
// fails, so the row is off. orig_bump_amount likewise needs decal_only_bump to be 0.
constexpr ParamRow kZunoDecalRows[] = {
    Plugin("exclusion_nodes", PluginCategory::SceneObject, kList, nullptr, "enable=(::enabled!=0)"),
    Bool("exclusion_mode", false, kOne,
        "true to include the nodes listed, false to exclude the nodes listed.",
        "enable=(::enabled!=0)"),
    Bool("enabled", true),
    Transform("transform", 1),
    Plugin("material", PluginCategory::Material),
    Float("width", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("length", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("height", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("height_offset", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Plugin("mask", PluginCategory::ColorTexture, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("normal_angle", 90.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("z_order", 1, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("fade_on", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("fade_angle", 90.0f, kOne, nullptr, "enable=(::enabled!=0, ::fade_on!=0)"),
    Bool("project_on_back", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Plugin("displacement_tex_color", PluginCategory::ColorTexture, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("displacement_ignore_original", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("override_user_attributes", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("decal_only_bump", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("orig_bump_amount", 1.0f, kOne, nullptr, "enable=(::enabled!=0,::decal_only_bump=0)"),
    Float("bend", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("nsamples", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    String("user_attributes", "", kOne,
        "A list of user defined attributes in the form \"attrName1=value1;attrName2=value2\" where values "
        "are usually numbers, strings or R,G,B triplets",
        "enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    String("scene_name", "", kList, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc ZunoDecal{
    "ZunoDecal", 148602045ull, {PluginCategory::Plugin, PluginCategory::SceneObject},
    rowsOf(kZunoDecalRows)};

namespace {
// With exclusion_mode true, the default, the listed nodes are left out, so an empty list leaves
// out none. Copying the value from a ZunoDecal would turn the selection round. material_id has a
// default of 1 but goes with set_material_id, which is off. invert_inside is a two-way choice that
// starts at 1, the scene minus the mesh, and not at 0, the intersection.
constexpr ParamRow kZunoClipperRows[] = {
    Bool("enabled", true),
    Bool("affect_light", true),
    Bool("only_camera_rays", false),
    Bool("clip_lights", true),
    Bool("fill_cavities", false),
    Bool("use_obj_mtl", false),
    Bool("set_material_id", false),
    Int("material_id", 1),
    Plugin("exclusion_nodes", PluginCategory::SceneObject, kList),
    Bool("exclusion_mode", true, kOne, "false to include the nodes listed, true to exclude the nodes listed."),
    Transform("transform", 1),
    Plugin("material", PluginCategory::Material),
    Int("object_id", 0),
    Plugin("clip_mesh", PluginCategory::SceneObject),
    Int("invert_inside", 1, kOne, nullptr, "enum=(0:Intersection;1:Substraction (scene-mesh))"),
};
}
// This type is listed under three categories besides Plugin, so searches for scene objects,
// geometry sources or scene settings can all return it, and code that merges such results has to
// expect the same type more than once. Its number is above 4294967295, so it must be kept in a
// 64-bit type; a 32-bit field would cut it off.
constinit const TypeDesc ZunoClipper{
    "ZunoClipper", 201406091543ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::GeometrySource, PluginCategory::SceneSettings},
    rowsOf(kZunoClipperRows)};

namespace {
// The lights list belongs to a single gizmo. It matters together with light_mode in
// kEnvironmentFogRows, whose choices either use these lists, replace them, intersect with them or
// add to them. A fade_out_radius of 0 leaves no distance for the fog to fade over.
constexpr ParamRow kEnvFogMeshGizmoRows[] = {
    Transform("transform", 1),
    Plugin("geometry", PluginCategory::GeometrySource),
    Plugin("lights", PluginCategory::Light, kList),
    Float("fade_out_radius", 0.0f, kOne, "Distance over which the fog fades out towards the gizmo surface"),
};
}
constinit const TypeDesc EnvFogMeshGizmo{
    "EnvFogMeshGizmo", 2010030102ull, {PluginCategory::Plugin, PluginCategory::SceneObject},
    rowsOf(kEnvFogMeshGizmoRows)};

namespace {
// The conditions on lights show that a comma means "and": no value equals both 0 and 1, so with
// "or" the row would be enabled in every mode. At the default light_mode 1 the second condition
// fails and the list is off; at 2 both hold. scale passes 3 where other rows pass kOne or kList,
// so it holds three numbers, with 1.0 as the default. Colours are paired with TextureNoDefault and
// single numbers with TextureFloatNoDefault; a new pair should follow that and carry both override
// hints.
constexpr ParamRow kEnvironmentFogRows[] = {
    Bool("enabled", true),
    Plugin("gizmos", PluginCategory::FogGizmo, kList),
    Color("color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "overridenBy=(color_tex)"),
    TextureNoDefault("color_tex", kOne, nullptr, "overrides=(color)"),
    Float("color_mult", 1.0f),
    Color("emission", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "overridenBy=(emission_tex)"),
    TextureNoDefault("emission_tex", kOne, nullptr, "overrides=(emission)"),
    Float("emission_mult", 1.0f, kOne, nullptr, "overridenBy=(emission_mult_tex)"),
    TextureFloatNoDefault("emission_mult_tex", kOne, nullptr, "overrides=(emission_mult)"),
    Float("distance", 10.0f),
    Float("density", 1.0f, kOne, nullptr, "overridenBy=(density_tex)"),
    TextureFloatNoDefault("density_tex", kOne, nullptr, "overrides=(density)"),
    Bool("opacity_mode", false),
    Color("transparency", {0.375f, 0.375f, 0.375f}, kOne, nullptr, "overridenBy=(transparency_tex)"),
    TextureNoDefault("transparency_tex", kOne, nullptr, "overrides=(transparency)"),
    Float("phase_function", 0.0f),
    Int("subdivs", 8),
    Bool("use_height", true),
    Float("height", 100.0f),
    Bool("yup", false),
    Bool("solid_mode", false),
    Float("solid_threshold", 0.5f),
    Bool("jitter", false),
    Float("shadow_opacity", 1.0f),
    Float("scale", 1.0f, 3),
    Bool("deep_output", false),
    Float("ior", 1.0f),
    Int("fade_out_mode", 0, kOne, nullptr, "enum=(0:Multiply by density;1:Add density to falloff)"),
    Float("fade_out_radius", 0.0f),
    Bool("per_object_fade_out_radius", false),
    Bool("scatter_gi", false),
    Int("scatter_bounces", 8),
    Bool("simplify_gi", false),
    Float("step_size", 1.0f),
    Int("max_steps", 1000),
    Int("tex_samples", 4),
    Float("cutoff_threshold", 0.001f),
    Int("light_mode", 1, kOne,
        nullptr,
        "enum=(0:No lights;1:Use per-gizmo lights;2:Override per-gizmo lights;3:Intersect with per-gizmo "
        "lights;4:Add to per-gizmo lights)"),
    Plugin("lights", PluginCategory::Light, kList, nullptr, "enable=(::light_mode!=0,::light_mode!=1)"),
    Bool("use_shade_instance", false),
    Bool("use_shade_data", true, kOne,
        "The light mode will be ignored if this is true and the shader is not global!"),
    Bool("affect_background", false),
    Bool("affect_reflections", true),
    Bool("affect_refractions", true),
    Bool("affect_shadows", true),
    Bool("affect_gi", true),
    Bool("affect_camera", true),
    Bool("affect_alpha", true),
};
}
constinit const TypeDesc EnvironmentFog{
    "EnvironmentFog", 2010030101ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kEnvironmentFogRows)};

namespace {
// Wraps a single volume and adds a list of render channels to it. The type is itself a
// VolumeShader, so it can stand wherever its base volume could.
constexpr ParamRow kVolumeChannelsRows[] = {
    Plugin("base_volume", PluginCategory::VolumeShader),
    Plugin("channels", PluginCategory::RenderChannel, kList),
};
}
constinit const TypeDesc VolumeChannels{
    "VolumeChannels", 2015021356ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kVolumeChannelsRows)};

namespace {
// Combines several volumes into one parameter value. This is useful where a row takes a single
// volume, such as base_volume in kVolumeChannelsRows, which has no kList.
constexpr ParamRow kVolumeMultiRows[] = {
    Plugin("volumes", PluginCategory::VolumeShader, kList),
};
}
// The type carries the same VolumeShader category that its volumes row asks for, so by category
// one VolumeMulti can hold another. Code that walks the list should be ready for nesting.
constinit const TypeDesc VolumeMulti{
    "VolumeMulti", 2006052201ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kVolumeMultiRows)};

namespace {
// One table covers all three shapes, so radius is present for a box or cylinder as well. The
// cylinder's height runs along the Y axis of the gizmo, and transform is what turns it to another
// direction in the scene.
constexpr ParamRow kSphereFadeGizmoRows[] = {
    Transform("transform", 1),
    Float("radius", 1.0f),
    Bool("invert", false),
    Int("shape", 0, kOne,
        "Determines the shape of the gizmo (0 - Sphere, 1 - Box, 2 - Cylinder with the Y-axis as height)"),
};
}
constinit const TypeDesc SphereFadeGizmo{
    "SphereFadeGizmo", 201004021ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kSphereFadeGizmoRows)};

namespace {
// The gizmos are a list, so several regions can share one empty_color and one falloff. Settings
// that must differ between regions belong in the gizmo's own table, as radius and invert do.
constexpr ParamRow kSphereFadeRows[] = {
    Plugin("gizmos", PluginCategory::SphereGizmo, kList),
    Color("empty_color", {0.5f, 0.5f, 0.5f}),
    Bool("affect_alpha", false),
    Float("falloff", 0.2f),
};
}
// SphereFade is both a settings plugin and a volume shader. Dropping either category would hide it
// from the code that searches by that category, even though its parameters would stay the same.
constinit const TypeDesc SphereFade{
    "SphereFade", 201004020ull, {PluginCategory::Plugin, PluginCategory::SceneSettings, PluginCategory::VolumeShader},
    rowsOf(kSphereFadeRows)};

namespace {
// A depth or angular curve is spread over three lists, positions, interpolations and values, that
// describe the same points and have to be changed together; an external curve replaces all three.
// excludeType inverts the list: with the default false and an empty list the effect applies to all
// objects, while true with an empty list leaves none. widthType sets the unit of the widths, so
// the default 1.5 is pixels and becomes 1.5 world units when the type is 1.
constexpr ParamRow kVolumeZunoToonRows[] = {
    Bool("toonChannelsOnly", false),
    Int("widthType", 0, kOne, nullptr, "enum=(0:Pixels;1:World)"),
    Color("lineColor", {0.0f, 0.0f, 0.0f}),
    TextureNoDefault("lineColor_tex"),
    Float("lineWidth", 1.5f),
    TextureFloatNoDefault("lineWidth_tex"),
    Bool("innerLineControl", true),
    Color("lineColorInner", {0.0f, 0.0f, 0.0f}),
    TextureNoDefault("lineColorInner_tex"),
    Float("lineWidthInner", 1.5f),
    TextureFloatNoDefault("lineWidthInner_tex"),
    Float("opacity", 1.0f),
    TextureFloatNoDefault("opacity_tex"),
    Float("outerOverlapThreshold", 0.0f),
    Bool("compensateExposure", false),
    Bool("materialEdges", false),
    Bool("hideInnerEdges", false),
    Float("normalThreshold", 0.7f),
    Float("overlapThreshold", 0.95f),
    Bool("doSecondaryRays", false),
    Float("traceBias", 0.2f),
    TextureFloatNoDefault("distortion_tex"),
    Plugin("excludeList", PluginCategory::Plugin, kList),
    Bool("excludeType", false, kOne,
        "True : apply toon effect only to objects in excludeList; false : apply toon effect to all objects "
        "out of excludeList."),
    Bool("depthCurveOn", false),
    Float("minDepth", 0.001f),
    Float("maxDepth", 10000.0f),
    Float("depthCurvePositions", 0.0f, kList),
    Int("depthCurveInterpolations", 0, kList),
    Plugin("depthCurveValues", PluginCategory::FloatTexture, kList),
    Plugin("depthCurveExternal", PluginCategory::EXT_REMAP_FLOAT_TO_FLOAT, kOne,
        "If this parameter is set, it will be used instead of depthCurvePositions, depthCurveInterpolations "
        "and depthCurveValues to provide an external curve for controlling the line width based on depth."),
    Bool("angularCurveOn", false),
    Float("angularCurvePositions", 0.0f, kList),
    Int("angularCurveInterpolations", 0, kList),
    Plugin("angularCurveValues", PluginCategory::FloatTexture, kList),
    Plugin("angularCurveExternal", PluginCategory::EXT_REMAP_FLOAT_TO_FLOAT, kOne,
        "If this parameter is set, it will be used instead of angularCurvePositions, "
        "angularCurveInterpolations and angularCurveValues to provide an external curve for controlling the "
        "line width based on the angle."),
    Int("compatibilityMode", 0, kOne, nullptr, "enum=(0:Zuno 3;1:Zuno Next)"),
    Int("toonMaterialOnly", 0),
};
}
constinit const TypeDesc VolumeZunoToon{
    "VolumeZunoToon", 2010112401ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kVolumeZunoToonRows)};

namespace {
// The shared fog rows come first and the seven rows below follow, which makes 14 parameters in
// all. The thickness default of 1e18 stands for a layer that is practically endless, so finite fog
// needs an explicit value. scatter_coeff starts at 0.
constexpr ParamRow kVolumeScatterFogRows[] = {
    Block(&kVolumeFog),
    Int("subdivs", 8),
    Float("thickness", 1e+18f),
    Float("light_mult", 1.0f),
    Float("scatter_coeff", 0.0f),
    Float("scatter_direction", 1.0f),
    Int("scatter_levels", 1),
    Bool("environment_fog", false),
};
}
constinit const TypeDesc VolumeScatterFog{
    "VolumeScatterFog", 2007010201ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kVolumeScatterFogRows)};

// It may come after VolumeScatterFog because that type refers to the kVolumeFog rows and not to
// this descriptor. Moving the kVolumeFog definition down here, however, would break the Block
// above.
constinit const TypeDesc VolumeFog{
    "VolumeFog", 2005072420ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    kVolumeFog};

namespace {
// color_set_name has a null default where other String rows have a real string, possibly empty.
// Code that reads defaults must test for null before treating the value as a C string, since
// passing null to functions such as strlen is undefined behaviour.
constexpr ParamRow kSettingsVertexBakerRows[] = {
    Plugin("objects", PluginCategory::AnyPlugin, kList),
    String("color_set_name", nullptr),
    Int("bake_rgb_color", 1),
    Int("bake_alpha", 1),
};
}
// This number, like that of ZunoClipper, does not fit in 32 bits. The ull suffix states the wide
// type openly, and any copy of the number needs the same width.
constinit const TypeDesc SettingsVertexBaker{
    "SettingsVertexBaker", 20111124000ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsVertexBakerRows)};

namespace {
// The entries stand in the order of the definitions above. The shared spans kZunoScene and
// kVolumeFog are not listed, because they are only row tables; the types built on them appear here
// under their own descriptors.
const TypeDesc *const kTypes[] = {
    &PluginParameterStore,
    &ZunoSceneAsset,
    &ZunoScene,
    &GeomKnitra,
    &SettingsDecal,
    &ZunoDecal,
    &ZunoClipper,
    &EnvFogMeshGizmo,
    &EnvironmentFog,
    &VolumeChannels,
    &VolumeMulti,
    &SphereFadeGizmo,
    &SphereFade,
    &VolumeZunoToon,
    &VolumeScatterFog,
    &VolumeFog,
    &SettingsVertexBaker,
};
} // namespace

// The only way from this file to the whole group is through this object, since kTypes has internal
// linkage. The array must stay at namespace scope so that its contents last as long as the table
// built from it.
constinit const TableFile kSceneAssetTypesFile = tableFile("SceneAssetTypes", kTypes);

} // namespace StubDesc::Scene
