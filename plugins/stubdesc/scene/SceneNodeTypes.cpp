/*
 * Builds constant descriptor tables for three plugin types and gathers them under one `TableFile`.
 * Data flows one way: a row array feeds `rowsOf`, the result goes into a `TypeDesc`, its address
 * goes into `kTypes`, and `tableFile` wraps that list under a name. The row arrays and `kTypes`
 * stay private to this source file, while the descriptors get external linkage from the `extern`
 * declarations in the included header.
 */
#include "scene/SceneNodeTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Arguments are positional: after the default and the `kOne` or `kList` marker come help text,
// then the metadata string, so rows with metadata but no help pass `nullptr` to hold the slot. An
// `enum` default is one of the listed numbers, as in `data_format` 3 for 32 bit float. Resolutions
// are exponents: the default 8 gives 2^8 = 256, and the maximum 16 gives 65536.
constexpr ParamRow kSettingsPtexBakerRows[] = {
    Plugin("objects", PluginCategory::SceneObject, kList),
    String("texture_name", nullptr, kOne,
        nullptr,
        "fileAsset=(ptx;znmesh), fileAssetNames=(Ptex;Zuno Mesh), fileAssetOp=(save)"),
    Bool("world_space_res", true),
    Int("res_u", 8, kOne,
        "The resolution in the U direction in texture space is 2 ^ res_u.",
        "minValue=(1), maxValue=(16)"),
    Int("res_v", 8, kOne,
        "The resolution in the V direction in texture space is 2 ^ res_v.",
        "minValue=(1), maxValue=(16)"),
    Float("length_u", 10.0f, kOne, "The size of one texel/point in world units."),
    Float("length_v", 10.0f, kOne, "The size of one texel/point in world units."),
    Bool("camera_independent_shading", false),
    Int("samplers_per_texel", 1, kOne,
        "The number of samples shaded for each texel will be the square of this number."),
    Float("surface_offset", 0.001f),
    Int("visibility_test_rays", 32),
    Float("visibility_test_ray_max_length_factor", 16.0f),
    Float("resolution_multiplier", 1.0f),
    Bool("force_quads", true),
    Bool("generate_mipmaps", true),
    Bool("multichannel_file", true),
    Int("border_mode_u", 0, kOne, nullptr, "enum=(0:Clamp;1:Black;2:Periodic)"),
    Int("border_mode_v", 0, kOne, nullptr, "enum=(0:Clamp;1:Black;2:Periodic)"),
    Int("data_format", 3, kOne, nullptr, "enum=(0:8 bit int;1:16 bit int;2:16 bit float;3:32 bit float)"),
    Int("projection_baking", 0, kOne, nullptr, "enum=(0:Disabled;1:Enabled)"),
    Int("mode", 0, kOne,
        nullptr,
        "enum=(0:Outside geometry;1:Inside geometry;2:Outside first, then inside;3:Inside first, then "
        "outside;4:Closest)"),
    Int("normal", 0, kOne, nullptr, "enum=(0:Smooth normal;1:Geometry normal)"),
    Float("ray_offset", 0.0f),
    Float("max_depth", 0.0f),
    Bool("write_faces_degrees", false),
    Bool("write_faces_vertices", false),
    Bool("write_vertex_positions", false),
};
}
// The second field needs its 64-bit literal, since 20120426000 is above the 32-bit unsigned limit
// of 4294967295.
constinit const TypeDesc SettingsPtexBaker{
    "SettingsPtexBaker", 20120426000ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsPtexBakerRows)};

// `kNoRows` stands in for a row array because C++ does not allow an array of zero length.
constinit const TypeDesc OutputTest{
    "OutputTest", 2009092501ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kNoRows};

namespace {
// `Plugin` rows name a category instead of a default value, so their third argument is already the
// `kOne` or `kList` marker. Long help texts are split into adjacent literals that the compiler
// joins, so the space before each break must stay or two words run together.
constexpr ParamRow kNodeRows[] = {
    Transform("transform", 1),
    Vector("pivot_offset", {0.0f, 0.0f, 0.0f}),
    Plugin("geometry", PluginCategory::GeometrySource),
    Plugin("material", PluginCategory::Material),
    Plugin("volume", PluginCategory::VolumeShader),
    Int("nsamples", 0),
    Plugin("lights", PluginCategory::Light, kList),
    Bool("visible", true),
    String("user_attributes", "", kOne,
        "A list of user defined attributes in the form \"attrName1=value1;attrName2=value2\" where values "
        "are usually numbers, strings or R,G,B triplets"),
    Int("user_attributes_bin", 0, kList),
    Int("objectID", 0),
    Bool("primary_visibility", true),
    Float("time_for_geometry", 0.0f),
    Bool("use_time_for_geometry", false),
    Plugin("map_channels", PluginCategory::Plugin, kOne,
        "A plugin providing map channel overrides through EXT_EXTERNAL_MAP_CHANNELS"),
    String("scene_name", "", kList,
        "A list of strings identifying the original scene node name for which this Zuno Plugin was "
        "generated. The first string is directly the node name."),
    String("bake_subdiv_filepath", "", kOne,
        "A file path for baking subdivision geometry to a *.znmesh file. This will abort frame rendering!"),
    Int("object_space_displacement", 0),
    Plugin("object_properties", PluginCategory::ObjectProperties),
};
}
constinit const TypeDesc Node{
    "Node", 2004101811ull, {PluginCategory::Plugin, PluginCategory::SceneObject},
    rowsOf(kNodeRows)};

namespace {
// A descriptor left out of this list is not reachable through `kSceneNodeTypesFile`, even though
// it is defined above.
const TypeDesc *const kTypes[] = {
    &SettingsPtexBaker,
    &OutputTest,
    &Node,
};
} // namespace

constinit const TableFile kSceneNodeTypesFile = tableFile("SceneNodeTypes", kTypes);

} // namespace StubDesc::Scene
