/*
 * Describes twelve geometry-related plug-in types as constant data: meshes given inline or loaded
 * from a file, displaced and smoothed meshes, NURBS surfaces with their curves and trims, and a
 * few small loaders. Each parameter table is wrapped in a span and handed to a TypeDesc together
 * with a name, an id and categories. Types refer to one another only through the plug-in
 * categories their parameters accept, not by pointer. The descriptions are gathered in one pointer
 * table, and the exported table object at the end makes that table available to other code. No
 * code here runs at startup, as all of it is constant-initialised.
 */
#include "scene/MeshTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Three types are built on these four rows: two use them unchanged and one adds a row of its own,
// so an addition here shows up in all three.
constexpr ParamRow kSphereLoaderRows[] = {
    Float("sphere_size", 3.0f),
    Int("sphere_segments", 10),
    Int("num_spheres", 100),
    Float("bbox_size", 30.0f),
};
// Needs a name of its own because one type includes it by address through Block while two others
// take the span directly.
constexpr RowSpan kSphereLoader = rowsOf(kSphereLoaderRows);

// Many of these rows also occur in the displaced mesh table below, but in a different order and
// partly with other types: object_space_displacement is a Bool here and an Int there. They
// therefore cannot simply be moved into a common block, and a change meant for both has to be made
// twice. The water_level default of -1e30 lies below any realistic displacement, so nothing is
// clipped until it is raised; a value of 0 would clip whatever is displaced below zero.
constexpr ParamRow kGeomStaticSmoothedMeshRows[] = {
    Plugin("mesh", PluginCategory::AnyPlugin),
    TextureNoDefault("displacement_tex_color"),
    TextureFloatNoDefault("displacement_tex_float"),
    Float("displacement_amount", 1.0f),
    Float("displacement_shift", 0.0f),
    Bool("keep_continuity", false),
    Float("water_level", -1e30f, kOne, "Geometry below this displacement level is clipped away"),
    Int("vector_displacement", 0),
    Int("map_channel", 0),
    Int("image_width", 0),
    Bool("cache_normals", false),
    Bool("object_space_displacement", false),
    Bool("static_subdiv", false),
    Bool("use_globals", true),
    Bool("view_dep", true),
    Float("edge_length", 4.0f),
    Int("max_subdivs", 256),
    Bool("use_bounds", false),
    Color("min_bound", {0.0f, 0.0f, 0.0f}),
    Color("max_bound", {1.0f, 1.0f, 1.0f}),
    Int("preserve_map_borders", -1, kOne, nullptr, "enum=(0:None;1:Internal;2:All)"),
    Bool("preserve_geometry_borders", false),
    Bool("classic_catmark", false),
};
}
// The unnamed namespace is closed before each description and reopened for the next table. Inside
// it, this would be a separate local object and the one declared in the header would stay
// undefined.
constinit const TypeDesc GeomStaticSmoothedMesh{
    "GeomStaticSmoothedMesh", 2005072401ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomStaticSmoothedMeshRows)};

namespace {
// The inner curves are a list while the outer curve is a single reference. Both accept any
// plug-in, so the table itself does not restrict them to curve types.
constexpr ParamRow kTrimmingRegionRows[] = {
    Plugin("innerCurves", PluginCategory::AnyPlugin, kList),
    Plugin("outerCurve", PluginCategory::AnyPlugin),
};
}
constinit const TypeDesc TrimmingRegion{
    "TrimmingRegion", 2005022103ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTrimmingRegionRows)};

namespace {
// Holds its curves as flat lists of numbers rather than as references to curve plug-ins. Here cvs
// is a list of floats, whereas NURBSCurve has a list of vectors under the same name, so data for
// one does not fit the other.
constexpr ParamRow kTrimmingRegionsComplexRows[] = {
    Int("count", 0, kList),
    Float("cvs", 0.0f, kList),
    Float("knots", 0.0f, kList),
};
}
constinit const TypeDesc TrimmingRegionsComplex{
    "TrimmingRegionsComplex", 2009093001ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kTrimmingRegionsComplexRows)};

namespace {
// The control points, knots and boundary flags are independent lists, and no row ties their
// lengths to each other or to the degree. Whoever fills them has to keep them consistent.
constexpr ParamRow kNURBSCurveRows[] = {
    Int("degree", 3),
    Vector("cvs", {0.0f, 0.0f, 0.0f}, kList),
    Float("knotVector", 0.0f, kList),
    Bool("boundary", true, kList),
};
}
constinit const TypeDesc NURBSCurve{
    "NURBSCurve", 2005022101ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kNURBSCurveRows)};

namespace {
// Here cvs and weights are generic lists, a third form of cvs in this group of types. Trims come
// in through three parameters: two lists that accept any plug-in, and trimsComplex, a single
// reference with a category of its own. The surface degree, knots, step counts and direction types
// are given separately for u and v, so an edit to one direction normally needs its twin.
constexpr ParamRow kGeomStaticNURBSRows[] = {
    Generic("cvs", kListType, kList),
    Generic("weights", kListType, kList),
    Plugin("trims", PluginCategory::AnyPlugin, kList),
    Plugin("listTrimCurves", PluginCategory::AnyPlugin, kList),
    Plugin("trimsComplex", PluginCategory::TrimmingRegionsComplexRef),
    Float("uKnots", 0.0f, kList),
    Float("vKnots", 0.0f, kList),
    Int("maxSubdivDepth", 5),
    Float("flatnessCoef", 0.01f),
    Bool("regularSubdiv", false),
    Int("regularUSteps", 20),
    Int("regularVSteps", 20),
    Int("uDirectionType", 0),
    Int("vDirectionType", 0),
    Int("uDegree", 3),
    Int("vDegree", 3),
    Bool("flipNormals", false),
    Bool("generateStatic", false),
    Bool("primary_visibility", true),
    Plugin("reference_nurbs", PluginCategory::GeometrySource),
    Transform("reference_transform", 1),
};
}
// Carries the GeometrySource category, which is also what reference_nurbs asks for, so one surface
// of this type can serve as the reference of another.
constinit const TypeDesc GeomStaticNURBS{
    "GeomStaticNURBS", 2005020101ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomStaticNURBSRows)};

namespace {
// The geometry is given inline as lists: vertices and normals are vectors, while faces and
// faceNormals are integers. Data with a nested layout, such as map_channels, uses generic lists
// instead. Subdivision is enabled by default but its level defaults to 0. The two crease pairs
// keep vertices and sharpness in separate lists, so both lists of a pair must be edited together.
constexpr ParamRow kGeomStaticMeshRows[] = {
    Vector("vertices", {0.0f, 0.0f, 0.0f}, kList),
    Int("faces", 0, kList),
    Vector("normals", {0.0f, 0.0f, 0.0f}, kList),
    Int("faceNormals", 0, kList),
    Generic("map_channels", kListType, kList),
    String("map_channels_names", nullptr, kList),
    Int("edge_visibility", 0, kList),
    Int("face_mtlIDs", 0, kList),
    Generic("shaders_names", kListType, kList),
    Generic("smooth_derivs", kListType, kList),
    Float("weld_threshold", -1.0f),
    Plugin("reference_mesh", PluginCategory::GeometrySource),
    Transform("reference_transform", 1),
    Bool("primary_visibility", true),
    Bool("dynamic_geometry", false),
    Bool("smooth_uv_borders", true),
    Bool("smooth_uv", true),
    Vector("velocities", {0.0f, 0.0f, 0.0f}, kList),
    Int("first_poly_vertices", 0, kList),
    Bool("osd_subdiv_enable", true),
    Int("osd_subdiv_level", 0),
    Int("osd_subdiv_type", 0, kOne, nullptr, "enum=(0:Catmull-Clark;1:Loop)"),
    Bool("osd_subdiv_uvs", true),
    Int("osd_preserve_map_borders", 1, kOne, nullptr, "enum=(0:None;1:Internal;2:All)"),
    Bool("osd_preserve_geometry_borders", false),
    Int("edge_creases_vertices", 0, kList),
    Float("edge_creases_sharpness", 0.0f, kList),
    Int("vertex_creases_vertices", 0, kList),
    Float("vertex_creases_sharpness", 0.0f, kList),
    Int("compatibility_with", 0),
};
}
constinit const TypeDesc GeomStaticMesh{
    "GeomStaticMesh", 2004101812ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomStaticMeshRows)};

namespace {
// Shares the tessellation defaults of the smoothed mesh table, an edge length of 4.0 and at most
// 256 subdivisions, and adds the 2D displacement rows. The displacement texture can be given as a
// colour or as a float, each through its own parameter, and neither has a default.
constexpr ParamRow kGeomDisplacedMeshRows[] = {
    Plugin("mesh", PluginCategory::AnyPlugin),
    TextureNoDefault("displacement_tex_color"),
    TextureFloatNoDefault("displacement_tex_float"),
    Float("displacement_amount", 1.0f),
    Float("displacement_shift", 0.0f),
    Bool("use_globals", true),
    Bool("view_dep", true),
    Float("edge_length", 4.0f),
    Int("max_subdivs", 256),
    Bool("keep_continuity", false),
    Float("water_level", -1e30f, kOne, "Geometry below this displacement level is clipped away"),
    Int("vector_displacement", 0),
    Int("map_channel", 0),
    String("map_channel_name", ""),
    Bool("static_displacement", false),
    Int("image_width", 0),
    Bool("cache_normals", false),
    Int("object_space_displacement", 0),
    Bool("use_bounds", false),
    Color("min_bound", {0.0f, 0.0f, 0.0f}),
    Color("max_bound", {1.0f, 1.0f, 1.0f}),
    Bool("displace_2d", false),
    Bool("displace_2d_multi_tile", false),
    Transform("displace_2d_transform", 0),
    Int("resolution", 256),
    Int("precision", 8),
    Bool("tight_bounds", false),
    Bool("filter_texture", false),
    Float("filter_blur", 0.001f),
};
}
constinit const TypeDesc GeomDisplacedMesh{
    "GeomDisplacedMesh", 2006102901ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomDisplacedMeshRows)};

namespace {
// Adds one switch to the shared sphere rows, giving 4 + 1 = 5 parameters. Going through Block
// keeps the shared rows in a single place.
constexpr ParamRow kGeomMeshLoader1Rows[] = {
    Block(&kSphereLoader),
    Bool("use_displacement", false),
};
}
constinit const TypeDesc GeomMeshLoader1{
    "GeomMeshLoader1", 2010090200ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomMeshLoader1Rows)};

namespace {
// The enable hints make the animation rows depend on anim_override: 1 enables anim_start and
// anim_length, 2 enables anim_frame, and the default 0 enables none of the three. Hair and
// particles have their own visibility lists beside the general ones, each with a type, names and
// ids; type 0 excludes the listed items and 1 includes them. Numbers in the enum hints are the
// stored values, so new choices should be appended and existing ones never renumbered.
constexpr ParamRow kGeomMeshFileRows[] = {
    String("file", "", kOne,
        nullptr,
        "displayName=(Mesh File), fileAsset=(znmesh;abc), fileAssetNames=(Zuno Mesh;Alembic), "
        "fileAssetOp=(load), gpuSupport=(full)"),
    String("alembic_layers", nullptr, kList),
    Float("anim_speed", 1.0f),
    Int("anim_type", 0, kOne, nullptr, "enum=(0:Loop;1:Once;2:Ping-pong;3:Still)"),
    Float("anim_offset", 0.0f),
    Int("anim_override", 0),
    Float("anim_frame", 0.0f, kOne, nullptr, "enable=(::anim_override==2)"),
    Int("anim_start", 0, kOne, nullptr, "enable=(::anim_override==1)"),
    Int("anim_length", 0, kOne, nullptr, "enable=(::anim_override==1)"),
    Bool("primary_visibility", true),
    Float("scale", 1.0f),
    Int("flip_axis", 0, kOne, nullptr, "enum=(0:As Is;1:Y-Up To Z-Up;2:Z-Up To Y-Up)"),
    Bool("smooth_uv_borders", true),
    Bool("smooth_uv", true),
    Int("compute_normals", 1, kOne, nullptr, "enum=(0:Off;1:On;2:Auto)"),
    Float("smooth_angle", 30.0f),
    Bool("flip_normals", false),
    Bool("compute_bbox", false),
    Int("num_preview_faces", 10000),
    Int("use_face_sets", 1, kOne, nullptr, "enum=(0:Off;1:Append;2:Append with slash)"),
    Bool("use_full_names", false),
    String("object_path", ""),
    Float("hair_width_multiplier", 1.0f),
    Float("particle_width_multiplier", 1.0f),
    Float("velocity_multiplier", 1.0f),
    Int("visibility_lists_type", 0),
    String("visibility_list_names", nullptr, kList),
    Int("visibility_list_ids", 0, kList),
    Int("hair_visibility_lists_type", 0, kOne, nullptr, "enum=(0:Exclude;1:Include)"),
    String("hair_visibility_list_names", nullptr, kList),
    Int("hair_visibility_list_ids", 0, kList),
    Int("particle_visibility_lists_type", 0, kOne, nullptr, "enum=(0:Exclude;1:Include)"),
    String("particle_visibility_list_names", nullptr, kList),
    Int("particle_visibility_list_ids", 0, kList),
    String("visibility_overrides_rules", nullptr, kList),
    Bool("visibility_overrides_values", false, kList),
    Int("sort_voxels", 0),
    Int("first_map_channel", -1),
    Int("particle_render_mode", 0, kOne, nullptr, "enum=(0:Spheres;1:Points)"),
    Bool("particle_use_normals", false),
    Bool("use_alembic_offset", false),
    Bool("use_alembic_transform", true),
    Bool("use_alembic_visibility", true),
    String("velocity_color_set", ""),
    Int("instancing", 1, kOne,
        nullptr,
        "enum=(0:Disable instancing;1:Instantiate duplicated objects;2:Instantiate duplicates and assign "
        "unique material IDs)"),
    Bool("tessellate_hair", false),
    Float("hair_tessellation_length", 4.0f),
    Bool("subdiv_all_meshes", false),
    Int("subdiv_type", 0),
    Int("subdiv_level", 1),
    Bool("subdiv_uvs", true),
    Bool("subdiv_preserve_geom_borders", false),
    Int("subdiv_preserve_map_borders", 1, kOne, nullptr, "enum=(0:None;1:Internal;2:All)"),
    Bool("use_point_cloud", false),
    Float("point_cloud_mult", 1.0f),
    Float("pixel_scale", 1.0f),
    String("material_assignments_file", "", kOne,
        nullptr,
        "fileAsset=(xml), fileAssetNames=(XML), fileAssetOp=(load), displayName=(Material assignments file), "
        "gpuSupport=(none)"),
    Int("alembic_mode", 0),
    Int("load_mesh", 1),
    Int("load_hair", 1),
    Int("load_particles", 1),
    Int("use_velocity", 0),
    Plugin("reference_mesh", PluginCategory::GeometrySource),
    Transform("reference_transform", 1),
    String("reference_vertex_channel", ""),
    String("reference_normal_channel", ""),
    Bool("merge_equal_vertices", true),
    Bool("reorder_channels_by_name_indices", false),
    String("custom_reorder_mesh_set_names", "", kList),
    Int("custom_reorder_mesh_set_types", -1, kList),
    Int("custom_reorder_mesh_set_indices", -1, kList),
};
}
constinit const TypeDesc GeomMeshFile{
    "GeomMeshFile", 2004121310ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    rowsOf(kGeomMeshFileRows)};

// Has an id and categories but no parameters, hence the empty span. It still counts as a geometry
// source and can be assigned wherever that category is accepted.
constinit const TypeDesc GeomImagePlane{
    "GeomImagePlane", 2012061401ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    kNoRows};

// Uses the sphere rows directly, without the extra displacement switch of GeomMeshLoader1.
constinit const TypeDesc GeomMeshLoader{
    "GeomMeshLoader", 2009091000ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    kSphereLoader};

// Differs from GeomMeshLoader only in name and id, as both point at the same span. Parameters
// meant for just one of them need a table of their own.
constinit const TypeDesc GeomMeshTest{
    "GeomMeshTest", 2009020100ull, {PluginCategory::Plugin, PluginCategory::GeometrySource},
    kSphereLoader};

namespace {
// Follows the order of the definitions above. Since the entries are addresses and not copies, an
// edit to a description needs no change here, but adding or removing a type does.
const TypeDesc *const kTypes[] = {
    &GeomStaticSmoothedMesh,
    &TrimmingRegion,
    &TrimmingRegionsComplex,
    &NURBSCurve,
    &GeomStaticNURBS,
    &GeomStaticMesh,
    &GeomDisplacedMesh,
    &GeomMeshLoader1,
    &GeomMeshFile,
    &GeomImagePlane,
    &GeomMeshLoader,
    &GeomMeshTest,
};
} // namespace

// The pointer table is passed by name and has static storage, so the result can refer to it for
// the whole run of the program. It must be defined after that table, which is visible only in this
// translation unit.
constinit const TableFile kMeshTypesFile = tableFile("MeshTypes", kTypes);

} // namespace StubDesc::Scene
