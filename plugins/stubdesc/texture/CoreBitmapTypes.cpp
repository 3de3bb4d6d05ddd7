/*
 * Describes six colour texture plug-ins, from a plain bitmap lookup to blending, softbox and
 * layering, as constant parameter tables. Some tables begin with blocks shared with other
 * textures, which expand in place, so their records come before the type's own and a change to a
 * block reaches each type that uses it. Others list just their own rows. Each table is tied to a
 * name, a class id and categories, and the resulting descriptions are gathered in registration
 * order for export. The code computes no colours itself.
 */
#include "texture/CoreBitmapTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The defaults are neutral inputs. A tangent space normal is stored as (n + 1) / 2, so 0.5, 0.5, 1
// decodes to 0, 0, 1, the undisturbed surface normal; black there would decode to a normal
// pointing the wrong way. The bump maps default to a constant black, which has no slope and so
// adds no relief. That is why the weights can all start at 1.
constexpr ParamRow kTexBlendBumpNormalRows[] = {
    Texture("normalMap1", {0.5f, 0.5f, 1.0f, 1.0f}, kOne, "First tangent space normal map.",
        "displayName=(Normal map 1)"),
    TextureFloat("normalMapWeight1", 1.0f, kOne, "Weight of first tangent space normal map.",
        "displayName=(Normal map 1 weight)"),
    Texture("normalMap2", {0.5f, 0.5f, 1.0f, 1.0f}, kOne, "Second tangent space normal map.",
        "displayName=(Normal map 2)"),
    TextureFloat("normalMapWeight2", 1.0f, kOne, "Weight of second tangent space normal map.",
        "displayName=(Normal map 2 weight)"),
    Texture("bumpMap1", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "First bump map.",
        "startRollout=(), displayName=(Bump map 1)"),
    TextureFloat("bumpMapWeight1", 1.0f, kOne, "Weight of first bump map.", "displayName=(Bump map 1 weight)"),
    Texture("bumpMap2", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Second bump map.", "displayName=(Bump map 2)"),
    TextureFloat("bumpMapWeight2", 1.0f, kOne, "Weight of second bump map.", "displayName=(Bump map 2 weight)"),
    Bool("sharpen", true, kOne, nullptr, "startRollout=()"),
};
} // namespace
// The category is colour texture, like that of the other types here, even though the inputs hold
// normals and heights.
constinit const TypeDesc TexBlendBumpNormal{
    "TexBlendBumpNormal", 2010022401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexBlendBumpNormalRows)};

namespace {
// With the default amount of 0 the result is color_a. For the default black and white, an amount
// of 0.25 gives 0.75 * 0 + 0.25 * 1 = 0.25, a dark gray. That is the plain linear case; composite
// brings the alpha of color_b into it.
constexpr ParamRow kTexBlendRows[] = {
    Texture("color_a", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The first color to blend"),
    Texture("color_b", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "The second color to blend"),
    TextureFloat("blend_amount", 0.0f, kOne,
        "The linear blending weight: color_a dominates toward 0.0, color_b dominates toward 1.0"),
    Bool("composite", false, kOne,
        "If true, color_b will be composited over color_a with the given weight, taking its alpha into account"),
};
} // namespace
constinit const TypeDesc TexBlend{
    "TexBlend", 2004120201ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexBlendRows)};

namespace {
// The two blocks come first, so their records precede the bitmap parameter. File name, filtering
// and colour space are not here: they belong to the buffer plug-in connected to "bitmap", which
// must list the bitmap category.
constexpr ParamRow kTexBitmapRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingTile),
    Plugin("bitmap", PluginCategory::Bitmap, kOne, "A BitmapBuffer or RawBitmapBuffer providing the pixel values",
        "gpuSupport=(full)"),
};
} // namespace
// This type uses a bitmap but does not list the bitmap category itself, so one TexBitmap cannot
// serve as the buffer of another.
constinit const TypeDesc TexBitmap{
    "TexBitmap", 2004120521ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexBitmapRows)};

namespace {
// The uvwgen row is documented as unused yet is still declared, so a scene that sets it names a
// known parameter. The texture falls back to opaque mid gray.
constexpr ParamRow kTexAColorRows[] = {
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "Unused"),
    Texture("texture", {0.5f, 0.5f, 0.5f, 1.0f}),
};
} // namespace
// This id is larger than 32 bits can hold, so it must stay a 64-bit value wherever it is passed
// on.
constinit const TypeDesc TexAColor{
    "TexAColor", 20051228000ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexAColorRows)};

namespace {
// Base colour and base texture exclude each other: base_tex_on at 0 enables the first, at 1 the
// second. Each vignette (vertical, horizontal, radial, frame) repeats one pattern of switch, flip,
// positions, colours and a gradient plug-in. The position and colour rows carry no guides, so
// unlike the gradient they are not tied to the switch. Positions are generic rows with an explicit
// type number, which the tests expect to be 12. The noise rows depend on frame_on, and
// noise_levels on noise_fractal too. The labels of spots_mode contain parentheses, so a guide
// cannot be cut at the first closing one.
constexpr ParamRow kTexSoftboxRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Color("base_color", {1.0f, 1.0f, 1.0f}, kOne, "Base color", "displayName=(Base Color), enable=(::base_tex_on=0)"),
    Bool("base_tex_on", false, kOne, "Turn on base texture", "displayName=(Use Base Texture)"),
    Texture("base_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Base texture",
        "displayName=(Base Texture), enable=(::base_tex_on=1)"),
    Bool("base_tint_on", false, kOne, "Turn on base tint", "startRollout=(), displayName=(Base Tint On)"),
    Color("base_tint", {1.0f, 1.0f, 1.0f}, kOne, "Base tint color",
        "displayName=(Base Tint Color), enable=(::base_tint_on=1)"),
    Float("base_tint_strength", 0.5f, kOne, "Base tint strength",
        "displayName=(Base Tint Strength), enable=(::base_tint_on=1), minValue=(0.0), maxValue=(1.0)"),
    Float("base_mult", 1.0f, kOne, "Base multiplier", "startRollout=(), displayName=(Base Multiplier)"),
    Float("base_gamma", 1.0f, kOne, "Base gamma", "displayName=(Base Gamma), minValue=(0.0), maxValue=(100.0)"),
    Bool("spots_on", false, kOne, "Turn on hot/dark spots",
        "startRollout=(Hot Spot / Dark Spot), displayName=(Spots On)"),
    Float("spots_mult", 1.0f, kOne, "Spots multiplier",
        "displayName=(Spots Multiplier), enable=(::spots_on=1), minValue=(0.0)"),
    Int("spots_mode", 0, kOne, "Spots mode",
        "enum=(0:Hot Spot (Add);1:Dark Spot (Subtract)), displayName=(Spots Mode), enable=(::spots_on=1)"),
    Bool("spots_tint_on", false, kOne, "Turn on spots tint", "displayName=(Spots Tint On), enable=(::spots_on=1)"),
    Color("spots_tint", {1.0f, 1.0f, 1.0f}, kOne, "Spots tint color",
        "displayName=(Spots Tint Color), enable=(::spots_on=1, ::spots_tint_on=1)"),
    Float("spots_tint_strength", 0.5f, kOne, "Spots tint strength",
        "displayName=(Spots Tint Strength), enable=(::spots_on=1, ::spots_tint_on=1), minValue=(0.0), "
        "maxValue=(1.0)"),
    Float("u_offset", 0.0f, kOne, "Spots u offset",
        "startRollout=(), enable=(::spots_on=1), minValue=(-100.0), maxValue=(100.0)"),
    Float("u_tiling", 1.0f, kOne, "Spots u tiling", "enable=(::spots_on=1,::u_tiling_on=1)"),
    Bool("u_tiling_on", false, kOne, "Turn on spots u tiling", "enable=(::spots_on=1)"),
    Float("v_offset", 0.0f, kOne, "Spots v offset", "enable=(::spots_on=1), minValue=(-100.0), maxValue=(100.0)"),
    Float("v_tiling", 1.0f, kOne, "Spots v tiling", "enable=(::spots_on=1,::v_tiling_on=1)"),
    Bool("v_tiling_on", false, kOne, "Turn on v tiling", "enable=(::spots_on=1)"),
    Float("spots_oradius", 0.5f, kOne, "Fading outer radius",
        "startRollout=(), displayName=(Outer Radius), enable=(::spots_on=1), minValue=(0.0), maxValue=(1.0)"),
    Float("spots_iradius", 0.4f, kOne, "Fading inner radius",
        "displayName=(Inner Radius), enable=(::spots_on=1), minValue=(0.0), maxValue=(1.0)"),
    Float("spots_exp", 1.0f, kOne, "Fading softness",
        "displayName=(Softness), enable=(::spots_on=1), minValue=(0.0), maxValue=(20.0)"),
    Bool("grad_vert_on", false, kOne, "Turn on vertical gradient",
        "startRollout=(Gradients), displayName=(V Vignette On)"),
    Bool("grad_vert_flip", false, kOne, "Flip vertical gradient",
        "displayName=(V Vignette Flip), enable=(::grad_vert_on=1)"),
    Generic("grad_vert_pos", kListType, kOne, "Vertical gradient positions"),
    TextureNoDefault("grad_vert_col", kList, "Vertical gradient colors"),
    Plugin("grad_vert", PluginCategory::ColorGradient, kOne, "The V Vignette gradient.",
        "displayName=(V Vignette Gradient), enable=(::grad_vert_on=1)"),
    Bool("grad_horiz_on", false, kOne, "Turn on horizontal gradient", "startRollout=(), displayName=(U Vignette On)"),
    Bool("grad_horiz_flip", false, kOne, "Flip horizontal gradient",
        "displayName=(U Vignette Flip), enable=(::grad_horiz_on=1)"),
    Generic("grad_horiz_pos", kListType, kOne, "Horizontal gradient positions"),
    TextureNoDefault("grad_horiz_col", kList, "Horizontal gradient colors"),
    Plugin("grad_horiz", PluginCategory::ColorGradient, kOne, "The U Vignette gradient.",
        "displayName=(U Vignette Gradient), enable=(::grad_horiz_on=1)"),
    Bool("grad_rad_on", false, kOne, "Turn on radial gradient", "startRollout=(), displayName=(Radial Vignette On)"),
    Bool("grad_rad_flip", false, kOne, "Flip radial gradient",
        "displayName=(Radial Vignette Flip), enable=(::grad_rad_on=1)"),
    Generic("grad_rad_pos", kListType, kOne, "Radial gradient positions"),
    TextureNoDefault("grad_rad_col", kList, "Radial gradient colors"),
    Plugin("grad_rad", PluginCategory::ColorGradient, kOne, "The Radial Vignette gradient.",
        "displayName=(Radial Vignette Gradient), enable=(::grad_rad_on=1)"),
    Bool("frame_on", false, kOne, "Turn on frame", "startRollout=(), displayName=(Frame Vignette On)"),
    Bool("frame_flip", false, kOne, "Flip frame", "displayName=(Frame Vignette Flip), enable=(::frame_on=1)"),
    Generic("frame_pos", kListType, kOne, "Frame positions"),
    TextureNoDefault("frame_col", kList, "Frame colors"),
    Plugin("grad_frame", PluginCategory::ColorGradient, kOne, "The Frame Vignette gradient.",
        "displayName=(Frame Vignette Gradient), enable=(::frame_on=1)"),
    Bool("frame_tint_on", false, kOne, "Turn on frame tint", "displayName=(Frame Tint On), enable=(::frame_on=1)"),
    Color("frame_tint", {1.0f, 1.0f, 1.0f}, kOne, "Frame tint color",
        "displayName=(Frame Tint Color), enable=(::frame_on=1, ::frame_tint_on=1)"),
    Float("frame_tint_strength", 0.5f, kOne, "Frame tint strength",
        "displayName=(Frame Tint Strength), enable=(::frame_on=1, ::frame_tint_on=1), minValue=(0.0), "
        "maxValue=(1.0)"),
    Float("noise_amount", 0.0f, kOne, "Frame noise amount",
        "startRollout=(), displayName=(Frame Noise Amount), enable=(::frame_on=1), minValue=(0.0), maxValue=(1.0)"),
    Float("noise_size", 1.0f, kOne, "Frame noise size",
        "displayName=(Frame Noise Size), enable=(::frame_on=1), minValue=(0.0001)"),
    Float("noise_phase", 0.0f, kOne, "Frame noise phase",
        "displayName=(Frame Noise Phase), enable=(::frame_on=1), minValue=(-1000.0), maxValue=(1000.0)"),
    Bool("noise_fractal", false, kOne, "Turn on frame fractal noise",
        "displayName=(Fractal Noise), enable=(::frame_on=1)"),
    Int("noise_levels", 3, kOne, "Frame noise levels",
        "displayName=(Fractal Levels), enable=(::frame_on=1, ::noise_fractal=1), minValue=(1), maxValue=(10)"),
};
} // namespace
// Its table uses the plain mapping block, where TexBitmap uses the tiling one; the two blocks are
// separate and should not be swapped.
constinit const TypeDesc TexSoftbox{
    "TexSoftbox", 2011040701ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSoftboxRows)};

namespace {
// Describes a layer stack as parallel lists: entry i of textures, masks, blend_modes and opacities
// belongs to layer i, so inserting a layer means inserting at the same place in each list used.
// The blend mode is a number from 0 to 29, with 1 (average) as the default and 22 for the usual
// "over". The numbers are what a scene stores, so new modes belong at the end; sorting one in
// alphabetically would shift the meaning of those after it. Help text and enum guide both spell
// out the modes and have to agree. The guides claim only partial GPU support for blend_modes,
// against full support for the others.
constexpr ParamRow kTexLayeredNukeRows[] = {
    Block(&kTextureCommon),
    Plugin("textures", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Plugin("masks", PluginCategory::ColorTexture, kList, nullptr, "gpuSupport=(full)"),
    Int("blend_modes", 1, kList,
        "0:atop, 1:average, 2:color-burn, 3:color-dodge, 4:conjoint-over, 5:copy, 6:difference, 7:disjoint-over, "
        "8:divide, 9:exclusion, 10:from, 11:geometric, 12:hard-light, 13:hypot, 14:in, 15:mask, 16:matte, 17:max, "
        "18:min, 19:minus, 20:multiply, 21:out, 22:over, 23:overlay, 24:plus, 25:screen, 26:soft-light, 27:stencil, "
        "28:under, 29:xor",
        "enum=(0:atop; 1:average; 2:color-burn; 3:color-dodge; 4:conjoint-over; 5:copy; 6:difference; "
        "7:disjoint-over; 8:divide; 9:exclusion; 10:from; 11:geometric; 12:hard-light; 13:hypot; 14:in; 15:mask; "
        "16:matte; 17:max; 18:min; 19:minus; 20:multiply; 21:out; 22:over; 23:overlay; 24:plus; 25:screen; "
        "26:soft-light; 27:stencil; 28:under; 29:xor), gpuSupport=(partial)"),
    Float("opacities", 1.0f, kList, "The opacity of each texture", "gpuSupport=(full)"),
};
} // namespace
// The table takes in the common block but no mapping block, so the type has no mapping parameters
// from there; placement is left to the textures in its list.
constinit const TypeDesc TexLayeredNuke{
    "TexLayeredNuke", 2016030116ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexLayeredNukeRows)};

namespace {
// Order is significant: types register from top to bottom and are enumerated in reverse. Append
// new types with that in mind, and declare them in the header too, since a const object without an
// extern declaration stays local to this file.
const TypeDesc *const kTypes[] = {
    &TexBlendBumpNormal,
    &TexBlend,
    &TexBitmap,
    &TexAColor,
    &TexSoftbox,
    &TexLayeredNuke,
};
} // namespace

// The single export that hands the six descriptions to registration, fixed at compile time so that
// it does not depend on the order in which source files are initialized.
constinit const TableFile kCoreBitmapTypesFile = tableFile("CoreBitmapTypes", kTypes);

} // namespace StubDesc::Textures
