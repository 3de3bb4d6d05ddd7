/*
 * Describes fifteen plug-in types as constant data: four lights, a bake view and ten image
 * filters. Each description joins a name, a numeric id, a list of categories and a span of
 * parameter rows, where a row gives a parameter's name and, depending on its kind, a default, a
 * single-or-list flag, a description and UI hints. Row tables come before the types that use them,
 * and several types share one span. The address of each description then goes into one pointer
 * table, which the exported table object wraps for the rest of the program. Everything is
 * constant-initialised, so no code here runs at startup.
 */
#include "scene/MaxLightFilterTypes.h"

#include "scene/LightTypes.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Shared by the direct, spot and omni lights through Block, so an edit here changes all three. The
// text after kOne is the description and the one after it the UI hints; rows with hints alone pass
// nullptr first, or the hints would land in the description slot. The two numbered shadow radii
// are enabled only for shadowShape 0 (Box), which is the default, and switching to 1 (Sphere)
// disables both.
constexpr ParamRow kMaxLightBodyRows[] = {
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr)"),
    Float("intensity", 1.0f),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter"),
    Bool("areaSpeculars", false),
    Float("shadowRadius", 0.0f),
    TextureFloatNoDefault("shadowRadius_tex"),
    Bool("storeWithIrradianceMap", false),
    Int("shadowSubdivs", 8),
    TextureNoDefault("projector_map"),
    Int("decay_type", 0, kOne, nullptr, "enum=(0:No decay;1:Linear;2:Square)"),
    Float("decay_start", 1.0f),
    Bool("near_attenuation", false),
    Float("near_attenuation_start", 0.0f),
    Float("near_attenuation_end", 0.0f),
    Bool("far_attenuation", false),
    Float("far_attenuation_start", 0.0f),
    Float("far_attenuation_end", 0.0f),
    Int("shadowShape", 0, kOne, nullptr, "enum=(0:Box;1:Sphere)"),
    Float("shadowRadius1", 0.0f, kOne, nullptr, "enable=(::shadowShape==0)"),
    Float("shadowRadius2", 0.0f, kOne, nullptr, "enable=(::shadowShape==0)"),
};
// Kept as a named object because Block takes its address, which it could not do with the temporary
// that rowsOf returns.
constexpr RowSpan kMaxLightBody = rowsOf(kMaxLightBodyRows);

// The shared blocks come first and the cone rows follow: 30 head rows, 20 body rows and 5 of its
// own stand for 55 parameters. The head is taken by address only, so its contents can be defined
// in another translation unit and this table is still a compile-time constant. Both angles are in
// radians and limited to 0 to pi by their hints; the fallsize default of 1.0 is a full cone of
// about 57.3 degrees.
constexpr ParamRow kLightDirectMaxRows[] = {
    Block(&kLightHead),
    Block(&kMaxLightBody),
    Bool("overshoot", false),
    Float("hotspot", 0.0f, kOne, "The hotspot, in radians", "minValue=(0), maxValue=(3.14159265359)"),
    Float("fallsize", 1.0f, kOne, "The entire spot cone, in radians", "minValue=(0), maxValue=(3.14159265359)"),
    Int("shape_type", 0, kOne, nullptr, "enum=(0:Circular;1:Rectangular;2:Smooth rectangular)"),
    Float("rect_aspect", 1.0f, kOne, nullptr, "enable=(::shape_type=1;::shape_type=2)"),
};
constexpr RowSpan kLightDirectMax = rowsOf(kLightDirectMaxRows);

// Used by two filter types, so a new default width or an extra row reaches both of them.
constexpr ParamRow kFilterCookVariableRows[] = {
    Float("size", 3.0f, kOne, "Filter width in pixels"),
};
constexpr RowSpan kFilterCookVariable = rowsOf(kFilterCookVariableRows);

// Four filter types point at this one row. To give one of them a different width, add a separate
// table instead of editing the 1.5 here.
constexpr ParamRow kFilterLanczosRows[] = {
    Float("size", 1.5f, kOne, "Filter width in pixels"),
};
constexpr RowSpan kFilterLanczos = rowsOf(kFilterLanczosRows);

// Starts with its own enabled row instead of the common light head, and has neither a transform
// nor the shared attenuation and shadow rows. The channel parameters are lists, each limited to
// render channel plug-ins.
constexpr ParamRow kLightAmbientMaxRows[] = {
    Bool("enabled", true),
    Int("mode", 0, kOne, nullptr, "enum=(0:Direct + GI;1:Direct Light;2:GI)"),
    Float("gi_min_distance", 0.0f),
    Texture("color", {0.5f, 0.5f, 0.5f, 1.0f}),
    Bool("compensate_exposure", true),
    Plugin("channels", PluginCategory::RenderChannel, kList),
    Plugin("channels_raw", PluginCategory::RenderChannel, kList),
    Plugin("channels_diffuse", PluginCategory::RenderChannel, kList),
    Plugin("channels_specular", PluginCategory::RenderChannel, kList),
    Plugin("channels_full", PluginCategory::RenderChannel, kList),
};
}
// Defined outside the unnamed namespace so that it is the same object the header declares. That
// extern declaration also gives it external linkage, since a namespace-scope const would otherwise
// be local to this translation unit.
constinit const TypeDesc LightAmbientMax{
    "LightAmbientMax", 2010050801ull, {PluginCategory::Plugin, PluginCategory::Light},
    rowsOf(kLightAmbientMaxRows)};

constinit const TypeDesc LightDirectMax{
    "LightDirectMax", 2009032103ull,
    {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::UvwGenerator, PluginCategory::LightObject},
    kLightDirectMax};

// Takes the same span as LightDirectMax, cone rows included; only the name and the id tell the two
// descriptions apart.
constinit const TypeDesc LightSpotMax{
    "LightSpotMax", 2009032102ull,
    {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::UvwGenerator, PluginCategory::LightObject},
    kLightDirectMax};

namespace {
// Just the two shared blocks, 30 + 20 = 50 parameters, with none of the cone or shape rows of the
// direct and spot lights.
constexpr ParamRow kLightOmniMaxRows[] = {
    Block(&kLightHead),
    Block(&kMaxLightBody),
};
}
constinit const TypeDesc LightOmniMax{
    "LightOmniMax", 2009032101ull,
    {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::UvwGenerator, PluginCategory::LightObject},
    rowsOf(kLightOmniMaxRows)};

namespace {
// Two ways to choose what is baked sit side by side: the single bake_node, and the mapped lists,
// whose region coordinates run parallel to mapped_bake_nodes, so entry 2 of each belongs to node
// 2. The u and v limits default to the unit square, and fov defaults to 0.785398 radians, which is
// 45 degrees. A max_depth of zero means no depth limit, not an empty range.
constexpr ParamRow kBakeViewRows[] = {
    Plugin("bake_node", PluginCategory::AnyPlugin),
    Plugin("target_nodes", PluginCategory::Plugin, kList),
    Plugin("bake_uvwgen", PluginCategory::UvwGenerator),
    Float("dilation", 2.0f),
    Bool("flip_derivs", false),
    Float("u_min", 0.0f),
    Float("v_min", 0.0f),
    Float("u_max", 1.0f),
    Float("v_max", 1.0f),
    Transform("uv_transform", 0),
    Transform("transform", 1),
    Float("fov", 0.785398f, kOne, nullptr, "units=(radians)"),
    Int("projection_baking", 0, kOne, "0 - normal baking, 1 - projection baking"),
    Int("mode", 0, kOne,
        "0 - outside, 1 - inside, 2 - outside first, the inside, 3 - inside first, the outside, 4 - closest"),
    Int("normal", 0, kOne, "0 - Smooth normal, 1 - Geometry normal"),
    Float("max_depth", 0.0f, kOne, "If the value is zero then no geometry will be ignored."),
    Float("ray_offset", 0.0f),
    Int("from_camera", 0, kOne,
        "0 - shade reflections, etc. from rays along surface normal; 1 - bake from rays originating from "
        "camera."),
    Plugin("mapped_bake_nodes", PluginCategory::AnyPlugin, kList),
    Plugin("mapped_bake_uvwgens", PluginCategory::UvwGenerator, kList,
        "UVW generator for each node in mapped_bake_nodes. Alternatively use \"bake_uvwgen\" to assign the "
        "same UVW generator to all nodes."),
    Int("mapped_x0", 0, kList, "The left coordinate of the output region of each node in mapped_bake_nodes"),
    Int("mapped_y0", 0, kList, "The top coordinate of the output region of each node in mapped_bake_nodes"),
    Int("mapped_x1", 0, kList, "The right coordinate of the output region of each node in mapped_bake_nodes"),
    Int("mapped_y1", 0, kList, "The bottom coordinate of the output region of each node in mapped_bake_nodes"),
    Bool("mapped_bake_nodes_auto", false),
};
}
constinit const TypeDesc BakeView{
    "BakeView", 2007070101ull, {PluginCategory::Plugin, PluginCategory::CameraView},
    rowsOf(kBakeViewRows)};

// Has no parameters, so it uses the common empty span instead of a table of its own.
constinit const TypeDesc FilterPoint{
    "FilterPoint", 2014080107ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kNoRows};

namespace {
// Both polynomial weights default to one third, so B + 2C comes to about 1 (0.333333 + 0.666666);
// changing only one of them breaks that balance.
constexpr ParamRow kFilterMitNetRows[] = {
    Float("size", 4.0f, kOne, "Filter width in pixels"),
    Float("blur", 0.333333f, kOne,
        "The 'B' value in the filter polynomial. Larger values reduce ringing but may cause the image to "
        "appear softer."),
    Float("ringing", 0.333333f, kOne,
        "The 'C' value in the filter polynomial. Larger values make the result appear sharper but may "
        "introduce ringing."),
};
}
constinit const TypeDesc FilterMitNet{
    "FilterMitNet", 2010092707ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kFilterMitNetRows)};

constinit const TypeDesc FilterCookVariable{
    "FilterCookVariable", 2010051101ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterCookVariable};

constinit const TypeDesc FilterGaussian{
    "FilterGaussian", 2007020101ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterCookVariable};

namespace {
// Has its own table because its default width of 4.0 differs from the 3.0 and 1.5 of the shared
// filter tables.
constexpr ParamRow kFilterSincRows[] = {
    Float("size", 4.0f, kOne, "Filter width in pixels"),
};
}
constinit const TypeDesc FilterSinc{
    "FilterSinc", 2005052606ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kFilterSincRows)};

constinit const TypeDesc FilterCatmullRom{
    "FilterCatmullRom", 2005052605ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kNoRows};

constinit const TypeDesc FilterLanczos{
    "FilterLanczos", 2005052604ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterLanczos};

constinit const TypeDesc FilterTriangle{
    "FilterTriangle", 2005052603ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterLanczos};

constinit const TypeDesc FilterBox{
    "FilterBox", 2005052602ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterLanczos};

constinit const TypeDesc FilterArea{
    "FilterArea", 2005052601ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kFilterLanczos};

namespace {
// The order here is the registration order promised by the header, so a new type needs a
// definition, a header declaration and an entry at the right place. A type left out still compiles
// and links, but cannot be reached through the table.
const TypeDesc *const kTypes[] = {
    &LightAmbientMax,
    &LightDirectMax,
    &LightSpotMax,
    &LightOmniMax,
    &BakeView,
    &FilterPoint,
    &FilterMitNet,
    &FilterCookVariable,
    &FilterGaussian,
    &FilterSinc,
    &FilterCatmullRom,
    &FilterLanczos,
    &FilterTriangle,
    &FilterBox,
    &FilterArea,
};
} // namespace

// With constinit the build fails if this stops being a compile-time constant, so static
// initialisers in other translation units can read it whatever order they run in.
constinit const TableFile kMaxLightFilterTypesFile = tableFile("MaxLightFilterTypes", kTypes);

} // namespace StubDesc::Scene
