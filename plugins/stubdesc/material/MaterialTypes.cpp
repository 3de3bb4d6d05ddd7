/*
 * Describes a family of material plug-ins as constant data: for each type a row array lists the
 * parameters, and a `TypeDesc` joins that array to a name, a class id and interface ids. A
 * descriptor built from such an object walks the rows in order to declare the parameters, and its
 * instances look up category ids in the same object. The descriptions point into the arrays
 * instead of copying them, so the arrays live at namespace scope. A closing table gathers the
 * types in order, for code that handles them as a group.
 */
#include "material/MaterialTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Materials {

using namespace StubDesc::Rows;

namespace {
// Row order is declaration order. The factories take name, default, count, description and guides
// by position, so `kOne` must be written out wherever a description follows. Adjacent literals are
// joined with nothing between them: the first piece of the `filename` guides ends in a comma and a
// space so that `startRollout` starts a new entry. `mtlindex` starts at -1, below the range in
// which, by its description, it replaces `mtlname`.
constexpr ParamRow kMtlZNmatRows[] = {
    String("filename", "", kOne, "A .znmat, .orvmat, .znscene or .mtlx file",
        "fileAsset=(znmat;orvmat;znscene;mtlx), displayName=(Material File), startTab=(Zuno ZNmat), "
        "startRollout=(Parameters)"),
    String("mtlname", "", kOne, "Which material to use. Top-level <Asset> name or MtlSingleBRDF name if .znscene",
        "displayName=(Material Name)"),
    Int("mtlindex", -1, kOne,
        "If >=0, specifies an index of the material to use and mtlname is ignored. Only valid for MaterialX files.",
        "displayName=(MaterialX Node Index)"),
    String("param_override", "", kOne,
        "(xml only) Override for a specific instance of a parameter. Requires full asset path plus "
        "'/paramname'.\n\tValid XML and znmat syntax for the respective parameter is expected. Multiple overrides "
        "can be specified with colons.\n\tExample: "
        "\"/Paint/Diffuse/color=<r>0.8</r><g>0.4</g><b>0.4</b>;/Paint/Diffuse/roughness=0.8\""),
    String("param_override_all", "", kOne,
        "(xml only) Override for all instances of a parameter. Requires only plugin type plus "
        "'/paramname'.\n\tValid XML and znmat syntax for the respective parameter is expected. Multiple overrides "
        "can be specified with colons.\n\tExample: \"MtlOrvast/bump_units=1;BitmapBuffer/color_space=2\""),
};
} // namespace
// `rowsOf` takes the length from the array type, here 5, so adding a row above needs no count
// changed. This class id is larger than 4294967295 and needs the full 64-bit field. `constinit`
// stops the build if the object cannot be set up at compile time, so code that runs during static
// initialisation can already read it.
constinit const TypeDesc MtlZNmat{
    "MtlZNmat", 201206051320ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlZNmatRows)};

namespace {
constexpr ParamRow kMtlRoundEdgesRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material",
        "displayName=(Base Material),gpuSupport=(full)"),
    TextureFloat("radius", 1.0f, kOne, "Rounding radius", "quantityType=(distance), gpuSupport=(full)"),
    Int("radius_mode", 0, kOne,
        "0 - the radius parameter is in object space, 1 - the radius parameter is in world space.",
        "enum=(0:Object space;1:World space), gpuSupport=(none)"),
    Bool("raytraced", true, kOne,
        "True to use raytracing to compute the rounded corners and false to use static mesh analysis.",
        "gpuSupport=(none)"),
    Bool("raytraced_consider_same_object_only", true, kOne,
        "True to consider only corners on the same object, and false to consider other intersecting objects.",
        "displayName=(Consider same object only), enable=(::raytraced=1), gpuSupport=(full)"),
    Int("raytraced_mode", 0, kOne,
        "Which corners to smooth: 0 - both convex and concave; 1 - convex only; 2 - concave only.",
        "displayName=(Mode), enable=(::raytraced=1), enum=(0:Convex and Concave;1:Convex only;2:Concave only), "
        "gpuSupport=(full)"),
};
} // namespace
// The plug-in interface id comes first and the categories after it. An instance asked for `Brdf`
// or `Material` finds the id through `isCategory` and answers with the marker; asked for
// 0x7776FFFF it goes on to `ZunoPlugin`, which returns a real interface pointer.
constinit const TypeDesc MtlRoundEdges{
    "MtlRoundEdges", 2007041210ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlRoundEdgesRows)};

namespace {
// Two kinds of list meet here. `input_parameters` and `imports_list` are generic and become
// `addParam` with type 12 and count -1; `uvw_generators` and `channels` are plug-in lists and
// become `addParamPlugin` with count 0. By its description `input_parameters` alternates names and
// values, so two shader parameters take four entries. `displacement_tex` is an output: its second
// argument is already the description, as outputs have no default or count.
constexpr ParamRow kMtlMDLRows[] = {
    String("mdl_module", "", kOne,
        " The fully-qualified MDL name of the MDL module (including package names, starting with \"::\")"),
    String("mdl_material", "", kOne, "Deprecated. Supplanted by mdl_material_signature"),
    String("mdl_material_signature", "", kOne,
        "The fully-qualified name of the MDL material to be loaded from the specified module, e.g. "
        "\"mdl::metal_examples::cast_iron(color,texture_2d,bool,float,float3)\""),
    Generic("input_parameters", kListType, kOne,
        "Input parameter values in the order and type declared by the MDL shader. Each odd position of the list is "
        "a parameter name and the even position after it is the value."),
    Plugin("uvw_generators", PluginCategory::UvwGenerator, kList,
        "List of UVW generators that the material textures will indexed by position in the list"),
    Int("max_ray_depth", 5, kOne, "Maximum trace depth allowed for material evaluation"),
    String("mdl_path_list", "", kOne, "Semicolon-separated list of MDL search directories"),
    Generic("imports_list", kListType, kOne,
        "List of import declarations to be inserted inside the temporary module"),
    Int("remap_roughness", 1, kOne, "Expect squared roughness for GGX (on by default)"),
    Int("try_to_use_zunomtl", 0, kOne,
        "Attempt to construct ZunoMtl from the MDL material. Defaults to 'off' if the transformation is impossible "
        "(0 - off, 1 - only for RTGPU, 2 - CPU and GPU)",
        "enum=(0:off;1:GPU only;2:GPU and CPU)"),
    OutputTexture("displacement_tex", "MDL material.geometry.displacement as texture"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// `ColorTexture` is not in this list, so, unlike with `MtlGLSL`, a query for that id is not
// answered with the marker but passed on to `ZunoPlugin::queryInterface`.
constinit const TypeDesc MtlMDL{
    "MtlMDL", 2015111920ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlMDLRows)};

namespace {
// The transparency colour, texture and multiplier form one group through their guides: the texture
// names the other two, and they name the texture, so renaming one touches the strings of its
// partners. Where a row has guides but no description, `nullptr` holds the description's place;
// without it the guides would be taken for the description. `max_ray_depth` starts at -1 here and
// at 5 in `MtlMDL`, so the two tables cannot share that row as it stands.
constexpr ParamRow kMtlGLSLRows[] = {
    String("shader_file", "", kOne, "The path to the GLSL shader to execute (*.glsl, *.frag, *.pfrag)",
        "fileAsset=(glsl;frag;pfrag)"),
    Plugin("uvw_generators", PluginCategory::UvwGenerator, kList),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    TextureNoDefault("transparency_tex", kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("transparency_tex_mult", 0.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Bool("use_shader_alpha", false, kOne,
        "Switch for using either the transparency parameters or the shader alpha result"),
    Generic("uniforms", kListType, kOne, "Non-varying state variables referenced by the shader"),
    Int("max_ray_depth", -1),
    Bool("clamp_result", true, kOne, "Determines whether to clamp the final result"),
    Float("clamp_value", 1.0f, kOne,
        "The upper clamp limit for the result color should the clamp_result flag is true"),
    Bool("use_inline_shader", false, kOne, "True to load the embedded shader instead of an external shader file"),
    String("inline_shader", "", kOne, nullptr, "Shader source code in Base64 representation."),
    Generic("vertex_channels", kListType, kOne,
        "Specifies additional mapping channels accessible through zn_VertexData[]"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this BRDF will be written to",
        "gpuSupport=(none)"),
    Bool("bump_replaces_normal", false, kOne,
        "True to replace the normal on the GPU when this plugin is attached as a bump map"),
};
} // namespace
// The fourth id makes instances answer as a colour texture as well as a material. The constructor
// copies the ids into a fixed array with room for 8, so 4 fit; a ninth would write outside the
// array during constant evaluation, which the compiler rejects.
constinit const TypeDesc MtlGLSL{
    "MtlGLSL", 2010021566ull,
    {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material, PluginCategory::ColorTexture},
    rowsOf(kMtlGLSLRows)};

namespace {
// Two types use this array, so an edit reaches both. The rows guided by
// `enable=(::matte_surface=1)` depend on a switch that starts false. The limits in the guides are
// text: `declareRow` hands over a default such as 1.0 without comparing it with `minValue` or
// `maxValue`. `alpha_contribution_tex` and `shadow_brightness_tex` repeat the 1.0 of their plain
// float counterparts, so change each pair together. By their descriptions, the inclusive flags
// reverse the meaning of the two exclude lists, which hold scene objects and not materials.
constexpr ParamRow kMtlWrapperMayaRows[] = {
    Plugin("base_material", PluginCategory::Material, kOne, "The base material", "gpuSupport=(full)"),
    Bool("use_irrad_map", true, kOne, "Allow enable/disable of irradiance map per surface.",
        "displayName=(Use irradiance map), startRollout=(Additional surface properties), gpuSupport=(none)"),
    Float("generate_gi", 1.0f, kOne, "Controls the GI generated by the material.",
        "displayName=(Generated GI mult.), minValue=(0.0), gpuSupport=(full)"),
    Float("receive_gi", 1.0f, kOne, "Controls the GI received by the material.",
        "displayName=(Received GI mult.), minValue=(0.0), gpuSupport=(full)"),
    Float("generate_caustics", 1.0f, kOne, "Controls the caustics generated by the material.",
        "displayName=(Generated caustics mult.), minValue=(0.0), gpuSupport=(none)"),
    Float("receive_caustics", 1.0f, kOne, "Controls the caustics received by the material.",
        "displayName=(Received caustics mult.), minValue=(0.0), gpuSupport=(none)"),
    Float("alpha_contribution", 1.0f, kOne, "The contribution of the resulting color to the alpha channel.",
        "startRollout=(Matte properties), minValue=(-1), maxValue=(1), gpuSupport=(partial)"),
    Bool("matte_surface", false, kOne,
        "Makes the material appear as a matte material, which shows the background, instead of the base material, "
        "when viewed directly.",
        "gpuSupport=(partial)"),
    Bool("shadows", false, kOne, "Turn this on to make shadows visible on the matte surface.",
        "enable=(::matte_surface=1), gpuSupport=(full)"),
    Bool("affect_alpha", false, kOne,
        "Turn this on to make shadows affect the alpha contribution of the matte surface.",
        "enable=(::matte_surface=1), gpuSupport=(partial)"),
    Color("shadow_tint_color", {0.0f, 0.0f, 0.0f}, kOne, "Tint for the shadows on the matte surface.",
        "enable=(::matte_surface=1), gpuSupport=(full)"),
    Float("shadow_brightness", 1.0f, kOne,
        "An optional brightness parameter for the shadows on the matte surface.A value of 0.0 will make the shadows "
        "completely invisible, while a value of 1.0 will show the full shadows.",
        "enable=(::matte_surface=1), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("reflection_amount", 1.0f, kOne, "Shows the reflections of the base material.",
        "enable=(::matte_surface=1), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("refraction_amount", 1.0f, kOne, "Shows the refractions of the base material.",
        "enable=(::matte_surface=1), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("gi_amount", 1.0f, kOne, "Determines the amount of gi shadows.",
        "displayName=(GI amount), enable=(::matte_surface=1), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("no_gi_on_other_mattes", true, kOne,
        "This will cause the material to appear as a matte object in reflections, refractions, GI etc for other "
        "matte objects.",
        "displayName=(No GI on other mattes), enable=(::matte_surface=1), gpuSupport=(none)"),
    Int("matte_for_secondary_rays", 0, kOne,
        "Set this to 1 to make the material act as matte for all secondary rays (reflections and refractions); if "
        "set to 2, the material will perform automatic projection mapping of the environment map on the matte "
        "geometry",
        "displayName=(Matte for sec. rays), enum=(0:Disable;1:Without Projection Mapping;2:With Projection "
        "Mapping), enable=(::matte_surface=1), gpuSupport=(partial)"),
    Int("gi_surface_id", 0, kOne,
        "If two objects have different GI surface ids, the light cache samples of the two objects will not be "
        "blended.",
        "displayName=(GI surface ID), minValue(0), startRollout=(Miscellaneous), gpuSupport=(none)"),
    Float("gi_quality_multiplier", 1.0f, kOne,
        "This is a multiplier for the subdivisions of all secondary ray tracing done for the particular surface.",
        "displayName=(Subdivs multiplier), minValue(0.0), gpuSupport=(none)"),
    Bool("maya_background_shader_compatibility", false, kOne,
        "Setting this to true will make the matte alpha opaque so that the alpha of objects behind the matte won't "
        "be seen.",
        "gpuSupport=(none)"),
    TextureFloat("alpha_contribution_tex", 1.0f, kOne,
        "Same as alpha_contribution but used for the Maya's useBackground shader which supports textures as alpha "
        "contribution",
        "gpuSupport=(full)"),
    TextureFloat("shadow_brightness_tex", 1.0f, kOne,
        "Same as shadow_brightness but used for the Maya's useBackground shader which supports textures as shadow "
        "brightness",
        "gpuSupport=(none)"),
    Texture("reflection_filter_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to",
        "gpuSupport=(none)"),
    Bool("generate_render_elements", true, kOne,
        "Setting this to false makes objects to not affect the render elements.",
        "gpuSupport=(none)"),
    Plugin("reflection_exclude", PluginCategory::SceneObject, kList,
        "A list of plugins that will be excluded from reflections.",
        "attributes=(objectSet), startRollout=(), gpuSupport=(none)"),
    Bool("reflection_list_is_inclusive", false, kOne,
        "Setting this to true will turn the reflection exclude list into inclusive (inverted).",
        "gpuSupport=(none)"),
    Plugin("refraction_exclude", PluginCategory::SceneObject, kList,
        "A list of plugins that will be excluded from refractions.",
        "attributes=(objectSet), startRollout=(), gpuSupport=(none)"),
    Bool("refraction_list_is_inclusive", false, kOne,
        "Setting this to true will turn the refraction exclude list into inclusive (inverted).",
        "gpuSupport=(none)"),
};
} // namespace
// The first of two types on one array: the span stores the array's address and its length, 30, so
// the rows are not duplicated. A descriptor made for either type still fills a parameter
// description of its own in a separate walk over the rows.
constinit const TypeDesc MtlWrapperMaya{
    "MtlWrapperMaya", 2009220400ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlWrapperMayaRows)};

// Differs from `MtlWrapperMaya` in name and class id alone. To give one of the two a row or
// default of its own, split the tables: the common rows can stay in one `RowSpan` that both arrays
// splice in with `Block`, which keeps them at the chosen place in the order.
constinit const TypeDesc MtlWrapper{
    "MtlWrapper", 2008180400ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlWrapperMayaRows)};

namespace {
// The lists belong together: by their descriptions, three entries in `uvwgen_ids` call for three
// in `uvwgens` and, if `face_material_ids` is used, three there too. The rows state this in words
// and do not enforce it. In the last row the 0 is the default value and `kList`, which is also 0,
// marks a list; they travel in `number` and `count` and reach `addParamInt` as separate arguments.
constexpr ParamRow kMtlUVWSelectRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "The normal material that will have its UVWs changed"),
    String("uvwgen_ids", "", kList,
        "List of string IDs, used to identify particular UVW generator by a texture alias. Has to match the number "
        "of entires in 'uvwgens'."),
    Plugin("uvwgens", PluginCategory::UvwGenerator, kList,
        "List of UVW generator plugins used for this specific node. Has to match the number of 'uvwgen_ids'."),
    Int("face_material_ids", 0, kList,
        "Optional list of integers to additionally provide a face material ID for each UVWGen instance. If "
        "present, the number of entries must match the number of entries in 'uvwgen_ids'."),
};
} // namespace
// Listing `Material` is what lets this type meet the accepted id of a row such as `base_mtl`. As
// far as ids go, one selector can therefore serve as the base material of another.
constinit const TypeDesc MtlUVWSelect{
    "MtlUVWSelect", 2019070442ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlUVWSelectRows)};

namespace {
// `brdf` accepts the `Brdf` id, where the wrapping types ask for `Material`; the material types
// here list both ids and so qualify as well. `double_sided` has five modes, 0 to 4, and must stay
// an `Int` row: as a `Bool`, modes 1 to 4 would all collapse into true. The `filter` default {1,
// 1, 1} leaves a multiplied result unchanged. `scene_name` has an empty text as its default, which
// `declareRow` passes on as a non-null pointer.
constexpr ParamRow kMtlSingleBRDFRows[] = {
    Color("filter", {1.0f, 1.0f, 1.0f}, kOne, "Filter to multiply the BRDF result with", "gpuSupport=(none)"),
    Plugin("brdf", PluginCategory::Brdf, kOne, "The actual shader", "gpuSupport=(full)"),
    Int("double_sided", 1, kOne,
        "0 - single sided, 1 - to make the material double-sided, 2 - make back faces pointing at camera "
        "transparent for camera rays, 3 - make back faces transparent for all ray types except shadow rays, 4 - "
        "same as 3 but back faces are also visible to rays that have been refracted(and are not GI or reflection "
        "rays",
        "gpuSupport=(partial)"),
    Bool("allow_negative_colors", false, kOne,
        "true to allow negative color components; otherwise they will be clamped to 0",
        "gpuSupport=(none)"),
    String("scene_name", "", kList,
        "A list of string identifying the original scene node name for which this Zuno Plugin was generated. The "
        "first string is directly the node name.",
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// The row array has to be defined before this object, because `rowsOf` reads both its address and
// its length at compile time. Those six rows are then reached through the span without any copy.
constinit const TypeDesc MtlSingleBRDF{
    "MtlSingleBRDF", 2004101810ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlSingleBRDFRows)};

namespace {
// `uvw_transform` names `kIdentityTransform` although the factory would supply it, because the
// count and description come after it. The 0 in front is the flag, kept in `number` and passed
// ahead of the value. `transformOf` turns the twelve floats into the columns (1, 0, 0), (0, 1, 0),
// (0, 0, 1) and the offset (0, 0, 0). With the default mode 2, multiply, that identity leaves the
// UVWs as they are; mode 1 would put it in their place.
constexpr ParamRow kMtlUVWScalerRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "The normal material that will have its UVWs scaled"),
    Transform("uvw_transform", 0, kIdentityTransform, kOne, "UVW transformation matrix", "gpuSupport=(none)"),
    Int("uvw_mode", 2, kOne, "The UVW modification mode (0 - no modification, 1 - override, 2 - multiply)",
        "gpuSupport=(none)"),
};
} // namespace
// The identity floats stay behind a pointer in the row. A `ZnUtils::Transform` is built from them
// when a descriptor is constructed, which lets this object remain a compile-time constant.
constinit const TypeDesc MtlUVWScaler{
    "MtlUVWScaler", 2020080556ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlUVWScalerRows)};

namespace {
// The six switches start true and `visibility` starts at 1.0, so the defaults hide nothing. A new
// switch that started false would change objects whose scenes do not set it. `Bool` stores true as
// 1 in `number`, and `declareRow` turns it back with `!= 0`. Casting and receiving shadows are
// separate: `shadows_visibility` covers the first and `shadows_receive` the second.
constexpr ParamRow kMtlRenderStatsRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material", "gpuSupport=(full)"),
    Bool("camera_visibility", true, kOne, "Whether the object is visible from the camera (camera rays)",
        "gpuSupport=(full)"),
    Bool("reflections_visibility", true, kOne, "Whether the object is visible in reflections", "gpuSupport=(full)"),
    Bool("refractions_visibility", true, kOne, "Whether the object is visible in refractions", "gpuSupport=(full)"),
    Bool("gi_visibility", true, kOne, "Whether the object is visible to GI (generating and receiving)",
        "gpuSupport=(full)"),
    Bool("shadows_visibility", true, kOne, "Whether the object casts shadows (visible to lights for shadow rays)",
        "gpuSupport=(full)"),
    Bool("shadows_receive", true, kOne, "Whether the object receives shadows", "gpuSupport=(full)"),
    Float("visibility", 1.0f, kOne, "Overall visibility", "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// The span carries its length, so the table needs no closing row: `declareRows` makes nine calls
// here and stops.
constinit const TypeDesc MtlRenderStats{
    "MtlRenderStats", 2007021701ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlRenderStatsRows)};

namespace {
// Seven ramps are each spread over three rows: positions, colours or values, and interpolations.
// With `color_input` after the first ramp that makes 7 * 3 + 1 = 22 of the 34 rows. Positions are
// generic lists, where type 12 says "list" and the count stays -1; the other two are typed rows
// that need `kList`. The colour ramps take textures without a default, while
// `specularRollOff_values` and `reflectivity_values` take float textures. Keep a ramp's three rows
// together when adding one, since the prefix in their names is what links them.
constexpr ParamRow kMtlMayaRampRows[] = {
    Generic("color_positions", kListType, kOne, "positions of the color ramp"),
    TextureNoDefault("color_colors", kList, "colors of the color ramp"),
    Int("color_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Int("color_input", 0, kOne, "0: light angle, 1: facing angle, 2: brightness, 3: normalized brightness"),
    Generic("transp_positions", kListType, kOne, "positions of the transparency ramp"),
    TextureNoDefault("transp_colors", kList, "colors of the transparency ramp"),
    Int("transp_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Generic("incan_positions", kListType, kOne, "positions of the incandescence ramp"),
    TextureNoDefault("incan_colors", kList, "colors of the incandescence ramp"),
    Int("incan_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Generic("specular_positions", kListType, kOne, "positions of the specular ramp"),
    TextureNoDefault("specular_colors", kList, "colors of the specular ramp"),
    Int("specular_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Generic("environm_positions", kListType, kOne, "positions of the environment ramp"),
    TextureNoDefault("environm_colors", kList, "colors of the environment ramp"),
    Int("environm_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Generic("specularRollOff_positions", kListType, kOne, "positions of the specular roll off ramp"),
    TextureFloatNoDefault("specularRollOff_values", kList, "values of the specular roll off ramp"),
    Int("specularRollOff_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Generic("reflectivity_positions", kListType, kOne, "positions of the reflectivity ramp"),
    TextureFloatNoDefault("reflectivity_values", kList, "values of the reflectivity ramp"),
    Int("reflectivity_interpolations", 0, kList, "0: none, 1: linear, 2: smooth, 3: spline"),
    Texture("ambient_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "ambient texture"),
    TextureFloat("eccentricity_tex", 0.5f, kOne, "eccentricity float texture"),
    TextureFloat("specularity_tex", 1.0f, kOne, "specularity float texture"),
    TextureFloat("diffuse_tex", 0.5f, kOne, "diffuse float texture"),
    TextureFloat("fscatter_tex", 0.0f, kOne, "forward scatter float texture"),
    Int("reflection_limit", 0, kOne, "reflection limit"),
    Bool("refractions", false),
    Float("ior", 1.55f, kOne,
        "IOR for the material; this is ignored if the surface has a volume shader (the volume IOR is used)."),
    Int("refraction_limit", -1, kOne, "The maximum refraction bounces"),
    Plugin("volume", PluginCategory::VolumeShader),
    Plugin("bump_brdf", PluginCategory::Brdf, kOne, "bump BRDF used internally for bump mapping"),
    Plugin("channels", PluginCategory::RenderChannel, kList, "Render channels the result will be written to"),
};
} // namespace
// The type lists `Brdf` and `Material` but not `VolumeShader`. By its ids it can therefore fill a
// `bump_brdf` parameter like the one above, but not `volume`, which accepts the other id.
constinit const TypeDesc MtlMayaRamp{
    "MtlMayaRamp", 2009111901ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlMayaRampRows)};

namespace {
// Four pairs follow the same pattern: a switch that starts true, then the material it enables,
// whose guides name the switch. A plug-in row carries an accepted id and no default, so the
// switches being on does not supply a material. The environment override works the other way round
// and starts off; its texture and priority both depend on `use_environment_override`. The priority
// range of -1000 to 1000 is guide text, while the row itself holds just the default 0.
constexpr ParamRow kMtlOverrideRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "The normal material (visible to the camera)",
        "startTab=(Zuno Override Material), startRollout=(Material override), displayName=(Base Material), "
        "gpuSupport=(full)"),
    Bool("enable_gi_mtl", true, kOne, "Enable the GI material.",
        "startRollout=(), displayName=(Enable GI Material), gpuSupport=(full)"),
    Plugin("gi_mtl", PluginCategory::Material, kOne, "The GI material.",
        "displayName=(GI Material), enable=(::enable_gi_mtl=1), gpuSupport=(full)"),
    Bool("enable_reflect_mtl", true, kOne, "Enable the reflection material.",
        "startRollout=(), displayName=(Enable Reflection Material), gpuSupport=(full)"),
    Plugin("reflect_mtl", PluginCategory::Material, kOne, "The reflection material.",
        "displayName=(Reflection Material), enable=(::enable_reflect_mtl=1), gpuSupport=(full)"),
    Bool("enable_refract_mtl", true, kOne, "Enable the refraction material.",
        "startRollout=(), displayName=(Enable Refraction Material), gpuSupport=(full)"),
    Plugin("refract_mtl", PluginCategory::Material, kOne, "The refraction material.",
        "displayName=(Refraction Material), enable=(::enable_refract_mtl=1), gpuSupport=(full)"),
    Bool("enable_shadow_mtl", true, kOne, "Enable the shadow material.",
        "startRollout=(), displayName=(Enable Shadow Material), gpuSupport=(full)"),
    Plugin("shadow_mtl", PluginCategory::Material, kOne, "The shadow material.",
        "displayName=(Shadow Material), enable=(::enable_shadow_mtl=1), gpuSupport=(full)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
};
} // namespace
// The class id and the interface ids answer different questions: `getClassId` returns the number
// given here, while `supports` searches the list in braces and does not look at the class id.
constinit const TypeDesc MtlOverride{
    "MtlOverride", 2007020199ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlOverrideRows)};

namespace {
// Materials can be given in two forms. For materials A and B with ids 3 and 7, the deprecated
// `mtls` holds the pairs (3, A) and (7, B), while `mtls_list` holds A, B and `ids_list` holds 3,
// 7, matched by position. `shader_sets_list` has a null default, meaning no text at all, whereas
// `scene_name` has an empty one; swapping them changes what `addParamString` receives. The two id
// generators use the factories without a default, since their descriptions give absence its own
// meaning: fall back to the surface material id.
constexpr ParamRow kMtlMultiRows[] = {
    Plugin("mtls", PluginCategory::Material, kList,
        "(Deprecated; use mtls_list/ids_list instead). A list of two-element lists with the material id and the "
        "material plugin.",
        "gpuSupport=(none)"),
    Plugin("mtls_list", PluginCategory::Material, kList, "A list of the materials.", "gpuSupport=(full)"),
    Plugin("volumes_list", PluginCategory::VolumeShader, kList, "A list of volumes.", "gpuSupport=(none)"),
    Int("ids_list", 0, kList, "A list of material IDs for the matching elements of mtls_list.", "gpuSupport=(full)"),
    String("shader_sets_list", nullptr, kList,
        "A list of shader set names to be matched to the materials. On GPU this only works with one geometry per "
        "material.",
        "gpuSupport=(partial)"),
    Bool("use_shader_set_patterns", false, kOne,
        "Allow the use of wildcard patterns in shader_sets_list. On GPU this only works with one geometry per "
        "material.",
        "gpuSupport=(partial)"),
    TextureIntNoDefault("mtlid_gen", kOne,
        "An integer texture that generates material ids; if not present, neither mtlid_gen_float is present then "
        "surface material id will be used.",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("mtlid_gen_float", kOne,
        "A float texture that generates material ids; if not present, neither mtlid_gen is present then surface "
        "material id will be used.",
        "gpuSupport=(full)"),
    Int("mtlid_gen_float_round_mode", 0, kOne,
        "How to round the values returned by 'mtlid_gen_float' when converting them to an integer.",
        "enum=(0:Round Nearest;1:Round Down), gpuSupport=(full)"),
    Bool("wrap_id", false, kOne, "true to wrap the material ID's to the largest specified ID for the material",
        "gpuSupport=(full)"),
    String("scene_name", "", kList,
        "A list of string identifying the original scene node name for which this Zuno Plugin was generated. The "
        "first string is directly the node name.",
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this BRDF will be written to",
        "gpuSupport=(none)"),
};
} // namespace
// The fourth id lets instances answer as a volume shader too. That is the id `volumes_list`
// accepts, and also the one `volume` of `MtlMayaRamp` asks for, so dropping it would take this
// type out of both roles.
constinit const TypeDesc MtlMulti{
    "MtlMulti", 2005052701ull,
    {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material, PluginCategory::VolumeShader},
    rowsOf(kMtlMultiRows)};

namespace {
// `material_id_color` is a texture row, so its default needs four floats: {0, 0, 0, 1} is black
// with alpha 1. `material_id_number` has no description, and its `nullptr` keeps the guides in the
// fifth position.
constexpr ParamRow kMtlMaterialIDRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "The base material", "gpuSupport=(full)"),
    Texture("material_id_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The material id color", "gpuSupport=(partial)"),
    Int("material_id_number", 0, kOne, nullptr, "gpuSupport=(full)"),
    String("lpe_label", "", kOne,
        "Light path expressions material label which can be used to identify the material (e.g. CR'some_label'L).",
        "gpuSupport=(none)"),
};
} // namespace
// The name is stored as a pointer to a string literal, which lives as long as the program, so
// descriptors can return it from `getTypeName` without copying it.
constinit const TypeDesc MtlMaterialID{
    "MtlMaterialID", 2008290200ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlMaterialIDRows)};

namespace {
// A single row still has to be an array, because `rowsOf` accepts an array reference and deduces
// the length 1 from it. The guides are left out and reach `addParamPlugin` as null.
constexpr ParamRow kMtlDoubleSidedRows[] = {
    Plugin("base_mtl", PluginCategory::Material, kOne, "Base material"),
};
} // namespace
// The span refers to one row, so `declareRows` runs its loop once. The ids match those of the
// larger material types, as the number of parameters has no bearing on the categories.
constinit const TypeDesc MtlDoubleSided{
    "MtlDoubleSided", 2005073001ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtlDoubleSidedRows)};

namespace {
// `translucency`, its texture and its multiplier are linked by guides in the same way as the
// transparency group of `MtlGLSL`, but the multiplier starts at 1.0 here and at 0.0 there, so
// check the default before copying rows between the tables. `front` is the side the surface normal
// points to. The black {0, 0, 0} default means no translucency between the sides until a colour or
// texture is set.
constexpr ParamRow kMtl2SidedRows[] = {
    Plugin("front", PluginCategory::Material, kOne, "The material for the surface on the same side as the normal.",
        "startTab=(Zuno 2-Sided Material), startRollout=(Parameters), gpuSupport=(full)"),
    Plugin("back", PluginCategory::Material, kOne, "The material for the side that is opposite the surface normal.",
        "gpuSupport=(full)"),
    Color("translucency", {0.0f, 0.0f, 0.0f}, kOne, "Translucency between front and back.",
        "overridenBy=(translucency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("translucency_tex", kOne, "Translucency texture.",
        "displayName=(Translucency texture), overrides=(translucency;translucency_tex_mult), "
        "attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("translucency_tex_mult", 1.0f, kOne, "Multiplier for the translucency texture.",
        "displayName=(Translucency texture multiplier), minValue=(0.0), maxValue=(1.0), "
        "overridenBy=(translucency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Bool("force_1sided", true, kOne, "True to make the sub-materials one-sided.",
        "displayName=(Force single-sided sub-materials), gpuSupport=(none)"),
    Bool("mult_by_front_diffuse", false, kOne,
        "True to multiply the back side color by the cached diffuse color of the front BRDF.",
        "displayName=(Multiply by front diffuse), gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels the result of this BRDF will be written to.",
        "gpuSupport=(none)"),
};
} // namespace
// The string is what `getTypeName` returns, and the identifier serves C++ code alone. Renaming one
// does not rename the other, and the table at the end follows the identifier.
constinit const TypeDesc Mtl2Sided{
    "Mtl2Sided", 2006140877ull, {PluginCategory::Plugin, PluginCategory::Brdf, PluginCategory::Material},
    rowsOf(kMtl2SidedRows)};

namespace {
// The lists accept different ids: scene objects for `inclusion_nodes`, materials for
// `inclusion_materials` and lights for `visible_lights`. `mode` starts at 0, override selected,
// and by its description `global_material` comes into play in mode 1. `patterns` is a string row
// with `kList` and a null default, although its description speaks of nested lists of a pattern
// and a material. `first_hit_only` starts true, which keeps the original materials for GI and
// reflections.
constexpr ParamRow kMaterialOverriderRows[] = {
    Bool("enabled", true, kOne, "Enable material overrider", "gpuSupport=(full)"),
    Plugin("inclusion_nodes", PluginCategory::SceneObject, kList, "List of node plugins to consider for inclusion",
        "displayName=(Include Nodes), startRollout=(), attributes=(objectSet), gpuSupport=(full)"),
    Plugin("inclusion_materials", PluginCategory::Material, kList,
        "List of material plugins to consider for inclusion",
        "displayName=(Include Materials), startRollout=(), attributes=(objectSet), gpuSupport=(full)"),
    Int("mode", 0, kOne, "0:Override Selected; 1:Override All",
        "enum=(0:Override Selected; 1:Override All), gpuSupport=(none)"),
    Plugin("global_material", PluginCategory::Material, kOne,
        "A global override material used in the Override All mode",
        "displayName=(Global Material), gpuSupport=(full)"),
    Plugin("excluded_nodes_material", PluginCategory::Material, kOne,
        "A single material that will be used to shade excluded nodes",
        "displayName=(Excluded Nodes Material), gpuSupport=(full)"),
    Bool("override_lights_visibility", false, kOne, "Enable lights visibility overriding", "gpuSupport=(full)"),
    Plugin("visible_lights", PluginCategory::Light, kList, "List of visible lights",
        "displayName=(Visible Lights), startRollout=(), attributes=(objectSet), gpuSupport=(full)"),
    Bool("first_hit_only", true, kOne,
        "If true do the overriding only for the first hit so that we keep the original material for GI, reflection "
        "etc.",
        "gpuSupport=(none)"),
    String("patterns", nullptr, kList, "A list of lists: (([user_attribute:]pattern, material), ...).",
        "gpuSupport=(none)"),
};
} // namespace
// Two ids instead of three: this type is a scene setting and lists neither `Brdf` nor `Material`.
// A query for `Material` is not answered with the category marker, so the object does not qualify
// for the `base_mtl` rows of its neighbours. The constructor counts the ids it is given, so the
// shorter list needs no padding.
constinit const TypeDesc MaterialOverrider{
    "MaterialOverrider", 201711131435ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kMaterialOverriderRows)};

namespace {
// Holds pointers, so an entry here and the named object are the same `TypeDesc`. A new type has to
// be added by hand: defining its object above does not put it in the table, and nothing reports
// the gap. Keep the order deliberate, as readers of the table see the types in this sequence. Both
// wrapper types appear, since sharing rows does not make them one type.
const TypeDesc *const kTypes[] = {
    &MtlZNmat,
    &MtlRoundEdges,
    &MtlMDL,
    &MtlGLSL,
    &MtlWrapperMaya,
    &MtlWrapper,
    &MtlUVWSelect,
    &MtlSingleBRDF,
    &MtlUVWScaler,
    &MtlRenderStats,
    &MtlMayaRamp,
    &MtlOverride,
    &MtlMulti,
    &MtlMaterialID,
    &MtlDoubleSided,
    &Mtl2Sided,
    &MaterialOverrider,
};
} // namespace

// `tableFile` deduces the count, 17, from the array, so it cannot drift from the entries. The
// result keeps a pointer to the first entry, which is why the array is a namespace-scope constant
// and not a temporary.
constinit const TableFile kMaterialTypesFile = tableFile("MaterialTypes", kTypes);

} // namespace StubDesc::Materials
