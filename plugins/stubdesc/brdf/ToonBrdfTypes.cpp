/*
 * Describes two toon shading plugin types as constant data: one that wraps a base BRDF and adds
 * cartoon lines, and one full material with colour ramps, shadow and light overrides, highlight
 * shaping and edge settings. Each type is built in two steps, a table of parameter rows followed
 * by a descriptor that ties the table to a plugin name and its categories. The descriptors'
 * addresses are then gathered into one array, which the exported table at the end names and
 * publishes. No code runs here beyond constant initialisation, so a reader walks from the exported
 * table to the descriptors and then to the rows.
 */
#include "brdf/ToonBrdfTypes.h"

#include "brdf/StandardBrdfTypes.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// Defaults are typed arguments, while ranges, enable conditions and links between parameters sit
// in the metadata string, where the compiler can't check them. A default must therefore be kept
// within its range by hand: normalThreshold starts at 0.7 inside -1 to 1. Renaming a parameter
// means updating each string that mentions it. For example, opacity and opacity_tex name each
// other, and the four inner line rows test ::innerLineControl=1. The NoDefault texture rows pass
// no fallback value; lineColor_tex, lineWidth_tex and opacity_tex each sit beside a plain row that
// does have a default.
constexpr ParamRow kBRDFToonOverrideRows[] = {
    Plugin("base_brdf", PluginCategory::Brdf, kOne, "Base BRDF", "gpuSupport=(none)"),
    Color("lineColor", {0.0f, 0.0f, 0.0f}, kOne, "The outer color of the cartoon line.",
        "displayName=(Line Color), gpuSupport=(none)"),
    TextureNoDefault("lineColor_tex", kOne, "The outer color texture of the cartoon line.",
        "displayName=(Line Color (map)), gpuSupport=(none)"),
    Float("lineWidth", 1.5f, kOne, "Cartoon line width.",
        "displayName=(Line Width), minValue=(0), gpuSupport=(none)"),
    TextureFloatNoDefault("lineWidth_tex", kOne, "Cartoon line width texture.",
        "displayName=(Line Width (map)), minValue=(0), attributes=(textureSlot), gpuSupport=(none)"),
    Bool("innerLineControl", true, kOne, "Use same lineColor/Width param values for both silhouette and inner edges.",
        "displayName=(Inner Line Control), gpuSupport=(none)"),
    Color("lineColorInner", {0.0f, 0.0f, 0.0f}, kOne, "The color of the cartoon line at inner edges.",
        "displayName=(Line Color Inner), enable=(::innerLineControl=1), gpuSupport=(none)"),
    TextureNoDefault("lineColorInner_tex", kOne, "The color of the cartoon line at inner edges.",
        "displayName=(Line Color Inner (map)), enable=(::innerLineControl=1), gpuSupport=(none)"),
    Float("lineWidthInner", 1.5f, kOne, "Cartoon line width of inner lines.",
        "displayName=(Line Width Inner), minValue=(0), enable=(::innerLineControl=1), gpuSupport=(none)"),
    TextureFloatNoDefault("lineWidthInner_tex", kOne, "Cartoon line width texture at inner edges.",
        "displayName=(Line Width Inner (map)), minValue=(0), attributes=(textureSlot), "
        "enable=(::innerLineControl=1), gpuSupport=(none)"),
    Float("outerOverlapThreshold", 0.0f, kOne,
        "This determines when outer edges will be created for overlapping parts of one and the same object.",
        "startRollout=(), displayName=(Outer Overlap Threshold), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Float("normalThreshold", 0.7f, kOne,
        "This determines when lines will be created for parts of the same object with varying surface normals (for "
        "example, at the inside edges of a box). A value of 0.0 means that only 90 degrees or larger angles will "
        "generate internal lines. Higher values mean that more smooth normals can also generate an edge. Don't set "
        "this value to pure 1.0 as this will fill curved objects completely.",
        "displayName=(Normal Threshold), minValue=(-1), maxValue=(1), gpuSupport=(none)"),
    Float("overlapThreshold", 0.95f, kOne,
        "This determines when inner edges will be created for overlapping parts of one and the same object.",
        "displayName=(Overlap Threshold), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Float("opacity", 1.0f, kOne, "Opacity of the cartoon line.",
        "displayName=(Opacity), minValue=(0), maxValue=(1), overridenBy=(opacity_tex), gpuSupport=(none)"),
    TextureFloatNoDefault("opacity_tex", kOne, "Opacity texture of the cartoon line.",
        "displayName=(Opacity (map)), minValue=(0), maxValue=(1), overrides=(opacity), gpuSupport=(none)"),
};
} // namespace
// Defined outside the unnamed namespace so that it can have external linkage, unlike its rows. A
// const object at namespace scope is still internal unless an extern declaration comes first, so
// that declaration has to be visible here. constinit makes the build fail if any part of the
// initialiser stops being a constant expression, for instance if a row helper loses constexpr. The
// 12-digit number doesn't fit in 32 bits and needs a 64-bit field. The row array has static
// storage, so a reference to it stays valid for the whole run.
constinit const TypeDesc BRDFToonOverride{
    "BRDFToonOverride", 202004271115ull, {PluginCategory::Plugin, PluginCategory::Brdf},
    rowsOf(kBRDFToonOverrideRows)};

namespace {
// The first row pulls in the shared standard BRDF rows by address, so an edit to that block also
// changes this material; check it for clashes before adding a name here. Each ramp is spread over
// three list rows for position, interpolation and value, and a separate external row replaces all
// three when set. highlight_type picks which highlight rows are enabled: at its default of 0 the
// shape rows are on and highlight_mask is off, and 1 reverses that. startRollout sits on the first
// row of a group, so keep that row first when reordering.
constexpr ParamRow kBRDFToonMtlRows[] = {
    Block(&kStandardBrdfRows),
    Float("diffuse_positions", 0.0f, kList, nullptr,
        "startTab=(Zuno Toon Material), startRollout=(Diffuse Ramp), displayName=(Position), minValue=(0.0), "
        "maxValue=(1.0), gpuSupport=(none)"),
    Int("diffuse_interpolations", 0, kList, "0:None; 1:Linear; 2:Smooth; 3:Spline",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(none)"),
    Plugin("diffuse_colors", PluginCategory::ColorTexture, kList, "Zone color.",
        "displayName=(Zone color), gpuSupport=(none)"),
    Plugin("diffuse_gradient_external", PluginCategory::ColorGradient, kOne,
        "If this parameter is set, it will be used instead of diffuse_positions, diffuse_interpolations and "
        "diffuse_colors to provide an external gradient.",
        "displayName=(Diffuse gradient), gpuSupport=(none)"),
    TextureFloat("diffuse_gradation_offset", 0.0f, kOne, "Diffuse gradation offset",
        "displayName=(Diffuse gradation offset), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Float("diffuse_output_offset", 0.0f, kOne, nullptr,
        "displayName=(Output offset), minValue=(-1), maxValue=(1), gpuSupport=(none)"),
    Float("specular_positions", 0.0f, kList, nullptr,
        "startRollout=(Specular Ramp), displayName=(Position), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Int("specular_interpolations", 0, kList, "0:None; 1:Linear; 2:Smooth; 3:Spline",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(none)"),
    Plugin("specular_colors", PluginCategory::ColorTexture, kList, "Zone color.",
        "displayName=(Zone color), gpuSupport=(none)"),
    Plugin("specular_gradient_external", PluginCategory::ColorGradient, kOne,
        "If this parameter is set, it will be used instead of specular_positions, specular_interpolations and "
        "specular_colors to provide an external gradient.",
        "displayName=(Specular gradient), gpuSupport=(none)"),
    Bool("shadow_override_on", false, kOne, nullptr,
        "startRollout=(Shadow control), displayName=(Shadow blend on), startRollout=(Shadow override), "
        "gpuSupport=(none)"),
    Texture("shadow_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Shadow color",
        "displayName=(Shadow color), enable=(::shadow_override_on=1), gpuSupport=(none)"),
    Float("shadow_opacity", 1.0f, kOne, nullptr,
        "displayName=(Shadow opacity), enable=(::shadow_override_on=1), minValue=(0), maxValue=(1), "
        "gpuSupport=(none)"),
    Bool("light_override_on", false, kOne, nullptr,
        "startRollout=(Light Control), displayName=(Replace light color), gpuSupport=(none)"),
    Texture("light_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Light color",
        "displayName=(Light color), enable=(::light_override_on=1), gpuSupport=(none)"),
    Int("light_blend_mode", 1, kOne,
        "0:None; 1:Normal; 2:Over; 3:Add; 4:Subtract; 5:Multiply; 6:Lighten; 7:Darken; 8:Saturate; 9:Desaturate; "
        "10:Illuminate",
        "enum=(0:None; 1:Normal; 2:Over; 3:Add; 4:Subtract; 5:Multiply; 6:Lighten; 7:Darken; 8:Saturate; "
        "9:Desaturate; 10:Illuminate), displayName=(Light blend mode), gpuSupport=(full)"),
    TextureFloat("light_blend_intensity", 0.0f, kOne, "Light Blend Intensity",
        "displayName=(Light blend intensity), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Int("highlight_type", 0, kOne, "0:Shape; 1:Texture",
        "startRollout=(Anisotropy), displayName=(Highlight type), enum=(0:Shape; 1:Texture), gpuSupport=(none)"),
    TextureFloat("highlight_mask", 1.0f, kOne, "Highlight mask",
        "displayName=(Highlight mask), minValue=(0), maxValue=(1), enable=(::highlight_type=1), gpuSupport=(none)"),
    Float("highlight_positions", 0.0f, kList, nullptr,
        "displayName=(Position), minValue=(0), maxValue=(1), enable=(::highlight_type=0), gpuSupport=(none)"),
    Int("highlight_interpolations", 0, kList, "0:None; 1:Linear; 2:Smooth; 3:Spline",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), enable=(::highlight_type=0), gpuSupport=(none)"),
    Plugin("highlight_values", PluginCategory::FloatTexture, kList, "Highlight shape",
        "displayName=(Highlight shape), enable=(::highlight_type=0), gpuSupport=(none)"),
    Plugin("highlight_shape_external", PluginCategory::EXT_REMAP_FLOAT_TO_FLOAT, kOne,
        "If this parameter is set, it will be used instead of highlight_positions, highlight_interpolations and "
        "highlight_values to provide an external gradient for the shape of the highlight.",
        "displayName=(Highlight shape), enable=(::highlight_type=0), gpuSupport=(none)"),
    Float("highlight_split_g1", 0.0f, kOne, nullptr,
        "displayName=(Split highlight x axis), minValue=(0), maxValue=(1), enable=(::highlight_type=0), "
        "gpuSupport=(none)"),
    Float("highlight_split_g2", 0.0f, kOne, nullptr,
        "displayName=(Split highlight y axis), minValue=(0), maxValue=(1), enable=(::highlight_type=0), "
        "gpuSupport=(none)"),
    Float("highlight_rotation", 0.0f, kOne, nullptr,
        "displayName=(Highlight rotation), enable=(::highlight_type=0), gpuSupport=(none)"),
    Int("transparency_source", 0, kOne, "0:Object ID; 1:Material ID",
        "startRollout=(Tranparency), enum=(0:Object ID; 1:Material ID), gpuSupport=(full)"),
    Int("transparency_ids", 0, kList, nullptr, "displayName=(Transparency IDs), gpuSupport=(none)"),
    Plugin("transparency_values", PluginCategory::ColorTexture, kList, "Transparency values",
        "displayName=(Transparency), gpuSupport=(none)"),
    Bool("toon_edge_override_on", false, kOne,
        "Enable overriding the toon edge settings for the Zuno Toon atmospheric objects in the scene.",
        "startRollout=(Toon Edges Override), displayName=(Enable override), gpuSupport=(none)"),
    Int("toon_edge_priority", 0, kOne, "Priority of this material's toon edges.",
        "displayName=(Toon edges priority), minValue=(0), enable=(::toon_edge_override_on=1), gpuSupport=(none)"),
    TextureNoDefault("lineColor_tex", kOne, "The outer color texture of the cartoon line.",
        "startRollout=(), displayName=(Line color), enable=(::toon_edge_override_on=1), gpuSupport=(none)"),
    TextureFloatNoDefault("lineWidth_tex", kOne, "Cartoon line width texture.",
        "displayName=(Line width multiplier), minValue=(0), maxValue=(1), enable=(::toon_edge_override_on=1), "
        "gpuSupport=(none)"),
    Bool("innerLineControl", true, kOne, "Use separate color/width parameters for the inner edges.",
        "displayName=(Inner line control), gpuSupport=(none)"),
    TextureNoDefault("lineColorInner_tex", kOne, "The color of the cartoon line at inner edges.",
        "displayName=(Line color inner), enable=(::toon_edge_override_on=1, ::innerLineControl=1), "
        "gpuSupport=(none)"),
    TextureFloatNoDefault("lineWidthInner_tex", kOne, "Cartoon line width texture at inner edges.",
        "displayName=(Line width multiplier inner), minValue=(0), maxValue=(1), enable=(::toon_edge_override_on=1, "
        "::innerLineControl=1), gpuSupport=(none)"),
    TextureFloat("outerOverlapThreshold_tex", 0.95f, kOne,
        "This determines when outer edges will be created for overlapping parts of one and the same object.",
        "startRollout=(), displayName=(Outer overlap threshold), minValue=(0), maxValue=(1), "
        "enable=(::toon_edge_override_on=1), gpuSupport=(none)"),
    TextureFloat("normalThreshold_tex", 0.7f, kOne,
        "This determines when lines will be created for parts of the same object with varying surface normals (for "
        "example, at the inside edges of a box). A value of 0.0 means that only 90 degrees or larger angles will "
        "generate internal lines. Higher values mean that more smooth normals can also generate an edge. Don't set "
        "this value to pure 1.0 as this will fill curved objects completely.",
        "displayName=(Normal threshold), minValue=(-1), maxValue=(1), enable=(::toon_edge_override_on=1), "
        "gpuSupport=(none)"),
    TextureFloat("overlapThreshold_tex", 0.95f, kOne,
        "This determines when inner edges will be created for overlapping parts of one and the same object.",
        "displayName=(Overlap threshold), minValue=(0), maxValue=(1), enable=(::toon_edge_override_on=1), "
        "gpuSupport=(none)"),
    Float("maskColorThreshold", 0.5f, kOne,
        "This determines when inner edges will be created according to the extra texture.",
        "startRollout=(), displayName=(Mask color threshold), minValue=(0), maxValue=(1), "
        "enable=(::toon_edge_override_on=1), gpuSupport=(none)"),
    TextureNoDefault("maskColor", kOne,
        "This allows additional inner edges to be drawn where the texture changes sharply.",
        "displayName=(Mask color), enable=(::toon_edge_override_on=1), gpuSupport=(none)"),
};
} // namespace
// Takes the same two categories as BRDFToonOverride but has no base_brdf row; its base parameters
// come from the shared block instead. Several edge parameters share names with the other type
// without sharing limits or defaults, so rows can't be copied across unchanged. lineWidth_tex is
// capped at 1 here and labelled a multiplier, while the other type gives it no maximum. The outer
// overlap threshold starts at 0.95 here and at 0.0 there. The inner line rows here also name two
// enable conditions, toon_edge_override_on and innerLineControl, and the first is false by
// default.
constinit const TypeDesc BRDFToonMtl{
    "BRDFToonMtl", 201802191551ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFToonMtlRows)};

namespace {
// A descriptor defined above becomes part of the exported table only when its address is added
// here; leaving it out still compiles. The array holds pointers, so the descriptors are not copied
// and keep a single identity. It has no null terminator and no separate count, so its length comes
// from the array type, and it must stay a real array rather than decay to a pointer. Being const
// but not constexpr, it can lend its address to a constant initialiser, but its elements can't be
// read inside one.
const TypeDesc *const kTypes[] = {
    &BRDFToonOverride,
    &BRDFToonMtl,
};
} // namespace

// constinit places this table in static initialisation, before any dynamic initialiser runs in any
// translation unit. Code that reads it during its own start-up therefore finds the name, the
// pointer array and both descriptors already in place, whatever the link order. That holds only
// while each link in the chain is constant, so a new descriptor listed in kTypes should be
// declared constinit as well. It must also stay below kTypes, whose array type the call needs to
// see.
constinit const TableFile kToonBrdfTypesFile = tableFile("ToonBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
