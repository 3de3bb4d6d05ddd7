/*
 * Describes fluid particle plugins and fluid textures as constant data: parameter names, types,
 * defaults and value hints, with no executable logic. A row array is turned into a span by rowsOf,
 * a TypeDesc joins that span to a name, a numeric id and a category list, and kTypes gathers the
 * descriptors for the exported TableFile. Texture types that share rows pull them in by pointer
 * through Block. The row arrays stay in anonymous namespaces, while the descriptors sit outside
 * them because the header declares them extern. A new type needs rows, a descriptor, a header
 * declaration and a kTypes entry.
 */
#include "scene/FluidParticleTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Rows shared by the four textures that embed this block, so a changed default here changes all
// four. The multipliers default to 1 and the offsets to 0, a neutral pair: 0.4 * 1 + 0 stays 0.4.
// Likewise placement_type 0 accepts the whole texture, and u, v, w, h default to 0, 0, 1, 1. In
// alpha_from_intensity, value 1 depends on compatibility_with: 0 gives colour intensity, 1 gives
// luminance. Output rows take a name and no default.
constexpr ParamRow kFluidTextureCommonRows[] = {
    Int("compatibility_with", 0, kOne, nullptr, "enum=(0:Max;1:Maya)"),
    Int("alpha_from_intensity", 0, kOne,
        "If 2 - the alpha is forced to 1.0f; 1 - the resulting alpha is the color intensity (if "
        "compatibility_with is 0) or the color luminance (if compatibility_with is 1); 0 - the alpha is "
        "taken from the bitmap alpha",
        "enum=(0:Bitmap alpha;1:Color intensity/luminance;2:Force opaque)"),
    Bool("invert", false),
    Bool("invert_alpha", true),
    Texture("color_mult", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("color_offset", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("alpha_mult", 1.0f),
    TextureFloat("alpha_offset", 0.0f),
    Texture("nouvw_color", {0.5f, 0.5f, 0.5f, 1.0f}),
    OutputTexture("color"),
    OutputTexture("out_transparency"),
    OutputTextureFloat("out_alpha"),
    OutputTextureFloat("out_intensity"),
    Plugin("uvwgen", PluginCategory::UvwGenerator),
    Int("placement_type", 0, kOne, nullptr, "enum=(0:Whole texture is valid;1:Crop;2:Place)"),
    Float("u", 0.0f),
    Float("v", 0.0f),
    Float("w", 1.0f),
    Float("h", 1.0f),
    Float("jitter", 0.0f),
    Bool("tile_u", false),
    Bool("tile_v", false),
    Bool("uv_noise_on", false),
    Bool("uv_noise_animate", false),
    Float("uv_noise_amount", 1.0f),
    Float("uv_noise_levels", 1.0f),
    Float("uv_noise_size", 1.0f),
    Float("un_noise_phase", 0.0f),
};
// A named span is needed because Block stores no copy of the rows at the call site but is handed
// an address. Static storage makes that address a constant expression, which the constexpr arrays
// below require.
constexpr RowSpan kFluidTextureCommon = rowsOf(kFluidTextureCommonRows);

// This texture does not embed the common block, so it has no uvwgen or placement rows. The
// NoDefault form gives ttex no fallback value, unlike transparency, which starts at mid grey.
constexpr ParamRow kEmbShaderTexAlphaRows[] = {
    TextureFloatNoDefault("ttex"),
    AColor("transparency", {0.5f, 0.5f, 0.5f, 1.0f}),
    OutputTexture("out_color"),
};
}
// A namespace-scope const object has internal linkage by default; the extern declaration in the
// included header is what makes this one visible to other source files. The id exceeds 32 bits, so
// it must be kept in a 64-bit type. constinit makes the build fail if the descriptor stops being a
// compile-time constant.
constinit const TypeDesc EmbShaderTexAlpha{
    "EmbShaderTexAlpha", 20111124021ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kEmbShaderTexAlphaRows)};

namespace {
// The empty filesrc default means a scene has to supply the path itself. velmult starts at 1, the
// neutral factor.
constexpr ParamRow kEmbShaderPrtLoaderRows[] = {
    String("filesrc", ""),
    Bool("usetm", true),
    Float("velmult", 1.0f),
};
}
// Both category entries are Plugin, so this type does not advertise itself as a ColorTexture the
// way the texture descriptors do.
constinit const TypeDesc EmbShaderPrtLoader{
    "EmbShaderPrtLoader", 20150611011ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kEmbShaderPrtLoaderRows)};

namespace {
// The group is identified by two rows together: embra_sim accepts a plugin of the
// EmbraSimInterface category, and pgroup is a string beside it. The lifespan_mode values are
// listed in the description argument; its default of 0 selects the default mode, not the constant
// or random one.
constexpr ParamRow kEmbShaderPGroupRows[] = {
    Plugin("embra_sim", PluginCategory::EmbraSimInterface),
    String("pgroup", ""),
    Int("lifespan_mode", 0, kOne, "lifespan mode: 0-default, 1-constant, 2-random"),
    Int("lifespan_seed", 0),
    Float("lifespan", 0.0f),
    Float("lifespan_random", 0.0f),
};
}
// As with the PRT loader, the category list holds Plugin twice and names no texture or geometry
// category.
constinit const TypeDesc EmbShaderPGroup{
    "EmbShaderPGroup", 20110930021ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kEmbShaderPGroupRows)};

namespace {
// Several rows work in groups. The particle_tm value is a single list holding one transformation
// per particle source, so it has to stay in step with particle_source. Subgroups 3 and 4 compare
// against szlimit: with its default of 1.0, 3 selects sizes above 1.0 and 4 sizes below. The
// defaults choose Points (mode 3) with Approximate+Shadows scattering (3). The rows from
// scene_name to the end matter only when renderAsVolumetric is true, and it defaults to false.
// Some switches are Int and others Bool, so check the row type before setting one.
constexpr ParamRow kEmbShaderFoamRows[] = {
    Bool("renderAsVolumetric", false),
    Bool("enabled", true),
    Int("geommode", 0),
    Plugin("particle_source", PluginCategory::ParticleSource, kList),
    Generic("particle_tm", kListType, kOne, "A list of transformations per particles source"),
    Plugin("gpuMaterial", PluginCategory::Material),
    Color("color", {0.95f, 0.95f, 0.95f}),
    Bool("colfrompartchan", false),
    Bool("usecolormap", false),
    TextureNoDefault("colormap"),
    Int("bounces", 1),
    Float("minw", 0.01f),
    Float("ri", 2.0f),
    Float("difmul", 1.0f),
    Float("hlwidth", 0.5f),
    Float("hlmult", 1.0f),
    Float("reduction", 1.0f),
    Int("cntmul_inc_meth", 1),
    Int("cntmul_inc_nbrs", 6),
    Bool("displ_fade_from_liq", false),
    Float("displ_fade_from_liq_dist", 10.0f),
    Float("pvar", 5.0f),
    Float("szmul", 1.0f),
    Bool("szmul_pa", false),
    Generic("szmul_anim", kListType),
    Float("szadd", 0.0f),
    Float("szvar", 0.0f),
    Float("szdist", 1.0f),
    Int("scattering", 3, kOne, nullptr, "enum=(0:Ray-traced;1:Disabled;2:Approximate;3:Approximate+Shadows)"),
    Int("mode", 3, kOne, nullptr, "enum=(0:Bubbles;1:Cellular;2:Splashes;3:Points;4:Fog)"),
    Bool("optimize", true),
    Int("moblur", 0, kOne, nullptr, "enum=(0:From Renderer;1:Force On;2:Force Off)"),
    Float("mbstep", 1.0f),
    Int("mblimit", 100),
    Float("ptAlpha", 0.111f),
    Float("ptSize", 1.0f),
    Float("ptShadStren", 1.0f),
    Float("ptSizeExtra", 0.0f),
    Float("velmult", 1.0f),
    Int("subgroup", 0, kOne,
        "render subgroup - 0:All, 1:Under Water, 2:Above Water, 3:Above Size Threshold, 4:Below Size "
        "Threshold"),
    Bool("nolqshadows", false),
    Bool("flatatoceanbord", false),
    Bool("ignoresize", false),
    Float("szlimit", 1.0f, kOne, "size threshold, used in conjunction with the subgroup parameter."),
    Float("vertoffs", 0.0f),
    Float("fogres", 1.0f),
    Float("fogmult", 0.111f),
    Float("fogmult_legacy", 1.0f),
    Int("rendstep", 90),
    Int("rendshadstep", 200),
    Color("absorption_color", {0.375f, 0.375f, 0.375f}),
    Float("phase_function", 0.0f),
    Bool("usereflmap", false),
    Bool("useenvmap", false),
    TextureNoDefault("reflmap"),
    TextureNoDefault("envmap"),
    Int("usegizmo", 0),
    Int("invgizmo", 0),
    Plugin("gizmo", PluginCategory::GeometrySource),
    Transform("gizmo_transform", 1),
    Int("useliquid", 0),
    Plugin("liquid_sim", PluginCategory::EmbraSimInterface),
    Int("useglass", 0),
    Plugin("glass", PluginCategory::GeometrySource),
    Transform("glass_transform", 1),
    Plugin("lightlinks", PluginCategory::Light, kList),
    Int("lightcache", 1),
    Float("lightcachesr", 0.9f),
    Bool("pmprimary", false),
    Float("oceanlevel", 50.0f),
    Int("generate_gi", 1),
    Int("receive_gi", 1),
    Float("gen_gi_mult", 1.0f),
    Float("rec_gi_mult", 1.0f),
    Int("generate_caust", 1),
    Int("receive_caust", 1),
    Float("caust_mult", 1.0f),
    Bool("camera_visibility", true),
    Bool("reflections_visibility", true),
    Bool("refractions_visibility", true),
    Bool("gi_visibility", true),
    Bool("shadows_visibility", true),
    Int("probabilistic", 1, kOne, "0 - disabled, 1 - GPU rendering only, 2 - always"),
    Color("material_id", {0.0f, 0.0f, 0.0f}),
    Int("volzdepth", 0),
    Int("part_age", 0),
    Bool("volumetric_mode_geometry_RE", true),
    String("scene_name", "", kList,
        "The parameter is only relevant/used when the plugin is set to be rendered as volumetric (i.e. "
        "renderAsVolumetric is set to true)."),
    Int("objectID", 0, kOne,
        "The parameter is only relevant/used when the plugin is set to be rendered as volumetric (i.e. "
        "renderAsVolumetric is set to true)."),
    String("user_attributes", "", kOne,
        "The parameter is only relevant/used when the plugin is set to be rendered as volumetric (i.e. "
        "renderAsVolumetric is set to true)."),
    Int("user_attributes_bin", 0, kList,
        "The parameter is only relevant/used when the plugin is set to be rendered as volumetric (i.e. "
        "renderAsVolumetric is set to true)."),
};
}
// Three categories are listed here, against two for the other types in this table. Carrying
// GeometrySource means the descriptor matches the category that its own gizmo and glass rows ask
// for.
constinit const TypeDesc EmbShaderFoam{
    "EmbShaderFoam", 20110930011ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::GeometrySource},
    rowsOf(kEmbShaderFoamRows)};

namespace {
// The common block comes first, followed by the rows specific to foam. Its ocean input is a
// four-component texture that defaults to zero in each component, whereas tint and foamcolor are
// plain three-component colours that cannot take a texture.
constexpr ParamRow kEmbShaderFoamTexRows[] = {
    Block(&kFluidTextureCommon),
    Texture("ocean", {0.0f, 0.0f, 0.0f, 0.0f}),
    Float("life", 0.5f),
    Float("thr", 0.5f),
    Float("ptrn", 0.7f),
    Float("ptrnszx", 0.1f),
    Float("ptrnszy", 0.05f),
    Float("uwfoam", 0.6f),
    Color("tint", {0.1f, 0.7f, 1.0f}),
    Color("foamcolor", {0.9f, 0.9f, 0.9f}),
    Bool("useuvw", true),
};
}
// The ColorTexture category marks this as a texture, unlike EmbShaderFoam, which is a scene object
// despite the similar name.
constinit const TypeDesc EmbShaderFoamTex{
    "EmbShaderFoamTex", 20191007011ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kEmbShaderFoamTexRows)};

namespace {
// up_vector stays out of the common block because its default differs by type: 1 here, 0 in
// EmbShaderTex. The seed is a fixed default, so scenes that leave it unset share the same value.
constexpr ParamRow kEmbShaderOceanTexRows[] = {
    Block(&kFluidTextureCommon),
    Bool("vector", true),
    Bool("usewind", true),
    Float("wind", 3.0f),
    Int("lod", 10),
    Float("sharpness", 0.9f),
    Float("velmult", 1.0f),
    Float("velcoh", 0.2f),
    Float("rgbmult", 1.0f),
    Float("rgboffset", 0.0f),
    Float("meter_scale", 1.0f),
    Int("up_vector", 1),
    Int("seed", 345344),
    Float("bell", 0.2f),
    Int("animmode", 0),
    Float("loopLength", 0.0f),
    Float("directTime", 1.0f),
    Texture("scaletex", {1.0f, 1.0f, 1.0f, 1.0f}),
};
}
// Its rowsOf span has the block as one entry, so the number of entries is smaller than the number
// of parameters once the block is expanded.
constinit const TypeDesc EmbShaderOceanTex{
    "EmbShaderOceanTex", 20130613021ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kEmbShaderOceanTexRows)};

namespace {
// The system_tm list pairs with system, one transformation per particle system. Radius, amplitude
// and shift each have a plain float, an _anim list and a _time flag that defaults to false. The
// partcolor_ rows are lists whose elements are float, colour and integer respectively.
constexpr ParamRow kEmbShaderParticleTexRows[] = {
    Block(&kFluidTextureCommon),
    Plugin("system", PluginCategory::ParticleSource, kList),
    Generic("system_tm", kListType, kOne, "A list of transformations per particle system"),
    Texture("map", {0.0f, 1.0f, 0.0f, 1.0f}),
    Float("radius", 1.0f),
    Generic("radius_anim", kListType),
    Bool("radius_time", false),
    Bool("mulbysz", false),
    Float("amplitude", 1.0f),
    Generic("amplitude_anim", kListType),
    Bool("amplitude_time", false),
    Bool("shift_mode", false),
    Float("shift", 1.0f),
    Generic("shift_anim", kListType),
    Bool("shift_time", false),
    Int("blending", 1),
    Bool("blend_alpha", false),
    Bool("local_space_particles", false),
    Bool("colfrompartchan", false),
    String("colpartchan", ""),
    Float("partcolmin", 1.0f),
    Float("partcolmax", 1.0f),
    Bool("partcolremap", false),
    Int("remapcolcomp", 0),
    Float("partcolor_p", 0.0f, kList),
    Color("partcolor_c", {0.0f, 0.0f, 0.0f}, kList),
    Int("partcolor_i", 3, kList),
};
}
// Takes ParticleSource plugins as input but is itself listed as a ColorTexture.
constinit const TypeDesc EmbShaderParticleTex{
    "EmbShaderParticleTex", 20160811011ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kEmbShaderParticleTexRows)};

namespace {
// Value meanings here are in the description argument, not in an enum= hint, so code that reads
// hints finds none. The defaults give channel 0 (emissive), tiling 1 (single clamped), sampler 1
// (linear) and up_vector 0 (x).
constexpr ParamRow kEmbShaderTexRows[] = {
    Block(&kFluidTextureCommon),
    Plugin("embra_sim", PluginCategory::EmbraSimInterface),
    Int("channel", 0, kOne,
        "0-emissive, 1-diffuse, 2-alpha, 3-velocity, 4-uvw, 5-temp, 6-smoke, 7-fuel, 8-scalar speed"),
    Int("tiling", 1, kOne, "0-single, 1-single clamped, 2-wrap, 3-mirror"),
    Int("sampler_type", 1, kOne, "0-box, 1-linear, 2-spherical"),
    Bool("skip_fine_displ", false),
    Bool("alpha_intensity", false),
    Float("output_scale", 1.0f),
    Float("output_offset", 0.0f),
    Int("up_vector", 0, kOne, "0-x, 1-y, 2-z"),
    Bool("texture2d", false),
    Bool("auto_map", false),
};
}
// Shares the EmbraSimInterface input with EmbShaderPGroup but is categorised as a texture.
constinit const TypeDesc EmbShaderTex{
    "EmbShaderTex", 20110223021ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kEmbShaderTexRows)};

namespace {
// Order matters, since the header documents it as registration order. A descriptor left out of
// this array still compiles and links but is absent from the table.
const TypeDesc *const kTypes[] = {
    &EmbShaderTexAlpha,
    &EmbShaderPrtLoader,
    &EmbShaderPGroup,
    &EmbShaderFoam,
    &EmbShaderFoamTex,
    &EmbShaderOceanTex,
    &EmbShaderParticleTex,
    &EmbShaderTex,
};
} // namespace

// Must follow kTypes, whose array it wraps. constinit guarantees the table is ready before any
// dynamic initialisation runs, so start-up code in other source files can read it.
constinit const TableFile kFluidParticleTypesFile = tableFile("FluidParticleTypes", kTypes);

} // namespace StubDesc::Scene
