/*
 * Describes ten UVW generator types and one texture that works with projections, all as constant
 * data. Row tables list the parameters with defaults, help texts and metadata strings, and
 * TypeDesc objects tie them to a name and plugin categories. The addresses of the descriptors go
 * into kTypes, from which tableFile builds kUvwGeneratorTypesFile. Several generators take another
 * UVW generator as a parameter, so they can be chained. The enable=(...) conditions refer to other
 * parameters of the same table by name in plain strings, so renaming a row means searching those
 * strings as well.
 */
#include "uvw/UvwGeneratorTypes.h"

#include "uvw/UvwTransformBlock.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Uvw {

using namespace StubDesc::Rows;

namespace {
// A table with nothing but the shared transform block. UVWGenPlanarWorld uses this same table
// further down, so a row added here would appear on both types.
constexpr ParamRow kUVWGenMaxPointCloudRows[] = {
    Block(&kUvwTransform),
};
} // namespace
// constinit demands a constant initializer, so the descriptor is ready before dynamic
// initialization starts, and the order in which source files are initialized does not matter to
// its users.
constinit const TypeDesc UVWGenMaxPointCloud{
    "UVWGenMaxPointCloud", 2020032239ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenMaxPointCloudRows)};

namespace {
// mode is a set of bits: random by face and by instance is 1 + 8 = 9, and the default 0 selects
// none. Five groups of min, max and steps cover U, V, rotation, U scale and V scale. Scales are
// percentages, so 100 to 100 means no change. V scale follows U scale until
// variance_vscale_unlocked is nonzero, which also enables its three rows. The row default and a
// defaultValue in the metadata are separate numbers: variance_rot_max has 0 in the row and 360 in
// the string. softMinValue and softMaxValue are distinct from the hard minValue on tile_blend.
constexpr ParamRow kUVWGenRandomizerRows[] = {
    Plugin("input", PluginCategory::UvwGenerator, kOne, "The input UVWGen", "gpuSupport=(full)"),
    Int("mode", 0, kOne,
        "OR'd flags for the random mode: 1 - by face, 2 - by render ID, 4 - by particle, 8 - by instance, 16 - by "
        "object ID, 32 - by node handle, 64 - by node name, 128 - by mesh element, 256 - by UV tile.",
        "attributes=(bitSet), enum=(1:Random by face;2:Random by render ID;4:Random by particle;8:Random by "
        "instance;16:Random by object ID;32:Random by node handle;64:Random by node name;128:Random by mesh "
        "element;256:Random by UV tile), gpuSupport=(full)"),
    Int("seed", 0, kOne, "The user seed", "gpuSupport=(full)"),
    TextureIntNoDefault("seed_tex", kOne, "The user seed from int texture", "gpuSupport=(none)"),
    Float("variance_u_min", 0.0f, kOne, "The minimum of the U offset variance range",
        "softMinValue=(0), softMaxValue=(2), gpuSupport=(full)"),
    Float("variance_u_max", 0.0f, kOne, "The maximum of the U offset variance range",
        "softMinValue=(0), softMaxValue=(2), defaultValue=(1), gpuSupport=(full)"),
    Float("variance_u_steps", 0.0f, kOne, "The number of steps in the U offset variance range",
        "softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_v_min", 0.0f, kOne, "The minimum of the V offset variance range",
        "softMinValue=(0), softMaxValue=(2), gpuSupport=(full)"),
    Float("variance_v_max", 0.0f, kOne, "The maximum of the V offset variance range",
        "softMinValue=(0), softMaxValue=(2), defaultValue=(1), gpuSupport=(full)"),
    Float("variance_v_steps", 0.0f, kOne, "The number of steps in the V offset variance range",
        "softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_rot_min", 0.0f, kOne, "The minimum of the rotation variance range, in degrees",
        "displayName=(Variance rotation min), spinStep=(5), softMinValue=(0), softMaxValue=(360), "
        "quantityType=(angle), units=(degrees), gpuSupport=(full)"),
    Float("variance_rot_max", 0.0f, kOne, "The maximum of the rotation variance range, in degrees",
        "displayName=(Variance rotation max), spinStep=(5), softMinValue=(0), softMaxValue=(360), "
        "defaultValue=(360), quantityType=(angle), units=(degrees), gpuSupport=(full)"),
    Float("variance_rot_steps", 0.0f, kOne, "The number of steps in the rotation variance range",
        "displayName=(Variance rotation steps), softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_uscale_min", 100.0f, kOne, "The minimum of the U scale variance range, in percent",
        "displayName=(Variance U scale min), softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_uscale_max", 100.0f, kOne, "The maximum of the U scale variance range, in percent",
        "displayName=(Variance U scale max), softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_uscale_steps", 0.0f, kOne, "The number of steps in the U scale variance range",
        "displayName=(Variance U scale steps), softMinValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_vscale_min", 100.0f, kOne, "The minimum of the V scale variance range, in percent",
        "displayName=(Variance V scale min), enable=(::variance_vscale_unlocked!=0), softMinValue=(0), "
        "softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_vscale_max", 100.0f, kOne, "The maximum of the V scale variance range, in percent",
        "displayName=(Variance V scale max), enable=(::variance_vscale_unlocked!=0), softMinValue=(0), "
        "softMaxValue=(100), gpuSupport=(full)"),
    Float("variance_vscale_steps", 0.0f, kOne, "The number of steps in the V scale variance range",
        "displayName=(Variance V scale steps), enable=(::variance_vscale_unlocked!=0), softMinValue=(0), "
        "softMaxValue=(100), gpuSupport=(full)"),
    Int("variance_vscale_unlocked", 0, kOne, "Whether the V scale has variance or is the same as U scale",
        "displayName=(Variance V scale unlocked), attributes=(boolean), gpuSupport=(full)"),
    Bool("variance_u_flip", false, kOne, "Whether to flip U randomly", "gpuSupport=(full)"),
    Bool("variance_v_flip", false, kOne, "Whether to flip V randomly", "gpuSupport=(full)"),
    Float("tile_blend", 0.05f, kOne, "The edge blending factor between tiles when stochastic tiling is enabled",
        "minValue=(0), softMaxValue=(1), gpuSupport=(full)"),
    Int("wrap_u", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("wrap_v", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("crop_u", 0, kOne, "1 to crop in the u-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("crop_v", 0, kOne, "1 to crop in the v-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("wrap_mode", 0, kOne, "Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary",
        "enum=(0:On 0.5 boundary; 1:On integer boundary), gpuSupport=(full)"),
};
} // namespace
// Wraps another generator given by the input row, so the randomization is applied to coordinates
// that come from elsewhere. seed_tex is the one parameter of this type marked gpuSupport=(none);
// the integer seed is marked as fully supported.
constinit const TypeDesc UVWGenRandomizer{
    "UVWGenRandomizer", 2019110442ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenRandomizerRows)};

namespace {
// The coordinates are resolved in steps: uvwgen_id is looked up in the geometry instance that was
// hit, uvwgen steps in if that lookup fails, and uvw_transform is then applied over the resolved
// result. The transform defaults to identity, which leaves the coordinates unchanged. Because the
// lookup depends on the instance, one material can get different mappings on different objects.
constexpr ParamRow kUVWGenSelectRows[] = {
    String("uvwgen_id", "", kOne,
        "Selector string ID that will be searched for in the intersected geometry instance.",
        "gpuSupport=(full)"),
    Transform("uvw_transform", 0, kIdentityTransform, kOne,
        "Additional transform to be applied over the resolved UVW coordinates.",
        "gpuSupport=(full)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "Optional UVWGen to be used as default if the uvwgen_id could not be resolved.",
        "gpuSupport=(full)"),
};
} // namespace
// The generator is picked by a string, so a misspelled ID cannot be noticed in this description;
// it simply leads to the default in the uvwgen row.
constinit const TypeDesc UVWGenSelect{
    "UVWGenSelect", 2019061342ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator}, rowsOf(kUVWGenSelectRows)};

namespace {
// Work runs in a fixed order: uvw_transform, or the texture that overrides it, then the mapping
// chosen by type, then tex_transform. The type codes skip 7, so do not treat them as a dense
// index. Most other rows depend on type through enable=(...), where the parts split by semicolons
// are alternatives. Spherical, type 2, enables u_angle, v_angle and direction; perspective, type
// 8, enables the fit, film gate, hide and overscan rows but disables object_space and direction.
// Angles are radians: 3.141593 is 180 degrees and 1.570796 is 90. use_reference_points is ignored
// when object_space is 1.
constexpr ParamRow kUVWGenProjectionRows[] = {
    Transform("uvw_transform", 0, kIdentityTransform, kOne,
        "Initial transformation on the uvw coordinates, before applying the mapping type and other parameters",
        "gpuSupport=(full)"),
    TextureTransform("uvw_transform_tex", kIdentityTransform, kOne, "A texture overriding uvw_transform",
        "gpuSupport=(full)"),
    Transform("tex_transform", 0, kIdentityTransform, kOne,
        "Final transformation on the resulting uvw coordinates, after applying the mapping type and other parameters",
        "gpuSupport=(full)"),
    Int("type", 1, kOne,
        "Mapping type (0 - none; 1 - planar; 2 - spherical; 3 - cylindrical; 4 - ball; 5 - cubic; 6 - triplanar; 8 "
        "- perspective; 9 - modo cubic; 10 - modo box; 11 - c4d spherical; 12 - c4d cylindrical; 13 - c4d cubic; 14 "
        "- Rhino Box; 15 - Object",
        "enum=(0:None;1:Planar;2:Spherical;3:Cylindrical;4:Ball;5:Cubic;6:Triplanar;8:Perspective; 9:Modo cubic; "
        "10:Modo box; 11:Cinema 4D Spherical; 12:Cinema 4D Cylindrical; 13:Cinema 4D Cubic; 14:Rhino Box; "
        "15:Object), gpuSupport=(partial)"),
    Int("compatibility_with", 0, kOne,
        "This is used to differentiate between UVW generators exported from different applications. The value means "
        ": 0 - 3ds Max (this is also the default), 1 - Maya, 2 - Cinema4D, ...",
        "gpuSupport=(full)"),
    Float("u_angle", 3.141593f, kOne, "The angle that corresponds to U=1 for spherical mapping",
        "units=(radians), enable=(::type=2;::type=3;::type=11;::type=12), gpuSupport=(none)"),
    Float("v_angle", 1.570796f, kOne, "The angle that corresponds to V=1 for spherical mapping",
        "units=(radians), enable=(::type=2;::type=11), gpuSupport=(none)"),
    Plugin("camera_settings", PluginCategory::SceneSettings, kOne,
        "SettingsCamera plugin used for the 'perspective' mapping type",
        "gpuSupport=(none)"),
    Plugin("camera_view", PluginCategory::CameraView, kOne,
        "RenderView plugin used for the 'perspective' mapping type",
        "gpuSupport=(full)"),
    Int("fitfill", 0, kOne, "0 - Fit fill; 1 - Horizontal; 2 - Vertical;",
        "enum=(0:Fit fill;1:Horizontal;2:Vertical), enable=(::type=8), gpuSupport=(none)"),
    Int("fittype", 0, kOne, "0 - None; 1 - Match camera film gate; 2 - Match camera resolution;",
        "enum=(0:None;1:Match camera file gate;2:Match camera resolution), enable=(::type=8), gpuSupport=(full)"),
    Plugin("bitmap", PluginCategory::Bitmap, kOne,
        "If we are projecting a bitmap, this is the bitmap's buffer, we need it to implement vertical/horizontal fit",
        "gpuSupport=(none)"),
    Float("film_gate_w", 1.0f, kOne, "Film gate width for 'perspective' mapping type",
        "enable=(::type=8), gpuSupport=(full)"),
    Float("film_gate_h", 1.0f, kOne, "Film gate height for 'perspective' mapping type",
        "enable=(::type=8), gpuSupport=(full)"),
    Bool("hide_backface", false, kOne,
        "Determine whether to project on back faces of polygons when in perspective mode",
        "enable=(::type=8), gpuSupport=(none)"),
    Bool("hide_occluded", false, kOne, "Determine whether to project on occluded points when in perspective mode",
        "enable=(::type=8), gpuSupport=(none)"),
    Bool("object_space", false, kOne,
        "If true the projection will be applied in the object space of the currently shaded geometry.",
        "enable=(::type!=8), gpuSupport=(full)"),
    Bool("include_overscan", false, kOne, "True to include camera overscan in perspective mode.",
        "enable=(::type=8), gpuSupport=(none)"),
    Int("nsamples", 0, kOne, "Number of uvw transform samples for motion blur", "gpuSupport=(none)"),
    Int("direction", 0, kOne,
        "Direction of projection for planar, spherical and cylindrical projections (0 - both; 1 - forward; 2 - "
        "backward)",
        "enum=(0:Both;1:Forward;2:Backward), enable=(::type=1;::type=2;::type=3), gpuSupport=(full)"),
    Int("wrap_u", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("wrap_v", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("wrap_w", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("crop_u", 0, kOne, "1 to crop in the u-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("crop_v", 0, kOne, "1 to crop in the v-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("crop_w", 0, kOne, "1 to crop in the w-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    TextureNoDefault("rest_position_tex", kOne,
        "Texture to be used as reference vertices for projections. Usually TexUserColor sampling geometry map "
        "channel. For Zuno GPU only TexUserColor is considered.",
        "gpuSupport=(partial)"),
    TextureNoDefault("rest_normal_tex", kOne,
        "Texture to be used as reference normals for tri-planar and cubic projection. Usually TexUserColor sampling "
        "geometry map channel. For Zuno GPU only TexUserColor is considered.",
        "gpuSupport=(partial)"),
    Int("use_reference_points", 1, kOne,
        "0 - Do not use reference points, 1 - Use reference mesh / rest attributes for projection calculations as "
        "sampled from the 'rest' textures, 2 - Use the reference points, but apply additional object-to-world "
        "transformation (only for camera projection). Ignored if object_space=1.",
        "displayName=(Use Reference Points for Projections), enum=(0:None;1:Direct Reference;2:World Transformed "
        "Reference), gpuSupport=(partial)"),
};
} // namespace
// The only descriptor in this file with three categories. Being listed as both SceneSettings and
// UvwGenerator means a search by either category can find it, while plugin parameters that ask for
// a UvwGenerator, such as input on UVWGenRandomizer, name the second of these. Dropping a category
// would change where the type is accepted or listed.
constinit const TypeDesc UVWGenProjection{
    "UVWGenProjection", 2007020102ull,
    {PluginCategory::Plugin, PluginCategory::SceneSettings, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenProjectionRows)};

namespace {
// Two lists of textures with one shared depth offset between them. The color textures have to use
// a UVWGenProjection as their generator. The small offset of 0.01 keeps a depth comparison from
// failing through rounding: a stored depth of 5.000 and a computed 5.001 differ by less than the
// offset. These rows carry no gpuSupport metadata, unlike the generator rows around them.
constexpr ParamRow kTexMultiProjectionRows[] = {
    TextureNoDefault("color_textures", kList, "The spherical projection textures; must be using a UVWGenProjection"),
    Float("zdepth_offset", 0.01f, kOne, "An offset for the zdepth value to avoid numeric errors"),
    TextureNoDefault("zdepth_textures", kList, "The z-depth projection textures"),
};
} // namespace
// A color texture and not a generator, so it cannot be plugged into a parameter that asks for a
// UvwGenerator. It is registered with this group because it relies on UVWGenProjection.
constinit const TypeDesc TexMultiProjection{
    "TexMultiProjection", 2012061879ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMultiProjectionRows)};

// Takes the row table of UVWGenMaxPointCloud, since the shared transform block is all it has too.
// If this type ever needs a parameter of its own, give it a separate table first, or the other
// type will gain the parameter as well.
constinit const TypeDesc UVWGenPlanarWorld{
    "UVWGenPlanarWorld", 2004110501ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenMaxPointCloudRows)};

namespace {
// Starts from the UVW values already stored on the geometry and applies one transform to them.
// duvw_scale changes only the texture derivatives, not the coordinates, so it affects filtering: a
// value above 1 widens the footprint and gives a blurrier lookup.
constexpr ParamRow kUVWGenObjectRows[] = {
    Transform("uvw_transform", 0, kIdentityTransform, kOne,
        "Transformation applied to the original UVW values from the geometry",
        "gpuSupport=(full)"),
    Float("duvw_scale", 1.0f, kOne, "Additional scale factor for the texture derivatives", "gpuSupport=(none)"),
};
} // namespace
// Has no channel parameter; a generator that must choose between mapping channels is
// UVWGenChannel.
constinit const TypeDesc UVWGenObject{
    "UVWGenObject", 2006012002ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator}, rowsOf(kUVWGenObjectRows)};

namespace {
// Offers two ways to give coordinates: three scalar textures or one color texture whose components
// are U, V and W. useSeparateParams decides between them. At 0, both enable conditions hold, so
// all four inputs are available and the one that is set is used. At 1 only uvw is enabled, and at
// 2 only u, v and w are. The conditions are written as not-equal tests for this reason; testing
// for equality would disable the inputs in automatic mode. The first enum label contains
// parentheses and a comma, which a parser of the metadata has to allow for.
constexpr ParamRow kUVWGenExplicitRows[] = {
    TextureFloat("u", 0.0f, kOne, "Explicit U input to replace the U value from shaded geometry",
        "enable=(::useSeparateParams!=1), gpuSupport=(full)"),
    TextureFloat("v", 0.0f, kOne, "Explicit V input to replace the V value from shaded geometry",
        "enable=(::useSeparateParams!=1), gpuSupport=(full)"),
    TextureFloat("w", 0.0f, kOne, "Explicit W input to replace the W value from shaded geometry",
        "enable=(::useSeparateParams!=1), gpuSupport=(full)"),
    Texture("uvw", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Explicit UVW input to replace the UVW value from shaded geometry",
        "enable=(::useSeparateParams!=2), gpuSupport=(none)"),
    Int("useSeparateParams", 0, kOne, "Choose which inputs to use (0 - Auto, 1 - \"uvw\", 2 - \"u\"/\"v\"/\"w\")",
        "displayName=(Source), enum=(0:Automatic (use the one that's set);1:Use the single uvw parameter;2:Use "
        "separate u, v, w parameters), gpuSupport=(none)"),
};
} // namespace
// Replaces the coordinates of the shaded geometry and takes no transform row, so any scaling or
// rotation has to be part of the connected textures.
constinit const TypeDesc UVWGenExplicit{
    "UVWGenExplicit", 2005122900ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenExplicitRows)};

namespace {
// Two transforms act at different stages: uvw_matrix turns the incoming direction before mapping,
// and uvw_transform changes the UVW result after it. To rotate an environment, use the matrix.
// mapping_type is a string and not a numeric code, so its spelling has to match an entry of
// string_enum exactly; the default is spherical. Wrap codes 0, 1 and 2 mean the same as in
// UVWGenProjection, though the labels differ. ground_position and ground_radius matter once
// ground_on is 1, when the lower hemisphere is projected on a plane around that position, out to
// 1000 units by default.
constexpr ParamRow kUVWGenEnvironmentRows[] = {
    Matrix("uvw_matrix", kIdentityMatrix, kOne,
        "Transformation of the input directions. This effectively rotates the environment.",
        "gpuSupport=(full)"),
    Transform("uvw_transform", 0, kIdentityTransform, kOne, "Transformation of the resulting UVW coordinates",
        "gpuSupport=(full)"),
    String("mapping_type", "spherical", kOne,
        "One of \"angular\", \"cubic\", \"spherical\", \"mirror_ball\", \"screen\", \"max_spherical\", "
        "\"spherical_zuno\", \"max_cylindrical\" or \"max_shrink_wrap\"",
        "string_enum=(angular;cubic;spherical;mirror_ball;screen;max_spherical;spherical_zuno;max_cylindrical;"
        "max_shrink_wrap;max_world_xyz), gpuSupport=(partial)"),
    Int("wrap_u", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:No wrapping; 1:Wrap; 2:Mirror tile), gpuSupport=(full)"),
    Int("wrap_v", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:No wrapping; 1:Wrap; 2:Mirror tile), gpuSupport=(full)"),
    Int("wrap_w", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:No wrapping; 1:Wrap; 2:Mirror tile), gpuSupport=(full)"),
    Int("crop_u", 0, kOne, "1 to crop in the u-direction", "enum=(0:No; 1:Yes), gpuSupport=(full)"),
    Int("crop_v", 0, kOne, "1 to crop in the v-direction", "enum=(0:No; 1:Yes), gpuSupport=(full)"),
    Int("crop_w", 0, kOne, "1 to crop in the w-direction", "enum=(0:No; 1:Yes), gpuSupport=(full)"),
    Float("duvw_scale", 1.0f, kOne, "Additional scale factor for the texture derivatives", "gpuSupport=(none)"),
    Int("ground_on", 0, kOne, "When on, project the environment from the \"bottom\" hemisphere to the ground plane",
        "gpuSupport=(full)"),
    Vector("ground_position", {0.0f, 0.0f, 0.0f}, kOne, "Ground projection center position when ground_on=1",
        "gpuSupport=(full)"),
    Float("ground_radius", 1000.0f, kOne,
        "Radius of the projection plane around ground_position for which to project",
        "gpuSupport=(full)"),
};
} // namespace
// Works from directions and not from surface positions, which is why it has a matrix without
// translation for its input and a full transform only for its output.
constinit const TypeDesc UVWGenEnvironment{
    "UVWGenEnvironment", 2004121202ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenEnvironmentRows)};

namespace {
// The shared transform block comes first, followed by the choice of channel. uvw_channel defaults
// to 1, and -1 is a special value for the first available channel, not an index. In double-sided
// mode the back side uses the next channel: with uvw_channel at 1 the front reads 1 and the back
// reads 2, so the mesh needs both. When uvwgen is set, the initial coordinates come from that
// generator instead of the surface point, which lets generators be stacked.
constexpr ParamRow kUVWGenChannelRows[] = {
    Block(&kUvwTransform),
    Int("uvw_channel", 1, kOne,
        "Index of the mapping channel to use (from GeomStaticMesh::map_channels). The special value -1 takes the "
        "first available channel.",
        "gpuSupport=(full)"),
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
        "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point",
        "gpuSupport=(full)"),
    Bool("use_double_sided_mode", false, kOne,
        "If this is true then we will use uvw_channel for front-side and uvw_channel + 1 for back-side contexts. "
        "This is primarily for Zuno for SketchUp.",
        "gpuSupport=(none)"),
};
} // namespace
// Along with UVWGenRandomizer and UVWGenSelect, this is one of the generators that can take its
// coordinates from another one. Take care not to connect such a chain back to itself.
constinit const TypeDesc UVWGenChannel{
    "UVWGenChannel", 2004120801ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator},
    rowsOf(kUVWGenChannelRows)};

namespace {
// Offset, size and angle come in two sets per axis. The first is plain floats, with sizes of 1 and
// offsets and angles of 0. The second, with names ending in 2, accepts textures and defaults to 0
// throughout, its sizes included. The sets also differ in metadata: the textured rows are marked
// as partly supported on the GPU and all the others as fully supported. Switches such as xyz_lock
// and rand_obj are Int rows with 0 as off, while cam_space is a Bool. seed starts at 1, not at 0
// as in UVWGenRandomizer.
constexpr ParamRow kUVWGenVarnelRows[] = {
    Float("offset_x", 0.0f, kOne, "the X offset", "gpuSupport=(full)"),
    Float("offset_y", 0.0f, kOne, "the Y offset", "gpuSupport=(full)"),
    Float("offset_z", 0.0f, kOne, "the Z offset", "gpuSupport=(full)"),
    Float("size_x", 1.0f, kOne, "X size", "gpuSupport=(full)"),
    Float("size_y", 1.0f, kOne, "Y size", "gpuSupport=(full)"),
    Float("size_z", 1.0f, kOne, "Z size", "gpuSupport=(full)"),
    Float("angle_x", 0.0f, kOne, "X angle", "gpuSupport=(full)"),
    Float("angle_y", 0.0f, kOne, "Y angle", "gpuSupport=(full)"),
    Float("angle_z", 0.0f, kOne, "Z angle", "gpuSupport=(full)"),
    Int("tile_x", 1, kOne, "X tiles", "gpuSupport=(full)"),
    Int("tile_y", 1, kOne, "Y tiles", "gpuSupport=(full)"),
    Int("tile_z", 1, kOne, "Z tiles", "gpuSupport=(full)"),
    TextureFloat("offset_x2", 0.0f, kOne, "second X offset", "gpuSupport=(partial)"),
    TextureFloat("offset_y2", 0.0f, kOne, "second Y offset", "gpuSupport=(partial)"),
    TextureFloat("offset_z2", 0.0f, kOne, "second Z offset", "gpuSupport=(partial)"),
    TextureFloat("size_x2", 0.0f, kOne, "second X size", "gpuSupport=(partial)"),
    TextureFloat("size_y2", 0.0f, kOne, "second Y size", "gpuSupport=(partial)"),
    TextureFloat("size_z2", 0.0f, kOne, "second Z size", "gpuSupport=(partial)"),
    TextureFloat("angle_x2", 0.0f, kOne, "second X angle", "gpuSupport=(partial)"),
    TextureFloat("angle_y2", 0.0f, kOne, "second Y angle", "gpuSupport=(partial)"),
    TextureFloat("angle_z2", 0.0f, kOne, "second Z angle", "gpuSupport=(partial)"),
    Int("xyz_lock", 0, kOne, "XYZ Lock", "gpuSupport=(full)"),
    Int("seed", 1, kOne, "Seed", "gpuSupport=(full)"),
    Int("rand_mat", 0, kOne, "Random by material", "gpuSupport=(full)"),
    Int("rand_obj", 0, kOne, "Random by object", "gpuSupport=(full)"),
    Int("rand_par", 0, kOne, "Random by particle", "gpuSupport=(full)"),
    Int("map", 0, kOne, "Mapping type", "gpuSupport=(full)"),
    Int("channel", 0, kOne, "Mapping channel", "gpuSupport=(full)"),
    Float("filtering", 1.0f, kOne, "filtering", "gpuSupport=(full)"),
    Int("mode_2d", 0, kOne, "2D mode", "gpuSupport=(full)"),
    Bool("cam_space", false, kOne, "Calculations in camera space", "gpuSupport=(full)"),
};
} // namespace
// Has no uvwgen input and no shared transform block; placement is given entirely by the per-axis
// rows and the map and channel numbers.
constinit const TypeDesc UVWGenVarnel{
    "UVWGenVarnel", 2011100300ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator}, rowsOf(kUVWGenVarnelRows)};

namespace {
// Fixes the registration order. All eleven descriptors defined above appear here once; a new one
// that is not added compiles without complaint but stays out of the table file. The pointers are
// to objects with static lifetime, so they remain valid for the whole run.
const TypeDesc *const kTypes[] = {
    &UVWGenMaxPointCloud,
    &UVWGenRandomizer,
    &UVWGenSelect,
    &UVWGenProjection,
    &TexMultiProjection,
    &UVWGenPlanarWorld,
    &UVWGenObject,
    &UVWGenExplicit,
    &UVWGenEnvironment,
    &UVWGenChannel,
    &UVWGenVarnel,
};
} // namespace

// Single entry point to this group for code outside the file. kTypes itself has internal linkage,
// so the same name can be used for the list in XsiUtilityTypes.cpp without a clash.
constinit const TableFile kUvwGeneratorTypesFile = tableFile("UvwGeneratorTypes", kTypes);

} // namespace StubDesc::Uvw
