/*
 * Describes the parameters of the instancing plugins, the extra-channel type and the object
 * properties as constant tables, with no functions of its own. Each plugin has an array of rows
 * giving name, default, one-or-list arity, help text and UI hints, and a TypeDesc joins that array
 * to the plugin's name, number and categories. Rows that several plugins share sit in a RowSpan,
 * which the tables pull in by address through Block. The TypeDesc addresses are then collected in
 * kTypes and handed out as one TableFile, so a type reaches users of that table only if it is
 * listed there.
 */
#include "scene/InstancerTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Eight colour lists followed by eight float lists. Each default is the value for a list
// parameter's element, and colors is the one row that starts at white instead of black or zero.
constexpr ParamRow kPerParticleRows[] = {
    Color("acceleration_pp", {0.0f, 0.0f, 0.0f}, kList),
    Color("colors", {1.0f, 1.0f, 1.0f}, kList),
    Color("emission_pp", {0.0f, 0.0f, 0.0f}, kList),
    Color("user_color_pp_1", {0.0f, 0.0f, 0.0f}, kList),
    Color("user_color_pp_2", {0.0f, 0.0f, 0.0f}, kList),
    Color("user_color_pp_3", {0.0f, 0.0f, 0.0f}, kList),
    Color("user_color_pp_4", {0.0f, 0.0f, 0.0f}, kList),
    Color("user_color_pp_5", {0.0f, 0.0f, 0.0f}, kList),
    Float("age_pp", 0.0f, kList),
    Float("lifespan_pp", 0.0f, kList),
    Float("opacity_pp", 0.0f, kList),
    Float("user_float_pp_1", 0.0f, kList),
    Float("user_float_pp_2", 0.0f, kList),
    Float("user_float_pp_3", 0.0f, kList),
    Float("user_float_pp_4", 0.0f, kList),
    Float("user_float_pp_5", 0.0f, kList),
};
}
// Placed outside the unnamed namespace because the header declares it extern. That earlier
// declaration gives this constexpr object external linkage; without it, a namespace-scope constant
// would be private to this source file and other tables could not link to it.
constexpr RowSpan kPerParticle = rowsOf(kPerParticleRows);

namespace {
// Rows that Instancer and Instancer2 have in common, so a change here alters both plugins. The
// instances list is one longer than the instance count: two instances give three elements, the
// time first and then one list per instance.
constexpr ParamRow kInstancerCommonRows[] = {
    Generic("instances", kListType, kOne,
        "A list of N+1 elements where N is the number of instances; the first element is a time value, the "
        "rest are lists with elements: particle id, transform, velocity transform, hasInstanceTime, "
        "instanceTime, additional_params_flags, additional_param_1, ..., additional_param_N, visibility, "
        "node, node, node, ..."),
    Plugin("instances_material_override", PluginCategory::Plugin),
    Int("nsamples", 0),
    Bool("visible", true),
    Bool("shading_needs_ids", false),
    Bool("use_additional_params", false),
    Bool("use_visibility", false),
    Bool("use_direct_velocity", false),
    Int("render_ids_gen_mode", 0, kOne,
        nullptr,
        "enum=(0:Same as source Node;1:Same for all instances;2:Different for all instances)"),
    Plugin("extra_channels", PluginCategory::Plugin, kList),
};
constexpr RowSpan kInstancerCommon = rowsOf(kInstancerCommonRows);

// One channel carries its data in one of several typed lists, data_raw to data_string, beside the
// fields that describe it. The flags combine as bits, so 0x3 means an id channel whose data is
// also interpolated. The name, structure_type and data_string rows default to a null string, not
// to an empty one as the String rows of the geometry instancers do.
constexpr ParamRow kExtChannelRows[] = {
    Int("id", 0),
    String("name", nullptr),
    Int("component_type", 0),
    Int("num_components", 0),
    String("structure_type", nullptr),
    Int("flags", 0, kOne, "Bit mask: 0x1 an id channel, 0x2 data to be interpolated"),
    Int("data_raw", 0, kList),
    Int("data_int", 0, kList),
    Float("data_float", 0.0f, kList),
    Double("data_double", 0.0, kList),
    Vector("data_vector", {0.0f, 0.0f, 0.0f}, kList),
    Color("data_color", {0.0f, 0.0f, 0.0f}, kList),
    AColor("data_acolor", {0.0f, 0.0f, 0.0f, 1.0f}, kList),
    Matrix("data_matrix", kIdentityMatrix, kList),
    Transform("data_transform", 0, kIdentityTransform, kList),
    String("data_string", nullptr, kList),
};
}
// The constinit keyword makes the build fail if this object would need run-time initialization, so
// it is ready before any dynamic initializer runs. It does not imply const, which is why both are
// written.
constinit const TypeDesc ExtChannel{
    "ExtChannel", 2021110511ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kExtChannelRows)};

namespace {
// Expands to 27 parameters: 16 per-particle rows, 10 common rows and use_time_instancing. Only the
// default of that last row, 1 here and 0 in Instancer, separates the two parameter sets.
constexpr ParamRow kInstancer2Rows[] = {
    Block(&kPerParticle),
    Block(&kInstancerCommon),
    Int("use_time_instancing", 1),
};
}
// Listed as a GeometrySource, whereas Instancer is a SceneObject. The categories are therefore a
// second difference between the two types, and merging their tables would lose both.
constinit const TypeDesc Instancer2{
    "Instancer2", 2012150649ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kInstancer2Rows)};

namespace {
constexpr ParamRow kInstancerRows[] = {
    Block(&kPerParticle),
    Block(&kInstancerCommon),
    Int("use_time_instancing", 0),
};
}
constinit const TypeDesc Instancer{
    "Instancer", 2008071602ull, {PluginCategory::Plugin, PluginCategory::SceneObject},
    rowsOf(kInstancerRows)};

namespace {
// The parameter is a single value whose type is a list, hence kListType together with kOne. The
// list itself is expected to hold exactly one plugin.
constexpr ParamRow kPluginAtTimeRows[] = {
    Generic("plugin", kListType, kOne, "A list of a single item, the plugin instance"),
};
}
constinit const TypeDesc PluginAtTime{
    "PluginAtTime", 2022300318ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kPluginAtTimeRows)};

namespace {
// Placement can be given as transforms_vector or transforms. In the vector form four entries make
// one instance, so 12 vectors describe three instances. The options use_source_transform and
// flip_axis are integers because they have more than two states; their defaults of 1 mean On and
// Auto.
constexpr ParamRow kGeomInstancerRows[] = {
    Bool("use_rayserver", false),
    Generic("sources", kListType, kList),
    Plugin("instances_generator", PluginCategory::InstancesGenerator),
    Int("use_source_transform", 1, kOne, nullptr, "enum=(0:Off;1:On;2:Lights only)"),
    String("file", "", kOne,
        nullptr,
        "fileAsset=(znscene), fileAssetNames=(Zuno Scene), fileAssetOp=(load), displayName=(File Path), "
        "gpuSupport=(full)"),
    Vector("transforms_vector", {0.0f, 0.0f, 0.0f}, kList,
        "Every four vectors make one instance transform: the three columns of the matrix followed by the "
        "offset"),
    Transform("transforms", 1, kIdentityTransform, kList),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    String("exclude_list", "", kList),
    Int("exclude_list_inclusive", 0),
    Int("flip_axis", 1, kOne, nullptr, "enum=(0:As Is;1:Auto;2:Z-Up To Y-Up;3:Y-Up To Z-Up)"),
    Generic("shaders", kListType, kList),
    Generic("trimmers", kListType, kList),
    Generic("shaders_match", kListType, kList),
    Int("shaders_match_indexes", -1, kList),
    String("shaders_match_file", ""),
    Generic("map_channels", kListType, kList),
    Plugin("extra_channels", PluginCategory::Plugin, kList),
    Generic("object_properties", kListType, kList),
    Generic("user_attributes", kListType, kList),
    String("light_color_override", ""),
    String("light_intensity_override", ""),
    Int("instance_ids", -1, kList),
};
}
constinit const TypeDesc GeomInstancer{
    "GeomInstancer", 2022071814ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomInstancerRows)};

namespace {
// Repeats the file, transform, exclude-list and axis rows of GeomInstancer with the same defaults,
// so keep the two in step when editing either. The rest is typed more tightly: shaders is a list
// of Material plugins, not a generic list, object_properties is a single plugin, and shaders and
// map_channels each gain a row of integer indexes defaulting to -1.
constexpr ParamRow kGeomRayserverInstancerRows[] = {
    Plugin("source_geometry", PluginCategory::Plugin, kList),
    String("file", "", kOne,
        nullptr,
        "fileAsset=(znscene), fileAssetNames=(Zuno Scene), fileAssetOp=(load), displayName=(File Path), "
        "gpuSupport=(full)"),
    Vector("transforms_vector", {0.0f, 0.0f, 0.0f}, kList,
        "Every four vectors make one instance transform: the three columns of the matrix followed by the "
        "offset"),
    Transform("transforms", 1, kIdentityTransform, kList),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    String("exclude_list", "", kList),
    Int("exclude_list_inclusive", 0),
    Int("flip_axis", 1, kOne, nullptr, "enum=(0:As Is;1:Auto;2:Z-Up To Y-Up;3:Y-Up To Z-Up)"),
    Plugin("shaders", PluginCategory::Material, kList),
    Int("shader_indexes", -1, kList),
    Generic("shaders_match", kListType, kList),
    Int("shaders_match_indexes", -1, kList),
    String("shaders_match_file", ""),
    Plugin("map_channels", PluginCategory::InstanceMapChannels, kList),
    Int("map_channel_indexes", -1, kList),
    Plugin("object_properties", PluginCategory::ObjectProperties),
    Int("user_attributes_bin", 0, kList),
};
}
constinit const TypeDesc GeomRayserverInstancer{
    "GeomRayserverInstancer", 2019050218ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomRayserverInstancerRows)};

namespace {
constexpr ParamRow kGeomLocalRayserverRows[] = {
    Plugin("source_geometry", PluginCategory::Plugin, kList),
};
}
constinit const TypeDesc GeomLocalRayserver{
    "GeomLocalRayserver", 2014090656ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomLocalRayserverRows)};

namespace {
// Nine rows, from shadows to matte_for_secondary_rays, carry a hint that enables them only while
// matte_surface is 1. The hints refer to that parameter by its text, so renaming it means changing
// all nine strings, and the compiler will not notice a missed one.
constexpr ParamRow kZunoObjectPropertiesRows[] = {
    Bool("render_stats_use", false),
    Bool("wrapper_use", false),
    Bool("camera_visibility", true),
    Bool("reflections_visibility", true),
    Bool("refractions_visibility", true),
    Bool("gi_visibility", true),
    Bool("shadows_visibility", true),
    Bool("shadows_receive", true),
    Float("visibility", 1.0f),
    Bool("use_irrad_map", true),
    Float("generate_gi", 1.0f),
    Float("receive_gi", 1.0f),
    Float("generate_caustics", 1.0f),
    Float("receive_caustics", 1.0f),
    Float("alpha_contribution", 1.0f),
    Bool("matte_surface", false),
    Bool("shadows", false, kOne, nullptr, "enable=(::matte_surface=1)"),
    Bool("affect_alpha", false, kOne, nullptr, "enable=(::matte_surface=1)"),
    Color("shadow_tint_color", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::matte_surface=1)"),
    Float("shadow_brightness", 1.0f, kOne, nullptr, "enable=(::matte_surface=1)"),
    Float("reflection_amount", 1.0f, kOne, nullptr, "enable=(::matte_surface=1)"),
    Float("refraction_amount", 1.0f, kOne, nullptr, "enable=(::matte_surface=1)"),
    Float("gi_amount", 1.0f, kOne, nullptr, "enable=(::matte_surface=1)"),
    Bool("no_gi_on_other_mattes", true, kOne, nullptr, "enable=(::matte_surface=1)"),
    Int("matte_for_secondary_rays", 0, kOne,
        nullptr,
        "enum=(0:Disable;1:Without Projection Mapping;2:With Projection Mapping), enable=(::matte_surface=1)"),
    Int("gi_surface_id", 0),
    Float("gi_quality_multiplier", 1.0f),
    Bool("maya_background_shader_compatibility", false),
    TextureFloat("alpha_contribution_tex", 1.0f),
    TextureFloat("shadow_brightness_tex", 1.0f),
    Texture("reflection_filter_tex", {1.0f, 1.0f, 1.0f, 1.0f}),
    Int("trace_depth", -1),
    Plugin("channels", PluginCategory::RenderChannel, kList),
    Bool("generate_render_elements", true),
    Plugin("reflection_exclude", PluginCategory::SceneObject, kList, nullptr, "attributes=(objectSet)"),
    Bool("reflection_list_is_inclusive", false),
    Plugin("refraction_exclude", PluginCategory::SceneObject, kList, nullptr, "attributes=(objectSet)"),
    Bool("refraction_list_is_inclusive", false),
};
}
// Both category entries are Plugin, so the description names no narrower category, as is also the
// case for ExtChannel and PluginAtTime.
constinit const TypeDesc ZunoObjectProperties{
    "ZunoObjectProperties", 2019021701ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kZunoObjectPropertiesRows)};

namespace {
// The order matches the declarations in the header and is the order the table exposes. A new type
// needs a definition above, an extern declaration in the header and an entry here.
const TypeDesc *const kTypes[] = {
    &ExtChannel,
    &Instancer2,
    &Instancer,
    &PluginAtTime,
    &GeomInstancer,
    &GeomRayserverInstancer,
    &GeomLocalRayserver,
    &ZunoObjectProperties,
};
} // namespace

constinit const TableFile kInstancerTypesFile = tableFile("InstancerTypes", kTypes);

} // namespace StubDesc::Scene
