/*
 * Describes the parameters of the light plugins, plus a light baker and a light instancer, as
 * constant tables. Most lights start from the shared head block, many add the attenuation block,
 * and their own rows follow; a TypeDesc then ties the rows to a name, a number and categories. Two
 * row sets are each used by two types, so editing them changes both. UI hints are plain strings
 * that refer to other parameters by name, which means renames must be carried through by hand. The
 * kTypes array gathers the descriptions for the exported TableFile.
 */
#include "scene/LightTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// First half of the head: 13 rows ending in scene_name. Nearly all carry a hint that disables them
// when enabled is 0; the exceptions are enabled itself, which must stay editable to switch the
// light back on, and scene_name. The color and color_tex rows name each other through overridenBy
// and overrides, so the pair has to be renamed together.
constexpr ParamRow kLightHeadStartRows[] = {
    Bool("enabled", true),
    Transform("transform", 1, kIdentityTransform, kOne, nullptr, "enable=(::enabled!=0)"),
    Vector("pivot_offset", {0.0f, 0.0f, 0.0f}, kOne, nullptr, "enable=(::enabled!=0)"),
    AColor("color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "overridenBy=(color_tex), enable=(::enabled!=0)"),
    TextureNoDefault("color_tex", kOne, nullptr, "overrides=(color), enable=(::enabled!=0)"),
    Bool("affectDiffuse", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectSpecular", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectAtmospherics", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("diffuse_contribution", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("specular_contribution", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("atmospherics_contribution", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("use_global_light_level", true, kOne, nullptr, "enable=(::enabled!=0)"),
    String("scene_name", "", kList,
        "A list of strings identifying the original scene node name for which this Zuno Plugin was "
        "generated. The first string is directly the node name."),
};
// Kept as a span of its own so that MayaLightDirect can put a different bumped_below_surface_check
// row between the two halves of the head.
constexpr RowSpan kLightHeadStart = rowsOf(kLightHeadStartRows);

// Second half of the head: 16 rows. Conditions separated by a comma must all hold, so shadowColor
// and its texture are enabled only when the light is enabled and shadows is on. The five channel
// lists take RenderChannel plugins and have no enable hint, so they do not depend on the enabled
// parameter.
constexpr ParamRow kLightHeadEndRows[] = {
    Int("nsamples", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("shadows", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Color("shadowColor", {0.0f, 0.0f, 0.0f}, kOne,
        nullptr,
        "overridenBy=(shadowColor_tex), enable=(::enabled!=0,::shadows!=0)"),
    TextureNoDefault("shadowColor_tex", kOne, nullptr, "overrides=(shadowColor), enable=(::enabled!=0,::shadows!=0)"),
    Float("shadowBias", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("photonSubdivs", 500, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("causticSubdivs", 1000, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("diffuseMult", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("causticMult", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("cutoffThreshold", 0.001f, kOne, nullptr, "enable=(::enabled!=0)"),
    Plugin("channels", PluginCategory::RenderChannel, kList),
    Plugin("channels_raw", PluginCategory::RenderChannel, kList),
    Plugin("channels_diffuse", PluginCategory::RenderChannel, kList),
    Plugin("channels_specular", PluginCategory::RenderChannel, kList),
    Plugin("channels_full", PluginCategory::RenderChannel, kList),
    String("lpe_label", "", kOne, nullptr, "enable=(::enabled!=0)"),
};
constexpr RowSpan kLightHeadEnd = rowsOf(kLightHeadEndRows);

// Joins the two halves around one row and so expands to 13 + 1 + 16 = 30 parameters. The row in
// the middle is the only one whose default differs between lights: false here, true in
// MayaLightDirect. Blocks may nest, as this table is itself pulled into others through Block.
constexpr ParamRow kLightHeadRows[] = {
    Block(&kLightHeadStart),
    Bool("bumped_below_surface_check", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Block(&kLightHeadEnd),
};
}
// A light that uses this span takes the false default of bumped_below_surface_check. To change
// that default for one light, spell out the two halves as MayaLightDirect does; adding a second
// row of the same name after the block would give the light two rows with one name.
constexpr RowSpan kLightHead = rowsOf(kLightHeadRows);

namespace {
// The near and far attenuation ranges every light type below carries.
constexpr ParamRow kLightDecayRows[] = {
    Bool("decay_near_on", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("decay_near_start", 0.0f, kOne, nullptr, "enable=(::enabled!=0,::decay_near_on!=0)"),
    Float("decay_near_end", 10.0f, kOne, nullptr, "enable=(::enabled!=0,::decay_near_on!=0)"),
    Bool("decay_far_on", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("decay_far_start", 20.0f, kOne, nullptr, "enable=(::enabled!=0,::decay_far_on!=0)"),
    Float("decay_far_end", 30.0f, kOne, nullptr, "enable=(::enabled!=0,::decay_far_on!=0)"),
};
// Used by the IES, spot, sphere, ambient, omni, rectangle, proxy and mesh tables. The directional,
// dome, baker and instancer tables leave it out. Both ranges are off by default, and their preset
// distances do not overlap: near runs from 0 to 10 and far from 20 to 30. Each start and end row
// is enabled only with its own switch, so turning on decay_near_on leaves the far pair disabled.
constexpr RowSpan kLightDecay = rowsOf(kLightDecayRows);
}

namespace {
// Row set behind both LightDirectModo and LightDirect: the 30 head rows plus seven more. It has no
// attenuation block and, unlike MayaLightDirect, no shadowRadius rows; spreadAngle appears here
// instead.
constexpr ParamRow kLightDirectModoRows[] = {
    Block(&kLightHead),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("beamRadius", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("spreadAngle", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
};
// Named because two descriptions further down take this same span. If one of them needs a
// parameter of its own, give it a separate array that starts with Block(&kLightDirectModo) so that
// the other keeps its current set.
constexpr RowSpan kLightDirectModo = rowsOf(kLightDirectModoRows);

// The shape chosen in ies_light_shape decides which size rows are enabled. In these hints a
// semicolon separates alternatives and a comma joins conditions. Shape 5 enables length and
// diameter, shape 6 width and diameter, shape 14 width alone, and shape 16 width, length and
// height. With -1 (From IES File) or 0 (Point) no size row is enabled. Inserting or renumbering a
// shape means rechecking the ranges in all four hints, which test only the shape and not enabled.
constexpr ParamRow kLightIESMaxRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    String("ies_file", "", kOne, nullptr,
        "fileAsset=(ies), startRollout=(Basic), gpuSupport=(full), enable=(::enabled!=0)"),
    Color("filter_color", {1.0f, 1.0f, 1.0f}, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("power", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("override_prescribed_power", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("area_speculars", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("soft_shadows", 0, kOne, nullptr,
        "enum=(0:No;1:Use light shape for Shadows;2:Use light shape for Shadows and Illumination), "
        "enable=(::enabled!=0)"),
    Int("ies_light_shape", -1, kOne, nullptr,
        "enum=(-1:From IES File;0:Point;1:Rectangular;2:Circular;3:Sphere;4:Vertical Cylinder;5:Horizontal cylinder "
        "along lum. length;6:Horizontal cylinder along lum. width;7:Ellipse along lum. length;8:Ellipse along lum. "
        "width;9:Ellipsoid along lum. length;10:Ellipsoid along lum. width;11:Elliptic cylinder;12:Hor. elliptic "
        "cylinder along lum. length;13:Hor. elliptic cylinder along lum. width;14:Vertical Circle;15:Vertical "
        "Ellipse;16:Cuboid), enable=(::enabled!=0)"),
    Float("ies_light_width", 0.0f, kOne, nullptr,
        "enable=(::ies_light_shape=1;::ies_light_shape=6;(::ies_light_shape>=7,::ies_light_shape<=13);"
        "::ies_light_shape>=14)"),
    Float("ies_light_length", 0.0f, kOne, nullptr,
        "enable=(::ies_light_shape=1;::ies_light_shape=5;(::ies_light_shape>=7,::ies_light_shape<=13);"
        "::ies_light_shape=16)"),
    Float("ies_light_height", 0.0f, kOne, nullptr,
        "enable=(::ies_light_shape=4;(::ies_light_shape>=9,::ies_light_shape<=13);::ies_light_shape>=15)"),
    Float("ies_light_diameter", 0.0f, kOne, nullptr, "enable=(::ies_light_shape>=2,::ies_light_shape<=6)"),
    Bool("rescale_max_intensty", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("new_max_intensity", 1.0f, kOne, nullptr, "enable=(::enabled!=0,::rescale_max_intensty!=0)"),
};
// Shared by LightIESMax and LightIES. This set has no units, intensity or intensity_tex rows;
// brightness is expressed through power, override_prescribed_power and the optional
// maximum-intensity rescale. The name rescale_max_intensty is repeated letter for letter in the
// hint of new_max_intensity, so both strings have to change together.
constexpr RowSpan kLightIESMax = rowsOf(kLightIESMaxRows);

// Builds the head from its two halves rather than from kLightHead, because
// bumped_below_surface_check defaults to true for this light. The parameter order stays the same
// as in kLightHead. shadowRadiusMode selects the unit in which shadowRadius is read, with radians
// as the default.
constexpr ParamRow kMayaLightDirectRows[] = {
    Block(&kLightHeadStart),
    Bool("bumped_below_surface_check", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Block(&kLightHeadEnd),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Bool("areaSpeculars", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("shadowRadius", 0.0f, kOne, nullptr, "overridenBy=(shadowRadius_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("shadowRadius_tex", kOne, nullptr, "overrides=(shadowRadius), enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowRadiusMode", 0, kOne, nullptr, "enum=(0:Radians;1:Degrees), enable=(::enabled!=0)"),
    Float("beamRadius", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
// Its category list has Light and LightObject but not SceneObject. The same three entries serve
// the spot, ambient, omni, direct and IES lights, none of which has an invisible row.
constinit const TypeDesc MayaLightDirect{
    "MayaLightDirect", 2005030816ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kMayaLightDirectRows)};

namespace {
// Distance can be controlled by three separate groups of rows: the near and far ranges from
// kLightDecay, the decay value, and the three regions behind useDecayRegions. The region presets
// ascend without overlapping, at 1 to 2, 3 to 6 and 8 to 10. The four barn door values and the six
// region distances are enabled only when their own switch is on as well as the light.
constexpr ParamRow kLightSpotRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Bool("areaSpeculars", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("shadowRadius", 0.0f, kOne, nullptr, "overridenBy=(shadowRadius_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("shadowRadius_tex", kOne, nullptr, "overrides=(shadowRadius), enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("falloffType", 0, kOne, nullptr, "enum=(0:Linear;1:Smooth cubic), enable=(::enabled!=0)"),
    Float("decay", 2.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("coneAngle", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("penumbraAngle", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("dropOff", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("barnDoor", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("barnDoorLeft", 0.349066f, kOne, nullptr, "enable=(::enabled!=0,::barnDoor!=0)"),
    Float("barnDoorRight", 0.349066f, kOne, nullptr, "enable=(::enabled!=0,::barnDoor!=0)"),
    Float("barnDoorTop", 0.349066f, kOne, nullptr, "enable=(::enabled!=0,::barnDoor!=0)"),
    Float("barnDoorBottom", 0.349066f, kOne, nullptr, "enable=(::enabled!=0,::barnDoor!=0)"),
    Bool("useDecayRegions", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("startDistance1", 1.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
    Float("endDistance1", 2.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
    Float("startDistance2", 3.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
    Float("endDistance2", 6.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
    Float("startDistance3", 8.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
    Float("endDistance3", 10.0f, kOne, nullptr, "enable=(::enabled!=0,::useDecayRegions!=0)"),
};
}
constinit const TypeDesc LightSpot{
    "LightSpot", 2005040411ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightSpotRows)};

namespace {
// Lights with a visible body use a different set from the spot and omni lights: subdivs replaces
// shadowSubdivs, there are no areaSpeculars or shadowRadius rows, and invisible,
// affectReflections, objectID and useMIS are added. The noDecay switch is separate from the near
// and far ranges that the decay block brings in.
constexpr ParamRow kLightSphereRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Int("subdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("invisible", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("occludeLights", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectReflections", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("noDecay", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("useMIS", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("radius", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("sphere_segments", 20, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
// Adds SceneObject to the categories, as the rectangle, proxy, mesh and dome lights do. Those are
// also the lights that have subdivs and invisible rows.
constinit const TypeDesc LightSphere{
    "LightSphere", 2006092700ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightSphereRows)};

namespace {
constexpr ParamRow kLightAmbientRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Bool("areaSpeculars", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("shadowRadius", 0.0f, kOne, nullptr, "overridenBy=(shadowRadius_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("shadowRadius_tex", kOne, nullptr, "overrides=(shadowRadius), enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("decay", 2.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    TextureFloat("ambient_shade", 0.45f, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc LightAmbient{
    "LightAmbient", 2005040516ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightAmbientRows)};

namespace {
// Expands to 45 parameters: 30 from the head, six from the decay block and nine of its own. The
// intensity and shadowRadius rows each pair with a texture row that has no default, so an unset
// texture can be told apart from one that was set, and the number applies until then.
constexpr ParamRow kLightOmniRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Bool("areaSpeculars", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("shadowRadius", 0.0f, kOne, nullptr, "overridenBy=(shadowRadius_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("shadowRadius_tex", kOne, nullptr, "overrides=(shadowRadius), enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("shadowSubdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("decay", 2.0f, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc LightOmni{
    "LightOmni", 2004102150ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightOmniRows)};

// Passes the shared span directly instead of calling rowsOf on an array of its own, so its
// parameters are identical to those of LightDirect by construction.
constinit const TypeDesc LightDirectModo{
    "LightDirectModo", 2013112500ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    kLightDirectModo};

// Differs from LightDirectModo only in name and number. Both stay registered as separate types, so
// a lookup by either name finds the same parameters.
constinit const TypeDesc LightDirect{
    "LightDirect", 2004102100ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    kLightDirectModo};

namespace {
// One type covers rectangles and discs through is_disc, with the size in u_size and v_size for
// both. lightPortal is an integer because it has three states, 0 being a normal light. The hint on
// rect_tex needs use_rect_tex as well as enabled, while tex_resolution and tex_adaptive stay
// enabled without a texture.
constexpr ParamRow kLightRectangleRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Int("subdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("invisible", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("occludeLights", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectReflections", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("noDecay", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("doubleSided", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("lightPortal", 0, kOne, nullptr,
        "enum=(0:Normal light;1:Portal Light;2:Simple portal light), enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("useMIS", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("is_disc", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("u_size", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("v_size", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("directional", 0.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("directional_strength", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("ignoreLightNormals", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("use_rect_tex", false, kOne, nullptr, "enable=(::enabled!=0)"),
    TextureNoDefault("rect_tex", kOne, nullptr, "enable=(::enabled!=0,::use_rect_tex!=0)"),
    Int("tex_resolution", 512, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("tex_adaptive", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc LightRectangle{
    "LightRectangle", 2005110400ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightRectangleRows)};

namespace {
// Starts with the rows of the sphere light up to useMIS, then replaces the shape rows with a file
// and its sampling options. filter_strength defaults to 7 here but to 1 in LightBaker, although
// both tables use the same name, so the two rows cannot be merged into a shared block.
constexpr ParamRow kLightProxyRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Int("subdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("invisible", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("occludeLights", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectReflections", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("noDecay", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("useMIS", true, kOne, nullptr, "enable=(::enabled!=0)"),
    String("file", "", kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("lod_on", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("sampling_mode", 3, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("filtering", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("filter_strength", 7.0f, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc LightProxy{
    "LightProxy", 2022101323ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightProxyRows)};

namespace {
// The emitting shape comes from the geometry parameter, which expects a GeometrySource plugin
// instead of size values. tex_resolution defaults to 256, half the 512 of the rectangle and dome
// lights, so check that value before moving the texture rows into a common block. User attributes
// have two forms: a text row with attrName=value pairs separated by semicolons, and
// user_attributes_bin, a list of integers.
constexpr ParamRow kLightMeshRows[] = {
    Block(&kLightHead),
    Block(&kLightDecay),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Int("subdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("invisible", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("occludeLights", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectReflections", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("noDecay", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("doubleSided", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("lightPortal", 0, kOne, nullptr,
        "enum=(0:Normal light;1:Portal Light;2:Simple portal light), enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("useMIS", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Plugin("geometry", PluginCategory::GeometrySource, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("ignoreLightNormals", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("use_tex", false, kOne, nullptr, "enable=(::enabled!=0)"),
    TextureNoDefault("tex", kOne, nullptr, "enable=(::enabled!=0,::use_tex!=0)"),
    Int("tex_resolution", 256, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("cache_tex", true, kOne, nullptr, "enable=(::enabled!=0)"),
    String("user_attributes", "", kOne,
        "A list of user defined attributes in the form \"attrName1=value1;attrName2=value2\" where values are "
        "usually numbers, strings or R,G,B triplets",
        "enable=(::enabled!=0)"),
    Int("user_attributes_bin", 0, kList, nullptr, "enable=(::enabled!=0)"),
    Plugin("map_channels", PluginCategory::Plugin, kOne, nullptr, "enable=(::enabled!=0)"),
};
}
constinit const TypeDesc LightMesh{
    "LightMesh", 2009040601ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightMeshRows)};

// Shares its row span with LightIES below, so both types offer the same shapes, size rules and
// defaults.
constinit const TypeDesc LightIESMax{
    "LightIESMax", 2009052201ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    kLightIESMax};

// A separate description is needed even though the rows match, because name and number belong to
// the TypeDesc and not to the span.
constinit const TypeDesc LightIES{
    "LightIES", 2007040501ull, {PluginCategory::Plugin, PluginCategory::Light, PluginCategory::LightObject},
    kLightIESMax};

namespace {
// Has the head but neither the decay block nor the noDecay and occludeLights rows of the other
// lights with a body. dome_finite_on is stored as an integer and marked boolean through its
// attributes hint; the three finite_ rows test it with !=0, so any nonzero value enables them.
// dome_rayDistance is enabled by enabled alone, whichever mode is selected in
// dome_rayDistanceMode.
constexpr ParamRow kLightDomeRows[] = {
    Block(&kLightHead),
    Int("units", 0, kOne, nullptr, "enum=(0:Default;1:Lumens;2:lm/m/m/sr;3:Watts;4:w/m/m/sr), enable=(::enabled!=0)"),
    Float("intensity", 1.0f, kOne, nullptr, "overridenBy=(intensity_tex), enable=(::enabled!=0)"),
    TextureFloatNoDefault("intensity_tex", kOne,
        "A float texture that if present will override the intensity parameter",
        "overrides=(intensity), enable=(::enabled!=0)"),
    Int("subdivs", 8, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("invisible", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("storeWithIrradianceMap", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affectReflections", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("objectID", 0, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("useMIS", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("dome_spherical", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("use_dome_tex", false, kOne, nullptr, "enable=(::enabled!=0)"),
    TextureNoDefault("dome_tex", kOne, nullptr, "enable=(::enabled!=0,::use_dome_tex!=0)"),
    Int("tex_resolution", 512, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("tex_adaptive", 1.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("dome_targetRadius", 100.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Float("dome_emitRadius", 150.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("affect_alpha", true, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("dome_rayDistanceMode", 0, kOne, nullptr,
        "enum=(0:None;1:From GI Settings;2:Explicit), enable=(::enabled!=0)"),
    Float("dome_rayDistance", 100000.0f, kOne, nullptr, "enable=(::enabled!=0)"),
    Bool("dome_adaptive", false, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("dome_grid_res", 50, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("dome_u_tiles", 16, kOne, nullptr, "enable=(::enabled!=0)"),
    Int("dome_finite_on", 0, kOne, nullptr, "attributes=(boolean), enable=(::enabled!=0)"),
    Float("finite_radius", 100.0f, kOne, nullptr, "enable=(::enabled!=0,::dome_finite_on!=0)"),
    Float("finite_cameraHeight", 50.0f, kOne, nullptr, "enable=(::enabled!=0,::dome_finite_on!=0)"),
    Float("finite_groundBlend", 0.2f, kOne, nullptr, "enable=(::enabled!=0,::dome_finite_on!=0)"),
};
}
// Repeats the four categories of the sphere light, so code that selects by SceneObject, Light or
// LightObject finds the dome along with the smaller lights.
constinit const TypeDesc LightDome{
    "LightDome", 2006092800ull,
    {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::Light, PluginCategory::LightObject},
    rowsOf(kLightDomeRows)};

namespace {
// Does not use the light head, since it is not a light itself: it refers to one through node,
// which expects a LightNodeRef. It has its own enabled row, but no other row has a hint tied to
// it. Both corners of the reduce box default to the origin, which gives a box of zero size until
// they are set. The two material id rows are separate lists, one to include and one to exclude.
constexpr ParamRow kLightBakerRows[] = {
    Bool("enabled", true),
    Bool("filtering", true),
    Float("filter_strength", 1.0f),
    Float("texel_radius", 2.0f),
    Float("bin_spread", 7.0f),
    Int("resolution", 32),
    Plugin("node", PluginCategory::LightNodeRef),
    String("file", ""),
    Int("type", 2),
    Int("texel_sh_degree", 7),
    Int("bin_subdivs", 100),
    Float("compression_ratio", 0.04f),
    String("dump_dir", ""),
    Int("include_mtl_ids", 0, kList),
    Int("exclude_mtl_ids", 0, kList),
    Vector("reduce_box_min", {0.0f, 0.0f, 0.0f}),
    Vector("reduce_box_max", {0.0f, 0.0f, 0.0f}),
    Int("photon_subdivs", 5000),
    Bool("use_convex_hull", false),
    Float("intensity_threshold", 0.1f),
    Bool("minimize_box", false),
    Float("minimize_box_threshold", 0.005f),
};
}
// The only description here with SceneSettings among its categories. It has neither Light nor
// LightObject, so a search for lights by category does not return the baker.
constinit const TypeDesc LightBaker{
    "LightBaker", 2022100558ull, {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::SceneSettings},
    rowsOf(kLightBakerRows)};

namespace {
// Repeats one source light at many placements. transforms_vector uses four vectors for each
// instance, so eight vectors place two lights, and a length that is not a multiple of four leaves
// an incomplete transform. colors and intensities default to -1, which lies outside the usual
// non-negative range and so differs from a deliberate black or zero intensity.
constexpr ParamRow kLightInstancerRows[] = {
    Bool("enabled", true),
    Plugin("source_light", PluginCategory::Plugin),
    Vector("transforms_vector", {0.0f, 0.0f, 0.0f}, kList,
        "Every four vectors make one instance transform: the three columns of the matrix followed by the "
        "offset"),
    Transform("transforms", 0, kIdentityTransform, kList),
    Bool("use_source_light_transform", false),
    Color("colors", {-1.0f, -1.0f, -1.0f}, kList),
    Float("intensities", -1.0f, kList),
};
}
// Carries only the Plugin category, entered twice, so it is not listed as a light even though it
// places lights.
constinit const TypeDesc LightInstancer{
    "LightInstancer", 2020060314ull, {PluginCategory::Plugin, PluginCategory::Plugin},
    rowsOf(kLightInstancerRows)};

namespace {
// Entries follow the order of the definitions above. The unnamed namespace keeps this array
// private to the source file, which lets the instancer tables use the same name kTypes without a
// clash at link time. A light defined above but not added here would compile and still be absent
// from the exported table.
const TypeDesc *const kTypes[] = {
    &MayaLightDirect,
    &LightSpot,
    &LightSphere,
    &LightAmbient,
    &LightOmni,
    &LightDirectModo,
    &LightDirect,
    &LightRectangle,
    &LightProxy,
    &LightMesh,
    &LightIESMax,
    &LightIES,
    &LightDome,
    &LightBaker,
    &LightInstancer,
};
} // namespace

// Combines the label LightTypes with the array of descriptions. Being constinit, it is complete
// before dynamic initialization starts, so registration code may read it from a static initializer
// without depending on the order in which source files are initialized.
constinit const TableFile kLightTypesFile = tableFile("LightTypes", kTypes);

} // namespace StubDesc::Scene
