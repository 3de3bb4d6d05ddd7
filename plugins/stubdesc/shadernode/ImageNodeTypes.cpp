/*
 * Builds constant descriptions of the nodes that read image files, together with the ramp nodes
 * and a signature node. Parameter tables come first, then the descriptions that point to them,
 * then an array of their addresses and the table object made from it. Tables are written per
 * default shape instead of per type, so a vector type borrows the table of the colour type with
 * the same defaults. The image, tiled-image and triplanar tables also share one nested block of
 * raw bitmap rows. That block has to be defined before them, as the descriptions have to be before
 * the array.
 */
#include "shadernode/ImageNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
// The raw bitmap held in memory, last in every image node.
constexpr ParamRow kRawImageRows[] = {
    Int("raw_width", 0, kOne, "Refer to RawBitmapBuffer::width"),
    Int("raw_height", 0, kOne, "Refer to RawBitmapBuffer::height"),
    Float("raw_transfer_function", 0.0f, kOne, "Refer to RawBitmapBuffer::transfer_function"),
    Float("raw_gamma", 1.0f, kOne, "Refer to RawBitmapBuffer::gamma"),
    Int("raw_pixels_type", 0, kOne, "Refer to RawBitmapBuffer::pixels_type"),
    Int("raw_pixels", 0, kList, "Refer to RawBitmapBuffer::pixels"),
    Int("raw_alpha_pixels", 0, kList, "Refer to RawBitmapBuffer::alpha_pixels"),
};
// Block takes a pointer, so the rows need this named object: nine tables end with its address. It
// has static storage, which makes the address a constant expression, as the constexpr tables
// require. One entry there stands for the seven rows above, and a row added above reaches all nine
// tables.
constexpr RowSpan kRawImageBlock = rowsOf(kRawImageRows);

// Ten parameters of its own, then the raw block. The texcoord row is declared without a default,
// unlike default_, which falls back to 0. The float, color3 and color4 versions differ only in the
// default_ row, so a change to any other row has to be made in all three.
constexpr ParamRow kImageFloatRows[] = {
    String("file", ""),
    String("layer", ""),
    TextureFloat("default_", 0.0f),
    TextureNoDefault("texcoord"),
    String("uaddressmode", "periodic"),
    String("vaddressmode", "periodic"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Used by color3, vector2 and vector3. The default_ row holds four components whatever the type,
// here zeros with 1 in the fourth.
constexpr ParamRow kImageColor3Rows[] = {
    String("file", ""),
    String("layer", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureNoDefault("texcoord"),
    String("uaddressmode", "periodic"),
    String("vaddressmode", "periodic"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Used by color4 and vector4, where the fourth component of default_ is 0 instead of 1.
constexpr ParamRow kImageColor4Rows[] = {
    String("file", ""),
    String("layer", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureNoDefault("texcoord"),
    String("uaddressmode", "periodic"),
    String("vaddressmode", "periodic"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Unlike the plain image tables, this one has no layer and no address modes; tiling, offset and
// two real-world sizes take their place. Both sizes default to the same 1 by 1, and tiling is 1
// with offset 0, so the defaults ask for no rescaling or shift. The two-component values are
// padded with 0 and 1.
constexpr ParamRow kTiledimageFloatRows[] = {
    String("file", ""),
    TextureFloat("default_", 0.0f),
    TextureNoDefault("texcoord"),
    Texture("uvtiling", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("uvoffset", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("realworldimagesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("realworldtilesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Repeats the float version except for default_, which is a four-component texture row. Serves
// color3, vector2 and vector3.
constexpr ParamRow kTiledimageColor3Rows[] = {
    String("file", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureNoDefault("texcoord"),
    Texture("uvtiling", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("uvoffset", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("realworldimagesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("realworldtilesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Serves color4 and vector4. Only the fourth component of default_, 0 here, sets it apart from the
// color3 version.
constexpr ParamRow kTiledimageColor4Rows[] = {
    String("file", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureNoDefault("texcoord"),
    Texture("uvtiling", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("uvoffset", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("realworldimagesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    Texture("realworldtilesize", {1.0f, 1.0f, 0.0f, 1.0f}),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// One file and one layer for each of the x, y and z axes, but a single default_, filter type and
// set of frame parameters for all three. Position and normal replace texcoord, and neither is
// given a default. The raw block appears once, not once per axis.
constexpr ParamRow kTriplanarprojectionFloatRows[] = {
    String("filex", ""),
    String("filey", ""),
    String("filez", ""),
    String("layerx", ""),
    String("layery", ""),
    String("layerz", ""),
    TextureFloat("default_", 0.0f),
    TextureNoDefault("position"),
    TextureNoDefault("normal"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Serves color3, vector2 and vector3; default_ is the only row that differs from the float
// version.
constexpr ParamRow kTriplanarprojectionColor3Rows[] = {
    String("filex", ""),
    String("filey", ""),
    String("filez", ""),
    String("layerx", ""),
    String("layery", ""),
    String("layerz", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureNoDefault("position"),
    TextureNoDefault("normal"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Serves color4 and vector4, with 0 as the fourth component of default_.
constexpr ParamRow kTriplanarprojectionColor4Rows[] = {
    String("filex", ""),
    String("filey", ""),
    String("filez", ""),
    String("layerx", ""),
    String("layery", ""),
    String("layerz", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureNoDefault("position"),
    TextureNoDefault("normal"),
    String("filtertype", "linear"),
    String("framerange", ""),
    Int("frameoffset", 0),
    String("frameendaction", "constant"),
    Block(&kRawImageBlock),
};
// Seven inputs followed by six outputs, since one node offers the texture as single channels and
// as combined values. A scale of 1 and a bias of 0 in all four components leave a sampled value
// unchanged. The rows use the USD names st, wrapS and wrapT where the image tables have texcoord
// and address modes, and there is no raw block.
constexpr ParamRow kUsdUVTextureRows[] = {
    String("file", ""),
    TextureNoDefault("st"),
    String("wrapS", "periodic"),
    String("wrapT", "periodic"),
    Texture("fallback", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("scale", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("bias", {0.0f, 0.0f, 0.0f, 0.0f}),
    OutputTextureFloat("r"),
    OutputTextureFloat("g"),
    OutputTextureFloat("b"),
    OutputTextureFloat("a"),
    OutputTexture("rgb"),
    OutputTexture("rgba"),
};
// Same inputs as the table above, but the outputs stop at rgb: there is no rgba row. Because the
// rest is a copy, a change to a shared row has to be made in both tables.
constexpr ParamRow kUsdUVTexture23Rows[] = {
    String("file", ""),
    TextureNoDefault("st"),
    String("wrapS", "periodic"),
    String("wrapT", "periodic"),
    Texture("fallback", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("scale", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("bias", {0.0f, 0.0f, 0.0f, 0.0f}),
    OutputTextureFloat("r"),
    OutputTextureFloat("g"),
    OutputTextureFloat("b"),
    OutputTextureFloat("a"),
    OutputTexture("rgb"),
};
// Always lists ten value slots, value0 to value9, each 0 by default. The num row is a float
// texture and not an Int, and ramp has no default. The huniformramp and huniformcubic float types
// both use this table, so their parameters can't drift apart.
constexpr ParamRow kHuniformrampFloatRows[] = {
    TextureFloat("num", 0.0f),
    TextureFloatNoDefault("ramp"),
    TextureFloat("value0", 0.0f),
    TextureFloat("value1", 0.0f),
    TextureFloat("value2", 0.0f),
    TextureFloat("value3", 0.0f),
    TextureFloat("value4", 0.0f),
    TextureFloat("value5", 0.0f),
    TextureFloat("value6", 0.0f),
    TextureFloat("value7", 0.0f),
    TextureFloat("value8", 0.0f),
    TextureFloat("value9", 0.0f),
};
// The num and ramp rows stay single floats; only the ten values become four-component. Their
// fourth component is 0, unlike the color3 image tables, which use 1. Shared by the ramp and cubic
// color3 types.
constexpr ParamRow kHuniformrampColor3Rows[] = {
    TextureFloat("num", 0.0f),
    TextureFloatNoDefault("ramp"),
    Texture("value0", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value2", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value3", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value4", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value5", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value6", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value7", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value8", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("value9", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// Has the same shape as the float ramp table, but its ten slots are named key0 to key9, so it
// needs a table of its own.
constexpr ParamRow kHinvlinearFloatRows[] = {
    TextureFloat("num", 0.0f),
    TextureFloatNoDefault("ramp"),
    TextureFloat("key0", 0.0f),
    TextureFloat("key1", 0.0f),
    TextureFloat("key2", 0.0f),
    TextureFloat("key3", 0.0f),
    TextureFloat("key4", 0.0f),
    TextureFloat("key5", 0.0f),
    TextureFloat("key6", 0.0f),
    TextureFloat("key7", 0.0f),
    TextureFloat("key8", 0.0f),
    TextureFloat("key9", 0.0f),
};
// The only table here with a Plugin row: its input is another plugin of category Plugin, not a
// texture value. The signature defaults to 2, not 0.
constexpr ParamRow kTexMtlxSignatureRows[] = {
    Plugin("input", PluginCategory::Plugin),
    Int("signature", 2),
};
} // namespace

// Category sets are chosen per type and not by table. The image, tiled-image, triplanar and USD
// types all use Texture, whatever value their name ends in.
constinit const TypeDesc ND_image_float =
    describe("ND_image_float", 0xEC5243CBull, CategorySet::Texture, rowsOf(kImageFloatRows));
constinit const TypeDesc ND_image_color3 =
    describe("ND_image_color3", 0xE9B07F0Cull, CategorySet::Texture, rowsOf(kImageColor3Rows));
constinit const TypeDesc ND_image_color4 =
    describe("ND_image_color4", 0xCB43ECC2ull, CategorySet::Texture, rowsOf(kImageColor4Rows));
// Borrows the color3 rows, as vector3 does below, so a default edited for the colour type changes
// the vector types too.
constinit const TypeDesc ND_image_vector2 =
    describe("ND_image_vector2", 0x36F344ECull, CategorySet::Texture, rowsOf(kImageColor3Rows));
constinit const TypeDesc ND_image_vector3 =
    describe("ND_image_vector3", 0xA6528D17ull, CategorySet::Texture, rowsOf(kImageColor3Rows));
constinit const TypeDesc ND_image_vector4 =
    describe("ND_image_vector4", 0x130FE70Aull, CategorySet::Texture, rowsOf(kImageColor4Rows));
constinit const TypeDesc ND_tiledimage_float =
    describe("ND_tiledimage_float", 0x6FBFA605ull, CategorySet::Texture, rowsOf(kTiledimageFloatRows));
constinit const TypeDesc ND_tiledimage_color3 =
    describe("ND_tiledimage_color3", 0x35BBD193ull, CategorySet::Texture, rowsOf(kTiledimageColor3Rows));
constinit const TypeDesc ND_tiledimage_color4 =
    describe("ND_tiledimage_color4", 0xE8649DAEull, CategorySet::Texture, rowsOf(kTiledimageColor4Rows));
constinit const TypeDesc ND_tiledimage_vector2 =
    describe("ND_tiledimage_vector2", 0x0CC7CF83ull, CategorySet::Texture, rowsOf(kTiledimageColor3Rows));
constinit const TypeDesc ND_tiledimage_vector3 =
    describe("ND_tiledimage_vector3", 0x61970E81ull, CategorySet::Texture, rowsOf(kTiledimageColor3Rows));
constinit const TypeDesc ND_tiledimage_vector4 =
    describe("ND_tiledimage_vector4", 0x17FEF2BEull, CategorySet::Texture, rowsOf(kTiledimageColor4Rows));
constinit const TypeDesc ND_triplanarprojection_float =
    describe("ND_triplanarprojection_float", 0xD2DEAFF0ull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionFloatRows));
constinit const TypeDesc ND_triplanarprojection_color3 =
    describe("ND_triplanarprojection_color3", 0x8CEB4C3Bull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionColor3Rows));
constinit const TypeDesc ND_triplanarprojection_color4 =
    describe("ND_triplanarprojection_color4", 0xE8F1974Dull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionColor4Rows));
constinit const TypeDesc ND_triplanarprojection_vector2 =
    describe("ND_triplanarprojection_vector2", 0x1C283E38ull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionColor3Rows));
constinit const TypeDesc ND_triplanarprojection_vector3 =
    describe("ND_triplanarprojection_vector3", 0xCEA60532ull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionColor3Rows));
constinit const TypeDesc ND_triplanarprojection_vector4 =
    describe("ND_triplanarprojection_vector4", 0x82928AD6ull, CategorySet::Texture,
             rowsOf(kTriplanarprojectionColor4Rows));
constinit const TypeDesc ND_UsdUVTexture =
    describe("ND_UsdUVTexture", 0x3CA1DA5Full, CategorySet::Texture, rowsOf(kUsdUVTextureRows));
constinit const TypeDesc ND_UsdUVTexture_23 =
    describe("ND_UsdUVTexture_23", 0xA344FA13ull, CategorySet::Texture, rowsOf(kUsdUVTexture23Rows));
// From here on the category set follows the result: Float for the float types and Color for the
// color3 types and the signature node, instead of Texture.
constinit const TypeDesc ND_huniformramp_float =
    describe("ND_huniformramp_float", 0x37F2D6E1ull, CategorySet::Float, rowsOf(kHuniformrampFloatRows));
constinit const TypeDesc ND_huniformramp_color3 =
    describe("ND_huniformramp_color3", 0x2F3418DCull, CategorySet::Color, rowsOf(kHuniformrampColor3Rows));
// Same rows and category as huniformramp_float; the name and the id are all that tell the two
// descriptions apart.
constinit const TypeDesc ND_huniformcubic_float =
    describe("ND_huniformcubic_float", 0x411B988Bull, CategorySet::Float, rowsOf(kHuniformrampFloatRows));
constinit const TypeDesc ND_huniformcubic_color3 =
    describe("ND_huniformcubic_color3", 0x29D122FFull, CategorySet::Color, rowsOf(kHuniformrampColor3Rows));
constinit const TypeDesc ND_hinvlinear_float =
    describe("ND_hinvlinear_float", 0x163453B3ull, CategorySet::Float, rowsOf(kHinvlinearFloatRows));
constinit const TypeDesc TexMtlxSignature =
    describe("TexMtlxSignature", 0x9F9F9E18ull, CategorySet::Color, rowsOf(kTexMtlxSignatureRows));

namespace {
// The order matches the header, and the header documents it as the registration order, so a new
// type should go in the same place in both. An entry missing here leaves the type out of the table
// object without a compile error.
const TypeDesc *const kTypes[] = {
    &ND_image_float,
    &ND_image_color3,
    &ND_image_color4,
    &ND_image_vector2,
    &ND_image_vector3,
    &ND_image_vector4,
    &ND_tiledimage_float,
    &ND_tiledimage_color3,
    &ND_tiledimage_color4,
    &ND_tiledimage_vector2,
    &ND_tiledimage_vector3,
    &ND_tiledimage_vector4,
    &ND_triplanarprojection_float,
    &ND_triplanarprojection_color3,
    &ND_triplanarprojection_color4,
    &ND_triplanarprojection_vector2,
    &ND_triplanarprojection_vector3,
    &ND_triplanarprojection_vector4,
    &ND_UsdUVTexture,
    &ND_UsdUVTexture_23,
    &ND_huniformramp_float,
    &ND_huniformramp_color3,
    &ND_huniformcubic_float,
    &ND_huniformcubic_color3,
    &ND_hinvlinear_float,
    &TexMtlxSignature,
};
} // namespace

// Takes the array itself, so the number of types need not be written by hand.
constinit const TableFile kImageNodeTypesFile = tableFile("ImageNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
