/*
 * Builds the parameter rows that many textures share, so that a texture's own table can pull them
 * in by address instead of repeating them. Private row arrays are wrapped into spans: one for the
 * common colour and alpha rows, and three mapping variants that differ in what stands between the
 * UVW generator and the placement rows. The data is constant-initialised, so other sources may
 * refer to the spans with no concern for start-up order.
 */
#include "texture/TextureBlocks.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The first row opens the Common rollout and the last one ends it; the rows between belong to it
// by position, so new rows go between those two. The defaults are neutral: a colour of 0.4 times
// 1.0 plus 0.0 stays 0.4. invert_alpha defaults to true but is enabled just when invert is 1.
constexpr ParamRow kTextureCommonRows[] = {
    Int("compatibility_with", 0, kOne,
        "This is used to differentiate between textures exported from different applications. The value means : 0 - "
        "3ds Max (this is also the default), 1 - Maya, ...",
        "enum=(0:Max;1:Maya); startRollout=(Common), gpuSupport=(full)"),
    Int("alpha_from_intensity", 0, kOne,
        "If 2 - the alpha is forced to 1.0f; 1 - the resulting alpha is the color intensity (if compatibility_with "
        "is 0) or the color luminance (if compatibility_with is 1); 0 - the alpha is taken from the bitmap alpha",
        "enum=(0:Bitmap alpha;1:Color intensity/luminance;2:Force opaque), gpuSupport=(full)"),
    Bool("invert", false, kOne, "If true, the resulting texture color will be inverted (complementary)",
        "gpuSupport=(full)"),
    Bool("invert_alpha", true, kOne,
        "If true and invert is on, the resulting texture alpha will be inverted too. If false, just the color will "
        "be inverted",
        "enable=(::invert=1), gpuSupport=(none)"),
    Texture("color_mult", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "A multiplier for the texture color", "gpuSupport=(full)"),
    Texture("color_offset", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "An additional offset for the texture color",
        "gpuSupport=(full)"),
    TextureFloat("alpha_mult", 1.0f, kOne, "A multiplier for the texture alpha", "gpuSupport=(full)"),
    TextureFloat("alpha_offset", 0.0f, kOne, "An additional offset for the texture alpha", "gpuSupport=(full)"),
    Texture("nouvw_color", {0.5f, 0.5f, 0.5f, 1.0f}, kOne, "The color when there are no valid uvw coordinates",
        "displayName=(No UVs Color), gpuSupport=(partial)"),
    OutputTexture("color", "The resulting color", "gpuSupport=(none)"),
    OutputTexture("out_transparency", "The resulting transparency", "gpuSupport=(none)"),
    OutputTextureFloat("out_alpha", "The resulting alpha", "gpuSupport=(none)"),
    OutputTextureFloat("out_intensity", "The resulting intensity", "startRollout=(<EndRollout>), gpuSupport=(none)"),
};
} // namespace
// Defined outside the unnamed namespace because the header exports it. constinit rejects the build
// if a row ever needs run-time initialisation.
constinit const RowSpan kTextureCommon = rowsOf(kTextureCommonRows);

namespace {
// What every mapped texture has after its uvw generator (and the row that
// follows it in some): placement of the valid sector and UV noise.
constexpr ParamRow kPlacementRows[] = {
    Int("placement_type", 0, kOne,
        "The way the valid portion of the texture is applied: 0 - the whole texture is valid, 1 - crop, 2 -place",
        "enum=(0:Whole texture is valid;1:Crop;2:Place), gpuSupport=(partial)"),
    Float("u", 0.0f, kOne, "U coordinate of the valid texture sector",
        "enable=(::placement_type=1; ::placement_type=2), gpuSupport=(partial)"),
    Float("v", 0.0f, kOne, "V coordinate of the valid texture sector",
        "enable=(::placement_type=1; ::placement_type=2), gpuSupport=(partial)"),
    Float("w", 1.0f, kOne, "Width of the valid texture sector",
        "enable=(::placement_type=1; ::placement_type=2), gpuSupport=(partial)"),
    Float("h", 1.0f, kOne, "Height of the valid texture sector",
        "enable=(::placement_type=1; ::placement_type=2), gpuSupport=(partial)"),
    Float("jitter", 0.0f, kOne, "Amount of random placement variation",
        "enable=(::placement_type=2), gpuSupport=(none)"),
    Bool("tile_u", false, kOne, "If true there is horizontal tiling",
        "enable=(::placement_type=2), gpuSupport=(partial)"),
    Bool("tile_v", false, kOne, "If true there is vertical tiling",
        "enable=(::placement_type=2), gpuSupport=(partial)"),
    Bool("uv_noise_on", false, kOne, "If true the noise is enabled.", "displayName=(UV noise on), gpuSupport=(none)"),
    Bool("uv_noise_animate", false, kOne,
        "If true the noise is animated. Use \"UV noise phase\" to animate the noise.",
        "enable=(::uv_noise_on=1), displayName=(Animate UV noise), gpuSupport=(none)"),
    Float("uv_noise_amount", 1.0f, kOne, "UV noise amount",
        "enable=(::uv_noise_on=1), displayName=(UV noise amount), gpuSupport=(none)"),
    Float("uv_noise_levels", 1.0f, kOne, "UV noise iterations",
        "enable=(::uv_noise_on=1), displayName=(UV noise levels), gpuSupport=(none)"),
    Float("uv_noise_size", 1.0f, kOne, "UV noise size",
        "enable=(::uv_noise_on=1), displayName=(UV noise size), gpuSupport=(none)"),
    Float("un_noise_phase", 0.0f, kOne, "UV noise phase",
        "enable=(::uv_noise_on=1, ::uv_noise_animate=1), displayName=(UV noise phase); "
        "startRollout=(<EndRollout>), gpuSupport=(none)"),
};
// Needs static storage, since the mapping arrays below store its address in a Block row. It holds
// 14 rows.
constexpr RowSpan kPlacement = rowsOf(kPlacementRows);

// One constant serves the three arrays below, so their generator rows cannot drift apart. It opens
// the Mapped rollout that the UV noise phase row ends, hence generator first and placement block
// last.
constexpr ParamRow kUvwGenerator = Plugin("uvwgen", PluginCategory::UvwGenerator, kOne,
                                          "The uvw generator for the texture", "startRollout=(Mapped), gpuSupport=(full)");

// The generator plus the 14 placement rows gives 15 once the block is expanded.
constexpr ParamRow kTextureMappingRows[] = {kUvwGenerator, Block(&kPlacement)};
// wrap stands before the block so that it falls inside the Mapped rollout; after it, the rollout
// would already have ended.
constexpr ParamRow kTextureMappingWrapRows[] = {
    kUvwGenerator,
    Bool("wrap", true, kOne, "If true UVWs outside [-1;1] will wrap back to the valid range.",
        "gpuSupport=(partial)"),
    Block(&kPlacement),
};
// The values 0 to 4 are spelled out in both the help text and the enum attribute, so change the
// two together. tile is separate from tile_u and tile_v, which are enabled just for placement_type
// 2.
constexpr ParamRow kTextureMappingTileRows[] = {
    kUvwGenerator,
    Int("tile", 1, kOne,
        "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V; 4: tile in UV, but not filter tiling;",
        "enum=(0:No tiling;1:Tile in UV;2:Tile in U;3:Tile in V;4:Tile in UV, but no filter tiling), "
        "gpuSupport=(partial)"),
    Block(&kPlacement),
};
} // namespace
constinit const RowSpan kTextureMapping = rowsOf(kTextureMappingRows);
constinit const RowSpan kTextureMappingWrap = rowsOf(kTextureMappingWrapRows);
constinit const RowSpan kTextureMappingTile = rowsOf(kTextureMappingTileRows);

} // namespace StubDesc::Textures
