/*
 * Describes the parameters of render channel plugins as constant tables; the channels' own
 * computation is not done here. Rows shared by colour channels live in three spans, which a
 * channel's row array pulls in through Block around its own alias row, while other channels spell
 * their rows out. Each row list feeds a TypeDesc with the plugin's name, number and categories,
 * and kTypes gathers the descriptors for tableFile to export. The shared spans must stay defined
 * above the arrays that take their address, and editing one changes every channel built on it.
 */
#include "scene/RenderChannelTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Head and tail are separate blocks because the alias row, whose default varies by type, goes
// between them. The default name is shared too: the eight types that use this head all start out
// as "ColorChannel", so that name does not reveal the type.
constexpr ParamRow kColorChannelHeadRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ColorChannel"),
};
// A block row stores a pointer to a span, so the span needs a name and static storage; a temporary
// from rowsOf could not be used in its place.
constexpr RowSpan kColorChannelHead = rowsOf(kColorChannelHeadRows);

// These six rows follow the alias row in the same eight types that use the head. Channels with
// rows written out, such as RenderChannelObjectSelect, repeat some of these names with their own
// defaults and do not follow a change made here.
constexpr ParamRow kColorChannelTailRows[] = {
    Bool("color_mapping", false),
    Bool("consider_for_aa", false),
    Bool("filtering", true),
    Bool("derive_raw_channels", true),
    Bool("zfb_color_corrections", true),
    Bool("denoise", false),
};
constexpr RowSpan kColorChannelTail = rowsOf(kColorChannelTailRows);

// Used by the five coat, sheen and light select channels. The mode numbers jump from 9 to 12, so
// code must match the numbers and not positions in the list; renumbering would change the meaning
// of stored values. The enable hints refer to light_select_mode by number as well: 9 turns on the
// path expression and 12 the matte flag. With the default mode 0 neither condition is met, and 13
// does not meet the matte condition either.
constexpr ParamRow kLightSelectTailRows[] = {
    Int("light_select_mode", 0, kOne,
        nullptr,
        "enum=(0:Direct illumination;1:Direct raw;2:Direct diffuse;3:Direct "
        "specular;4:Full;5:Indirect;6:Indirect diffuse;7:Indirect specular;8:Subsurface;9:Light path "
        "expression;12:Direct diffuse shadow;13:Direct specular shadow)"),
    String("light_path_expression", "", kOne,
        "Light path expression string based on the OSL syntax. It can be used to filter certain light "
        "contributions. Enabled when light_select_mode is \"light path expression\".",
        "enable=(::light_select_mode=9)"),
    Bool("light_select_matte", false, kOne, nullptr, "enable=(::light_select_mode=12)"),
};
constexpr RowSpan kLightSelectTail = rowsOf(kLightSelectTailRows);

// Offers a single id and a list, ids, side by side, with no hint that one replaces the other. The
// rows are written out in full because the set differs from the shared blocks: it has no alias or
// filtering row, and its default name is its own.
constexpr ParamRow kRenderChannelObjectSelectRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ObjectSelect"),
    Int("id", 0),
    Int("ids", 0, kList),
    Bool("use_mtl_id", false),
    Bool("affect_matte_objects", true),
    Bool("consider_for_aa", false),
    Bool("invert_selection", false),
    Bool("denoise", false),
    Bool("color_mapping", false),
};
}
// The pair Plugin and RenderChannel is the same for each descriptor in this source; the more
// specific category is what sets these types apart from the scene settings.
constinit const TypeDesc RenderChannelObjectSelect{
    "RenderChannelObjectSelect", 2010041201ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelObjectSelectRows)};

namespace {
// Red, green and blue each have an id, a node list and a flag that decides how the list is read.
// The flags start as true, so in spite of its name exclude_list_red begins as a list of what to
// include: with node A in it, only A gets the red matte. Setting the flag to false turns this
// round, and A is the one left out. The three groups are independent, so a change to one usually
// has to be repeated in the other two.
constexpr ParamRow kRenderChannelMultiMatteRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "MultiMatte"),
    Int("red_id", 0),
    Int("green_id", 0),
    Int("blue_id", 0),
    Bool("use_mtl_id", false),
    Bool("affect_matte_objects", true),
    Bool("consider_for_aa", false),
    Plugin("exclude_list_red", PluginCategory::Plugin, kList),
    Bool("exclude_list_red_as_inclusive_set", true, kOne,
        "true : apply multimatte only to objects in excludeList_red; false : apply multimatte to all objects "
        "out of excludeList_red"),
    Plugin("exclude_list_green", PluginCategory::Plugin, kList),
    Bool("exclude_list_green_as_inclusive_set", true, kOne,
        "true : apply multimatte only to objects in excludeList_green; false : apply multimatte to all "
        "objects out of excludeList_green"),
    Plugin("exclude_list_blue", PluginCategory::Plugin, kList),
    Bool("exclude_list_blue_as_inclusive_set", true, kOne,
        "true : apply multimatte only to objects in excludeList_blue; false : apply multimatte to all "
        "objects out of excludeList_blue"),
};
}
constinit const TypeDesc RenderChannelMultiMatte{
    "RenderChannelMultiMatte", 2008121101ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelMultiMatteRows)};

namespace {
// Two rows depend on id_type: user_attribute is enabled at 3 and add_root_object_name at 6, so the
// default 0 enables neither. The latter shows that one hint string can carry several hints
// separated by a comma, here enum and enable. The id_type choices are written twice, as help text
// and as enum labels, and both have to change together when a choice is added.
constexpr ParamRow kRenderChannelCryptomatteRows[] = {
    String("name", "ZunoCryptomatte"),
    Int("alias", 158),
    Bool("enableDeepOutput", true),
    Int("id_type", 0, kOne,
        "0 = Node name, 1 = Node material name, 2 = Node name with hierarchy (must start with scene/), 3 = "
        "Node user attribute, 4 = Node asset/reference name (must start with asset/), 5 = Node layer name "
        "(must start with layer/), 6 = Sub object name, 7 = Material Path",
        "enum=(0:Node name;1:Node material name;2:Node name with hierarchy;3:Node user attribute;4:Node "
        "asset/reference name;5:Node layer name;6:Sub object name;7:Material Path)"),
    String("user_attribute", "", kOne, nullptr, "enable=(::id_type=3)"),
    Int("add_root_object_name", 2, kOne, nullptr, "enum=(0:No Name;1:Short Name;2:Full Name), enable=(::id_type=6)"),
    Int("num_level", 6),
    String("id_type_prefix", ""),
    Int("write_metadata", 2, kOne, nullptr, "enum=(0:Don't append metadata;1:Write metadata and manifest)"),
    Bool("object_path_start_slash", false),
};
}
constinit const TypeDesc RenderChannelCryptomatte{
    "RenderChannelCryptomatte", 2017062301ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelCryptomatteRows)};

// Has no parameters of its own, not even a name row, and states this with kNoRows. It still needs
// its place in kTypes for the type to be part of the table.
constinit const TypeDesc RenderChannelBackToBeauty{
    "RenderChannelBackToBeauty", 2020061543ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    kNoRows};

namespace {
// Has neither a name nor an enableDeepOutput row, so code that walks the channel types cannot take
// those two parameters for granted.
constexpr ParamRow kRenderChannelLightMixRows[] = {
    Bool("create_rest_channel", false),
    Bool("denoise", false),
};
}
constinit const TypeDesc RenderChannelLightMix{
    "RenderChannelLightMix", 2020051501ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelLightMixRows)};

namespace {
// Expands to twelve rows: two from the head, the alias, six from the tail and three for light
// selection. The order of the blocks is the order of the parameters.
constexpr ParamRow kRenderChannelCoatReflectionRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 195),
    Block(&kColorChannelTail),
    Block(&kLightSelectTail),
};
}
constinit const TypeDesc RenderChannelCoatReflection{
    "RenderChannelCoatReflection", 2020040210ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelCoatReflectionRows)};

namespace {
// The alias 163 is also the default of the sheen and light select channels, so an alias does not
// identify a type; the name or number in the descriptor does.
constexpr ParamRow kRenderChannelCoatRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 163),
    Block(&kColorChannelTail),
    Block(&kLightSelectTail),
};
}
constinit const TypeDesc RenderChannelCoat{
    "RenderChannelCoat", 2020040209ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelCoatRows)};

namespace {
// Same layout as RenderChannelCoatReflection; only the alias differs, 194 against 195. The two
// reflection channels thus have default aliases of their own, unlike the plain coat and sheen
// channels.
constexpr ParamRow kRenderChannelSheenReflectionRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 194),
    Block(&kColorChannelTail),
    Block(&kLightSelectTail),
};
}
constinit const TypeDesc RenderChannelSheenReflection{
    "RenderChannelSheenReflection", 2020012415ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelSheenReflectionRows)};

namespace {
// Row for row equal to the coat and light select lists, defaults included. The three arrays are
// still separate, so a row added to one of them does not reach the others; a row meant for all
// belongs in a shared block.
constexpr ParamRow kRenderChannelSheenRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 163),
    Block(&kColorChannelTail),
    Block(&kLightSelectTail),
};
}
constinit const TypeDesc RenderChannelSheen{
    "RenderChannelSheen", 2020012414ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelSheenRows)};

namespace {
constexpr ParamRow kRenderChannelLightSelectRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 163),
    Block(&kColorChannelTail),
    Block(&kLightSelectTail),
};
}
// Differs from RenderChannelCoat and RenderChannelSheen only in the name and number given here,
// since the three row lists have equal contents.
constinit const TypeDesc RenderChannelLightSelect{
    "RenderChannelLightSelect", 2019012409ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelLightSelectRows)};

namespace {
// The default quantity is 1, illuminance, so the range 260 to 400 is in lux at first. Switching
// quantity to 0 does not change those two numbers, which are then read as luminance, so the range
// should be set along with it. The grid spacing and background fade rows apply to display 1, the
// grid overlay, and are disabled under the default of 0. Like RenderChannelLightMix, this type has
// no enableDeepOutput row.
constexpr ParamRow kRenderChannelLightingAnalysisRows[] = {
    String("name", "LightingAnalysis"),
    Int("quantity", 1, kOne, nullptr, "enum=(0:Luminance (cd);1:Illuminance (lx))"),
    Float("min_value", 260.0f),
    Float("max_value", 400.0f),
    Int("scale", 0, kOne, nullptr, "enum=(0:Linear;1:Logarithmic)"),
    Int("display", 0, kOne, nullptr, "enum=(0:False colors;1:Grid overlay)"),
    Int("grid_horizontal_spacing", 40, kOne, nullptr, "enable=(::display==1)"),
    Int("grid_vertical_spacing", 40, kOne, nullptr, "enable=(::display==1)"),
    Bool("fade_background_image", true, kOne, nullptr, "enable=(::display==1)"),
    Bool("draw_legend", false),
};
}
constinit const TypeDesc RenderChannelLightingAnalysis{
    "RenderChannelLightingAnalysis", 2018090731ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelLightingAnalysisRows)};

namespace {
// A colour channel without the light selection rows, plus one flag of its own, ten rows in total.
// Its alias default 1000 recurs in five other types here, so it cannot serve as a unique key.
constexpr ParamRow kRenderChannelToonRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 1000),
    Block(&kColorChannelTail),
    Bool("invert_color", false),
};
}
constinit const TypeDesc RenderChannelToon{
    "RenderChannelToon", 2017031401ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelToonRows)};

namespace {
// Of the six rows in the colour tail only filtering is repeated here, so there is no
// color_mapping, denoise or consider_for_aa parameter to set on this type.
constexpr ParamRow kRenderChannelInvertedFloatRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "FresnelIORChannel"),
    Int("alias", 1000),
    Bool("filtering", true),
};
}
constinit const TypeDesc RenderChannelInvertedFloat{
    "RenderChannelInvertedFloat", 2016091513ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelInvertedFloatRows)};

namespace {
// The presets stand for fixed pairs: 0 is strength 0.5 with radius 5, 1 is 1 with 10, and 2 is 2
// with 15. Only 3 reads the strength and radius rows. Their defaults, 1 and 10, equal preset 1, so
// going from Default to Custom starts from the same values; keep them in step if that preset
// changes. Their enable hint has three terms, of which the defaults meet enabled=1 and engine=0
// but not preset=3. use_gpu is a separate row and is not implied by the choice of engine.
constexpr ParamRow kRenderChannelDenoiserRows[] = {
    Bool("enableDeepOutput", true),
    Bool("enabled", true),
    String("name", "denoiser"),
    Int("engine", 0, kOne, nullptr, "enum=(0:Default Zuno denoiser;1:NVIDIA AI denoiser;2:Intel Open Image Denoise)"),
    Int("mode", 2, kOne,
        nullptr,
        "enum=(0:Only generate render elements;1:Hide the channel with the denoised result in ZFB;2:Show the "
        "channel with the denoised result in ZFB)"),
    Int("type", 0, kOne, nullptr, "enum=(0:Single pass denoise on RGB only;1:Denoise render elements separately)"),
    Int("preset", 1, kOne,
        "0 - Mild denoising with strength 0.5 and radius 5, 1 - Default denoising with strength 1 and radius "
        "10, 2 - Strong denoising with strength 2 and radius 15, 3 - Custom values from the \"strength\" and "
        "\"radius\" parameters",
        "enum=(0:Mild;1:Default;2:Strong;3:Custom)"),
    Float("strength", 1.0f, kOne, nullptr, "enable=(::enabled=1,::preset=3,::engine=0)"),
    Float("radius", 10.0f, kOne, nullptr, "enable=(::enabled=1,::preset=3,::engine=0)"),
    Bool("use_gpu", false),
    Int("progressive_update", 0),
    Int("generate_render_elements", 2, kOne,
        nullptr,
        "enum=(0:Manual;1:Depending on denoising type;2:All possible denoising elements)"),
    Bool("silence_optix_init_error", false),
    Bool("wrap_around_borders", false),
    Bool("temporal_mode", false),
    Bool("denoise_alpha", true),
    Bool("optix_use_upscale", false),
};
}
constinit const TypeDesc RenderChannelDenoiser{
    "RenderChannelDenoiser", 2016031263ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelDenoiserRows)};

namespace {
// The alignment values start at 1, so 0 has no label and a zero-initialized setting would match
// none of the three choices.
constexpr ParamRow kRenderChannelDRBucketRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "DR"),
    Int("text_alignment", 1, kOne, nullptr, "enum=(1:Right;2:Left;3:Wrap)"),
};
}
constinit const TypeDesc RenderChannelDRBucket{
    "RenderChannelDRBucket", 2011100401ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelDRBucketRows)};

namespace {
// Carries no filtering row, and the same goes for the object ID, render ID and coverage channels
// below; these four lists differ only in the default name.
constexpr ParamRow kRenderChannelMtlIDRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "MaterialID"),
};
}
constinit const TypeDesc RenderChannelMtlID{
    "RenderChannelMtlID", 2016011343ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelMtlIDRows)};

namespace {
// Ids are labels, not amounts, so blending them gives wrong answers: the average of 3 and 5 is 4,
// which may belong to another object. Keep this in mind before adding a filtering row as the depth
// and normals channels have.
constexpr ParamRow kRenderChannelNodeIDRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ObjectID"),
};
}
constinit const TypeDesc RenderChannelNodeID{
    "RenderChannelNodeID", 2010210101ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelNodeIDRows)};

namespace {
constexpr ParamRow kRenderChannelCoverageRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "Coverage"),
};
}
constinit const TypeDesc RenderChannelCoverage{
    "RenderChannelCoverage", 2010081001ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelCoverageRows)};

namespace {
// Two node lists, each followed by its own inclusive flag, decide which nodes take part. Both
// flags start as false, the reverse of RenderChannelMultiMatte, so code shared between the two
// must read the flag and not assume a default. radius is declared as a float texture parameter
// with the fallback 10, while distribution and falloff are plain floats, so only radius is
// described as something a texture can drive.
constexpr ParamRow kRenderChannelAmbientOcclusionRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "AmbientOcclusionChannel"),
    Bool("denoise", false),
    Bool("filtering", true),
    Bool("consider_for_aa", true, kOne, nullptr, "defaultValue=(0)"),
    Bool("affect_matte_objects", true),
    Bool("work_with_transparency", false),
    TextureFloat("radius", 10.0f),
    Float("distribution", 1.0f),
    Float("falloff", 0.0f),
    Int("subdivs", 3),
    Plugin("exclude_list", PluginCategory::Plugin, kList),
    Bool("exclude_list_as_inclusive_set", false),
    Plugin("affect_by_list", PluginCategory::Plugin, kList),
    Bool("affect_by_list_as_inclusive_set", false, kOne,
        "When true nearby objects of those in affect_by_list will be occluded by them.When false nearby "
        "objects of those in affect_by_list won't be occluded by them."),
};
}
constinit const TypeDesc RenderChannelAmbientOcclusion{
    "RenderChannelAmbientOcclusion", 2020101301ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelAmbientOcclusionRows)};

namespace {
// Integer member of a group of three, next to the float and colour versions. All three start with
// the name "ExtraTexChannel", so a scene that uses several has to name them itself to tell them
// apart. This version has no filtering row and no output format switches.
constexpr ParamRow kRenderChannelExtraTexIntRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ExtraTexChannel"),
    TextureInt("texmap", 0),
    Bool("affect_matte_objects", true),
    Plugin("exclude_list", PluginCategory::Plugin, kList),
    Bool("exclude_list_as_inclusive_set", false),
};
}
constinit const TypeDesc RenderChannelExtraTexInt{
    "RenderChannelExtraTexInt", 2016041802ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelExtraTexIntRows)};

namespace {
// Adds two switches that the integer version lacks, for 32-bit output and lossless compression.
// Both are off by default and independent of each other.
constexpr ParamRow kRenderChannelExtraTexFloatRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ExtraTexChannel"),
    TextureFloat("texmap", 0.0f),
    Bool("affect_matte_objects", true),
    Plugin("exclude_list", PluginCategory::Plugin, kList),
    Bool("exclude_list_as_inclusive_set", false),
    Bool("force_32_bit_output", false),
    Bool("force_lossless_compression", false),
};
}
constinit const TypeDesc RenderChannelExtraTexFloat{
    "RenderChannelExtraTexFloat", 2016041801ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelExtraTexFloatRows)};

namespace {
// The only one of the three with rows for filtering, denoise and consider_for_aa. Texture defaults
// have four components, so {0, 0, 0, 1} is black with a last component of 1, used for both texmap
// and background. Rows common to the three versions are written out in each array and have to be
// kept equal by hand.
constexpr ParamRow kRenderChannelExtraTexRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ExtraTexChannel"),
    Bool("consider_for_aa", true, kOne, nullptr, "defaultValue=(0)"),
    Bool("affect_matte_objects", true),
    Texture("texmap", {0.0f, 0.0f, 0.0f, 1.0f}),
    Bool("filtering", true),
    Plugin("exclude_list", PluginCategory::Plugin, kList),
    Bool("exclude_list_as_inclusive_set", false),
    Bool("force_32_bit_output", false),
    Bool("force_lossless_compression", false),
    Bool("denoise", false),
    Texture("background", {0.0f, 0.0f, 0.0f, 1.0f}),
};
}
constinit const TypeDesc RenderChannelExtraTex{
    "RenderChannelExtraTex", 2009190301ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelExtraTexRows)};

namespace {
// No enable hint ties max_velocity to clamp_velocity, so as far as the table says the limit can
// still be edited while clamping is off. The two limit rows start from different values, 1 for
// max_velocity and 0 for max_velocity_last_frame.
constexpr ParamRow kRenderChannelVelocityRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "Velocity"),
    Bool("clamp_velocity", true),
    Float("max_velocity", 1.0f),
    Float("max_velocity_last_frame", 0.0f),
    Bool("ignore_z", true),
    Bool("filtering", true),
};
}
constinit const TypeDesc RenderChannelVelocity{
    "RenderChannelVelocity", 2008250201ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelVelocityRows)};

namespace {
// The default name is the one thing that separates this list from those of the material and object
// ID channels, which is why it has an array of its own.
constexpr ParamRow kRenderChannelRenderIDRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "RenderID"),
};
}
constinit const TypeDesc RenderChannelRenderID{
    "RenderChannelRenderID", 2005141005ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelRenderIDRows)};

namespace {
// depth_black and depth_white are independent floats, 0 and 1000 by default, and the table sets no
// order between them. Inversion has its own flag, so swapping the two is not the only way to ask
// for it. The defaults are absolute numbers and do not adapt to the size of a scene.
constexpr ParamRow kRenderChannelZDepthRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "ZDepth"),
    Bool("depth_from_camera", false),
    Float("depth_black", 0.0f),
    Float("depth_white", 1000.0f),
    Bool("depth_clamp", true),
    Bool("filtering", true),
    Bool("depth_invert", false),
    Bool("force_infinity_black", false),
    Bool("dont_filter_env", false),
};
}
constinit const TypeDesc RenderChannelZDepth{
    "RenderChannelZDepth", 2005141004ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelZDepthRows)};

namespace {
// Matches the RenderChannelNormals list except for the default name, which keeps the two channels
// distinct when a scene uses both without naming them.
constexpr ParamRow kRenderChannelBumpNormalsRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "BumpNormals"),
    Bool("filtering", true),
};
}
constinit const TypeDesc RenderChannelBumpNormals{
    "RenderChannelBumpNormals", 2011012801ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelBumpNormalsRows)};

namespace {
// Has filtering on by default but no consider_for_aa or denoise row, so those options cannot be
// set for normals through this table.
constexpr ParamRow kRenderChannelNormalsRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "Normals"),
    Bool("filtering", true),
};
}
constinit const TypeDesc RenderChannelNormals{
    "RenderChannelNormals", 2005141003ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelNormalsRows)};

namespace {
// Has an alias like the colour channels but no filtering row, in line with the ID channels above.
constexpr ParamRow kRenderChannelIntegerRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "IntegerChannel"),
    Int("alias", 1000),
};
}
constinit const TypeDesc RenderChannelInteger{
    "RenderChannelInteger", 2019040759ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelIntegerRows)};

namespace {
// Holds the same rows and defaults as RenderChannelInvertedFloat apart from the name, so a
// parameter meant for both has to be added in two places.
constexpr ParamRow kRenderChannelGlossinessRows[] = {
    Bool("enableDeepOutput", true),
    String("name", "GlossinessColorChannel"),
    Int("alias", 1000),
    Bool("filtering", true),
};
}
constinit const TypeDesc RenderChannelGlossiness{
    "RenderChannelGlossiness", 2013110900ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelGlossinessRows)};

namespace {
// The nine rows of RenderChannelColor followed by two of its own. The override flag comes before
// the intensity it refers to and starts as false, so the 0.0 below it need not be taken as a
// requested intensity.
constexpr ParamRow kRenderChannelColorModoRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 1000),
    Block(&kColorChannelTail),
    Bool("aa_override_foreground_intensity", false),
    Float("aa_foreground_intensity", 0.0f),
};
}
constinit const TypeDesc RenderChannelColorModo{
    "RenderChannelColorModo", 2015061801ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelColorModoRows)};

namespace {
// The plain form of a colour channel: head, alias and tail, nine rows with nothing added.
// RenderChannelToon and RenderChannelColorModo begin with the same nine, so compare against this
// list when checking what they add.
constexpr ParamRow kRenderChannelColorRows[] = {
    Block(&kColorChannelHead),
    Int("alias", 1000),
    Block(&kColorChannelTail),
};
}
constinit const TypeDesc RenderChannelColor{
    "RenderChannelColor", 2005141002ull, {PluginCategory::Plugin, PluginCategory::RenderChannel},
    rowsOf(kRenderChannelColorRows)};

namespace {
// Position here is the registration order, and the numbers in the descriptors do not rise along
// it, so do not sort by them. The entries are addresses of objects with static storage, which
// keeps the list a constant and lets the table below be constinit.
const TypeDesc *const kTypes[] = {
    &RenderChannelObjectSelect,
    &RenderChannelMultiMatte,
    &RenderChannelCryptomatte,
    &RenderChannelBackToBeauty,
    &RenderChannelLightMix,
    &RenderChannelCoatReflection,
    &RenderChannelCoat,
    &RenderChannelSheenReflection,
    &RenderChannelSheen,
    &RenderChannelLightSelect,
    &RenderChannelLightingAnalysis,
    &RenderChannelToon,
    &RenderChannelInvertedFloat,
    &RenderChannelDenoiser,
    &RenderChannelDRBucket,
    &RenderChannelMtlID,
    &RenderChannelNodeID,
    &RenderChannelCoverage,
    &RenderChannelAmbientOcclusion,
    &RenderChannelExtraTexInt,
    &RenderChannelExtraTexFloat,
    &RenderChannelExtraTex,
    &RenderChannelVelocity,
    &RenderChannelRenderID,
    &RenderChannelZDepth,
    &RenderChannelBumpNormals,
    &RenderChannelNormals,
    &RenderChannelInteger,
    &RenderChannelGlossiness,
    &RenderChannelColorModo,
    &RenderChannelColor,
};
} // namespace

// Carries this source's base name as its label, as kOutputSettingsTypesFile does, so renaming the
// source means updating the string by hand.
constinit const TableFile kRenderChannelTypesFile = tableFile("RenderChannelTypes", kTypes);

} // namespace StubDesc::Scene
