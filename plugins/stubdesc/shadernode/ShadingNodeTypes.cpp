/*
 * Describes the surface, emission, mix, normal-map and blur nodes through hand-written parameter
 * tables. Each table is a constexpr array of rows giving a parameter's kind, name, default and,
 * for some, a help text. describe() joins a table with a type name, a class id and a category set,
 * and several types share one table: 30 types draw on 16 arrays. An edit to a shared array
 * therefore changes each type built from it. kTypes then lists the descriptors in registration
 * order for the exported table file.
 */
#include "shadernode/ShadingNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
// Colors are four-component defaults with a fourth value of 1, even where the parameter is a plain
// RGB color. In rows with a help text kOne is written out because the text comes after it in the
// argument list. The row names are the parameter names, so renaming one changes what scenes have
// to supply. The normals and the tangent have no default, as no constant would suit every surface
// point.
constexpr ParamRow kStandardSurfaceSurfaceshaderRows[] = {
    TextureFloat("base", 1.0f, kOne, "Multiplier on the intensity of the diffuse reflection."),
    Texture("base_color", {0.8f, 0.8f, 0.8f, 1.0f}, kOne, "Color of the diffuse reflection."),
    TextureFloat("diffuse_roughness", 0.0f, kOne,
        "Roughness of the diffuse reflection. Higher values cause the surface to appear flatter and darker."),
    TextureFloat("metalness", 0.0f, kOne,
        "Specifies how metallic the material appears. At its maximum, the surface behaves like a metal, using fully "
        "specular reflection and complex fresnel."),
    TextureFloat("specular", 1.0f, kOne, "Multiplier on the intensity of the specular reflection."),
    Texture("specular_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint on the specular reflection."),
    TextureFloat("specular_roughness", 0.2f, kOne,
        "The roughness of the specular reflection. Lower numbers produce sharper reflections, higher numbers "
        "produce blurrier reflections."),
    TextureFloat("specular_IOR", 1.5f, kOne, "Index of refraction for specular reflection."),
    TextureFloat("specular_anisotropy", 0.0f, kOne,
        "The directional bias of reflected and transmitted light resulting in materials appearing rougher or "
        "glossier in certain directions."),
    TextureFloat("specular_rotation", 0.0f, kOne,
        "Rotation of the axis of specular anisotropy around the surface normal."),
    TextureFloat("transmission", 0.0f, kOne,
        "Transmission of light through the surface for materials such as glass or water. The greater the value the "
        "more transparent the material."),
    Texture("transmission_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint on the transmitted light."),
    TextureFloat("transmission_depth", 0.0f, kOne,
        "Specifies the distance light travels inside the material before its becomes exactly the transmission color "
        "according to Beer's law."),
    Texture("transmission_scatter", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "Scattering coefficient of the interior medium. Suitable for a large body of liquid or one that is fairly "
        "thick, such as an ocean, honey, ice, or frosted glass."),
    TextureFloat("transmission_scatter_anisotropy", 0.0f, kOne,
        "The amount of directional bias, or anisotropy, of the scattering."),
    TextureFloat("transmission_dispersion", 0.0f, kOne,
        "Dispersion amount, describing how much the index of refraction varies across wavelengths."),
    TextureFloat("transmission_extra_roughness", 0.0f, kOne,
        "Additional roughness on top of specular roughness. Positive values blur refractions more than reflections, "
        "and negative values blur refractions less."),
    TextureFloat("subsurface", 0.0f, kOne,
        "The blend between diffuse reflection and subsurface scattering. A value of 1.0 indicates full subsurface "
        "scattering and a value 0 for diffuse reflection only."),
    Texture("subsurface_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color of the subsurface scattering effect."),
    Texture("subsurface_radius", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "The mean free path. The distance which light can travel before being scattered inside the surface."),
    TextureFloat("subsurface_scale", 1.0f, kOne, "Scalar weight for the subsurface radius value."),
    TextureFloat("subsurface_anisotropy", 0.0f, kOne,
        "The direction of subsurface scattering. 0 scatters light evenly, positive values scatter forward and "
        "negative values scatter backward."),
    TextureFloat("sheen", 0.0f, kOne,
        "The weight of a sheen layer that can be used to approximate microfibers or fabrics such as velvet and "
        "satin."),
    Texture("sheen_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color of the sheen layer."),
    TextureFloat("sheen_roughness", 0.3f, kOne, "The roughness of the sheen layer."),
    TextureFloat("coat", 0.0f, kOne,
        "The weight of a reflective clear-coat layer on top of the material. Use for materials such as car paint or "
        "an oily layer."),
    Texture("coat_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color of the clear-coat layer's transparency."),
    TextureFloat("coat_roughness", 0.1f, kOne,
        "The roughness of the clear-coat reflections. The lower the value, the sharper the reflection."),
    TextureFloat("coat_anisotropy", 0.0f, kOne,
        "The amount of directional bias, or anisotropy, of the clear-coat layer."),
    TextureFloat("coat_rotation", 0.0f, kOne, "The rotation of the anisotropic effect of the clear-coat layer."),
    TextureFloat("coat_IOR", 1.5f, kOne, "The index of refraction of the clear-coat layer."),
    TextureNoDefault("coat_normal", kOne, "Input normal for clear-coat layer"),
    TextureFloat("coat_affect_color", 0.0f, kOne,
        "Controls the saturation of diffuse reflection and subsurface scattering below the clear-coat."),
    TextureFloat("coat_affect_roughness", 0.0f, kOne,
        "Controls the roughness of the specular reflection in the layers below the clear-coat."),
    TextureFloat("thin_film_thickness", 0.0f, kOne,
        "The thickness of the thin film layer on a surface. Use for materials such as multitone car paint or soap "
        "bubbles."),
    TextureFloat("thin_film_IOR", 1.5f, kOne, "The index of refraction of the medium surrounding the material."),
    TextureFloat("emission", 0.0f, kOne, "The amount of emitted incandescent light."),
    Texture("emission_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color of the emitted light."),
    Texture("opacity", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The opacity of the entire material."),
    Int("thin_walled", 0, kOne,
        "If true the surface is double-sided and represents an infinitely thin shell. Suitable for thin objects "
        "such as tree leaves or paper."),
    TextureNoDefault("normal", kOne, "Input geometric normal"),
    TextureNoDefault("tangent", kOne, "Input geometric tangent"),
};
// Unlike the standard surface table, `opacity` is a single float here and the names are in camel
// case. useSpecularWorkflow is an on/off choice held as an integer, with 0 as its default. An
// index of refraction of 1.5 corresponds to a head-on reflectance of ((1.5 - 1) / (1.5 + 1))^2 =
// 0.04. The closing `out_displacement` row is the one output in this file; all other rows are
// inputs.
constexpr ParamRow kUsdPreviewSurfaceSurfaceshaderRows[] = {
    Texture("diffuseColor", {0.18f, 0.18f, 0.18f, 1.0f}),
    Texture("emissiveColor", {0.0f, 0.0f, 0.0f, 1.0f}),
    Int("useSpecularWorkflow", 0),
    Texture("specularColor", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("metallic", 0.0f),
    TextureFloat("roughness", 0.5f),
    TextureFloat("clearcoat", 0.0f),
    TextureFloat("clearcoatRoughness", 0.01f),
    TextureFloat("opacity", 1.0f),
    TextureFloat("opacityThreshold", 0.0f),
    TextureFloat("ior", 1.5f),
    TextureNoDefault("normal"),
    TextureFloat("displacement", 0.0f),
    TextureFloat("occlusion", 1.0f),
    OutputTextureFloat("out_displacement"),
};
// The two scattering inputs take other plugins, not textures, and have no default value in their
// rows. Cutout opacity is one float that defaults to fully opaque.
constexpr ParamRow kSurfaceRows[] = {
    Plugin("bsdf", PluginCategory::Plugin, kOne, "Distribution function for surface scattering."),
    Plugin("edf", PluginCategory::Plugin, kOne, "Distribution function for surface emission."),
    TextureFloat("opacity", 1.0f, kOne, "Surface cutout opacity"),
};
constexpr ParamRow kUniformEdfRows[] = {
    Texture("color", {1.0f, 1.0f, 1.0f, 1.0f}),
};
// The mix tables keep the row order fg, bg, mix. They differ in the type of the two operands, in
// that of the weight, and in the fourth component of the defaults.
constexpr ParamRow kMixFloatRows[] = {
    TextureFloat("fg", 0.0f),
    TextureFloat("bg", 0.0f),
    TextureFloat("mix", 0.0f),
};
// One float weighs all channels together. The fourth component of the operands defaults to 1
// because a three-component value does not use it. The vector2 and vector3 mixes share this table.
constexpr ParamRow kMixColor3Rows[] = {
    Texture("fg", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("bg", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("mix", 0.0f),
};
// Here the weight is a texture as wide as the operands, so each channel can have its own. This is
// what the doubled suffix in names such as ND_mix_color3_color3 stands for.
constexpr ParamRow kMixColor3Color3Rows[] = {
    Texture("fg", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("bg", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("mix", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// With four components the last one is real data, so its default is 0 like the others and not the
// filler 1 of the three-component tables.
constexpr ParamRow kMixColor4Rows[] = {
    Texture("fg", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("bg", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("mix", 0.0f),
};
// Combines the two variations: a weight per channel and a zero default in all four components.
constexpr ParamRow kMixColor4Color4Rows[] = {
    Texture("fg", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("bg", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("mix", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// The operands are plugins, so just the weight can be a texture. Three types use this table, for
// bsdf, edf and vdf, and the help text with its range applies to all of them.
constexpr ParamRow kMixBsdfRows[] = {
    Plugin("fg", PluginCategory::Plugin),
    Plugin("bg", PluginCategory::Plugin),
    TextureFloat("mix", 0.0f, kOne, "Mixing weight, range [0, 1]."),
};
// Has the same parameters as kMixBsdfRows but no help text on the weight, so the two tables cannot
// be merged without changing what one group of types shows.
constexpr ParamRow kMixSurfaceshaderRows[] = {
    Plugin("fg", PluginCategory::Plugin),
    Plugin("bg", PluginCategory::Plugin),
    TextureFloat("mix", 0.0f),
};
// The default input is the encoded form of an undisturbed normal: mapping 0 to 1 onto -1 to 1 with
// 2x - 1 turns (0.5, 0.5, 1) into (0, 0, 1). A default of zero would decode to (-1, -1, -1) and
// tilt the surface wherever no map is connected.
constexpr ParamRow kNormalmapVector3Rows[] = {
    Texture("in", {0.5f, 0.5f, 1.0f, 1.0f}),
    String("space", "tangent"),
    TextureFloat("scale", 1.0f),
    TextureNoDefault("normal"),
    TextureNoDefault("tangent"),
};
// The height is a scalar although the node's name ends in vector3: that suffix gives the result
// type, not the input type.
constexpr ParamRow kHeighttonormalVector3Rows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("scale", 1.0f),
};
// The blur tables differ just in their `in` row. `size` is a float defaulting to 0, and the filter
// is chosen by a string, not by an integer code.
constexpr ParamRow kBlurFloatRows[] = {
    TextureFloat("in", 0.0f),
    TextureFloat("size", 0.0f),
    String("filtertype", "box"),
};
// Also serves the vector2 and vector3 blurs, so a change to the default here reaches three types.
constexpr ParamRow kBlurColor3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("size", 0.0f),
    String("filtertype", "box"),
};
// Also serves the vector4 blur. The fourth component defaults to 0, as in the four-component mix
// tables.
constexpr ParamRow kBlurColor4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureFloat("size", 0.0f),
    String("filtertype", "box"),
};
} // namespace

// The name string repeats the variable name, and the two have to be kept in step by hand. The row
// arrays have static storage, so a descriptor initialized at compile time can refer to them.
constinit const TypeDesc ND_standard_surface_surfaceshader =
    describe("ND_standard_surface_surfaceshader", 0xF65A3B32ull, CategorySet::Plugin,
             rowsOf(kStandardSurfaceSurfaceshaderRows));
constinit const TypeDesc ND_UsdPreviewSurface_surfaceshader =
    describe("ND_UsdPreviewSurface_surfaceshader", 0x8199978Full, CategorySet::Plugin,
             rowsOf(kUsdPreviewSurfaceSurfaceshaderRows));
constinit const TypeDesc ND_surface =
    describe("ND_surface", 0x19B95385ull, CategorySet::Plugin, rowsOf(kSurfaceRows));
// An emission function is in the Plugin set like the surfaces, though its sole parameter is a
// color texture.
constinit const TypeDesc ND_uniform_edf =
    describe("ND_uniform_edf", 0xCA23DE9Full, CategorySet::Plugin, rowsOf(kUniformEdfRows));
// The mixes of plain values are in the Texture set. Which set applies is stated per type and
// cannot be read off the row table.
constinit const TypeDesc ND_mix_float =
    describe("ND_mix_float", 0x7E7B1CC1ull, CategorySet::Texture, rowsOf(kMixFloatRows));
constinit const TypeDesc ND_mix_color3 =
    describe("ND_mix_color3", 0x28580051ull, CategorySet::Texture, rowsOf(kMixColor3Rows));
constinit const TypeDesc ND_mix_color3_color3 =
    describe("ND_mix_color3_color3", 0x837D4298ull, CategorySet::Texture, rowsOf(kMixColor3Color3Rows));
constinit const TypeDesc ND_mix_color4 =
    describe("ND_mix_color4", 0x9A03D7AFull, CategorySet::Texture, rowsOf(kMixColor4Rows));
constinit const TypeDesc ND_mix_color4_color4 =
    describe("ND_mix_color4_color4", 0xA70DECB2ull, CategorySet::Texture, rowsOf(kMixColor4Color4Rows));
// A vector2 has no table of its own and takes the color3 rows, so its defaults carry four
// components as well. The vector3 types below do the same.
constinit const TypeDesc ND_mix_vector2 =
    describe("ND_mix_vector2", 0x2ED55D64ull, CategorySet::Texture, rowsOf(kMixColor3Rows));
constinit const TypeDesc ND_mix_vector2_vector2 =
    describe("ND_mix_vector2_vector2", 0x9A5A4341ull, CategorySet::Texture, rowsOf(kMixColor3Color3Rows));
constinit const TypeDesc ND_mix_vector3 =
    describe("ND_mix_vector3", 0xE9DFC5BBull, CategorySet::Texture, rowsOf(kMixColor3Rows));
constinit const TypeDesc ND_mix_vector3_vector3 =
    describe("ND_mix_vector3_vector3", 0x95131856ull, CategorySet::Texture, rowsOf(kMixColor3Color3Rows));
// The four-component vectors take the color4 tables, which keeps the default of their last
// component at 0.
constinit const TypeDesc ND_mix_vector4 =
    describe("ND_mix_vector4", 0x5CCA8307ull, CategorySet::Texture, rowsOf(kMixColor4Rows));
constinit const TypeDesc ND_mix_vector4_vector4 =
    describe("ND_mix_vector4_vector4", 0x521045BEull, CategorySet::Texture, rowsOf(kMixColor4Color4Rows));
// In the Texture set even though its operands are plugins. The edf and vdf mixes below differ from
// it in name and id alone.
constinit const TypeDesc ND_mix_bsdf =
    describe("ND_mix_bsdf", 0xC5C47048ull, CategorySet::Texture, rowsOf(kMixBsdfRows));
constinit const TypeDesc ND_mix_edf =
    describe("ND_mix_edf", 0x8F499327ull, CategorySet::Texture, rowsOf(kMixBsdfRows));
constinit const TypeDesc ND_mix_vdf =
    describe("ND_mix_vdf", 0xC96CB861ull, CategorySet::Texture, rowsOf(kMixBsdfRows));
// The one mix node in the Plugin set. The volume and displacement mixes that follow use the same
// rows but are in the Texture set, so the three cannot be generated from one common line.
constinit const TypeDesc ND_mix_surfaceshader =
    describe("ND_mix_surfaceshader", 0x89D3D9E2ull, CategorySet::Plugin, rowsOf(kMixSurfaceshaderRows));
constinit const TypeDesc ND_mix_volumeshader =
    describe("ND_mix_volumeshader", 0xE21EFB68ull, CategorySet::Texture, rowsOf(kMixSurfaceshaderRows));
constinit const TypeDesc ND_mix_displacementshader =
    describe("ND_mix_displacementshader", 0xBCB3414Cull, CategorySet::Texture, rowsOf(kMixSurfaceshaderRows));
// This type and ND_normalmap have equal rows and category set. They remain two types because the
// name and the class id differ, so a scene may refer to either.
constinit const TypeDesc ND_normalmap_vector3 =
    describe("ND_normalmap_vector3", 0xBA53BB64ull, CategorySet::Texture, rowsOf(kNormalmapVector3Rows));
constinit const TypeDesc ND_normalmap =
    describe("ND_normalmap", 0x36823532ull, CategorySet::Texture, rowsOf(kNormalmapVector3Rows));
constinit const TypeDesc ND_heighttonormal_vector3 =
    describe("ND_heighttonormal_vector3", 0xEF9E152Aull, CategorySet::Texture, rowsOf(kHeighttonormalVector3Rows));
constinit const TypeDesc ND_blur_float =
    describe("ND_blur_float", 0x687CB69Full, CategorySet::Texture, rowsOf(kBlurFloatRows));
constinit const TypeDesc ND_blur_color3 =
    describe("ND_blur_color3", 0xF3388BD0ull, CategorySet::Texture, rowsOf(kBlurColor3Rows));
constinit const TypeDesc ND_blur_color4 =
    describe("ND_blur_color4", 0x8AD89CF2ull, CategorySet::Texture, rowsOf(kBlurColor4Rows));
// Vectors follow the same sharing rule as in the mixes: two and three components use the color3
// rows, four components use the color4 rows.
constinit const TypeDesc ND_blur_vector2 =
    describe("ND_blur_vector2", 0xA75AAEDDull, CategorySet::Texture, rowsOf(kBlurColor3Rows));
constinit const TypeDesc ND_blur_vector3 =
    describe("ND_blur_vector3", 0x5464949Aull, CategorySet::Texture, rowsOf(kBlurColor3Rows));
constinit const TypeDesc ND_blur_vector4 =
    describe("ND_blur_vector4", 0x0C98E588ull, CategorySet::Texture, rowsOf(kBlurColor4Rows));

namespace {
// Holds the 30 descriptors in the order of their definitions above. A descriptor missing here
// would still compile and link but would not be in the table file, so a new type needs an entry as
// well as a definition.
const TypeDesc *const kTypes[] = {
    &ND_standard_surface_surfaceshader,
    &ND_UsdPreviewSurface_surfaceshader,
    &ND_surface,
    &ND_uniform_edf,
    &ND_mix_float,
    &ND_mix_color3,
    &ND_mix_color3_color3,
    &ND_mix_color4,
    &ND_mix_color4_color4,
    &ND_mix_vector2,
    &ND_mix_vector2_vector2,
    &ND_mix_vector3,
    &ND_mix_vector3_vector3,
    &ND_mix_vector4,
    &ND_mix_vector4_vector4,
    &ND_mix_bsdf,
    &ND_mix_edf,
    &ND_mix_vdf,
    &ND_mix_surfaceshader,
    &ND_mix_volumeshader,
    &ND_mix_displacementshader,
    &ND_normalmap_vector3,
    &ND_normalmap,
    &ND_heighttonormal_vector3,
    &ND_blur_float,
    &ND_blur_color3,
    &ND_blur_color4,
    &ND_blur_vector2,
    &ND_blur_vector3,
    &ND_blur_vector4,
};
} // namespace

// The second entry of kShaderNodeTableFiles points at this object. It is initialized at compile
// time, so it is complete before any startup code runs, whatever order the source files are
// initialized in.
constinit const TableFile kShadingNodeTypesFile = tableFile("ShadingNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
