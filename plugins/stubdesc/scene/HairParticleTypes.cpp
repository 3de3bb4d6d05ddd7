/*
 * Holds constant descriptions of particle, hair and simple shape geometry plugins, giving each
 * parameter a type, a default and sometimes a hint. Rows flow through rowsOf into a TypeDesc, and
 * pointers to those descriptors are collected in kTypes and exported as one TableFile. Nothing is
 * computed at run time. Hint strings refer to sibling rows by name, so renaming a row also means
 * updating the hints that mention it.
 */
#include "scene/HairParticleTypes.h"

#include "scene/InstancerTypes.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// The string rows default to empty, so the cache location has to come from the scene. by_frame
// defaults to 1 and cache_offset to 0.
constexpr ParamRow kGeomPartioRows[] = {
    String("directory", ""),
    String("prefix", ""),
    String("format", ""),
    Color("default_color", {1.0f, 1.0f, 1.0f}),
    Int("cache_offset", 0),
    Int("by_frame", 1),
    Bool("static", false),
};
}
// The category list holds Plugin twice and not GeometrySource, so this type does not match rows
// that ask for a geometry source, such as mesh in GeomParticleSystem.
constinit const TypeDesc GeomPartio{
    "GeomPartio", 2016011301ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kGeomPartioRows)};

namespace {
// Per-vertex and per-strand data arrive as lists (kList), while rows such as opacity hold one
// value for the whole object. map_channels combines kListType with kList, making it a list whose
// elements are lists. The w_coord_affect_channels default has two space-separated patterns, uv*
// and map*, but it is consulted only when w_coord_affect_channels_use is true, which is not the
// default.
constexpr ParamRow kGeomMayaHairRows[] = {
    Int("num_hair_vertices", 0, kList),
    Vector("hair_vertices", {0.0f, 0.0f, 0.0f}, kList),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    Float("widths", 0.0f, kList),
    Color("colors", {1.0f, 1.0f, 1.0f}, kList),
    Color("incandescence", {0.0f, 0.0f, 0.0f}, kList),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kList),
    Float("opacity", 1.0f),
    Vector("strand_uvw", {0.0f, 0.0f, 0.0f}, kList),
    Bool("geom_splines", false),
    Bool("use_global_hair_tree", true),
    Float("geom_tesselation_mult", 4.0f),
    Int("max_tesselation_factor", 0),
    Int("xgen_generated", 0),
    Bool("widths_in_pixels", false),
    Generic("map_channels", kListType, kList),
    Bool("generate_w_coord", false),
    Bool("w_coord_affect_channels_use", false),
    String("w_coord_affect_channels", "uv* map*", kOne,
        "Space-separated channel names whose w coordinate is generated, used when "
        "w_coord_affect_channels_use is true"),
    Float("min_pixel_width", 0.0f),
    Int("compatibility_with", 0),
};
}
// The extern declaration in the included header gives this const object external linkage; without
// it the name would be local to this source file.
constinit const TypeDesc GeomMayaHair{
    "GeomMayaHair", 2010021001ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomMayaHairRows)};

namespace {
// The enable hints tie rows to distribution. At its default of 0 (per face), perFace applies with
// 10; at 1 (per area), perArea and fixed_areas apply instead. placement selects the entire object,
// selected faces or a material ID, but faceList, mtlID and mtlIDList carry no enable hint for it.
// The hint is the last argument, so texture rows must spell out kOne and nullptr to reach it.
constexpr ParamRow kGeomHairRows[] = {
    Plugin("mesh", PluginCategory::AnyPlugin),
    Float("length_base", 100.0f),
    Float("thickness_base", 0.01f),
    Float("gravity_base", 10.0f),
    Vector("gravity_vector", {0.0f, 1.0f, 0.0f}),
    Float("bend", 0.0f),
    Float("taper", 0.0f),
    Float("scale", 1.0f),
    Float("dir_var", 0.0f),
    Float("length_var", 0.0f),
    Float("thickness_var", 0.0f),
    Float("gravity_var", 0.0f),
    Float("curl_radius_var", 0.0f),
    Bool("curl_enabled", false),
    Float("curl_radius", 0.0f),
    Float("curl_angle", 0.0f),
    Int("hair_sides", 3),
    Int("hair_knots", 8),
    Bool("lod_enabled", false),
    Float("lod_startDistance", 1000.0f),
    Float("lod_rate", 1000.0f),
    Bool("tessellation_on", false),
    Float("tessellation_edge_length", 4.0f),
    Int("faceList", 0, kList),
    Int("distribution", 0, kOne, nullptr, "enum=(0:Per face;1:Per area)"),
    Int("perFace", 10, kOne, nullptr, "enable=(::distribution=0)"),
    Float("perArea", 10.0f, kOne, nullptr, "enable=(::distribution=1)"),
    Int("fixed_areas", 0, kOne, nullptr, "enable=(::distribution=1)"),
    Float("areaList", 0.0f, kList),
    Bool("flat_normals", false),
    Bool("override_mtlID_on", false),
    Int("override_mtlID", 0),
    Bool("ignore_base_mesh_displacement", false),
    Int("placement", 0, kOne, nullptr, "enum=(0:Entire Object;1:Selected Faces;2:Material ID)"),
    Int("mtlID", 0),
    Int("mtlIDList", 0, kList),
    Bool("generate_w_coord", true),
    Int("map_channel", 0),
    Texture("bend_direction_tex", {0.5f, 0.5f, 1.0f, 1.0f}, kOne, nullptr, "attributes=(textureSlot)"),
    Texture("initial_direction_tex", {0.5f, 0.5f, 1.0f, 1.0f}, kOne, nullptr, "attributes=(textureSlot)"),
    TextureFloat("length_tex", 0.0f, kOne, nullptr, "attributes=(textureSlot)"),
    TextureFloat("thickness_tex", 0.0f, kOne, nullptr, "attributes=(textureSlot)"),
    TextureFloat("gravity_tex", 0.0f, kOne, nullptr, "attributes=(textureSlot)"),
    TextureFloat("bend_tex", 0.0f, kOne, nullptr, "attributes=(textureSlot)"),
    TextureFloat("density_tex", 0.0f, kOne, nullptr, "attributes=(textureSlot)"),
    TextureNoDefault("curl_tex", kOne, nullptr, "attributes=(textureSlot)"),
};
}
// Being a GeometrySource itself does not restrict its input: the mesh row accepts AnyPlugin.
constinit const TypeDesc GeomHair{
    "GeomHair", 2010011101ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomHairRows)};

namespace {
// useParticleSize is a choice between two sources, not an on/off flag: 0 takes the particle's own
// size and 1 takes particleRadius. distanceFunction runs from 0 to 7, and its default of 0 is the
// power of two. Textures combine by multiplication unless textureFunction is 1.
constexpr ParamRow kGeomMetaballSystemRows[] = {
    Int("useParticleSize", 0, kOne, nullptr, "enum=(0:Use particle size;1:Use particleRadius for size)"),
    Float("particleRadius", 1.0f),
    Float("threshold", 0.5f),
    Float("stepLength", 0.1f),
    Int("mbSamples", 0),
    Int("distanceFunction", 0, kOne,
        nullptr,
        "enum=(0:Power of two;1:Power of three;2:Power of four;3:Power of five;4:Hermit in power of "
        "two;5:Hermit in power of three;6:Hermit in power of five;7:Wyvill)"),
    Int("smoothingBumps", 0),
    Float("smoothRadius", 0.5f),
    Float("smoothExpansion", 0.25f),
    Plugin("positiveParticles", PluginCategory::Plugin, kList),
    Plugin("negativeParticles", PluginCategory::Plugin, kList),
    Int("useTexture", 0),
    Texture("fieldTexture", {0.0f, 0.0f, 0.0f, 1.0f}),
    Int("textureFunction", 0, kOne, nullptr, "enum=(0:Multiplication;1:Addition)"),
    Float("textureMultiplier", 1.0f),
    Int("clampField", 0),
    Float("clampThreshold", 1.0f),
    Int("useCache", 0),
    Int("cacheRecursiveBuild", 0),
    Int("cacheSize", 3),
    Int("cacheBlockSize", 4),
    Bool("primary_visibility", true),
};
}
// constinit rejects a row change that would need run-time initialisation, so the descriptor stays
// usable from other files' static initialisers.
constinit const TypeDesc GeomMetaballSystem{
    "GeomMetaballSystem", 2011052502ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomMetaballSystemRows)};

namespace {
// render_type values are codes, not positions: they start at 3 and skip 5, so do not renumber them
// or use them as an index. The default of 7 means Spheres. Many rows serve one mode, such as the
// sprite_ rows for Sprites. radii is a list beside the single radius, and both default to 1. The
// shared block is passed by address, so its rows are not repeated here.
constexpr ParamRow kGeomParticleSystemRows[] = {
    Block(&kPerParticle),
    Plugin("mesh", PluginCategory::GeometrySource),
    Int("render_type", 7, kOne,
        nullptr,
        "enum=(3:Multi-Points;4:Multi-Streak;6:Points;7:Spheres;8:Sprites;9:Streak)"),
    Vector("positions", {0.0f, 0.0f, 0.0f}, kList),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    Int("ids", 0, kList),
    Float("radii", 1.0f, kList),
    Int("sprite_num_pp", 1, kList),
    Vector("normals", {0.0f, 0.0f, 0.0f}, kList),
    Float("radius", 1.0f),
    Float("sprite_size_x", 1.0f),
    Float("sprite_size_y", 1.0f),
    Float("sprite_twist", 0.0f),
    Float("sprite_scale_x", 1.0f, kList),
    Float("sprite_scale_y", 1.0f, kList),
    Float("sprite_rotate", 1.0f, kList),
    Int("sprite_orientation", 0),
    Float("point_size", 1.0f),
    Bool("point_radii", false),
    Bool("point_world_size", false),
    Bool("point_size_from_ortho_width", false),
    Int("multi_count", 1),
    Float("multi_radius", 0.0f),
    Float("line_width", 1.0f),
    Float("tail_length", 1.0f),
    Bool("primary_visibility", true),
    Plugin("data_source", PluginCategory::ParticleSource),
};
}
// The data_source row takes a ParticleSource plugin, while this type itself is listed as a
// GeometrySource.
constinit const TypeDesc GeomParticleSystem{
    "GeomParticleSystem", 2007111901ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomParticleSystemRows)};

namespace {
// One radius is enough to define the shape, so there are no vertex or tessellation rows.
constexpr ParamRow kGeomPerfectSphereRows[] = {
    Float("radius", 1.0f),
    Bool("flip_normals", false),
};
}
// Listing GeometrySource lets this sphere match rows that request that category.
constinit const TypeDesc GeomPerfectSphere{
    "GeomPerfectSphere", 2022032801ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomPerfectSphereRows)};

namespace {
// The three sizes are independent, so a non-cubic box such as 1 by 2 by 1 needs only size_y
// changed from its default.
constexpr ParamRow kGeomBoxRows[] = {
    Float("size_x", 1.0f),
    Float("size_y", 1.0f),
    Float("size_z", 1.0f),
    Bool("is_volumetric", false),
};
}
// The same category pair as the sphere, so both match the same kind of geometry input.
constinit const TypeDesc GeomBox{
    "GeomBox", 2010082301ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomBoxRows)};

namespace {
// Keep this sequence in mind when inserting a type, because it fixes the order in which the table
// lists them. The array size is deduced, so no count needs updating.
const TypeDesc *const kTypes[] = {
    &GeomPartio,
    &GeomMayaHair,
    &GeomHair,
    &GeomMetaballSystem,
    &GeomParticleSystem,
    &GeomPerfectSphere,
    &GeomBox,
};
} // namespace

// The string names this table, and the array it wraps has static storage, so the table can refer
// to it for the life of the program.
constinit const TableFile kHairParticleTypesFile = tableFile("HairParticleTypes", kTypes);

} // namespace StubDesc::Scene
