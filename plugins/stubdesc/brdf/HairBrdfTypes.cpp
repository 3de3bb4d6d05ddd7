/*
 * Describes seven BRDF plugin types as constant tables: four generations of hair shading, a
 * normal-map filtering BRDF and two that read CSV files. For each type, an array of parameter rows
 * is built first, and a TypeDesc then ties that array to a type name, an id and its plugin
 * categories. The addresses of the seven descriptors are gathered in one list, which is wrapped as
 * a TableFile under this unit's name. Data flows one way, from rows to descriptor to list to table
 * file, so each piece must be defined before the one that uses it. Nothing here runs at load time,
 * because everything is constant-initialised.
 */
#include "brdf/HairBrdfTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// Arguments are positional: name, default, kOne, description, then a metadata string. That is why
// subdivs passes nullptr as its description: without it the limits would land in the description
// slot. startRollout sits on the first row of a group, so moving glint_strength, random_melanin,
// primary_tint or trace_depth also moves a group boundary. Soft limits lie inside hard ones:
// highlight_shift has 0 to 10 soft and -40 to 40 hard, so -20 is outside the first and inside the
// second. diffuse_amount starts at 0, so the white diffuse_color contributes 1.0 * 0 = 0 until the
// amount is raised.
constexpr ParamRow kBRDFHair4Rows[] = {
    TextureFloat("melanin", 0.3f, kOne,
        "The melanin content of the hair fibre. 0 corresponds to white hair, 0.1-0.2 blonde, 0.3-0.4 red, 0.5-0.8 "
        "brown and 0.8-1.0 black hair.",
        "minValue=(0), maxValue=(1), startTab=(Zuno Hair Next), startRollout=(General Parameters), "
        "gpuSupport=(full)"),
    TextureFloat("pheomelanin", 0.0f, kOne,
        "The redness (pheomelanin content) of the hair fibre as fraction of all melanin. 1.0 makes the hair redder.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Texture("dye_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint to apply to the hair.", "gpuSupport=(full)"),
    Texture("transparency", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Transparency", "gpuSupport=(full)"),
    Texture("diffuse_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Diffuse hair color", "gpuSupport=(full)"),
    TextureFloat("diffuse_amount", 0.0f, kOne, "Multiplier for the diffuse color",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("glossiness", 0.5f, kOne,
        "The glossiness along the hair strand. It primarily controls the width of the highlight, essentially how "
        "shiny the hair appears.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("primary_glossiness_boost", 0.4f, kOne,
        "Additional scaling factor to boost the primary reflection glossiness. This can be useful for reproducing "
        "the effect of shiny coating on rough looking fur.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("softness", 0.5f, kOne,
        "The glossiness across the hair strand. It controls the overall softness of the hair.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("highlight_shift", 2.0f, kOne,
        "How much the highlights are shifted along the hair by the cuticles on the hair fibre. Values in the range "
        "2-4 are typical for human hair.",
        "minValue=(-40), maxValue=(40), softMinValue=(0), softMaxValue=(10), gpuSupport=(full)"),
    TextureFloat("ior", 1.55f, kOne,
        "Hair index of refration. The animal cuticle scales often form a layered structure, resulting in increased "
        "primary reflection. This can be modeled with higher index of refraction. The typical value for human hair "
        "is 1.55.",
        "minValue=(1), maxValue=(10), softMinValue=(1), softMaxValue=(5), gpuSupport=(full)"),
    Float("glint_strength", 0.2f, kOne, "The strength of the second more focused colored highlight.",
        "minValue=(0), maxValue=(1), startRollout=(Glint), gpuSupport=(full)"),
    Float("glint_variation", 0.3f, kOne,
        "The amount of random variation along the strand applied to the colored highlights.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("glitter_strength", 0.3f, kOne,
        "The strength of the primary reflection non-uniformity. Induces more focused reflection, which is randomly "
        "perturbed along the strand. More pronounced with hard lightning produced by small or collimated light "
        "sources.",
        "minValue=(0), maxValue=(2), softMinValue=(0), softMaxValue=(1), gpuSupport=(full)"),
    Float("glitter_size", 1.0f, kOne,
        "The size of the glitter perturbation pattern. Increasing the value will prolong the pattern.",
        "minValue=(0.001), maxValue(100000), softMinValue=(0.1), softMaxValue=(10), gpuSupport=(full)"),
    Float("glint_scale", 1.0f, kOne,
        "The units scale factor of the distance along the strand. Internally the variation along the strand is set "
        "in real world units. This parameter allows to correct the appearance for hair not modeled in real world "
        "scale. Values below 1.0 will shrink the variation pattern, while values above 1.0 will elongate it.",
        "minValue=(0.0001), maxValue(100000), softMinValue=(0.01), softMaxValue=(100), gpuSupport=(full)"),
    Float("random_melanin", 0.0f, kOne, "Adds a random offset to the melanin content of the hair.",
        "minValue=(0), maxValue=(1), startRollout=(Randomization), gpuSupport=(full)"),
    Float("random_dye_hue", 0.0f, kOne, "Adds a random offest to the hue of the Dye color.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("random_dye_saturation", 0.0f, kOne, "Adds a random offest to the saturation of the Dye color.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("random_dye_value", 0.0f, kOne, "Adds a random offest to the value of the Dye color.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("gray_hair_density", 0.0f, kOne, "The frequency at which gray hairs appear.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("random_glossiness", 0.0f, kOne, "Adds a random offset to the glossiness of the hair.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("random_softness", 0.0f, kOne, "Adds a random offset to the softness of the hair.",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("random_highlight_shift", 0.0f, kOne, "Adds a random offset to the Highlight shift.",
        "minValue=(0), maxValue=(40), softMinValue=(0), softMaxValue=(10), gpuSupport=(full)"),
    Float("random_ior", 0.0f, kOne, "Adds a random offset to the Index of refration.",
        "minValue=(0), maxValue=(10), softMinValue=(0), softMaxValue=(5), gpuSupport=(full)"),
    Float("random_tangent", 0.0f, kOne,
        "Adds a random offset to the hair tangent. Note that this value is scene scale dependent.",
        "minValue=(0), maxValue=(100), softMinValue=(0), softMaxValue=(1),gpuSupport=(full)"),
    Texture("primary_tint", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint to apply to the primary specular component.",
        "startRollout=(Tint), gpuSupport=(full)"),
    Texture("secondary_tint", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "Color tint to apply to the secondary specular component.",
        "gpuSupport=(full)"),
    Texture("transmission_tint", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint to apply to the transmission component.",
        "gpuSupport=(full)"),
    Int("trace_depth", 10, kOne,
        "The number of indirect bounces used to compute the effect of the multiple scattering. It can significantly "
        "affect the hair appearance, especially for light colored hairs. The number of bounces necessary can vary "
        "from 5 for dark colored hairs, to 30 and more for light colored ones.",
        "minValue=(1), maxValue=(1000), softMinValue=(1), softMaxValue=(30), startRollout=(Advanced), "
        "gpuSupport=(full)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Bool("compensate_energy", false, kOne,
        "When enabled, Zuno will try to compensate energy loss due to insufficient ray bounces.",
        "gpuSupport=(full)"),
};
} // namespace
// Defined after the unnamed namespace has closed, so that it is the same object the header
// declares extern. Inside that namespace the name would denote a second, file-local object and the
// declared one would stay undefined. The extern declaration is also what gives this const object
// external linkage, since a namespace-scope const is otherwise private to its file.
constinit const TypeDesc BRDFHair4{
    "BRDFHair4", 2017032801ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFHair4Rows)};

namespace {
// Colour and amount come as separate rows that multiply, so the default primary specular is 0.2 *
// 1.0 = 0.2, and the black diffuse_color gives 0 even though diffuse_amount is 1. The enable
// conditions refer to another row of this table by its name in text, which the compiler can't
// check: renaming secondary_lock_to_transmission means editing both strings that quote it. Its
// default is true, so the condition on secondary_specular and secondary_specular_amount is false
// at the start. secondary_glossiness carries no such condition, as the lock concerns the colour
// and not the width of the highlight.
constexpr ParamRow kBRDFHair3Rows[] = {
    Texture("overall_color", {0.9f, 0.9f, 0.9f, 1.0f}, kOne, "Overall color multiplier",
        "startTab=(Zuno Hair 3), startRollout=(General parameters), gpuSupport=(full)"),
    Texture("transparency", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Transparency", "gpuSupport=(full)"),
    Texture("diffuse_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Diffuse hair color",
        "startRollout=(Diffuse), gpuSupport=(full)"),
    TextureFloat("diffuse_amount", 1.0f, kOne, "Multiplier for the diffuse color",
        "minValue=(0), maxValue=(1000), gpuSupport=(full)"),
    Texture("primary_specular", {0.2f, 0.2f, 0.2f, 1.0f}, kOne, "Primary specular color",
        "displayName=(Prim. specular), startRollout=(Primary specular), gpuSupport=(full)"),
    TextureFloat("primary_specular_amount", 1.0f, kOne, "Multiplier for the primary specular color",
        "displayName=(Prim. specular amount), minValue=(0), maxValue=(1000), gpuSupport=(full)"),
    TextureFloat("primary_glossiness", 0.8f, kOne, "Primary glossiness",
        "displayName=(Prim. glossiness), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Bool("secondary_lock_to_transmission", true, kOne,
        "true to derive the secondary specular color from the transmission color",
        "displayName=(Sec. lock to transmission), startRollout=(Secondary specular), gpuSupport=(full)"),
    Texture("secondary_specular", {0.2f, 0.2f, 0.2f, 1.0f}, kOne, "Secondary specular color",
        "displayName=(Sec. specular), enable=(::secondary_lock_to_transmission=0), gpuSupport=(full)"),
    TextureFloat("secondary_specular_amount", 1.0f, kOne, "Multiplier for the secondary specular color",
        "displayName=(Sec. specular amount), enable=(::secondary_lock_to_transmission=0), minValue=(0), "
        "maxValue=(1000), gpuSupport=(full)"),
    TextureFloat("secondary_glossiness", 0.5f, kOne, "Secondary glossiness",
        "displayName=(Sec. glossiness), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Texture("transmission", {0.2f, 0.2f, 0.2f, 1.0f}, kOne, "Transmission color",
        "startRollout=(Transmission), gpuSupport=(full)"),
    TextureFloat("transmission_amount", 1.0f, kOne, "Multiplier for the transmission color",
        "minValue=(0), maxValue=(1000), gpuSupport=(full)"),
    TextureFloat("transmission_glossiness_length", 0.8f, kOne, "Transmission glossiness along strand length",
        "displayName=(Trans. gloss. length), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("transmission_glossiness_width", 0.8f, kOne, "Transmission glossiness across strand width",
        "displayName=(Trans. gloss. width), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Bool("opaque_for_shadows", false, kOne, "true to always compute the material as opaque for shadow rays",
        "startRollout=(Options), gpuSupport=(full)"),
    Bool("opaque_for_gi", false, kOne, "true to always compute the material as opaque for GI rays",
        "displayName=(Opaque for GI), gpuSupport=(full)"),
    Bool("simplify_for_gi", true, kOne,
        "true to use a simpler and less precise representation of the BRDF for GI rays",
        "displayName=(Simplify for GI), gpuSupport=(full)"),
    Bool("use_cached_gi", true, kOne,
        "true to use the light cache/irradiance map; false to always use brute force GI for the hair",
        "displayName=(Use cached GI), gpuSupport=(full)"),
    Bool("transmission_in_specular", false, kOne,
        "true to put transmission in specular render elements for compositing with light select.",
        "displayName=(Comp in specular), gpuSupport=(none)"),
    Float("light_multiplier", 1.0f, kOne,
        "A multiplier for the direct lighting of the hair; could be useful to brighten up the result when not using "
        "GI",
        "startRollout=(Advanced), gpuSupport=(none)"),
};
} // namespace
// Has its own rows and shares none with BRDFHair4, even where names match. Both tables have
// diffuse_color and diffuse_amount, but here the defaults are black and 1 and there they are white
// and 0, so an edit to one type doesn't carry over to the other.
constinit const TypeDesc BRDFHair3{
    "BRDFHair3", 2011090401ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFHair3Rows)};

namespace {
// R, TT and TRT are the usual light paths through a hair fibre: reflected, transmitted straight
// through, and reflected once inside. Their default shifts and widths are related. From R at -10
// and 5, TT has half the shift with the sign turned, 5, and half the width, 2.5; TRT has one and a
// half times the shift with the sign turned, 15, and twice the width, 10. They are separate
// literals, so changing the R pair leaves the other four as they are. The ranges for glint_scale,
// azimuthal_width and fade_range stand only in the descriptions, with no minValue or maxValue.
constexpr ParamRow kBRDFHair2Rows[] = {
    Texture("diffuse_color_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr,
        "displayName=(Diffuse color), startTab=(Zuno Hair 2), startRollout=(Zuno Hair 2)"),
    Texture("absorption", {0.2f, 0.2f, 0.2f, 1.0f}, kOne, "Absorption coeficient, controls the color of the hair"),
    Float("refraction_index", 1.55f, kOne, "Index of refraction for the hair", "minValue=(0), maxValue=(100)"),
    Float("diffuse_mult", 1.0f, kOne, "Multiplier for the Diffuse component", "minValue=(0)"),
    Float("r_mult", 1.0f, kOne, "Multiplier for the R lobe", "displayName=(R lobe multiplier), startRollout=()"),
    Float("r_long_shift", -10.0f, kOne, "Longitudinal shift for the R lobe", "displayName=(Long. shift: R lobe)"),
    Float("r_long_width", 5.0f, kOne, "Longitudinal width (stddev.) for the R lobe",
        "displayName=(Long. width: R lobe)"),
    Float("tt_mult", 1.0f, kOne, "Multiplier for the TT lobe", "displayName=(TT lobe multiplier), startRollout=()"),
    Float("tt_long_shift", 5.0f, kOne, "Longitudinal shift for the TT lobe", "displayName=(Long. shift: TT lobe)"),
    Float("tt_long_width", 2.5f, kOne, "Longitudinal width (stddev.) for the TT lobe",
        "displayName=(Long. width: TT lobe)"),
    Float("trt_mult", 1.0f, kOne, "Multiplier for the TRT lobe",
        "displayName=(TRT lobe multiplier), startRollout=()"),
    Float("trt_long_shift", 15.0f, kOne, "Longitudinal shift for the TRT lobe",
        "displayName=(Long. shift: TRT lobe)"),
    Float("trt_long_width", 10.0f, kOne, "Longitudinal width (stddev.) for the TRT lobe",
        "displayName=(Long. width: TRT lobe)"),
    Float("glint_scale", 0.5f, kOne, "Glint scale factor 0.5 to 5.0", "startRollout=()"),
    Float("azimuthal_width", 10.0f, kOne, "Azimuthal width of the caustic from 10 to 25 degrees"),
    Float("fade_range", 0.2f, kOne, "Fade range for caustic merge (0.2 to 0.4)"),
    Float("caustic_limit", 0.5f, kOne, "Caustic intensity limit"),
};
} // namespace
// constinit and const do different jobs here. constinit makes the build fail if the initialiser,
// including the rowsOf call, can't be evaluated at compile time, while const makes the object
// read-only. Neither implies the other, so both words are needed.
constinit const TypeDesc BRDFHair2{
    "BRDFHair2", 2011060301ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFHair2Rows)};

namespace {
// The smallest table of the four hair types. Every row passes nullptr as its description and
// relies on displayName for a readable label. specular_power has a lower limit of 0 and no upper
// one, so the table itself puts no ceiling on it.
constexpr ParamRow kBRDFHairRows[] = {
    Texture("specular_color_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "startTab=(Zuno Simple Hair), startRollout=(Zuno Simple Hair), displayName=(Specular color)"),
    Float("specular_power", 1.0f, kOne, nullptr, "displayName=(Specular power), minValue=(0)"),
    Texture("diffuse_color_tex", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, nullptr, "displayName=(Diffuse color)"),
};
} // namespace
// The type name is also the beginning of the three longer hair names, BRDFHair2, BRDFHair3 and
// BRDFHair4. Code that looks a type up by name has to compare the whole string, since a prefix
// match on this one would hit four types.
constinit const TypeDesc BRDFHair{
    "BRDFHair", 2010021201ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFHairRows)};

namespace {
// Several choices are stored as plain integers whose meaning is given only in the text. For mode
// the numbers are codes and not positions: the list runs 0, 1, 3, 4, so closing the gap would
// change what a stored 3 or 4 selects. The default of 3 picks Beckmann roughness filtering.
// brdf_type is a separate choice with its own default of 1, GGX. normal_map is made with
// TextureNoDefault, so the row has no fallback colour to give, unlike reflect_filter, which falls
// back to white and so leaves the reflection untinted.
constexpr ParamRow kBRDFFilteringRows[] = {
    TextureFloat("hilight_glossiness", 0.9f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("roughness", 0.0001f, kOne, "Roughness of the GGX Smith shadowing-masking associated with the normal map."),
    Float("alpha", 0.005f, kOne,
        "minValue=(0.005), maxValue=(1), GGX roughness of the Beckmann lobe assigned on the normal map (mode:0, 1, "
        "3)."),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Texture("reflect_filter", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Flakes reflection filter color.", "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), enable=(::enable_flakes=1), gpuSupport=(full)"),
    Int("map_channel", 0, kOne, "The mapping channel when the mapping_type is 0",
        "enable=(::enable_flakes=1,::mapping_type=0), gpuSupport=(full)"),
    Int("brdf_type", 1, kOne, "BRDF type (0 - Beckmann, 1 - GGX)",
        "displayName=(BRDF Type), enum=(0:Beckmann;1:GGX), gpuSupport=(full)"),
    TextureNoDefault("normal_map", kOne, "The normal map texture"),
    Int("bin_subdivs", 1023, kOne, "Resolution of the bin discretization."),
    Float("bump_amount", 1.0f, kOne, "Bump vector multiplier"),
    Int("mode", 3, kOne,
        "Mode: 0 - no filtering; 1 - LEAN mapping; 3 - Beckmann roughness filtering; 4 - single bin NDF evaluation"),
    Int("filtering_mode", 0, kOne, "Filtering mode: 0 - isotropic; 1 - elliptical; 2 - elliptical approx"),
    Int("normals_transform_type", 0, kOne, "Normals transform type: 0 - rotation; 1 - inverse transpose;"),
};
} // namespace
// The braces after the id hold the type's categories, Plugin first and then Brdf, the same pair as
// for the other six types in this unit. The id is a plain literal that is not derived from the
// name, so renaming a type leaves it unchanged. A new type needs a number that no other descriptor
// uses.
constinit const TypeDesc BRDFFiltering{
    "BRDFFiltering", 2018111271ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFFilteringRows)};

namespace {
// The first 16 rows, up to csv_color_filter, repeat kBRDFCSVRows with the same defaults and order.
// They are written out twice, so a change meant for both types has to be made in both arrays.
// enabled_layers is a bit mask: the default 7 is 1 + 2 + 4, meaning base, flakes and coat, and 7 -
// 2 = 5 drops the flakes. A trace_depth of -1 is a marker that hands the limit to the global
// options, not a depth. reflect_dim_distance starts at 1e18 and its switch at false, so dimming
// takes a change to both rows to become noticeable.
constexpr ParamRow kBRDFHOPSRows[] = {
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Texture("transparency_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Float("cutoff", 0.01f),
    Bool("back_side", false),
    Bool("trace_reflections", true),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the BRDF (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached"),
    Float("reflect_dim_distance", 1000000000000000000.0f, kOne,
        "How much to dim reflection as length of rays increases"),
    Bool("reflect_dim_distance_on", false, kOne, "True to enable dim distance"),
    Float("reflect_dim_distance_falloff", 0.0f, kOne, "Fall off for the dim distance"),
    Int("glossyAsGI", 1, kOne,
        "Determines if the glossy rays are treated by Zuno as GI rays: 0 - never; 1 - only for rays that are "
        "already marked as GI rays; 2 - always"),
    Int("subdivs", 8),
    String("csv_path", "", kOne, nullptr, "fileAsset=(csv)"),
    Color("csv_color_filter", {1.0f, 1.0f, 1.0f}),
    String("flakes_csv_path", "", kOne, nullptr, "fileAsset=(flakecsv)"),
    Texture("coat_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("coat_strength", 0.05f),
    TextureFloat("coat_glossiness", 1.0f, kOne, "The glossiness of the coat layer"),
    TextureFloatNoDefault("coat_bump_float", kOne, "Bump texture for the coat layer"),
    TextureNoDefault("coat_bump_color", kOne, "Bump texture for the coat layer (color version)"),
    TextureFloatNoDefault("coat_bump_amount", kOne, "Bump amount for the coat layer"),
    Int("coat_bump_type", 0, kOne, "The type of bump mapping (see BRDFBump for more details)"),
    Int("coat_traceReflections", 1, kOne, "Toggle reflections for coat layer"),
    Int("coat_subdivs", 8),
    Int("enabled_layers", 7, kOne, "Enabled layers ORmask (1 - base, 2 - flakes, 4 - coat)"),
    Float("flake_scale", 0.005f, kOne, "Flake scale - aparent flakes size in the real world"),
    Float("flake_size", 0.125f, kOne, "Flake size multiplier (larger values = more flake overlap)"),
    Int("flake_traceReflections", 0, kOne, "Toggle reflections for flake layer"),
    Int("doubleSided", 1),
    TextureFloat("flake_glossiness", 0.8f, kOne, "Flake glossiness (only if reflections are enabled)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture"),
    Int("environment_priority", 0),
};
} // namespace
// Position in the table does not follow the id. This one, 1104131541, is smaller than the
// 2010021201 of BRDFHair and still comes two places later. Sorting the descriptors by id would
// therefore change the registration order.
constinit const TypeDesc BRDFHOPS{
    "BRDFHOPS", 1104131541ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFHOPSRows)};

namespace {
// The transparency rows form a linked triple. transparency_tex lists the plain colour and the
// multiplier under overrides, and each of those two names transparency_tex as the row that
// overrides it. The link is text in both directions, so renaming one row of the triple means
// editing the metadata of its partners too. subdivs and cutoff stop after the default value and
// leave the remaining arguments to the helper. This is the 16-row set that kBRDFHOPSRows begins
// with, and the coat and flake rows there have no counterpart here.
constexpr ParamRow kBRDFCSVRows[] = {
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Texture("transparency_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr,
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple)"),
    Float("cutoff", 0.01f),
    Bool("back_side", false),
    Bool("trace_reflections", true),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the BRDF (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached"),
    Float("reflect_dim_distance", 1000000000000000000.0f, kOne,
        "How much to dim reflection as length of rays increases"),
    Bool("reflect_dim_distance_on", false, kOne, "True to enable dim distance"),
    Float("reflect_dim_distance_falloff", 0.0f, kOne, "Fall off for the dim distance"),
    Int("glossyAsGI", 1, kOne,
        "Determines if the glossy rays are treated by Zuno as GI rays: 0 - never; 1 - only for rays that are "
        "already marked as GI rays; 2 - always"),
    Int("subdivs", 8),
    String("csv_path", "", kOne, nullptr, "fileAsset=(csv)"),
    Color("csv_color_filter", {1.0f, 1.0f, 1.0f}),
};
} // namespace
// The id 2811111610 is above 2147483647, the largest signed 32-bit value, so code that passes ids
// around in a plain 32-bit int would not keep it. The ull suffix makes the literal an unsigned
// 64-bit number, as for the other ids.
constinit const TypeDesc BRDFCSV{
    "BRDFCSV", 2811111610ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCSVRows)};

namespace {
// The order of this list is the registration order, and the header declares the types in the same
// sequence. A type that is defined and declared but missing here still compiles, yet it does not
// become part of the table file. The entries are addresses of objects with static storage, so they
// are compile-time constants and stay valid for as long as the program runs.
const TypeDesc *const kTypes[] = {
    &BRDFHair4,
    &BRDFHair3,
    &BRDFHair2,
    &BRDFHair,
    &BRDFFiltering,
    &BRDFHOPS,
    &BRDFCSV,
};
} // namespace

// Comes last because it needs kTypes complete. constinit means the object is filled in before any
// dynamic initialisation starts, so start-up code in another source file can read it without
// depending on the order in which files are initialised. The string is written by hand and doesn't
// follow a rename of the unit.
constinit const TableFile kHairBrdfTypesFile = tableFile("HairBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
