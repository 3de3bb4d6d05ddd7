/*
 * Describes the parameters of output, image-format, frame-buffer and colour-mapping plugins as
 * constant data; nothing here renders or writes an image. A row array lists a plugin's parameters,
 * rowsOf turns it into a span, and a TypeDesc ties that span to a plugin name, a number and two
 * categories. Pointers to the descriptors are collected in kTypes, which tableFile wraps under a
 * name as the exported entry point. All of it is constant-initialized, so it is ready before any
 * dynamic initializer runs.
 */
#include "scene/OutputSettingsTypes.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Scene {

using namespace StubDesc::Rows;

namespace {
// Two descriptors use these rows, SettingsColorMapping as its whole list and
// SettingsColorMappingModo as its first part, so an edit here changes both. In a row the fourth
// argument is help text and the fifth holds key=(...) hints; nullptr skips the help text. Enum
// hints pair the stored number with a label: type 6 is Reinhard. Labels may contain parentheses
// themselves, as in adaptation_only, so the first ')' does not end the list.
constexpr ParamRow kColorMappingRows[] = {
    Int("type", 0, kOne,
        nullptr,
        "enum=(0:Linear;1:Exponential;2:HSV exponential;3:Intensity exponential;4:Gamma "
        "correction;5:Intensity gamma;6:Reinhard)"),
    Bool("affect_background", true),
    Float("dark_mult", 1.0f),
    Float("bright_mult", 1.0f),
    Float("gamma", 1.0f),
    Bool("subpixel_mapping", false),
    Bool("clamp_output", false),
    Float("clamp_level", 1.0f),
    Int("adaptation_only", 0, kOne,
        nullptr,
        "enum=(0:Color mapping and gamma;1:None (don't apply anything);2:Color mapping only (no gamma))"),
    Bool("linearWorkflow", false),
    Color("exposure", {1.0f, 1.0f, 1.0f}),
};
// Kept as a named object because Block takes its address; static storage is what makes that
// address usable in a constexpr row array.
constexpr RowSpan kColorMapping = rowsOf(kColorMappingRows);

// The "Automatically set!" warning on version, build, build_number and build_date is help text
// only, so an integration has to respect it by itself. In the version pattern a literal 0 follows
// the minor number: major 5, minor 2, branch 1 and hotfix 3 read as 5.20.13.
constexpr ParamRow kInfoRenderEngineRows[] = {
    String("engine_type", "", kOne, "Rendering platform identifier: cpu/cuda/rtx."),
    String("version", "", kOne,
        "Automatically set! Do not set from the integration yourself! The renderer version, as "
        "<Major>.<Minor>0.<Branch><Hotfix>"),
    String("build", "", kOne,
        "Automatically set! Do not set from the integration yourself! The source-control revision hash of "
        "the renderer build"),
    String("build_number", "", kOne,
        "Automatically set! Do not set from the integration yourself! The five-digit build number"),
    String("build_date", "", kOne,
        "Automatically set! Do not set from the integration yourself! The build date, as YYYY-MM-DD HH:MM GMT"),
    String("exporter_version", "", kOne, "The version of the integration, as <Major>.<Minor>0.<Branch><Hotfix>"),
    String("build_mod", "", kOne,
        "Short code of the edition of the renderer build; blank or missing selects the default edition"),
    String("host", "", kOne, "The host application"),
    String("host_version", "", kOne, "The version of the host application"),
};
}
// Defined after the unnamed namespace closes. Inside it, this would be a separate object from the
// one the header declares extern, and the name would become ambiguous in kTypes. constinit makes
// the build fail if the initializer ever needs run-time code.
constinit const TypeDesc InfoRenderEngine{
    "InfoRenderEngine", 2019010802ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kInfoRenderEngineRows)};

namespace {
// Effects pair a switch that starts off with amounts that do not start at zero: use_scratch is
// false, yet scr_density is 50 and scr_strength 1. The same holds for glare_on, where glare_type
// already stands at 2, camera parameters. cc_settings is an int list only as a carrier for binary
// data, so its elements are not separate settings.
constexpr ParamRow kSettingsZFBRows[] = {
    Int("version", 4),
    Float("bloom_weight", 0.4f),
    Float("bloom_mask_intensity", 1.0f),
    Bool("glare_on", false),
    Float("glare_weight", 1.0f),
    Float("glare_size", 30.0f),
    Int("glare_type", 2, kOne, "0- from image  1 - from render camera  2 - from camera params"),
    Int("glare_mode", 0, kOne, "0-image 1-image and buffer  2-buffer"),
    String("glare_image_path", ""),
    String("glare_obstacle_image_path", ""),
    Bool("glare_diffraction_on", false),
    Bool("glare_use_obstacle_image", false),
    Bool("glare_cam_blades_on", true),
    Int("glare_cam_num_blades", 6),
    Float("glare_cam_rotation", 15.0f),
    Float("glare_cam_fnumber", 0.2f),
    Float("glare_mask_intensity", 1.0f),
    Bool("interactive", true),
    Bool("hardware_accelerated", true),
    Bool("display_srgb", true),
    Float("filter_rotation", 0.0f),
    Bool("use_occlusion", false),
    Bool("occlusion_symmetric", true),
    Float("occlusion_percent", 20.0f),
    Float("occlusion_rotation", 0.0f),
    Float("occlusion_arc", 100.0f),
    Bool("use_grating", false),
    Float("grating_length", 10.0f),
    Float("grating_slope", 0.0f),
    Float("grating_strength", 1.0f),
    Float("grating_density", 50.0f),
    Float("grating_zoom", 5.0f),
    Bool("use_scratch", false),
    Int("scr_pattern", 0),
    Bool("scr_symmetric", true),
    Int("scr_multiglare_count", 1),
    Int("scr_seed", 0),
    Float("scr_density", 50.0f),
    Float("scr_strength", 1.0f),
    Float("scr_slope_variance", 0.0f),
    Float("scr_width_variance", 0.0f),
    Float("scr_length", 50.0f),
    Float("scr_zoom", 2.0f),
    Float("scr_rotation", 0.0f),
    Bool("use_dust", false),
    Int("dust_pattern", 0),
    Float("dust_radius_variance", 0.0f),
    Float("dust_strength", 1.0f),
    Float("dust_density", 50.0f),
    Float("dust_zoom", 2.0f),
    Float("dust_rotation", 0.0f),
    Float("dust_jitter", 0.0f),
    Float("obst_image_zoom", 1.0f),
    Float("obst_image_rotation", 0.0f),
    Float("obst_image_strength", 1.0f),
    Int("cc_settings", 0, kList,
        "The color corrections of the frame buffer, saved to binary and written as an array of ints"),
    Bool("enable_zfb2", true, kOne, "true to use the newer frame buffer, false for the older one"),
    String("zfb2_layers", "", kOne, "The layers of the newer frame buffer, saved as a string"),
};
}
constinit const TypeDesc SettingsZFB{
    "SettingsZFB", 2012012401ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsZFBRows)};

namespace {
// Defaults are null pointers here, not string literals as in the other tables of this source, so
// code that reads a default must not assume text is there. A user attribute packs both halves into
// one list element: "shot=12" is the name shot with the value 12.
constexpr ParamRow kSceneMetadataRows[] = {
    String("name", nullptr),
    String("description", nullptr),
    String("scene_contents", nullptr),
    String("category", nullptr, kList),
    String("tags", nullptr, kList),
    String("preview_images", nullptr, kList, "Preview images: paths or data URLs"),
    String("user_attributes", nullptr, kList, "User attributes, each of the form \"name=value\""),
};
}
constinit const TypeDesc SceneMetadata{
    "SceneMetadata", 2020052156ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSceneMetadataRows)};

namespace {
// deep_merge_coeff carries no enable hint, so the table does not tie it to one of the three merge
// modes.
constexpr ParamRow kSettingsRenderChannelsRows[] = {
    Int("unfiltered_fragment_method", 0, kOne, nullptr, "enum=(0:Best coverage;1:Closest to camera)"),
    Int("deep_merge_mode", 0, kOne, nullptr, "enum=(0:By render ID;1:By z-depth;2:None)"),
    Float("deep_merge_coeff", 1.0f),
    Bool("deep_exclude_RGB", false),
};
}
// Filed under SceneSettings despite its name: it holds options for channels in general and is not
// a channel itself.
constinit const TypeDesc SettingsRenderChannels{
    "SettingsRenderChannels", 2009091601ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsRenderChannelsRows)};

namespace {
// The values are the image type codes of the TGA format, 2 for uncompressed and 10 for run-length
// true colour, not menu positions. An index of 0 or 1 would match neither entry.
constexpr ParamRow kSettingsTGARows[] = {
    Int("compression", 2, kOne, nullptr, "enum=(2:No Compression;10:Run-length)"),
};
}
constinit const TypeDesc SettingsTGA{
    "SettingsTGA", 2010110801ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsTGARows)};

namespace {
// The stored value is the bit depth itself, so a menu has to map its entries to 8 or 16 before
// writing it.
constexpr ParamRow kSettingsSGIRows[] = {
    Int("bits_per_channel", 8, kOne, nullptr, "enum=(8:8 bits;16:16 bits)"),
};
}
constinit const TypeDesc SettingsSGI{
    "SettingsSGI", 2010050701ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsSGIRows)};

namespace {
// Starts at 32 bits, while the SGI and PNG tables start at 8; a depth taken from one format is
// therefore not a neutral choice for another.
constexpr ParamRow kSettingsTIFFRows[] = {
    Int("bits_per_channel", 32, kOne, nullptr, "enum=(8:8 bits;16:16 bits;32:32 bits)"),
    Bool("interleaved", false),
};
}
constinit const TypeDesc SettingsTIFF{
    "SettingsTIFF", 2008012406ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsTIFFRows)};

namespace {
// The row gives a default but no range or hint, so limits on quality have to be applied where the
// value is used.
constexpr ParamRow kSettingsJPEGRows[] = {
    Int("quality", 85),
};
}
constinit const TypeDesc SettingsJPEG{
    "SettingsJPEG", 2007111506ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsJPEGRows)};

namespace {
// Only the bit depth has an enum; compression is a bare integer for which this table states no
// bounds.
constexpr ParamRow kSettingsPNGRows[] = {
    Int("compression", 9),
    Int("bits_per_channel", 8, kOne, nullptr, "enum=(8:8 bits;16:16 bits)"),
};
}
constinit const TypeDesc SettingsPNG{
    "SettingsPNG", 2007111503ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsPNGRows)};

namespace {
// Offers no 8-bit choice: 16 means half float and 32 full float. Compression 0 means the default
// method, not uncompressed.
constexpr ParamRow kSettingsZNSTRows[] = {
    Int("compression", 1, kOne, "0 - default, 1 - ZIP", "hide=(1)"),
    Int("bits_per_channel", 16, kOne, nullptr, "enum=(16:16 bits (half float);32:32 bits (full float))"),
};
}
constinit const TypeDesc SettingsZNST{
    "SettingsZNST", 2013040902ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsZNSTRows)};

namespace {
// Compression 0 means Default and 1 means none, which shifts the numbers away from the OpenEXR
// library's own enumeration: 5 is PIZ here but PXR24 there, so the value needs a mapping before it
// reaches that library. The third argument is an element count: display_window holds four ints and
// data_window_offset two, each with a single default of 0 given for the whole row.
constexpr ParamRow kSettingsEXRRows[] = {
    Int("compression", 3, kOne,
        nullptr,
        "enum=(0:Default;1:No Compression;2:Run-Length;3:Scanline ZIP;4:Block "
        "ZIP;5:PIZ;6:PXR24;7:B44;8:B44A;9:DWAA;10:DWAB)"),
    Int("bits_per_channel", 16, kOne, nullptr, "enum=(16:16 bits (half-float);32:32 bits (full float))"),
    String("extra_attributes", "", kOne, "Further header attributes, separated by ';'"),
    Int("auto_data_window", 0, kOne, nullptr, "enum=(0:render region;1:auto;2:whole image)"),
    Bool("write_integer_ids", false),
    Bool("multipart", false),
    Int("deep_alpha_colors", 0, kOne, nullptr, "enum=(0:Monochrome;1:RGB;2:Monochrome+RGB)"),
    Int("display_window", 0, 4, "The visible region without overscan: left, top, right and bottom"),
    Int("data_window_offset", 0, 2, "Shift of the stored data window: left and top"),
};
}
constinit const TypeDesc SettingsEXR{
    "SettingsEXR", 2007111502ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsEXRRows)};

namespace {
// These compression numbers do not match those of the single-format tables. Value 2 is ZIPS in
// exr_compression but Run-Length in SettingsEXR, and 0 is None here but Default there, so settings
// cannot be copied across unchanged. The fileAsset hint lists the two extensions, one for each
// compression row.
constexpr ParamRow kOutputDeepWriterRows[] = {
    String("file", "", kOne, nullptr, "fileAsset=(exr;znst)"),
    Bool("float_colors_mode", false),
    Int("znst_compression", 1, kOne, nullptr, "enum=(0:None;1:ZLIB)"),
    Int("exr_compression", 2, kOne, nullptr, "enum=(0:None;1:RLE;2:ZIPS)"),
};
}
constinit const TypeDesc OutputDeepWriter{
    "OutputDeepWriter", 2012022801ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kOutputDeepWriterRows)};

namespace {
// The frame size appears four times, in the img_, rgn_, bmp_ and r_ rows, all starting at 640 by
// 480. Nothing in the table links them, so a new default size has to be entered in each group, as
// floats for rgn_ and ints for the rest. frames is a Generic list because its elements differ in
// kind: it may hold 1 next to the pair 5 and 8, which a plain int list could not.
// img_dontSaveRgbChannel is a three-way choice, not a flag, and 2 keeps only RGB.
constexpr ParamRow kSettingsOutputRows[] = {
    Int("img_width", 640),
    Int("img_height", 480),
    Float("img_pixelAspect", 1.0f),
    String("img_file", ""),
    String("img_dir", ""),
    Bool("img_file_add_dot", true),
    Bool("img_file_needFrameNumber", false),
    Bool("img_separateAlpha", false),
    Bool("img_noAlpha", false),
    Int("img_dontSaveRgbChannel", 0, kOne, nullptr, "enum=(0:Output All;1:Skip RGB;2:Only RGB)"),
    Bool("img_saveVelocityZeroBase", false),
    Bool("img_apply_cc_channels", false),
    Bool("img_deepFile", false),
    Bool("img_rawFile", false),
    Int("img_rawFileZFB", 1),
    Bool("img_rawFileSaveColorCorrections", false),
    Int("img_clearMode", 0, kOne,
        nullptr,
        "enum=(0:Don't clear;1:Cross;2:Fields;3:Darken;4:Tint blue;5:Clear to black)"),
    Double("anim_start", 0.0),
    Double("anim_end", 1.0),
    Int("anim_frame_padding", 4),
    Bool("anim_renumber_on", false),
    Float("anim_renumber_start", 0.0f),
    Float("anim_renumber_step", 1.0f),
    Float("anim_ren_frame_start", 0.0f),
    Int("frame_start", 0),
    Float("frames_per_second", 1.0f),
    Generic("frames", kListType, kList,
        "List of frames to be rendered. May contain intervals in the form of lists with start and end frame"),
    Float("rgn_left", 0.0f),
    Float("rgn_width", 640.0f),
    Float("rgn_top", 0.0f),
    Float("rgn_height", 480.0f),
    Int("bmp_width", 640),
    Int("bmp_height", 480),
    Int("r_left", 0),
    Int("r_width", 640),
    Int("r_top", 0),
    Int("r_height", 480),
    Bool("frame_stamp_enabled", false),
    String("frame_stamp_text", ""),
    Bool("relements_separateFolders", false),
    Bool("relements_separate_rgba", false),
    String("relements_divider", "."),
    Float("film_offset_x", 0.0f),
    Float("film_offset_y", 0.0f),
};
}
constinit const TypeDesc SettingsOutput{
    "SettingsOutput", 2005052502ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsOutputRows)};

namespace {
// The block brings in the eleven shared rows ahead of the three listed here, fourteen in all. A
// new row must not reuse a name from the block; gamma, for example, is already there, and
// inverse_gamma is a parameter of its own.
constexpr ParamRow kSettingsColorMappingModoRows[] = {
    Block(&kColorMapping),
    Float("multiplier", 1.0f),
    Float("inverse_gamma", 1.0f),
    Float("reinhard_burn_value", 1.0f),
};
}
constinit const TypeDesc SettingsColorMappingModo{
    "SettingsColorMappingModo", 2014062600ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    rowsOf(kSettingsColorMappingModoRows)};

// Takes the shared span directly, since it has no rows to add and needs no Block wrapper.
constinit const TypeDesc SettingsColorMapping{
    "SettingsColorMapping", 2006031300ull, {PluginCategory::Plugin, PluginCategory::SceneSettings},
    kColorMapping};

namespace {
// Sets the registration order, which the header repeats in its declarations. A new type needs a
// definition, an extern line and an entry here; without the entry it still compiles but stays out
// of the exported table.
const TypeDesc *const kTypes[] = {
    &InfoRenderEngine,
    &SettingsZFB,
    &SceneMetadata,
    &SettingsRenderChannels,
    &SettingsTGA,
    &SettingsSGI,
    &SettingsTIFF,
    &SettingsJPEG,
    &SettingsPNG,
    &SettingsZNST,
    &SettingsEXR,
    &OutputDeepWriter,
    &SettingsOutput,
    &SettingsColorMappingModo,
    &SettingsColorMapping,
};
} // namespace

// The array is passed without a count, so adding an entry to kTypes needs no edit on this line.
constinit const TableFile kOutputSettingsTypesFile = tableFile("OutputSettingsTypes", kTypes);

} // namespace StubDesc::Scene
