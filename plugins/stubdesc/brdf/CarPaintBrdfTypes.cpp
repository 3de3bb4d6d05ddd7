/*
 * Describes six BRDF plug-ins as constant data: two flake materials, two car paints, a hair shader
 * and a layered surface shader. For each one, a table of ParamRow entries gives the parameters
 * with their defaults, help text and a hint string, and the TypeDesc after it ties that table to a
 * name, a numeric id and two categories. kTypes collects the descriptors, and the TableFile at the
 * end hands them on as one group. Hints refer to other parameters by name, so a renamed row must
 * also be renamed in the hints of its own table.
 */
#include "brdf/CarPaintBrdfTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// Parameters of BRDFFlakes2: the flakes, their mapping, tracing options and an environment
// override. mapping_type selects between two scale rows through their enable hints: at its default
// 0 the hint of flake_scale holds, at 1 that of flake_scale_triplanar, which is a distance.
// flake_glossiness is a plain Float limited to 0.95, unlike the texturable row of the same name in
// kBRDFFlakesRows, which reaches 1. flake_bin_subdivs is the square root of the bin count, so the
// default 255 stands for 255 * 255 = 65025 bins. A startRollout hint opens a group at its row, so
// moving rows can change the grouping.
constexpr ParamRow kBRDFFlakes2Rows[] = {
    Texture("flake_color", {0.3f, 0.4f, 0.8f, 1.0f}, kOne, nullptr,
        "startTab=(Zuno Flakes), startRollout=(Flakes parameters) gpuSupport=(full)"),
    Texture("flake_random_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Texture to sample random flake colors from",
        "attributes=(textureSlot), gpuSupport=(full)"),
    TextureFloat("flake_orientation", 0.05f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_orientation_tail", 2.0f, kOne, nullptr, "minValue=(0.001), maxValue=(1000), gpuSupport=(full)"),
    Float("flake_glossiness", 0.9f, kOne, nullptr, "minValue=(0.0), maxValue=(0.95), gpuSupport=(full)"),
    Float("flake_density", 4.0f, kOne, nullptr, "minValue=(0), maxValue=(20), gpuSupport=(full)"),
    Float("flake_scale", 1.0f, kOne, nullptr,
        "minValue=(0), maxValue=(1000), enable=(::mapping_type==0),gpuSupport=(full)"),
    Float("flake_scale_triplanar", 0.0f, kOne, nullptr,
        "minValue=(0), maxValue=(1000), defaultValue=(1.0), quantityType=(distance), units(centimeters), "
        "enable=(::mapping_type==1), gpuSupport=(full)"),
    Float("flake_size", 0.5f, kOne, nullptr, "minValue=(0), softMaxValue=(1), gpuSupport=(full)"),
    Int("flake_map_size", 2048, kOne, "The size of the internal flakes map",
        "minValue=(32), maxValue=(8192), gpuSupport=(full)"),
    Int("flake_seed", 1, kOne, "The random seed for the flakes", "minValue=(1), maxValue=(65536), gpuSupport=(full)"),
    Plugin("flake_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    Int("flake_bin_subdivs", 255, kOne, "Square root of the total number bins used for flakes filtering",
        "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), defaultValue=(1.0), gpuSupport=(full)"),
    Int("mapping_channel", 0, kOne, "The mapping channel when the mapping_type is 0", "gpuSupport=(full)"),
    Bool("traceReflections", true, kOne, nullptr,
        "startRollout=(Options), displayName=(Trace reflections), gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "minValue=(1), maxValue=(1000), gpuSupport=(none)"),
    Bool("doubleSided", true, kOne, nullptr, "displayName=(Double sided), gpuSupport=(none)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("cutoff_threshold", 0.001f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
};
} // namespace
// Ties the table above to the type's name and id. No row count is given here, so a row added to
// the table needs no second edit. constinit makes the build fail if the descriptor could not be
// initialised at compile time; code that runs while the library loads therefore finds it complete,
// whatever the order of the source files. The id must stay different from those of the other
// descriptors, and the one for BRDFCarPaint2 is only one lower.
constinit const TypeDesc BRDFFlakes2{
    "BRDFFlakes2", 2020021222ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFFlakes2Rows)};

namespace {
// Parameters of BRDFCarPaint2, grouped as base, flake and coat layers, then options and the
// environment override. The prefixes keep matching parameters of the layers apart, for example
// base_traceReflections, flake_traceReflections and coat_traceReflections beside the general
// traceReflections. The flake rows largely repeat kBRDFFlakes2Rows but are a separate copy:
// flake_density starts at 0.5 here and at 4.0 there. Base and coat have a bump set each, whose
// amount row is enabled unless the bump type is 6, the explicit normal; at the default type 0 it
// is enabled. The NoDefault rows take no default value, so the arguments after the name move up by
// one.
constexpr ParamRow kBRDFCarPaint2Rows[] = {
    Texture("base_color", {0.3f, 0.4f, 0.5f, 1.0f}, kOne, nullptr,
        "startTab=(Zuno Car Paint), startRollout=(Base layer parameters), gpuSupport=(full)"),
    TextureFloat("base_reflection", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("base_glossiness", 0.4f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("base_glossiness_tail", 2.0f, kOne, nullptr, "minValue=(0.001), maxValue=(1000), gpuSupport=(full)"),
    Bool("base_traceReflections", true, kOne, "Toggle reflections for base layer",
        "displayName=(Base trace reflections), gpuSupport=(none)"),
    TextureFloatNoDefault("base_bump_float", kOne, "Bump texture for the base layer",
        "startRollout=(), gpuSupport=(full)"),
    TextureNoDefault("base_bump_color", kOne, "Bump texture for the base layer (color version)", "gpuSupport=(full)"),
    TextureFloatNoDefault("base_bump_amount", kOne, "Bump amount for the base layer",
        "enable=(::base_bump_type!=6), gpuSupport=(full)"),
    Int("base_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(partial)"),
    Texture("flake_color", {0.3f, 0.4f, 0.8f, 1.0f}, kOne, nullptr,
        "startRollout=(Flake layer parameters), gpuSupport=(full)"),
    Texture("flake_random_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Texture to sample random flake colors from",
        "attributes=(textureSlot), gpuSupport=(full)"),
    TextureFloat("flake_orientation", 0.05f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_orientation_tail", 2.0f, kOne, nullptr, "minValue=(0.001), maxValue=(1000), gpuSupport=(full)"),
    Float("flake_glossiness", 0.9f, kOne, nullptr, "minValue=(0.0), maxValue=(0.95), gpuSupport=(full)"),
    Float("flake_density", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(20), gpuSupport=(full)"),
    Float("flake_scale", 1.0f, kOne, nullptr,
        "minValue=(0), maxValue=(1000), enable=(::mapping_type==0),gpuSupport=(full)"),
    Float("flake_scale_triplanar", 0.0f, kOne, nullptr,
        "minValue=(0), maxValue=(1000), defaultValue=(1.0), quantityType=(distance), units(centimeters), "
        "enable=(::mapping_type==1), gpuSupport=(full)"),
    Float("flake_size", 0.5f, kOne, nullptr, "minValue=(0), softMaxValue=(1), gpuSupport=(full)"),
    Int("flake_map_size", 2048, kOne, "The size of the internal flakes map",
        "minValue=(32), maxValue=(8192), gpuSupport=(full)"),
    Int("flake_seed", 1, kOne, "The random seed for the flakes", "minValue=(1), maxValue=(65536), gpuSupport=(full)"),
    Plugin("flake_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), defaultValue=(1.0), gpuSupport=(partial)"),
    Int("mapping_channel", 0, kOne, "The mapping channel when the mapping_type is 0", "gpuSupport=(full)"),
    Bool("flake_traceReflections", true, kOne, "Toggle reflections for flake layer",
        "displayName=(Flake trace reflections), gpuSupport=(none)"),
    Int("flake_bin_subdivs", 255, kOne, "Square root of the total number bins used for flakes filtering",
        "gpuSupport=(full)"),
    Texture("coat_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "startRollout=(Coat layer parameters), gpuSupport=(full)"),
    TextureFloat("coat_amount", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("coat_ior", 1.5f, kOne, nullptr, "minValue=(0), maxValue=(100), gpuSupport=(full)"),
    TextureFloat("coat_glossiness", 1.0f, kOne, "The glossiness of the coat layer",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Bool("coat_traceReflections", true, kOne, "Toggle reflections for coat layer",
        "displayName=(Coat trace reflections), gpuSupport=(none)"),
    TextureFloatNoDefault("coat_bump_float", kOne, "Bump texture for the coat layer",
        "startRollout=(), gpuSupport=(full)"),
    TextureNoDefault("coat_bump_color", kOne, "Bump texture for the coat layer (color version) ",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("coat_bump_amount", kOne, "Bump amount for the coat layer",
        "enable=(::coat_bump_type!=6), gpuSupport=(full)"),
    Int("coat_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(none)"),
    Bool("traceReflections", true, kOne, nullptr,
        "startRollout=(Options), displayName=(Trace reflections), gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "minValue=(1), maxValue=(1000), gpuSupport=(none)"),
    Bool("doubleSided", true, kOne, nullptr, "displayName=(Double sided), gpuSupport=(none)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("cutoff_threshold", 0.001f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
    String("lpe_label", "", kOne, "Light path expressions material label which can be used to identify the material",
        "hide=(1), gpuSupport=(full)"),
};
} // namespace
// Joins the layered table to its own name and id. It shares no rows with BRDFFlakes2 even though
// many flake parameters look alike, so a change meant for the flakes of both types has to be made
// in both tables. Anyone copying this block for a new type must change four things together: the
// variable, the name string, the id and the table passed to rowsOf.
constinit const TypeDesc BRDFCarPaint2{
    "BRDFCarPaint2", 2020021221ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCarPaint2Rows)};

namespace {
// Parameters of BRDFFlakes, a separate type whose values cannot simply be carried over to
// BRDFFlakes2. flake_scale runs from 0 to 1 with default 0.01 here, but from 0 to 1000 with
// default 1.0 there, and it has no enable hint, as there is no triplanar scale row to switch to.
// Glossiness is texturable and starts at 0.8, orientation starts at 0.3 instead of 0.05, and the
// flake map at 1024 instead of 2048. Filtering is chosen by flake_filtering_mode, directional by
// default, where the other table has flake_bin_subdivs. doubleSided is an Int here and a Bool in
// the other flake and car paint tables.
constexpr ParamRow kBRDFFlakesRows[] = {
    Texture("flake_color", {0.3f, 0.4f, 0.8f, 1.0f}, kOne, nullptr,
        "startTab=(Zuno Flakes), startRollout=(Flakes parameters) gpuSupport=(full)"),
    TextureFloat("flake_glossiness", 0.8f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("flake_orientation", 0.3f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_density", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(20), gpuSupport=(full)"),
    Float("flake_scale", 0.01f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_size", 0.5f, kOne, nullptr, "minValue=(0), gpuSupport=(full)"),
    Int("flake_map_size", 1024, kOne, "The size of the internal flakes map",
        "minValue=(32), maxValue=(8192), gpuSupport=(full)"),
    Int("flake_filtering_mode", 1, kOne, "Flake filtering mode (0 - simple; 1 - directional)",
        "enum=(0:Simple;1:Directional), gpuSupport=(full)"),
    Int("flake_seed", 1, kOne, "The random seed for the flakes", "minValue=(1), maxValue=(65536), gpuSupport=(full)"),
    Plugin("flake_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), gpuSupport=(full)"),
    Int("mapping_channel", 0, kOne, "The mapping channel when the mapping_type is 0", "gpuSupport=(full)"),
    Bool("traceReflections", true, kOne, nullptr,
        "startRollout=(Options), displayName=(Trace reflections), gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "minValue=(1), maxValue=(1000), gpuSupport=(none)"),
    Int("doubleSided", 1, kOne, nullptr, "displayName=(Double sided), gpuSupport=(none)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("cutoff_threshold", 0.001f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
};
} // namespace
// Stands beside BRDFFlakes2 as a type of its own, with both listed in kTypes. The two tables have
// several parameter names in common with different kinds, ranges or defaults, so passing the wrong
// table to rowsOf would still compile and would only show up as wrong parameters. Keep name, id
// and table in step when editing.
constinit const TypeDesc BRDFFlakes{
    "BRDFFlakes", 2011041501ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFFlakesRows)};

namespace {
constexpr ParamRow kBRDFCarPaintRows[] = {
    Texture("base_color", {0.3f, 0.4f, 0.5f, 1.0f}, kOne, nullptr,
        "startTab=(Zuno Car Paint), startRollout=(Base layer parameters), gpuSupport=(full)"),
    TextureFloat("base_reflection", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("base_glossiness", 0.6f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Bool("base_traceReflections", true, kOne, "Toggle reflections for base layer",
        "displayName=(Base trace reflections), gpuSupport=(none)"),
    TextureFloatNoDefault("base_bump_float", kOne, "Bump texture for the base layer",
        "startRollout=(), gpuSupport=(full)"),
    TextureNoDefault("base_bump_color", kOne, "Bump texture for the base layer (color version)", "gpuSupport=(full)"),
    TextureFloatNoDefault("base_bump_amount", kOne, "Bump amount for the base layer", "gpuSupport=(full)"),
    Int("base_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(partial)"),
    Texture("flake_color", {0.3f, 0.4f, 0.8f, 1.0f}, kOne, nullptr,
        "startRollout=(Flake layer parameters), gpuSupport=(full)"),
    TextureFloat("flake_glossiness", 0.8f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("flake_orientation", 0.3f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_density", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(20), gpuSupport=(full)"),
    Float("flake_scale", 0.01f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("flake_size", 0.5f, kOne, nullptr, "minValue=(0), gpuSupport=(full)"),
    Int("flake_map_size", 1024, kOne, "The size of the internal flakes map",
        "minValue=(32), maxValue=(8192), gpuSupport=(full)"),
    Int("flake_filtering_mode", 1, kOne, "Flake filtering mode (0 - simple; 1 - directional)",
        "enum=(0:Simple;1:Directional), gpuSupport=(full)"),
    Int("flake_seed", 1, kOne, "The random seed for the flakes", "minValue=(1), maxValue=(65536), gpuSupport=(full)"),
    Plugin("flake_uvwgen", PluginCategory::UvwGenerator, kOne, nullptr, "gpuSupport=(full)"),
    Int("mapping_type", 0, kOne,
        "The mapping method for the flakes (0 - explicit mapping channel, 1 - triplanar projection in object space)",
        "enum=(0:Mapping channel;1:Triplanar), gpuSupport=(partial)"),
    Int("mapping_channel", 0, kOne, "The mapping channel when the mapping_type is 0", "gpuSupport=(full)"),
    Bool("flake_traceReflections", true, kOne, "Toggle reflections for flake layer",
        "displayName=(Flake trace reflections), gpuSupport=(none)"),
    Texture("coat_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "startRollout=(Coat layer parameters), gpuSupport=(full)"),
    TextureFloat("coat_strength", 0.05f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("coat_glossiness", 1.0f, kOne, "The glossiness of the coat layer",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Bool("coat_traceReflections", true, kOne, "Toggle reflections for coat layer",
        "displayName=(Coat trace reflections), gpuSupport=(none)"),
    TextureFloatNoDefault("coat_bump_float", kOne, "Bump texture for the coat layer",
        "startRollout=(), gpuSupport=(full)"),
    TextureNoDefault("coat_bump_color", kOne, "Bump texture for the coat layer (color version) ",
        "gpuSupport=(full)"),
    TextureFloatNoDefault("coat_bump_amount", kOne, "Bump amount for the coat layer", "gpuSupport=(full)"),
    Int("coat_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(none)"),
    Bool("traceReflections", true, kOne, nullptr,
        "startRollout=(Options), displayName=(Trace reflections), gpuSupport=(none)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "minValue=(1), maxValue=(1000), gpuSupport=(none)"),
    Bool("doubleSided", true, kOne, nullptr, "displayName=(Double sided), gpuSupport=(none)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Float("cutoff_threshold", 0.001f, kOne, nullptr, "minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Bool("use_environment_override", false, kOne, "True to use the 'environment override' texture.",
        "startRollout=(Environment override), gpuSupport=(none)"),
    TextureNoDefault("environment_override", kOne, "Environment override texture",
        "enable=(::use_environment_override=1), gpuSupport=(none)"),
    Int("environment_priority", 0, kOne,
        "Environment override priority (used when several materials override it along a ray path)",
        "enable=(::use_environment_override=1), minValue=(-1000), maxValue=(1000), gpuSupport=(none)"),
    String("lpe_label", "", kOne, "Light path expressions material label which can be used to identify the material",
        "hide=(1), gpuSupport=(full)"),
};
} // namespace
// Binds the single-strength coat variant to its name and id. Like BRDFCarPaint2 it is registered
// under Plugin and Brdf, so the category list does not tell the two apart; the name and the id do.
// The row table has static storage, as the descriptor does, so what rowsOf takes from it stays
// valid for as long as the descriptor can be used.
constinit const TypeDesc BRDFCarPaint{
    "BRDFCarPaint", 2010072301ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFCarPaintRows)};

namespace {
// Parameters of BRDFAlHair. specular_width and specular_shift are shared, and the specular1,
// specular2 and transmission lobes adjust them with an offset on the shift and a factor on the
// width; the defaults 0 and 1 leave the shared values unchanged. The default shift of 4 over a
// width of 3 is about 1.33, inside the advised 1 to 1.5. random_melanin at 0.08 also lies within
// its advised 0.05 to 0.2. The two indirect strengths are plain Floats and start at 0, while the
// strengths of the diffuse part and the lobes are texturable and start at 1. The rows have no
// gpuSupport or rollout hints, unlike the other tables here.
constexpr ParamRow kBRDFAlHairRows[] = {
    TextureFloat("opacity", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("melanin", 0.15f, kOne,
        "The melanin content of the hair fibre. Use this to generate natural colors for mammalian hair. 0 will give "
        "white hair, 0.2-04 blonde, 0.4-0.6 red, 0.6-0.8 brown and 0.8-1.0 black hair. If you want to set the color "
        "of the hair with a texture map, set this to 0 and use the Dye color parameter.",
        "minValue=(0), maxValue=(1)"),
    Texture("dye_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Color tint to apply to the hair."),
    Float("specular_width", 3.0f, kOne,
        "The width of the hair highlights, essentially how shiny the hair appears. Values in the range 1-7 are "
        "sensible for human hair."),
    Float("specular_shift", 4.0f, kOne,
        "How much the highlights are shifted along the hair by the cuticles on the hair fibre. Generally this "
        "wants to be 1 to 1.5 times the value of the Width parameter."),
    Texture("diffuse_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "Tint on the diffuse illumination."),
    TextureFloat("diffuse_strength", 1.0f, kOne, "Multiplier on the strength of the diffuse illumination.",
        "minValue=(0), maxValue=(1)"),
    TextureFloat("forward_scattering", 0.7f, kOne,
        "Controls the amount of light bleeding through the hair in dual-scattering mode.",
        "minValue=(0), maxValue=(1)"),
    TextureFloat("back_scattering", 0.7f, kOne,
        "Controls the amount of light kicked back from the hair in dual-scattering mode.",
        "minValue=(0), maxValue=(1)"),
    Texture("specular1_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("specular1_strength", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("specular1_shift", 0.0f, kOne, "Offset on the shift of this lobe's highlight."),
    TextureFloat("specular1_width_scale", 1.0f, kOne, "Multiplier on the width of this lobe's highlight."),
    Texture("specular2_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("specular2_strength", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("specular2_shift", 0.0f, kOne, "Offset on the shift of this lobe's highlight."),
    TextureFloat("specular2_width_scale", 1.0f, kOne, "Multiplier on the width of this lobe's highlight."),
    Float("glint_strength", 2.5f, kOne, "Strength of the caustic glints. Sensible values are in the range 1-5."),
    Texture("transmission_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureFloat("transmission_strength", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("transmission_shift", 0.0f, kOne, "Offset on the shift of this lobe's highlight."),
    TextureFloat("transmission_width_scale", 1.0f, kOne, "Multiplier on the width of this lobe's highlight."),
    Float("glint_rolloff", 5.0f, kOne,
        "Controls the rolloff of the caustic glints in the hair. Lower values make the glints more pingy, higher "
        "values make them softer and less apparent."),
    Float("transmission_rolloff", 10.0f, kOne,
        "Controls the rolloff of the transmission highlight. Essentially, if you want the transmission highlight "
        "to only appear when the light is directly behind the hair, set this value to 10 or lower. If you want to "
        "increase the amount the highlight spreads as the light comes around from behind, set this value higher "
        "than 10."),
    TextureFloat("random_melanin", 0.08f, kOne,
        "Adds a random offset to the melanin content of the hair. Values from 0.05 to 0.2 give a very natural "
        "color variation."),
    TextureFloat("random_hue", 0.0f, kOne, "Adds a random offest to the hue of the dye color."),
    TextureFloat("random_saturation", 0.0f, kOne, "Adds a random offest to the saturation of the Dye color."),
    TextureFloat("random_tangent", 0.0f, kOne,
        "Adds a random offset to the hair tangent which can be useful for breaking up uniform-looking grooms. Note "
        "that this value is dependent on your scene scale."),
    Float("diffuse_indirect_strength", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    Float("glossy_indirect_strength", 0.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
};
} // namespace
// Descriptor of the hair type, built the same way as the flake and car paint ones. Some rows of
// its table, such as specular1_color, give only a name and a default, so the remaining arguments
// of those helpers must keep their own defaults for this file to compile.
constinit const TypeDesc BRDFAlHair{
    "BRDFAlHair", 2017011756ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFAlHairRows)};

namespace {
// Parameters of BRDFAlSurface: a diffuse part, two reflections and three scattering components.
// Enable hints follow the strengths: reflect2_strength starts at 0, so the hints of the other
// reflect2 rows do not hold until it is raised, and the strength row has no such hint, as nothing
// could then switch it on. sss_mix gates the scattering rows in the same way, and each colour and
// radius also needs its component's weight above 0. A comma separates two conditions in one hint.
// Besides the overall bump, diffuse and both reflections have their own map, amount and type.
// reflect_max_depth allows -1, which selects the global depth.
constexpr ParamRow kBRDFAlSurfaceRows[] = {
    Texture("bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Overall bump map (applied to all components)",
        "attributes=(textureSlot), startTab=(Zuno alSurface), startRollout=(Bump), gpuSupport=(full)"),
    TextureFloat("bump_amount", 1.0f, kOne, "Bump amount",
        "quantityType=(distance), enable=(::bump_type!=6), gpuSupport=(full)"),
    Int("bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), gpuSupport=(full)"),
    TextureFloat("opacity", 1.0f, kOne, "Opacity map",
        "minValue=(0), maxValue=(1), startRollout=(Diffuse and Opacity), gpuSupport=(full)"),
    Texture("diffuse", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The diffuse surface color",
        "displayName=(Diffuse Color), enable=(::diffuse_strength>0), gpuSupport=(full)"),
    TextureFloat("diffuse_strength", 1.0f, kOne, "The strength of the diffuse component",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Texture("diffuse_bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Additional diffuse bump map",
        "enable=(::diffuse_strength>0), attributes=(textureSlot), gpuSupport=(full)"),
    TextureFloat("diffuse_bump_amount", 1.0f, kOne, "Diffuse bump amount",
        "quantityType=(distance), enable=(::diffuse_strength>0,::diffuse_bump_type!=6), gpuSupport=(full)"),
    Int("diffuse_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), "
        "enable=(::diffuse_strength>0), gpuSupport=(full)"),
    Texture("reflect1", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The first specular color",
        "displayName=(Reflect 1 Color), enable=(::reflect1_strength>0), startRollout=(Reflection 1), "
        "gpuSupport=(full)"),
    TextureFloat("reflect1_strength", 1.0f, kOne, "The strength of the first specular component",
        "displayName=(Reflect 1 Strength), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("reflect1_roughness", 0.5f, kOne, "The roughness of the first specular component",
        "displayName=(Reflect 1 Roughness), minValue=(0), maxValue=(1), enable=(::reflect1_strength>0), "
        "gpuSupport=(full)"),
    TextureFloat("reflect1_ior", 1.4f, kOne, "The IOR for the first specular component",
        "displayName=(Reflect 1 IOR), enable=(::reflect1_strength>0), gpuSupport=(full)"),
    Int("reflect1_distribution", 0, kOne,
        "The BRDF distribution type for the first specular component (0 - Beckmann, 1 - GGX)",
        "displayName=(Reflect 1 Distribution), enum=(0:Beckmann;1:GGX), enable=(::reflect1_strength>0), "
        "gpuSupport=(full)"),
    Texture("reflect1_bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "Additional bump map for the first specular component",
        "displayName=(Reflect 1 Bump Map), attributes=(textureSlot), enable=(::reflect1_strength>0), "
        "gpuSupport=(full)"),
    TextureFloat("reflect1_bump_amount", 1.0f, kOne, "Additional bump amount for the first specular component",
        "displayName=(Reflect 1 Bump Amount), quantityType=(distance), "
        "enable=(::reflect1_strength>0,::reflect1_bump_type!=6), gpuSupport=(full)"),
    Int("reflect1_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), displayName=(Reflect 1 "
        "Bump Type), enable=(::reflect1_strength>0), gpuSupport=(full)"),
    Texture("reflect2", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The second specular color",
        "displayName=(Reflect 2 Color), enable=(::reflect2_strength>0), startRollout=(Reflection 2), "
        "gpuSupport=(full)"),
    TextureFloat("reflect2_strength", 0.0f, kOne, "The strength of the second specular component",
        "displayName=(Reflect 2 Strength), minValue=(0), maxValue=(1), gpuSupport=(full)"),
    TextureFloat("reflect2_roughness", 0.5f, kOne, "The roughness of the second specular component",
        "displayName=(Reflect 2 Roughness), minValue=(0), maxValue=(1), enable=(::reflect2_strength>0), "
        "gpuSupport=(full)"),
    TextureFloat("reflect2_ior", 1.4f, kOne, "The IOR for the second specular component",
        "displayName=(Reflect 2 IOR), enable=(::reflect2_strength>0), gpuSupport=(full)"),
    Int("reflect2_distribution", 0, kOne,
        "The BRDF distribution type for the second specular component (0 - Beckmann, 1 - GGX)",
        "displayName=(Reflect 2 Distribution), enum=(0:Beckmann;1:GGX), enable=(::reflect2_strength>0), "
        "gpuSupport=(full)"),
    Texture("reflect2_bump_map", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "Additional bump map for the second specular component",
        "displayName=(Reflect 2 Bump Map), attributes=(textureSlot), enable=(::reflect2_strength>0), "
        "gpuSupport=(full)"),
    TextureFloat("reflect2_bump_amount", 1.0f, kOne, "Additional bump amount for the second specular component",
        "displayName=(Reflect 2 Bump Amount), quantityType=(distance), "
        "enable=(::reflect2_strength>0,::reflect2_bump_type!=6), gpuSupport=(full)"),
    Int("reflect2_bump_type", 0, kOne,
        "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in "
        "object space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, "
        "6 - explicit normal)",
        "enum=(0:Bump Map;1:Normal map in tangent space;2:Normal map in object space;3:Normal map in screen "
        "space;4:Normal map in world space;5:From texture bump output;6:Explicit normal), displayName=(Reflect 2 "
        "Bump Type), enable=(::reflect2_strength>0), gpuSupport=(full)"),
    TextureFloat("sss_mix", 0.0f, kOne, "Mix between the diffuse component and the SSS component",
        "displayName=(SSS Mix), minValue=(0), maxValue=(1), startRollout=(SSS), gpuSupport=(full)"),
    Int("sss_mode", 0, kOne, "Sub-surface scattering mode (0 - diffusion; 1 - directional)",
        "displayName=(SSS Mode), enum=(0:Diffusion;1:Directional), enable=(::sss_mix>0), gpuSupport=(full)"),
    Float("sss_density_scale", 1.0f, kOne,
        "Scale for the SSS effect; smaller values make light go deeper into the object",
        "displayName=(SSS Density Scale), minValue=(0.000001f), enable=(::sss_mix>0), gpuSupport=(full)"),
    TextureFloat("sss1_weight", 1.0f, kOne, "Weight of the first SSS component",
        "displayName=(SSS 1 Weight), minValue=(0), maxValue=(1), softMinValue=(0), softMaxValue=(1), "
        "enable=(::sss_mix>0), startRollout=(), gpuSupport=(full)"),
    Texture("sss1_color", {0.439f, 0.156f, 0.078f, 1.0f}, kOne, "Color of the first SSS component",
        "displayName=(SSS 1 Color), enable=(::sss_mix>0, ::sss1_weight>0), gpuSupport=(full)"),
    TextureFloat("sss1_radius", 1.5f, kOne,
        "Radius for the first SSS component. Larger values cause light to go deeper into the surface",
        "displayName=(SSS 1 Radius), minValue=(0.0001f), quantityType=(distance), enable=(::sss_mix>0, "
        "::sss1_weight>0), gpuSupport=(full)"),
    TextureFloat("sss2_weight", 1.0f, kOne, "Weight of the second SSS component",
        "displayName=(SSS 2 Weight), minValue=(0), maxValue=(1), softMinValue=(0), softMaxValue=(1), "
        "enable=(::sss_mix>0), startRollout=(), gpuSupport=(full)"),
    Texture("sss2_color", {0.439f, 0.08f, 0.018f, 1.0f}, kOne, "Color of the second SSS component",
        "displayName=(SSS 2 Color), enable=(::sss_mix>0, ::sss2_weight>0), gpuSupport=(full)"),
    TextureFloat("sss2_radius", 4.0f, kOne,
        "Radius for the second SSS component. Larger values cause light to go deeper into the surface",
        "displayName=(SSS 2 Radius), minValue=(0.0001f), quantityType=(distance), enable=(::sss_mix>0, "
        "::sss2_weight>0), gpuSupport=(full)"),
    TextureFloat("sss3_weight", 1.0f, kOne, "Weight of the third SSS component",
        "displayName=(SSS 3 Weight), minValue=(0), maxValue=(1), softMinValue=(0), softMaxValue=(1), "
        "enable=(::sss_mix>0), startRollout=(), gpuSupport=(full)"),
    Texture("sss3_color", {0.523f, 0.637f, 0.667f, 1.0f}, kOne, "Color of the third SSS component",
        "displayName=(SSS 3 Color), enable=(::sss_mix>0, ::sss3_weight>0), gpuSupport=(full)"),
    TextureFloat("sss3_radius", 0.75f, kOne,
        "Radius for the third SSS component. Larger values cause light to go deeper into the surface",
        "displayName=(SSS 3 Radius), minValue=(0.0001f), quantityType=(distance), enable=(::sss_mix>0, "
        "::sss3_weight>0), gpuSupport=(full)"),
    Int("reflect_max_depth", 5, kOne, "Maximum depth for reflections; set to -1 to use the global depth",
        "startRollout=(Options), minValue=(-1), gpuSupport=(full)"),
    Int("reflect_subdivs", 8, kOne, "Subdivs for sampling reflections when local subdivs are enabled",
        "quantityType=(localSubdivs), minValue=(1), gpuSupport=(none)"),
    Int("sss_subdivs", 8, kOne, "Subdivs for sampling SSS when local subdivs are enabled",
        "displayName=(SSS Subdivs), quantityType=(localSubdivs), minValue=(1), gpuSupport=(none)"),
    Bool("consider_all_objects", false, kOne,
        "When enabled, the shader will bleed SSS between all objects in the scene; when disabled, only objects with "
        "the same raytrace SSS ID are considered.",
        "gpuSupport=(none)"),
};
} // namespace
// Descriptor of the layered surface type, and the last one defined before the list below. Its
// table repeats the same block of rows for reflect1 and reflect2 and for sss1 to sss3, and the
// hints inside each block name that block's own strength or weight. When a block is copied to add
// another component, the number has to change in the hints as well as in the parameter names,
// since the compiler does not check text inside hint strings.
constinit const TypeDesc BRDFAlSurface{
    "BRDFAlSurface", 2016082656ull, {PluginCategory::Plugin, PluginCategory::Brdf}, rowsOf(kBRDFAlSurfaceRows)};

namespace {
// The descriptors this file hands on, in the order of their definitions. Defining a TypeDesc above
// does not add it to the group; it also needs an entry here. The array stores addresses only, so
// the descriptors must have static storage, and because those addresses are constants the list
// needs no code at load time. That in turn allows the constinit object below to be built from it.
const TypeDesc *const kTypes[] = {
    &BRDFFlakes2,
    &BRDFCarPaint2,
    &BRDFFlakes,
    &BRDFCarPaint,
    &BRDFAlHair,
    &BRDFAlSurface,
};
} // namespace

// The group under which the six descriptors leave this file. The string repeats the file's base
// name, so a renamed file should get a new string too. constinit requires tableFile to be
// evaluated at compile time; if it, or an entry of kTypes, came to need code at load time, the
// build would stop here instead of leaving the object unset for an early reader in another source
// file.
constinit const TableFile kCarPaintBrdfTypesFile = tableFile("CarPaintBrdfTypes", kTypes);

} // namespace StubDesc::Brdfs
