/*
 * Describes a block of glossy reflection parameters as constant data, so there is no logic here to
 * run. A private table holds one row per parameter, with its name, a default where the row type
 * takes one, optional help text and a metadata string. The table is then published as a single row
 * span, which is the only thing other code can reach by name.
 */
#include "brdf/GlossyBrdfBlock.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Brdfs {

using namespace StubDesc::Rows;

namespace {
// Colour, transparency and the two glossiness inputs come as linked triples: a value, a texture
// and a multiplier. The links are plain text kept on both sides, so color_tex lists
// "color;color_tex_mult" under overrides while those two rows name color_tex under overridenBy;
// renaming one parameter means editing all three strings. Metadata differs between triples, for
// example color_tex_mult has gpuSupport none but hilightGlossiness_tex_mult has full, so don't
// copy it blindly. Limits also live in the text: subdivs defaults to 8 within 1 to 1000. A nullptr
// means the row has no help text.
constexpr ParamRow kGlossyBrdfRows[] = {
    Color("color", {1.0f, 1.0f, 1.0f}, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("color_tex", kOne, "Base color texture",
        "overrides=(color;color_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("color_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(color_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Color("transparency", {0.0f, 0.0f, 0.0f}, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureNoDefault("transparency_tex", kOne, "Base transparency texture",
        "overrides=(transparency;transparency_tex_mult), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("transparency_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(transparency_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(none)"),
    Float("cutoff", 0.01f, kOne, nullptr, "gpuSupport=(none)"),
    Bool("back_side", false, kOne, nullptr, "gpuSupport=(full)"),
    Bool("trace_reflections", true, kOne, nullptr, "gpuSupport=(full)"),
    Int("trace_depth", -1, kOne, "The maximum reflection depth (-1 is controlled by the global options)",
        "gpuSupport=(full)"),
    Int("affect_alpha", 0, kOne,
        "Specifies how render channels are propagated through the BRDF (0 - only the color channel; 1 - color and "
        "alpha; 2 - all channels",
        "gpuSupport=(none)"),
    Texture("reflect_exit_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The color to use when the maximum depth is reached",
        "gpuSupport=(none)"),
    Bool("reflect_dim_distance_on", false, kOne, "True to enable dim distance", "gpuSupport=(full)"),
    Float("reflect_dim_distance", 1000000000000000000.0f, kOne,
        "How much to dim reflection as length of rays increases",
        "quantityType=(distance), gpuSupport=(full)"),
    Float("reflect_dim_distance_falloff", 0.0f, kOne, "Fall off for the dim distance", "gpuSupport=(none)"),
    Float("hilightGlossiness", 0.8f, kOne, nullptr,
        "overridenBy=(hilightGlossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureFloatNoDefault("hilightGlossiness_tex", kOne, nullptr,
        "overrides=(hilightGlossiness;hilightGlossiness_tex_mult), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(full)"),
    Float("hilightGlossiness_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(hilightGlossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Float("reflectionGlossiness", 0.8f, kOne, nullptr,
        "overridenBy=(reflectionGlossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    TextureFloat("reflectionGlossiness_tex", -1.0f, kOne, nullptr,
        "overrides=(reflectionGlossiness;reflectionGlossiness_tex_mult), attributes=(partOf3dsMaxTriple), "
        "gpuSupport=(full)"),
    Float("reflectionGlossiness_tex_mult", 1.0f, kOne, nullptr,
        "overridenBy=(reflectionGlossiness_tex), attributes=(partOf3dsMaxTriple), gpuSupport=(full)"),
    Int("subdivs", 8, kOne, nullptr, "minValue=(1), maxValue=(1000), quantityType=(localSubdivs), gpuSupport=(none)"),
    Int("glossyAsGI", 1, kOne,
        "Determines if the glossy rays are treated by Zuno as GI rays: 0 - never; 1 - only for rays that are "
        "already marked as GI rays; 2 - always",
        "gpuSupport=(none)"),
    Float("soften_edge", 0.0f, kOne, "Soften edge of the BRDF at light/shadow transition", "gpuSupport=(none)"),
    Int("interpolation_on", 0, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_min_rate", -1, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_max_rate", 1, kOne, nullptr, "gpuSupport=(none)"),
    Float("imap_color_thresh", 0.25f, kOne, nullptr, "gpuSupport=(none)"),
    Float("imap_norm_thresh", 0.4f, kOne, nullptr, "gpuSupport=(none)"),
    Int("imap_samples", 20, kOne, nullptr, "gpuSupport=(none)"),
};
} // namespace
// The row count comes from the array type, so adding or removing a row needs no change here. With
// constinit, the build fails if the span can't be set up at compile time, so it is ready before
// any dynamic initialiser in another source file reads it. The array has static storage and lasts
// as long as the program.
constinit const RowSpan kGlossyBrdf = rowsOf(kGlossyBrdfRows);

} // namespace StubDesc::Brdfs
