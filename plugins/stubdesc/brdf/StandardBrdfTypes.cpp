/*
 * Describes the parameters of one material type, BRDFZunoMtl, as constant data; no shading is
 * computed here. The data is built from the bottom up: a table of parameter rows is wrapped by a
 * type descriptor, the descriptor's address goes into a type list, and the list is wrapped with a
 * label in a TableFile. Each step names the one before it, so the definitions have to stay in this
 * order. The exported objects are constinit, so they are ready before any dynamic initialiser runs
 * and need no set-up call. The row table and the type list stay private to this file and are
 * reached through those exported objects.
 */
#include "brdf/StandardBrdfTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// A typical row gives name, default, count, description and a hint string; TextureNoDefault rows
// have no default, and some descriptions are nullptr. Hints refer to other rows by name, so
// renaming a parameter or renumbering an enum means updating each hint that mentions it. For
// example, brdf_type defaults to 4, which meets the enable=(::brdf_type=4) condition on gtr_gamma,
// while 0 (Phong) does not. The brdf_type enum hint skips 3, so keep that gap. A row's default and
// its defaultValue hint are separate: gtr_energy_compensation has false in the row but
// defaultValue=(1). Adjacent literals join with no separator, so keep the trailing spaces.
constexpr ParamRow kBRDFZunoMtlRows[] = {
    Int("opacity_source", 0, kOne, "Choose between grayscale (0) or colored (1) opacity.",
        "startTab=(Zuno Material Basic), startRollout=(Basic), enum=(0:Opacity Grayscale;1:Opacity Colored), "
        "tier=(adv), gpuSupport=(full)"),
    TextureFloat("opacity", 1.0f, kOne, "The opacity of the material",
        "displayName=(Opacity Grayscale), enable=(::opacity_source=0), minValue=(0.0), maxValue=(1.0), tier=(adv), "
        "gpuSupport=(full)"),
    Texture("opacity_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The color opacity map of the material",
        "displayName=(Opacity Colored), enable=(::opacity_source=1), tier=(adv), gpuSupport=(full)"),
    Int("opacity_mode", 0, kOne, "The opacity mode (0 - Normal, 1 - Clip, 2 - Stochastic)",
        "enum=(0:Normal;1:Clip;2:Stochastic), displayName=(Opacity Mode), tier=(adv), gpuSupport=(none)"),
    Texture("diffuse", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The diffuse color of the material",
        "displayName=(Diffuse color), startRollout=(), tier=(basic), gpuSupport=(full)"),
    TextureFloat("roughness", 0.0f, kOne, "The roughness of the diffuse part of the material",
        "displayName=(Diffuse roughness), minValue=(0.0), maxValue=(1.0), gpuSupport=(none)"),
    Int("roughness_model", 0, kOne, "The roughness model. 0 - Gamma-based; 1 - Oren-Nayar",
        "enum=(0:Gamma-based;1:Oren-Nayar), tier=(adv), gpuSupport=(none)"),
    Texture("self_illumination", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The self-illumination color of the material",
        "displayName=(Self-Illumination color), startRollout=(), tier=(basic), gpuSupport=(full)"),
    Bool("self_illumination_gi", true, kOne, "True if the self-illumination should affect GI",
        "displayName=(Self-Illumination affects GI), tier=(adv), gpuSupport=(full)"),
    Bool("compensate_camera_exposure", false, kOne,
        "True if the camera exposure should be compensated for self-illumination",
        "gpuSupport=(full)"),
    Int("brdf_type", 4, kOne,
        "The BRDF type (0 - Phong, 1 - Blinn, 2 - Ward, 3 - Zuno (deprecated, do not use), 4 - GGX)",
        "enum=(0:Phong;1:Blinn;2:Ward;4:GGX), displayName=(BRDF Type), startRollout=(Reflection layer), "
        "tier=(adv), gpuSupport=(full)"),
    Texture("reflect", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The reflection color (per-channel reflection factor) of the material",
        "displayName=(Reflection color), tier=(basic), gpuSupport=(full)"),
    TextureFloat("reflect_glossiness", 1.0f, kOne, "The glossiness of the reflections",
        "displayName=(Reflection glossiness), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    TextureFloat("hilight_glossiness", 1.0f, kOne, "The glossiness of the hilights",
        "displayName=(Hilight glossiness), enable=(::hilight_glossiness_lock=0), minValue=(0.0), maxValue=(1.0), "
        "tier=(adv), gpuSupport=(full)"),
    Bool("hilight_glossiness_lock", true, kOne,
        "True to use the reflection glossiness also for hilights (hilight_glossiness is ignored)",
        "displayName=(Lock hilight glossiness), tier=(adv), gpuSupport=(full)"),
    TextureFloat("gtr_gamma", 2.0f, kOne,
        "How much to increase/decrease the tail of the glossy highlight when using GGX reflection model",
        "displayName=(GGX tail falloff), minValue=(0.001), maxValue=(1000.0), softMinValue=(2.0), "
        "softMaxValue=(10.0), enable=(::brdf_type=4), gpuSupport=(full)"),
    Bool("fresnel", false, kOne, "True to enable Fresnel reflections (angle dependent reflection amount)",
        "displayName=(Fresnel reflections), startRollout=(), gpuSupport=(full)"),
    TextureFloat("fresnel_ior", 1.6f, kOne, "The ior for calculating the Fresnel term",
        "displayName=(Fresnel IOR), enable=(::fresnel=1, ::fresnel_ior_lock=0), minValue=(0.000001), "
        "maxValue=(100.0), softMaxValue=(5.0), tier=(adv), gpuSupport=(full)"),
    Bool("fresnel_ior_lock", true, kOne,
        "True to use the refraction ior also for the Fresnel term (fresnel_ior is ignored)",
        "displayName=(Lock fresnel IOR), enable=(::fresnel=1), tier=(adv), gpuSupport=(full)"),
    TextureFloat("metalness", 0.0f, kOne,
        "When this is 0.0, the material uses dielectric reflections, and when it is 1.0, metallic reflections are "
        "used.",
        "displayName=(Metalness), minValue=(0.0), maxValue=(1.0), gpuSupport=(none)"),
    Bool("gtr_energy_compensation", false, kOne,
        "If true, the GTR lost energy is compensated and an accurate Fresnel formula for conductors is used for "
        "metals.",
        "defaultValue=(1), hide=(1), gpuSupport=(full)"),
    Int("reflect_subdivs", 8, kOne, "Subdivs for glossy reflectons",
        "displayName=(Reflection Subdivs), minValue=(1), maxValue=(1000), softMaxValue=(20), "
        "quantityType=(localSubdivs), startRollout=(), tier=(adv), gpuSupport=(none)"),
    Bool("reflect_trace", true, kOne, "true to trace reflections and false to only do hilights",
        "displayName=(Trace reflections), tier=(adv), gpuSupport=(full)"),
    Int("reflect_depth", 5, kOne, "The maximum depth for reflections",
        "displayName=(Max depth), minValue=(1), maxValue=(1000), softMaxValue=(10), tier=(adv), gpuSupport=(full)"),
    Color("reflect_exit_color", {0.0f, 0.0f, 0.0f}, kOne, "The color to use when the maximum depth is reached",
        "displayName=(Exit color), tier=(adv), gpuSupport=(none)"),
    Float("hilight_soften", 0.0f, kOne, "How much to soften hilights and reflections at grazing light angles",
        "displayName=(Soften), minValue=(-1.0), maxValue=(1.0), tier=(adv), gpuSupport=(none)"),
    Bool("reflect_dim_distance_on", false, kOne, "True to enable dim distance",
        "displayName=(Enable dim distance), startRollout=(), tier=(adv), gpuSupport=(full)"),
    Float("reflect_dim_distance", 1000000000000000000.0f, kOne,
        "How much to dim reflection as length of rays increases",
        "displayName=(Dim distance), enable=(::reflect_dim_distance_on=1), quantityType=(distance), "
        "minValue=(0.0), tier=(adv), gpuSupport=(full)"),
    Float("reflect_dim_distance_falloff", 0.0f, kOne, "Fall off for the dim distance",
        "displayName=(Dim fall-off), enable=(::reflect_dim_distance_on=1), minValue=(0.0), maxValue=(1.0), "
        "tier=(adv), gpuSupport=(none)"),
    Int("reflect_affect_alpha", 0, kOne,
        "Determines how reflections affect the alpha channel (0 - opaque alpha; 1 - alpha is taken from "
        "refractions; 2 - all channels are propagated",
        "enum=(0:Color only;1:Color+alpha;2:All channels), displayName=(Affect Channels), tier=(adv), "
        "gpuSupport=(full)"),
    TextureFloat("anisotropy", 0.0f, kOne,
        "The anisotropy for glossy reflections, from -1 to 1 (0.0 is isotropic reflections)",
        "displayName=(Anisotropy(-1..1)), minValue=(-0.99), maxValue=(0.99), startRollout=(), gpuSupport=(full)"),
    TextureFloat("anisotropy_rotation", 0.0f, kOne, "The rotation of the anisotropy axes, from 0.0 to 1.0",
        "displayName=(Anisotropy rotation), softMinValue=(0.0), softMaxValue=(1.0), gpuSupport=(full)"),
    Int("anisotropy_derivation", 0, kOne,
        "What method to use for deriving anisotropy axes (0 - local object axis; 1 - a specified uvw generator)",
        "enum=(0:Local object axis;1:Specified uvw generator), displayName=(UV Vectors Derivation), "
        "gpuSupport=(full)"),
    Int("anisotropy_axis", 2, kOne,
        "Which local object axis to use when anisotropy_derivation is 0. (0 - X; 1 - Y; 2 - Z)",
        "displayName=(Anisotropy Axis), enable=(::anisotropy_derivation=0), enum=(0:X;1:Y;2:Z), gpuSupport=(full)"),
    Plugin("anisotropy_uvwgen", PluginCategory::UvwGenerator, kOne,
        "The uvw generator to use for anisotropy when anisotropy_derivation is 1",
        "enable=(::anisotropy_derivation=1), gpuSupport=(full)"),
    Bool("new_gtr_anisotropy", false, kOne,
        "If true, the new phisically correct GTR anisotropy is used. Otherwise, the old anisotropy that applies to "
        "all brdf types is used.",
        "defaultValue=(1), hide=(1), gpuSupport=(full)"),
    Bool("thin_film_on", false, kOne, "true to enable thin film reflections.",
        "displayName=(Enable thin film), startRollout=(Thin Film), gpuSupport=(full)"),
    Float("thin_film_thickness_min", 250.0f, kOne, "The minimum thickness of the thin film layer in nanometers.",
        "(displayName=Min thickness), minValue=(0.0), maxValue=(1000000.0), softMaxValue=(3000.0), "
        "enable=(::thin_film_on!=0), gpuSupport=(full)"),
    Float("thin_film_thickness_max", 400.0f, kOne, "The maximum thickness of the thin film layer in nanometers.",
        "(displayName=Max thickness), minValue=(0.0), maxValue=(1000000.0), softMaxValue=(3000.0), "
        "enable=(::thin_film_on!=0), gpuSupport=(full)"),
    TextureFloat("thin_film_thickness", 0.0f, kOne, "The blend between the minimum and maximum thin film thickness.",
        "displayName=(Thickness blend), minValue=(0.0), maxValue=(1.0), attributes=(textureSlot), "
        "enable=(::thin_film_on!=0), gpuSupport=(full)"),
    TextureFloat("thin_film_ior", 1.47f, kOne, "The index of refraction of the thin film.",
        "displayName=(Thin Film IOR), minValue=(0.000001), maxValue=(100.0), softMaxValue=(5.0), "
        "enable=(::thin_film_on!=0), gpuSupport=(full)"),
    Texture("refract", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The refraction color of the material. In other words, relative amount of transmitted light for each color "
        "channel.",
        "displayName=(Refraction color), startRollout=(Refraction layer), tier=(basic), gpuSupport=(full)"),
    TextureFloat("refract_ior", 1.6f, kOne, "The index of refraction",
        "displayName=(Refraction IOR), minValue=(0.000001), maxValue=(100.0), softMaxValue=(5.0), tier=(basic), "
        "gpuSupport=(full)"),
    TextureFloat("refract_glossiness", 1.0f, kOne, "Glossiness for refractions",
        "displayName=(Refraction glossiness), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Int("refract_subdivs", 8, kOne, "Subdivs for glossy refractions",
        "displayName=(Refraction Subdivs), minValue=(1), maxValue=(1000), softMaxValue=(20), "
        "quantityType=(localSubdivs), startRollout=(), tier=(adv), gpuSupport=(none)"),
    Bool("refract_trace", true, kOne, "1 to trace refractions; 0 to disable them",
        "displayName=(Trace refractions), tier=(adv), gpuSupport=(full)"),
    Int("refract_depth", 5, kOne, "The maximum depth for refractions",
        "displayName=(Max depth), minValue=(1), maxValue=(1000), softMaxValue=(10), tier=(adv), gpuSupport=(full)"),
    Bool("refract_exit_color_on", false, kOne,
        "If false, when the maximum refraction depth is reached, the material is assumed transparent, instead of "
        "terminating the ray",
        "displayName=(Use exit color), tier=(adv), gpuSupport=(full)"),
    Color("refract_exit_color", {0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when maximum depth is reached when refract_exit_color_on is true",
        "displayName=(Exit color), enable=(::refract_exit_color_on=1), tier=(adv), gpuSupport=(full)"),
    Int("refract_affect_alpha", 0, kOne,
        "Determines how refractions affect the alpha channel (0 - opaque alpha; 1 - alpha is taken from "
        "refractions; 2 - all channels are propagated",
        "enum=(0:Color only;1:Color+alpha;2:All channels), displayName=(Affect alpha), tier=(adv), "
        "gpuSupport=(full)"),
    Bool("refract_affect_shadows", false, kOne,
        "True to enable the refraction to affect the shadows cast by the material (as transparent shadows)",
        "displayName=(Affect shadows), tier=(adv), gpuSupport=(full)"),
    Bool("dispersion_on", false, kOne, "True to enable dispersion",
        "displayName=(Enable dispersion), enable=(::refract_thin_walled=0), startRollout=(), gpuSupport=(full)"),
    Float("dispersion", 50.0f, kOne, "Abbe value",
        "displayName=(Aberration), enable=(::dispersion_on=1,::refract_thin_walled=0), minValue=(1), "
        "maxValue=(150), gpuSupport=(full)"),
    Bool("refract_thin_walled", false, kOne, "True to enable thin-walled refraction", "gpuSupport=(full)"),
    Color("fog_color", {1.0f, 1.0f, 1.0f}, kOne, "The absorption (fog) color",
        "displayName=(Fog color), startTab=(Zuno Material Advanced), startRollout=(Fog), "
        "overridenBy=(fog_color_tex), gpuSupport=(partial)"),
    TextureNoDefault("fog_color_tex", kOne, "The absorption (fog) color texture",
        "displayName=(Fog color), overrides=(fog_color), gpuSupport=(partial)"),
    Float("fog_mult", 1.0f, kOne, "Multiplier for the absorption",
        "displayName=(Fog multiplier), enable=(::refract_thin_walled=0), minValue=(0.0), gpuSupport=(partial)"),
    TextureFloat("fog_depth", 1.0f, kOne,
        "Multiplier for the scatter radius. Has the inverse effect as fog_mult and is combined with it.",
        "displayName=(Fog depth), enable=(::refract_thin_walled=0), minValue=(0.0), gpuSupport=(partial)"),
    Float("fog_bias", 0.0f, kOne, "Bias for the absorption", "displayName=(Fog bias), gpuSupport=(partial)"),
    Bool("fog_unit_scale_on", true, kOne,
        "Enable unit scale multiplication, when calculating absorption. When this is enabled, the fog multiplier is "
        "in cm^-1. When this is disabled, the fog multiplier is in scene_units^-1.",
        "displayName=(Fog multiplier in centimeters^-1), gpuSupport=(full)"),
    Int("translucency", 0, kOne,
        "Translucency mode (0 - None; 1 - Hard (wax) model; 2 - Soft (water) model; 3 - Hybrid model; 4 - "
        "Volumetric translucency; 5 - Volumetric (water) model; 6 - SSS (wax) model)",
        "displayName=(Translucency type), enum=(0:None;1:Hard (wax) model;2:Soft (water) model;3:Hybrid "
        "model;4:Volumetric;5:Volumetric (water) model;6:SSS (wax) model), startRollout=(Translucency (SSS)), "
        "gpuSupport=(partial)"),
    Texture("translucency_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Filter color for the translucency effect",
        "displayName=(Translucency color), enable=(::translucency!=0), gpuSupport=(partial)"),
    Float("translucency_light_mult", 1.0f, kOne,
        "A multiplier for the calculated lighting for the translucency effect",
        "displayName=(Light multiplier), enable=(::translucency!=0), minValue=(0.0), gpuSupport=(none)"),
    Float("translucency_scatter_dir", 0.5f, kOne, "Scatter direction (0.0f is backward, 1.0f is forward)",
        "displayName=(Scatter direction), enable=(::translucency!=0), minValue=(0.0), maxValue=(1.0), "
        "gpuSupport=(none)"),
    Float("translucency_scatter_coeff", 0.0f, kOne, "Scattering cone (0.0f - no scattering, 1.0f - full scattering",
        "displayName=(Scatter coeff), enable=(::translucency!=0), minValue=(0.0), maxValue=(1.0), gpuSupport=(none)"),
    Float("translucency_thickness", 1000000000000000000.0f, kOne, "Maximum distance to trace inside the object",
        "displayName=(Maximum thickness), enable=(::translucency!=0), quantityType=(distance), minValue=(0.0), "
        "gpuSupport=(none)"),
    TextureFloat("translucency_amount", 1.0f, kOne, "Translucency amount for volumetric or SSS translucency",
        "enable=(::translucency=5;::translucency=6), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Int("translucency_surfaceLighting", 0, kOne,
        "Determines how direct illumination is computed for sub-surface scattering. The uniform method spreads "
        "light more uniformly inside the material and is faster for skin etc. The directional method tends to "
        "propagate more light in the direction from which it illuminates the surface. The directional method "
        "requires the 'affect shadows' option to be enabled so that shadows extend below the surface; this method "
        "may also produce a faceted look on low-poly objects.",
        "defaultValue=(1), enable=(::refract_affect_shadows=1,(::translucency=5;::translucency=6)), "
        "displayName=(Illumination method), enum=(0:Directional;1:Uniform)"),
    Bool("option_double_sided", true, kOne, "true if the material is double-sided",
        "displayName=(Double-sided), startRollout=(Options), gpuSupport=(full)"),
    Bool("option_reflect_on_back", false, kOne, "true to compute reflections for back sides of objects",
        "displayName=(Reflect on back side), gpuSupport=(full)"),
    Int("option_glossy_rays_as_gi", 1, kOne,
        "Specifies when to treat GI rays as glossy rays (0 - never; 1 - only for rays that are already GI rays; 2 - "
        "always",
        "enum=(0:Never;1:GI rays only;2:Always), displayName=(Glossy rays as GI), gpuSupport=(full)"),
    Float("option_cutoff", 0.001f, kOne, "Specifies a cutoff threshold for tracing reflections/refractions",
        "displayName=(Cutoff), minValue=(0.0), maxValue=(1.0), gpuSupport=(none)"),
    Bool("option_use_irradiance_map", true, kOne,
        "false to perform local brute-force GI calculatons and true to use the current GI engine",
        "displayName=(Use irradiance map), gpuSupport=(none)"),
    Int("option_energy_mode", 0, kOne,
        "Energy preservation mode for reflections and refractions (0 - color, 1 - monochrome)",
        "enum=(0:Color;1:Monochrome), displayName=(Energy preservation), gpuSupport=(none)"),
    Bool("option_fix_dark_edges", true, kOne,
        "true to fix dark edges for glossy reflections with low samples; only set this to false for compatibility "
        "with older versions",
        "displayName=(Fix dark edges), gpuSupport=(full)"),
    Bool("option_glossy_fresnel", false, kOne, "true to enable glossy Fresnel",
        "displayName=(Glossy fresnel), defaultValue=(1.0)gpuSupport=(full)"),
    Bool("option_use_roughness", false, kOne, "true to invert all glossiness values and use roughness instead",
        "displayName=(Use roughness), gpuSupport=(none)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
    Bool("refl_interpolation_on", false, kOne, "This is deprecated and will be removed. This has no effect",
        "displayName=(Use reflection interpolation), startRollout=(Reflection interpolation), gpuSupport=(none)"),
    Int("refl_imap_min_rate", -1, kOne, nullptr,
        "displayName=(Min rate), enable=(::refl_interpolation_on=1), minValue=(-10), maxValue=(10), "
        "gpuSupport=(none)"),
    Int("refl_imap_max_rate", 1, kOne, nullptr,
        "displayName=(Max rate), enable=(::refl_interpolation_on=1), minValue=(-10), maxValue=(10), "
        "gpuSupport=(none)"),
    Float("refl_imap_color_thresh", 0.25f, kOne, nullptr,
        "displayName=(Color threshold), enable=(::refl_interpolation_on=1), minValue=(0.0), maxValue=(1.0), "
        "gpuSupport=(none)"),
    Float("refl_imap_norm_thresh", 0.4f, kOne, nullptr,
        "displayName=(Normal threshold), enable=(::refl_interpolation_on=1), minValue=(0.0), maxValue=(1.0), "
        "gpuSupport=(none)"),
    Int("refl_imap_samples", 20, kOne, nullptr,
        "displayName=(Interpolation samples), enable=(::refl_interpolation_on=1), minValue=(1), maxValue=(1000), "
        "gpuSupport=(none)"),
    Bool("refr_interpolation_on", false, kOne, "This is deprecated and will be removed. This has no effect",
        "displayName=(Use refraction interpolation), startRollout=(Refraction interpolation), gpuSupport=(none)"),
    Int("refr_imap_min_rate", -1, kOne, nullptr,
        "displayName=(Min rate), enable=(::refr_interpolation_on=1), minValue=(-10), maxValue=(10), "
        "gpuSupport=(none)"),
    Int("refr_imap_max_rate", 1, kOne, nullptr,
        "displayName=(Max rate), enable=(::refr_interpolation_on=1), minValue=(-10), maxValue=(10), "
        "gpuSupport=(none)"),
    Float("refr_imap_color_thresh", 0.25f, kOne, nullptr,
        "displayName=(Color threshold), enable=(::refr_interpolation_on=1), minValue=(0.0), maxValue=(1.0), "
        "gpuSupport=(none)"),
    Float("refr_imap_norm_thresh", 0.4f, kOne, nullptr,
        "displayName=(Normal threshold), enable=(::refr_interpolation_on=1), minValue=(0.0), maxValue=(1.0), "
        "gpuSupport=(none)"),
    Int("refr_imap_samples", 20, kOne, nullptr,
        "displayName=(Interpolation samples), enable=(::refr_interpolation_on=1), minValue=(1), maxValue=(1000), "
        "gpuSupport=(none)"),
    Plugin("channels", PluginCategory::RenderChannel, kList,
        "Render channels in which the result of this material will be written to.",
        "gpuSupport=(none)"),
    Plugin("volume", PluginCategory::VolumeShader, kOne,
        "Volume to use for this material. This parameter will make the material ignore the fog and translucency "
        "parameters.",
        "gpuSupport=(none)"),
    Texture("sheen_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The sheen color of the material",
        "displayName=(Sheen color), startRollout=(Sheen), gpuSupport=(full)"),
    TextureFloat("sheen_glossiness", 0.8f, kOne, "The glossiness of the sheen layer of the material",
        "displayName=(Sheen glossiness), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Texture("coat_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The coat color of the material",
        "displayName=(Coat color), startRollout=(Coat), gpuSupport=(full)"),
    TextureFloat("coat_amount", 0.0f, kOne,
        "Value controlling both the amount of dimming and the intensity of the specular highlight of the coat layer",
        "displayName=(Coat amount), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    TextureFloat("coat_glossiness", 1.0f, kOne, "The glossiness of the coat layer of the material",
        "displayName=(Coat glossiness), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    TextureFloat("coat_ior", 1.6f, kOne, "The index of refraction of the coat layer of the material",
        "displayName=(Coat IOR), minValue=(0.000001), maxValue=(100.0), softMaxValue=(5.0), gpuSupport=(full)"),
    Bool("coat_bump_lock", false, kOne, "Lock the coat bump map to the base bump map",
        "displayName=(Coat bump lock), gpuSupport=(full)"),
    Texture("bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Base bump map",
        "attributes=(textureSlot), startRollout=(Bump), gpuSupport=(full)"),
    TextureFloat("bump_amount", 1.0f, kOne, "Bump amount",
        "quantityType=(distance), enable=(::bump_type!=6), gpuSupport=(full)"),
    Int("bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(full)"),
    Texture("coat_bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Coat bump map",
        "enable=(::coat_bump_lock==0), attributes=(textureSlot), startRollout=(Coat Bump), gpuSupport=(full)"),
    TextureFloat("coat_bump_amount", 1.0f, kOne, "Coat bump amount",
        "enable=(::coat_bump_lock==0,::coat_bump_type!=6), quantityType=(distance), gpuSupport=(full)"),
    Int("coat_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enable=(::coat_bump_lock==0), enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object "
        "space;3:Normal map in screen space;4:Normal map in world space;5:From texture bump output;6:Explicit "
        "normal), gpuSupport=(full)"),
    String("lpe_label", "", kOne, "Light path expressions material label which can be used to identify the material",
        "hide=(1), gpuSupport=(full)"),
};
} // namespace
// Built from the same array as the descriptor below, so an edit to the table reaches both and they
// cannot drift apart. A const object at namespace scope has internal linkage unless an earlier
// declaration says extern, so this name is visible to other source files only through such a
// declaration in an included header; the same holds for the descriptor and the TableFile below.
// constinit makes the build fail if rowsOf can no longer be evaluated at compile time, instead of
// quietly falling back to start-up initialisation, where another file's initialiser could read the
// span before it is filled.
constinit const RowSpan kStandardBrdfRows = rowsOf(kBRDFZunoMtlRows);
// Ties the type's name string, its numeric value, its two categories (Plugin and Brdf) and its
// parameter rows into one object. The ull suffix makes the number an unsigned 64-bit or wider
// literal whatever its size. The name string is separate from the C++ variable name, so the
// compiler will not notice if only one of them is renamed. The row array must be complete at this
// point, because rowsOf needs its element count; rows added to the table are then picked up here
// with no count to maintain by hand.
constinit const TypeDesc BRDFZunoMtl{
    "BRDFZunoMtl", 2009042303ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFZunoMtlRows)};

namespace {
// Holds addresses, not copies, so the list refers to the very descriptor that is exported above.
// Taking the address of a namespace-scope object is a constant expression, which lets the
// constinit definition below use this array. A further type needs its descriptor declared before
// this point and its address added here; defining the descriptor alone would leave it out of the
// table. The array length is deduced from the entries, so there is no size to update. The unnamed
// namespace gives kTypes internal linkage, so other source files can use the same name without a
// clash at link time.
const TypeDesc *const kTypes[] = {
    &BRDFZunoMtl,
};
} // namespace

// Pairs the label "StandardBrdfTypes" with the type list, giving a single object from which a
// reader can go to the descriptors and on to their rows. Because kTypes, the descriptor and the
// row table all have static storage duration, the addresses involved stay valid for as long as the
// module is loaded, and nothing has to be freed. With constinit, tableFile must be usable at
// compile time, so replacing it with a function that does run-time work would stop the build here.
// The label is a plain string, so renaming the variable does not change it.
constinit const TableFile kStandardBrdfTypesFile = tableFile("StandardBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
