/*
 * Describes two bitmap buffer plug-ins, one fed with pixel values and one with a file name, purely
 * as constant data. Each has a table of parameter rows, and a type description joins that table to
 * a name, a class id and the categories the type answers to. The descriptions are then listed in
 * registration order and exported as one table file. Rows are declared in the order written, so
 * moving one changes the declared list. No pixels are read or filtered here; the numbers and texts
 * only tell a host what the parameters are.
 */
#include "texture/BitmapBufferTypes.h"

#include <cstdint>

#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Sixteen rows, one of them the alias, which has to stay directly behind transfer_function. The
// null default of rgb_color_space means "no text" and differs from an empty string. INT32_MIN in
// frame_number marks "not set", so that 0 and negative frames remain usable values. The pixels
// list is packed and reread according to pixels_type: with 32-bit ints a 2 by 2 image takes 4 of
// them as 8-bit RGBA, 16 as float RGBA and 1 as 8-bit gray. Width and height start at 0, so a
// scene has to supply them along with the pixels.
constexpr ParamRow kRawBitmapBufferRows[] = {
    Int("filter_type", 1, kOne,
        "-1 - nearest; 0 - no filtering; 1 - mip-map filtering; 2 - summed area table filtering; 3 - elliptical "
        "filtering; 4 - deprecated, do not use; 5 - sharp mip-map filtering",
        "enum=(-1:Nearest;0:No filtering;1:Mip-map filtering;2:Summed are table filtering;3:Elliptical "
        "filtering;5:Sharp mip-map filtering)"),
    Float("filter_blur", 1.0f),
    Int("transfer_function", 1, kOne, "0 - linear, 1 - gamma corrected, 2 - sRGB, 3 - auto",
        "enum=(0:Linear;1:Gamma corrected;2:sRGB;3:Auto)"),
    Alias("transfer_function", "color_space"),
    String("rgb_color_space", nullptr, kOne,
        "The linear RGB color space of the texture. Default: \"raw\". Texture will be converted from this color "
        "space to the renderer color space. Builtin supported linear color spaces are \"raw\" for no conversion, "
        "\"lin_srgb\" for sRGB, and \"acescg\" for ACEScg. If the OCIO environment variable is set or if the "
        "SettingsUnitsInfo \"ocio_config_file\" parameter is set, the value can be any color space available in "
        "the OCIO config. This conversion is applied after the transfer function. The parameter transfer_function "
        "must be set, or else texture filtering will NOT work correctly."),
    Float("gamma", 1.0f),
    Bool("maya_compatible", false, kOne,
        "If true alpha can be generated from intensity.Maya checks if alpha is 1.0 everywhere, and if so, uses the "
        "intensity for alpha value"),
    Bool("allow_negative_colors", false, kOne, "if false negative colors will be clamped"),
    Int("interpolation", 0, kOne,
        "Interpolation method for the mip-map filtering (0 - bilinear, 1 - bicubic, 2 - biquadratic, 3 - 3dsMax "
        "(interpolation is based on the input bitmap format:for 8-bit files - use bicubic, for floating point or "
        "tiled - use bilinear))",
        "enum=(0:Bilinear;1:Bicubic;2:Biquadratic;3:3dsMax auto)"),
    Int("frame_number", INT32_MIN, kOne,
        "When working with image sequences, this parameter specifies which image out of the sequence should be "
        "used.  If parameter is omitted or defaulted, the frame number depends on the current frame time value."),
    Int("frame_offset", 0, kOne, "Start frame offset for image sequences"),
    Int("pixels", 0, kList,
        "The raw pixel values used in the bitmap. The values should be packed (no padding) and are "
        "reinterpret-cast to the appropriate type according to pixels_type."),
    Int("alpha_pixels", 0, kList,
        "Optional raw alpha values. Alpha=1 is used if this is empty and type is RGB/Gray. Can be set to a list of "
        "one value for constant alpha. Otherwise must match 'pixels' array size"),
    Int("pixels_type", 0, kOne,
        "0: 8-bit RGBA, 1: float RGBA, 2: 8-bit RGBE, 3: 16-bit RGBA, 4: 8-bit RGB, 5: half RGBA, 6: float Gray, 7: "
        "8-bit Gray, 8: half Gray, 9: signed 8-bit Gray, 10: signed 8-bit RGB, 11: signed 8-bit RGBA, 12: signed "
        "16-bit RGBA",
        "enum=(0:8-bit RGBA;1:Float RGBA;2:8-bit RGBE;3:16-bit RGBA;4:8-bit RGB;5:Half-Float RGBA;6:Float "
        "Grayscale;7:8-bit Grayscale;8:Half-Float Grayscale;9:Signed 8-bit Grayscale;10:Signed 8-bit RGB;11:Signed "
        "8-bit RGBA;12:Signed 16-bit RGBA)"),
    Int("width", 0, kOne, "The width of the raw bitmap"),
    Int("height", 0, kOne, "The height of the raw bitmap"),
};
} // namespace
// The second category is what lets this type fill a parameter that asks for a bitmap, such as the
// one of TexBitmap. The object is const, which would normally keep it private to this source file;
// the extern declaration in the included header is what makes it visible elsewhere.
constinit const TypeDesc RawBitmapBuffer{
    "RawBitmapBuffer", 2010101801ull, {PluginCategory::Plugin, PluginCategory::Bitmap}, rowsOf(kRawBitmapBufferRows)};

namespace {
// The first eleven rows, filter_type to frame_offset, repeat those of the raw buffer instead of
// sharing a block, so a change meant for both types has to be made in both tables. From there on
// the source is a file. Its default is an empty string, not null, and the tests tell the two
// apart. Tag case in the name matters: upper-case tile tags count from 1 and lower-case ones from
// 0. In filter_type, value 4 appears in the help text as deprecated but is left out of the enum
// guide, so it is not offered as a choice.
constexpr ParamRow kBitmapBufferRows[] = {
    Int("filter_type", 1, kOne,
        "-1 - nearest; 0 - no filtering; 1 - mip-map filtering; 2 - summed area table filtering; 3 - elliptical "
        "filtering; 4 - deprecated, do not use; 5 - sharp mip-map filtering",
        "enum=(-1:Nearest;0:No filtering;1:Mip-map filtering;2:Summed are table filtering;3:Elliptical "
        "filtering;5:Sharp mip-map filtering)"),
    Float("filter_blur", 1.0f),
    Int("transfer_function", 1, kOne, "0 - linear, 1 - gamma corrected, 2 - sRGB, 3 - auto",
        "enum=(0:Linear;1:Gamma corrected;2:sRGB;3:Auto)"),
    Alias("transfer_function", "color_space"),
    String("rgb_color_space", nullptr, kOne,
        "The linear RGB color space of the texture. Default: \"raw\". Texture will be converted from this color "
        "space to the renderer color space. Builtin supported linear color spaces are \"raw\" for no conversion, "
        "\"lin_srgb\" for sRGB, and \"acescg\" for ACEScg. If the OCIO environment variable is set or if the "
        "SettingsUnitsInfo \"ocio_config_file\" parameter is set, the value can be any color space available in "
        "the OCIO config. This conversion is applied after the transfer function. The parameter transfer_function "
        "must be set, or else texture filtering will NOT work correctly."),
    Float("gamma", 1.0f),
    Bool("maya_compatible", false, kOne,
        "If true alpha can be generated from intensity.Maya checks if alpha is 1.0 everywhere, and if so, uses the "
        "intensity for alpha value"),
    Bool("allow_negative_colors", false, kOne, "if false negative colors will be clamped"),
    Int("interpolation", 0, kOne,
        "Interpolation method for the mip-map filtering (0 - bilinear, 1 - bicubic, 2 - biquadratic, 3 - 3dsMax "
        "(interpolation is based on the input bitmap format:for 8-bit files - use bicubic, for floating point or "
        "tiled - use bilinear))",
        "enum=(0:Bilinear;1:Bicubic;2:Biquadratic;3:3dsMax auto)"),
    Int("frame_number", INT32_MIN, kOne,
        "When working with image sequences, this parameter specifies which image out of the sequence should be "
        "used.  If parameter is omitted or defaulted, the frame number depends on the current frame time value."),
    Int("frame_offset", 0, kOne, "Start frame offset for image sequences"),
    String("file", "", kOne,
        "The file name; can contain <UDIM> or <UVTILE> tags for Mari or Mudbox tiles respectively,or $nU and $nV "
        "for explicit tiles; lower-case tags consider the tiles as starting from 0 whereas upper-case tags start "
        "from 1",
        "fileAsset=(exr;png;bmp;tga;hdr;jpg;jpeg;pic;tif;tiff;psd;znimg;sgi;rgb;rgba)"),
    Bool("load_file", true, kOne, "if set to false, the file would not be loaded"),
    Bool("frame_sequence", false, kOne,
        "True if there are multiple files for animation with frame number in their names. Enables replacing "
        "\"<frameNum>\" in the given 'file' string with current frame number."),
    Bool("use_data_window", true, kOne,
        "true to use the data window information in e.g. OpenEXR files; otherwise false"),
    Int("psd_group_name", 0, kList, "Legacy parameter for PSD files. Contains a text string encoded as an int array"),
    Int("psd_alpha_name", 0, kList, "Legacy parameter for PSD files. Contains a text string encoded as an int array"),
    Int("ifl_start_frame", 0, kOne, "Image file list first frame number"),
    Float("ifl_playback_rate", 1.0f, kOne, "Image file list frame rate multiplier"),
    Int("ifl_end_condition", 0, kOne, "Image file list (IFL) end condition: 0 - Loop; 1 - Ping Pong; 2 - Hold;",
        "enum=(0:Loop;1:Ping Pong;2:Hold)"),
};
} // namespace
// Lists the same two categories as the raw buffer, so either can be connected where a bitmap is
// wanted; name, class id and rows tell them apart. constinit makes the compiler reject any
// initializer that would have to run at start-up.
constinit const TypeDesc BitmapBuffer{
    "BitmapBuffer", 2004120511ull, {PluginCategory::Plugin, PluginCategory::Bitmap}, rowsOf(kBitmapBufferRows)};

namespace {
// Registration follows this order, and enumeration runs newest first, so BitmapBuffer is met
// before RawBitmapBuffer. The tests check that, and swapping the entries would break them.
const TypeDesc *const kTypes[] = {
    &RawBitmapBuffer,
    &BitmapBuffer,
};
} // namespace

// The one object through which registration reaches both types. It is a constant like the
// descriptions it refers to, so static objects in other source files can use it without depending
// on initialization order.
constinit const TableFile kBitmapBufferTypesFile = tableFile("BitmapBufferTypes", kTypes);

} // namespace StubDesc::Textures
