/*
 * Describes the parameters of five textures as constant tables; no texture is evaluated here. Each
 * type takes the same path: an array of rows starts with the two shared blocks, adds its own rows,
 * and is wrapped into a TypeDesc whose address goes into the list behind kVarnelTypesFile. The
 * data is constant-initialised, so start-up order does not matter. Attribute strings refer to
 * parameters by name, as in "::use_dist=1", and the compiler does not check them: renaming a row
 * means searching the strings of the same array for its old name.
 */
#include "texture/VarnelTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Colours and their maps are linked both ways: noise_color1 names noise_map1 in overridenBy, and
// noise_map1 names noise_color1 in overrides, so rename such a pair together. Setting grain_lock
// to 1 disables both noise_color3 and noise_map3; it defaults to false, so both start enabled. The
// numeric settings have texture partners further down, such as wood_size and tex_size, but those
// carry no override attribute. A startRollout attribute opens a group that the rows after it join
// by position, so moving a row can put it in another group: trunk_freq belongs to Trunk wobble
// just because it follows trunk_str.
constexpr ParamRow kTexVarnelWoodRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("cam_space", false, kOne, "Calculations in camera space"),
    Color("noise_color1", {0.0f, 0.0f, 0.0f}, kOne, "noise color 1",
        "displayName=(Color 1), overridenBy=(noise_map1), gpuSupport=(full)"),
    Color("noise_color2", {0.0f, 0.0f, 0.0f}, kOne, "noise color 2",
        "displayName=(Color 2), overridenBy=(noise_map2), gpuSupport=(full)"),
    Color("noise_color3", {0.0f, 0.0f, 0.0f}, kOne, "noise color 3",
        "displayName=(Grain Color), enable=(::grain_lock=0), overridenBy=(noise_map3), gpuSupport=(full)"),
    TextureNoDefault("noise_map1", kOne, "noise map 1",
        "displayName=(Color 1 (map)), overrides=(noise_color1), gpuSupport=(full)"),
    TextureNoDefault("noise_map2", kOne, "noise map 2",
        "displayName=(Color 2 (map)), overrides=(noise_color2), gpuSupport=(full)"),
    Bool("grain_lock", false, kOne, "grain lock", "displayName=(Grain Color same as Color 2), gpuSupport=(full)"),
    TextureNoDefault("noise_map3", kOne, "noise map 3",
        "displayName=(Grain Color (map)), enable=(::grain_lock=0), overrides=(noise_color3), gpuSupport=(full)"),
    Float("rand_seed", 12.345f, kOne, "random seed",
        "startRollout=(General), displayName=(Seed), minValue=(0.0), gpuSupport=(full)"),
    Int("wood_type", 0, kOne, "0:Radial wood, 1:Perlin wood, 2:Simplex wood, 3:Linear wood",
        "enum=(0:Radial wood; 1:Perlin wood; 2:Simplex wood; 3:Linear wood), displayName=(Wood type), "
        "gpuSupport=(full)"),
    Float("wood_size", 3.0f, kOne, "wood size", "displayName=(Size), minValue=(0.0), gpuSupport=(full)"),
    Float("low_tresh", 0.3f, kOne, "low treshold",
        "displayName=(Low), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Float("high_tresh", 1.0f, kOne, "high treshold",
        "displayName=(High), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Float("wood_skew", 0.75f, kOne, "wood skew",
        "displayName=(Skew), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Float("width_var", 0.5f, kOne, "width variation",
        "displayName=(Width Variation), minValue=(0.0), gpuSupport=(full)"),
    Float("gain_var", 0.75f, kOne, "gain variation",
        "displayName=(Gain Variation), minValue=(0.0), maxValue=(1.0), gpuSupport=(full)"),
    Float("trunk_str", 1.0f, kOne, "trunk strength",
        "startRollout=(Trunk wobble), displayName=(Strength), minValue=(0.0), gpuSupport=(full)"),
    Float("trunk_freq", 0.04f, kOne, "trunk frequency",
        "displayName=(Frequency), minValue=(0.001), gpuSupport=(full)"),
    Float("radial_str", 0.25f, kOne, "radial strength",
        "startRollout=(Radial noise), displayName=(Strength), minValue=(0.0), gpuSupport=(full)"),
    Float("radial_freq", 0.1f, kOne, "radial frequency",
        "displayName=(Frequency), minValue = (0.001), gpuSupport=(full)"),
    Float("radial_z", 0.01f, kOne, "radial Z frequency",
        "displayName=(Z Frequency), minValue = (0.0), gpuSupport=(full)"),
    Float("angle_str", 0.1f, kOne, "angle strength",
        "startRollout=(Angular noise), displayName=(Strength), minValue=(0.0), gpuSupport=(full)"),
    Float("angle_freq", 1.0f, kOne, "angle frequency",
        "displayName=(Frequency), minValue=(0.001), gpuSupport=(full)"),
    Float("angle_rad", 15.0f, kOne, "angle radius", "displayName=(Radius), minValue=(0.001), gpuSupport=(full)"),
    Float("grain_str", 0.2f, kOne, "grain strength",
        "startRollout=(Grain), displayName=(Amount), minValue=(0.0), gpuSupport=(full)"),
    Float("grain_freq", 5.0f, kOne, "grain frequency",
        "displayName=(Frequency), minValue=(0.001), gpuSupport=(full)"),
    Bool("use_dist", false, kOne, "use distortion",
        "startRollout=(Distortion), displayName=(Use distortion), gpuSupport=(none)"),
    Float("dist_str", 0.1f, kOne, "distortion strength",
        "displayName=(Strength), enable=(::use_dist=1), minValue=(0.0), maxValue=(1000.0), gpuSupport=(none)"),
    TextureNoDefault("dist_map", kOne, "distortion map - works similarly to a bump map, solid colors have no effect",
        "displayName=(Distortion (map)), enable=(::use_dist=1), attributes=(textureSlot), gpuSupport=(none)"),
    TextureNoDefault("dist_map2", kOne, "texture for distortion strength",
        "displayName=(Distortion Strength (map)), enable=(::use_dist=1), attributes=(textureSlot), "
        "gpuSupport=(none)"),
    Int("samples", 4, kOne, "samples",
        "startRollout=(Super Sampling), displayName=(Samples), minValue=(1), gpuSupport=(none)"),
    TextureNoDefault("tex_size", kOne, "texture for the size",
        "startRollout=(Map parameters), displayName=(Size (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_low", kOne, "texture for low treshhold",
        "displayName=(Threshold low (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_high", kOne, "texture for high greshhold",
        "displayName=(Threshold high (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_skew", kOne, "texture for skew",
        "displayName=(Skew (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_width_var", kOne, "texture for width variation",
        "displayName=(Width variation (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_gain_var", kOne, "texture for gain variation",
        "displayName=(Gain variation (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_trunk_str", kOne, "texture for trunk strength",
        "displayName=(Trunk strength (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_trunk_freq", kOne, "texture for trunk frequency",
        "displayName=(Trunk frequency (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_radial_str", kOne, "texture for radial strength",
        "displayName=(Radial strength (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_radial_freq", kOne, "texture for radial frequency",
        "displayName=(Radial frequency (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_z_str", kOne, "texture for radial z strength",
        "displayName=(Radial Z frequency (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_ang_str", kOne, "texture for angular strength",
        "displayName=(Angular strength (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_ang_freq", kOne, "texture for angular frequency",
        "displayName=(Angular frequency (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_ang_rad", kOne, "texture for angular radius",
        "displayName=(Angular radius (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_grain_str", kOne, "texture for grain strength",
        "displayName=(Grain strength (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_grain_freq", kOne, "texture for grain frequency",
        "displayName=(Grain frequency (map)), attributes=(textureSlot), gpuSupport=(full)"),
    Bool("use_curve_input", false, kOne, "Whether to use a bezier curve", "gpuSupport=(full)"),
    OutputTextureFloat("curve_output", "Calculated blend amount to be tranformed by the bezier curve",
        "gpuSupport=(full)"),
    TextureFloat("curve_input", 0.5f, kOne, "If curve is used the output value will be taken from this texture",
        "gpuSupport=(full)"),
};
} // namespace
// Expands to 78 rows: 13 common, 15 mapping and 50 of its own. The two shared blocks are held by
// address because their spans are defined in another source: their values cannot be read in a
// constant expression here, but their addresses can. That is what lets the row array be constexpr
// and this object constinit. The row array stays in the unnamed namespace, while the description
// is defined outside it so that other sources can link to it. The number after the name differs
// from those of the other four types in this table.
constinit const TypeDesc TexVarnelWood{
    "TexVarnelWood", 201110011ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVarnelWoodRows)};

namespace {
// tile_style 1 (Herringbone) disables tile_height and both tile variation rows through "!=1",
// while tile_width and the edge rows stay enabled. Renumbering the styles would therefore also
// change which rows are disabled. lock_edge defaults to true, so noise_color3 and noise_map3 start
// disabled, the reverse of grain_lock in the wood texture. In pattern, a slash separates the
// courses, and each lists offset, height and then widths: the default "0,1,1/.5,.5,1" gives a
// first course with offset 0, height 1 and width 1, and a second with offset .5, height .5 and
// width 1.
constexpr ParamRow kTexVarnelTileRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("cam_space", false, kOne, "Calculations in camera space"),
    Color("noise_color1", {0.0f, 0.0f, 0.0f}, kOne, "noise color 1", "overridenBy=(noise_map1), gpuSupport=(full)"),
    Color("noise_color2", {0.0f, 0.0f, 0.0f}, kOne, "noise color 2", "overridenBy=(noise_map2), gpuSupport=(full)"),
    Color("noise_color3", {0.0f, 0.0f, 0.0f}, kOne, "noise color 3",
        "enable=(::lock_edge=0), overridenBy=(noise_map3), gpuSupport=(full)"),
    TextureNoDefault("noise_map1", kOne, "noise map 1",
        "displayName=(Color #1 (map)), overrides=(noise_color1), gpuSupport=(full)"),
    TextureNoDefault("noise_map2", kOne, "noise map 2",
        "displayName=(Edge color (map)), overrides=(noise_color2), gpuSupport=(full)"),
    Bool("lock_edge", true, kOne, "lock edge", "displayName=(Color 2 same as Edge color), gpuSupport=(full)"),
    TextureNoDefault("noise_map3", kOne, "noise map 3",
        "displayName=(Color #2 (map)), enable=(::lock_edge=0), overrides=(noise_color3), gpuSupport=(full)"),
    Float("tile_size", 25.0f, kOne, "tile size",
        "displayName=(Size), startRollout=(Tiling), minValue=(0.0), maxValue=(1000000.0), gpuSupport=(full)"),
    Int("tile_style", 0, kOne, "tile style",
        "displayName=(Style), enum=(0:Custom; 1:Herringbone; 2:Stack Bond; 3:Stretcher Bond; 4:Flemish Stretcher "
        "Bond; 5:Common Bond; 6:Flemish Bond; 7:Monk Bond; 8:Flemish Garden Wall Bond; 9:English Bond; 10:English "
        "Cross Bond; 11:Double English Cross Bond), gpuSupport=(full)"),
    Float("tile_width", 4.0f, kOne, "tile width",
        "displayName=(Tile Width), minValue=(0.0), maxValue=(1000000.0), gpuSupport=(full)"),
    Float("tile_height", 2.0f, kOne, "tile height",
        "displayName=(Tile Height), minValue=(0.0), maxValue=(1000000.0), enable=(::tile_style!=1), "
        "gpuSupport=(full)"),
    Float("edge_width", 0.1f, kOne, "edge width",
        "displayName=(Edge Width), minValue=(0.0), maxValue=(1000000.0), gpuSupport=(full)"),
    Float("edge_height", 0.1f, kOne, "edge height",
        "displayName=(Edge Height), minValue=(0.0), maxValue=(1000000.0), gpuSupport=(full)"),
    Float("tile_width2", 0.0f, kOne, "tile width 2",
        "displayName=(Tile Width Variation %), startRollout=(), minValue=(0.0), maxValue=(100.0), "
        "enable=(::tile_style!=1), gpuSupport=(full)"),
    Float("tile_height2", 0.0f, kOne, "tile height 2",
        "displayName=(Tile Height Variation %), minValue=(0.0), maxValue=(100.0), enable=(::tile_style!=1), "
        "gpuSupport=(full)"),
    Float("edge_width2", 0.0f, kOne, "edge width 2",
        "displayName=(Edge Width Variation %), minValue=(0.0), maxValue=(100.0), gpuSupport=(full)"),
    Float("edge_height2", 0.0f, kOne, "edge height 2",
        "displayName=(Edge Height Variation %), minValue=(0.0), maxValue=(100.0), gpuSupport=(full)"),
    Int("soften", 2, kOne, "tile soften",
        "displayName=(Soften), startRollout=(), enum=(0:None;1:Linear;2:Round;3:Smooth), gpuSupport=(full)"),
    Float("soften_rad", 0.1f, kOne, "soften radius",
        "displayName=(Soften Radius), minValue=(0.0), maxValue=(1000000.0), enable=(::soften!=0), gpuSupport=(full)"),
    Bool("round", true, kOne, "round", "displayName=(Round corners), gpuSupport=(full)"),
    Float("round_rad", 0.3f, kOne, "round radius",
        "displayName=(Round Radius), minValue=(0.0), maxValue=(1000000.0), enable=(::round=1), gpuSupport=(full)"),
    Bool("map_uv", true, kOne, "map uv",
        "displayName=(Enable Tile Mapping), startRollout=(Tile UV Mapping), gpuSupport=(none)"),
    Int("uv_channel", 1, kOne, "uv channel",
        "displayName=(Tile UV Channel), minValue=(1), maxValue=(99), enable=(::map_uv=1), gpuSupport=(none)"),
    Int("auto", 5, kOne, "auto scaling",
        "displayName=(Auto Scaling), enum=(0:No auto scale; 1:UV; 2:UV Fit; 3:UV Fit Keep aspect; 4:UV Normalized; "
        "5:UV Normalized Keep aspect), enable=(::map_uv=1), gpuSupport=(none)"),
    Float("rand_X", 0.0f, kOne, "random X",
        "displayName=(Random X Offset), minValue=(0.0), maxValue=(1000000.0), enable=(::map_uv=1), "
        "gpuSupport=(none)"),
    Float("rand_Y", 0.0f, kOne, "random Y",
        "displayName=(Random Y Offset), minValue=(0.0), maxValue=(1000000.0), enable=(::map_uv=1), "
        "gpuSupport=(none)"),
    Float("rand_SX", 0.0f, kOne, "random SX",
        "displayName=(Random X Scale), minValue=(0.0), maxValue=(1000000.0), enable=(::map_uv=1), gpuSupport=(none)"),
    Float("rand_SY", 0.0f, kOne, "random SY",
        "displayName=(Random Y Scale), minValue=(0.0), maxValue=(1000000.0), enable=(::map_uv=1,::lock=0), "
        "gpuSupport=(none)"),
    Bool("lock", true, kOne, "lock", "displayName=(Uniform Scale), enable=(::map_uv=1), gpuSupport=(none)"),
    Int("rot_uv", 2, kOne, "rotate uv",
        "displayName=(Random Rotation), enum=(0:None;1:180 Degrees;2:90 Degrees;3:Random), enable=(::map_uv=1), "
        "gpuSupport=(none)"),
    Float("rand_rot", 0.0f, kOne, "random rotation",
        "displayName=(Degrees), minValue=(0.0), maxValue=(180.0), enable=(::map_uv=1,::rot_uv=3), gpuSupport=(none)"),
    Bool("flip_X", true, kOne, "flip X", "displayName=(Random flip X-axis), enable=(::map_uv=1), gpuSupport=(none)"),
    Bool("flip_Y", true, kOne, "flip Y", "displayName=(Random flip Y-axis), enable=(::map_uv=1), gpuSupport=(none)"),
    Bool("center", true, kOne, "center", "displayName=(Center UV Mapping), startRollout=(), gpuSupport=(none)"),
    Int("center_channel", 1, kOne, "center channel",
        "displayName=(Center UV Channel), minValue=(1), maxValue=(99), enable=(::center=1), gpuSupport=(none)"),
    Bool("rand_Z", true, kOne, "random Z",
        "displayName=(Randomize MultiTexture and VarnelGradient), startRollout=(), gpuSupport=(none)"),
    String("pattern", "0,1,1/.5,.5,1", kOne,
        "offset, height, width1, width2, ... / offset, height, width1 ... Negative offset will be multiplied by row "
        "number try: -.25,1,1",
        "displayName=(Pattern), startRollout=(Custom Bond), gpuSupport=(full)"),
    Bool("use_dist", false, kOne, "use distortion",
        "displayName=(Use Distortion), startRollout=(Distortion), gpuSupport=(none)"),
    Float("dist_str", 0.1f, kOne, "distortion strength",
        "displayName=(Strength), minValue=(0.0), maxValue=(1000.0), enable=(::use_dist=1), gpuSupport=(none)"),
    TextureNoDefault("dist_map", kOne, "distortion map - works similarly to a bump map, solid colors have no effect",
        "displayName=(Distortion (map)), enable=(::use_dist=1), attributes=(textureSlot), gpuSupport=(none)"),
    TextureNoDefault("dist_map2", kOne, "texture for distortion strength",
        "displayName=(Distortion Strength (map)), enable=(::use_dist=1), attributes=(textureSlot), "
        "gpuSupport=(none)"),
    TextureNoDefault("tex_soften_rad", kOne, "texture for soften radius",
        "startRollout=(Map parameters), displayName=(Soften Radius (map)), attributes=(textureSlot), "
        "gpuSupport=(full)"),
    TextureNoDefault("tex_round_rad", kOne, "texture for round radius",
        "displayName=(Round Radius (map)), attributes=(textureSlot), gpuSupport=(full)"),
};
} // namespace
// Expands to 72 rows: 13 common, 15 mapping and 44 of its own. With the defaults, map_uv is true,
// so the random offset and scale rows are enabled, with two exceptions. rand_SY also needs lock to
// be 0, and lock starts true, so the single scale rand_SX is the one open to editing. rand_rot
// also needs rot_uv to be 3, and rot_uv starts at 2 (90 Degrees). A comma in an enable attribute
// joins conditions on different parameters. soften starts at 2, which passes "!=0", so soften_rad
// is enabled from the start.
constinit const TypeDesc TexVarnelTile{
    "TexVarnelTile", 201112011ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVarnelTileRows)};

namespace {
// Two selectors decide which rows are enabled. noise_function opens noise_phase for the 4D kinds 2
// and 5 and the worley rows for 6; its default 1 opens neither. fractal_type opens the levels for
// any nonzero value, the lacunarity and exponent from 3 up, the offset for 5 to 7 and the gain for
// 6 and 7. With 5 (Hetero Terrain), for example, levels, offset, lacunarity and exponent are
// enabled and gain is not. The conditions use the raw numbers, and ">=3" depends on their order,
// so insert no new kind in the middle of an enum.
constexpr ParamRow kTexVarnelNoiseRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("cam_space", false, kOne, "Calculations in camera space"),
    Color("noise_color1", {0.0f, 0.0f, 0.0f}, kOne, "noise color 1",
        "displayName=(Color 1), overridenBy=(noise_map1), gpuSupport=(full)"),
    Color("noise_color2", {0.0f, 0.0f, 0.0f}, kOne, "noise color 2",
        "displayName=(Color 2), overridenBy=(noise_map2), gpuSupport=(full)"),
    TextureNoDefault("noise_map1", kOne, "noise map 1",
        "displayName=(Color 1 (map)), overrides=(noise_color1), gpuSupport=(full)"),
    TextureNoDefault("noise_map2", kOne, "noise map 2",
        "displayName=(Color 2 (map)), overrides=(noise_color2), gpuSupport=(full)"),
    Float("noise_size", 25.0f, kOne, "noise size",
        "startRollout=(General), displayName=(Size), minValue=(0.0), gpuSupport=(full)"),
    Float("low_tresh", 0.0f, kOne, "default = 0.0f",
        "displayName=(Low), minValue=(0.0), maxValue=(1000.0), gpuSupport=(full)"),
    Float("high_tresh", 1.0f, kOne, "default = 1.0f",
        "displayName=(High), minValue=(0.0), maxValue=(1000.0), gpuSupport=(full)"),
    Int("uvw_dist", 1, kOne, "UVW distance",
        "startRollout=(Noise Function), displayName=(UVW), enum=(0:Normal;1:Radial;2:Spherical), gpuSupport=(full)"),
    Int("noise_function", 1, kOne, "noise function",
        "displayName=(Noise Type), enum=(0:Perlin 2D;1:Perlin 3D;2:Perlin 4D;3:Simplex 2D;4:Simplex 3D;5:Simplex "
        "4D;6:Worley (Voronoi)), gpuSupport=(full)"),
    Float("noise_phase", 0.0f, kOne, "noise phase",
        "displayName=(Phase), enable=(::noise_function=2;::noise_function=5), minValue=(-1000.0), "
        "maxValue=(1000.0), softMinValue=(-1.0), softMaxValue=(1.0), gpuSupport=(full)"),
    Float("worley_spread", 3.0f, kOne, "worley spread",
        "displayName=(Spread), enable=(::noise_function=6), minValue=(0.0), maxValue=(1000.0), "
        "softMaxValue=(10.0), gpuSupport=(full)"),
    Float("worley_F1", 1.0f, kOne, "worley F1",
        "displayName=(F1), enable=(::noise_function=6), minValue=(-1000.0), maxValue=(1000.0), "
        "softMinValue=(-10.0), softMaxValue=(10.0), gpuSupport=(full)"),
    Float("worley_F2", 0.0f, kOne, "worley F2",
        "displayName=(F2), enable=(::noise_function=6), minValue=(-1000.0), maxValue=(1000.0), "
        "softMinValue=(-10.0), softMaxValue=(10.0), gpuSupport=(full)"),
    Float("worley_F3", 0.0f, kOne, "worley F3",
        "displayName=(F3), enable=(::noise_function=6), minValue=(-1000.0), maxValue=(1000.0), "
        "softMinValue=(-10.0), softMaxValue=(10.0), gpuSupport=(full)"),
    Float("worley_F4", 0.0f, kOne, "worley F4",
        "displayName=(F4), enable=(::noise_function=6), minValue=(-1000.0), maxValue=(1000.0), "
        "softMinValue=(-10.0), softMaxValue=(10.0), gpuSupport=(full)"),
    Int("worley_distance", 0, kOne, "worley distance",
        "displayName=(Distance), enum=(0:Linear;1:Square;2:Manhattan;3:Chebychev;4:Minkovsky 0.5;5:Minkovsky 4), "
        "enable=(::noise_function=6), gpuSupport=(full)"),
    Int("fractal_type", 0, kOne, "fractal type",
        "startRollout=(Noise Fractal), displayName=(Fractal), enum=(0:None;1:Fractal;2:Turbulence;3:fBm;4:fBm "
        "Turbulence;5:Hetero Terrain;6:Hybrid Multi Fractal;7:Ridged Multi Fractal), gpuSupport=(full)"),
    Float("fractal_levels", 3.0f, kOne, "fractal levels",
        "displayName=(Levels), enable=(::fractal_type!=0), minValue=(1.0), maxValue=(20.0), gpuSupport=(full)"),
    Float("fractal_offset", 0.0f, kOne, "fractal offset",
        "displayName=(Offset), enable=(::fractal_type=5;::fractal_type=6;::fractal_type=7), minValue=(0.0), "
        "maxValue=(100.0), softMaxValue=(1.0), gpuSupport=(full)"),
    Float("fractal_gain", 5.0f, kOne, "fractal gain",
        "displayName=(Gain), enable=(::fractal_type=6;::fractal_type=7), minValue=(0.0), maxValue=(100.0), "
        "gpuSupport=(full)"),
    Float("fractal_lacunarity", 0.0f, kOne, "fractal lacunarity",
        "displayName=(Lacunarity), enable=(::fractal_type>=3), minValue=(0.0), maxValue=(100.0), "
        "softMaxValue=(10.0), gpuSupport=(full)"),
    Float("fractal_H", 0.0f, kOne, "fractal H",
        "displayName=(Exponent), enable=(::fractal_type>=3), minValue=(0.0), maxValue=(100.0), softMaxValue=(1.0), "
        "gpuSupport=(full)"),
    Bool("use_dist", false, kOne, "use distortion",
        "startRollout=(Distortion), displayName=(Use distortion), gpuSupport=(none)"),
    Float("dist_str", 0.1f, kOne, "distortion strength",
        "displayName=(Distortion Strength), enable=(::use_dist=1), minValue=(0.0), maxValue=(1000.0), "
        "softMaxValue=(100.0), gpuSupport=(none)"),
    TextureNoDefault("dist_map", kOne, "distortion map - works similarly to a bump map, solid colors have no effect",
        "displayName=(Distortion (map)), enable=(::use_dist=1), attributes=(textureSlot), gpuSupport=(none)"),
    TextureNoDefault("dist_map2", kOne, "texture for distortion strength",
        "displayName=(Distortion Strength (map)), enable=(::use_dist=1), attributes=(textureSlot), "
        "gpuSupport=(none)"),
    TextureNoDefault("tex_size", kOne, "texture for the size",
        "startRollout=(Map parameters), displayName=(Size (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_low", kOne, "texture for low threshold",
        "displayName=(Threshold low (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_high", kOne, "texture for high threshold",
        "displayName=(Threshold high (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_phase", kOne, "texture for phase",
        "displayName=(Phase (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_spread", kOne, "texture for spread",
        "displayName=(Spread (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_F1", kOne, "texture for F1",
        "displayName=(F1 (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_F2", kOne, "texture for F2",
        "displayName=(F2 (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_F3", kOne, "texture for F3",
        "displayName=(F3 (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_F4", kOne, "texture for F4",
        "displayName=(F4 (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_levels", kOne, "texture for fractal levels",
        "displayName=(Levels (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_offset", kOne, "texture for fractal offset",
        "displayName=(Offset (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_gain", kOne, "texture for fractal gain",
        "displayName=(Gain (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_lacunarity", kOne, "texture for fractal lacunarity",
        "displayName=(Lacunarity (map)), attributes=(textureSlot), gpuSupport=(full)"),
    TextureNoDefault("tex_exponent", kOne, "texture for exponent",
        "displayName=(Exponent (map)), attributes=(textureSlot), gpuSupport=(full)"),
    Bool("use_curve_input", false, kOne, "Whether to use a bezier curve", "gpuSupport=(full)"),
    OutputTextureFloat("curve_output", "Calculated blend amount to be tranformed by the bezier curve",
        "gpuSupport=(full)"),
    TextureFloat("curve_input", 0.5f, kOne, "If curve is used the output value will be taken from this texture",
        "gpuSupport=(full)"),
};
} // namespace
// Expands to 72 rows: 13 common, 15 mapping and 44 of its own. The tex_ rows have no enable
// condition, so tex_phase stays open even when noise_function disables noise_phase. The last three
// rows form a loop through an outside curve: curve_output publishes the blend amount, a bezier
// curve transforms it, and curve_input brings the result back when use_curve_input is true. Some
// numeric rows carry two ranges, with the soft one inside the hard one: dist_str accepts 0 to 1000
// but has a soft maximum of 100.
constinit const TypeDesc TexVarnelNoise{
    "TexVarnelNoise", 201112061ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVarnelNoiseRows)};

namespace {
// colors takes a list, unlike the other inputs added here, which are declared with kOne. The
// choice rows repeat their values in the help text and in the enum attribute, so edit both: 4 is
// 2D Pong in each. use_dist and reverse are Int here, not Bool, and the distortion rows are
// enabled by the exact value 1, so a 2 in use_dist would leave them disabled. dist_str starts at
// 0.0, where the other textures in this table start at 0.1. normal_type and normal_function have
// no enable condition, so they stay open whatever type is set to.
constexpr ParamRow kTexVarnelGradRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("cam_space", false, kOne, "Calculations in camera space"),
    Float("positions", 0.5f, kOne, "positions of the given colors", "gpuSupport=(full)"),
    TextureNoDefault("colors", kList, "the given colors", "gpuSupport=(full)"),
    TextureNoDefault("texture_map", kOne, "the texture used for mapped gradient ramp", "gpuSupport=(full)"),
    Int("gradient_type", 0, kOne,
        "0:1D linear, 1:2D radial, 2:2D rectangle, 3:2D diagonal, 4:2D Pong, 5:2D Spiral, 6:2D Sweep, 7:2D tartan, "
        "8:3D Spherical, 9:3D Box",
        "enum=(0:1D linear; 1:2D radial; 2:2D rectangle; 3:2D diagonal; 4:2D Pong; 5:2D Spiral; 6:2D Sweep; 7:2D "
        "tartan; 8:3D Spherical; 9:3D Box), gpuSupport=(full)"),
    Int("interpolation", 0, kOne, "0:linear, 1:smooth, 2:solid nearest, 3:solid left, 4:solid right",
        "enum=(0:linear; 1:smooth; 2:solid nearest; 3:solid left; 4:solid right), gpuSupport=(full)"),
    Float("ior", 1.6f, kOne, "Fresnel ior to use", "gpuSupport=(full)"),
    Int("reverse", 0, kOne, "Whether to reverse the gradient", "gpuSupport=(full)"),
    Float("range_min", 0.0f, kOne, "Minimum range", "gpuSupport=(full)"),
    Float("range_max", 1.0f, kOne, "Maximum range", "gpuSupport=(full)"),
    Int("range_loop", 0, kOne, "0:Stretch, 1:Tile, 2:Mirror, 3:None",
        "enum=(0:Stretch; 1:Tile; 2:Mirror; 3:None), gpuSupport=(full)"),
    Int("use_dist", 0, kOne, "Whether to use distortion", "gpuSupport=(none)"),
    Float("dist_str", 0.0f, kOne, "Distortion strength", "enable=(::use_dist=1), gpuSupport=(none)"),
    TextureNoDefault("dist_map", kOne, "Distortion texture", "enable=(::use_dist=1), gpuSupport=(none)"),
    Int("type", 0, kOne,
        "0:UVW, 1:Normal, 2:Distance, 3:Light, 4:Map, 5:Random, 6:Particle age, 7:Particle speed, 8:Particle size",
        "enum=(0:UVW; 1:Normal; 2:Distance; 3:Light; 4:Map; 5:Random; 6:Particle age; 7:Particle speed; 8:Particle "
        "size), gpuSupport=(full)"),
    Int("normal_type", 0, kOne,
        "0:View, 1:Local X, 2:Local Y, 3:Local Z, 4:World X, 5:World Y, 6:World Z, 7:Camera X, 8:Camera Y, 9:Camera "
        "Z, 10:To Object, 11:Object Z",
        "enum=(0:View; 1:Local X; 2:Local Y; 3:Local Z; 4:World X; 5:World Y; 6:World Z; 7:Camera X; 8:Camera Y; "
        "9:Camera Z; 10:To Object; 11:Object Z), gpuSupport=(full)"),
    Int("normal_function", 0, kOne, "0:Perpendicular, 1:Towards, 2:Fresnel",
        "enum=(0:Perpendicular; 1:Towards; 2:Fresnel), gpuSupport=(full)"),
    Bool("use_curve_input", false, kOne, "Whether to use a bezier curve", "gpuSupport=(full)"),
    OutputTextureFloat("curve_output", "Calculated blend amount to be tranformed by the bezier curve",
        "gpuSupport=(full)"),
    TextureFloat("curve_input", 0.5f, kOne, "If curve is used the gradient value will be taken from this texture",
        "gpuSupport=(full)"),
};
} // namespace
// Expands to 48 rows: 13 common, 15 mapping and 20 of its own. Its own rows open no rollout, and
// the mapping block ends with the end marker, so they follow outside the Mapped group. The default
// range runs from 0.0 to 1.0 with range_loop 0 (Stretch). The curve rows work as in the wood and
// noise textures, except that the value read back through curve_input is the gradient value. There
// is a dist_map but no dist_map2, so code that handles the distortion inputs of several textures
// cannot count on finding the second map here.
constinit const TypeDesc TexVarnelGrad{
    "TexVarnelGrad", 201108241ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVarnelGradRows)};

namespace {
// map_source, dist_map and dist_map2 are declared as lists, while the wood, tile and noise
// textures declare dist_map and dist_map2 with kOne. Code that sets these inputs by name must
// therefore look at the type first and not assume one shape for both. The rows added here have no
// attribute string: no display name, no range and no enable condition. dist_str and dist_map thus
// stay enabled while use_dist is false, which is its default. The two blocks come first as in the
// other arrays, so the shared parameters keep the same leading positions in each of the five
// types.
constexpr ParamRow kTexVarnelDistortionRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Bool("cam_space", false, kOne, "Calculations in camera space"),
    TextureNoDefault("map_source", kList, "map to be distorted"),
    TextureNoDefault("dist_map", kList, "distortion map"),
    TextureNoDefault("dist_map2", kList, "distortion map 2"),
    Float("dist_str", 0.1f, kOne, "distortion strength"),
    Bool("use_dist", false, kOne, "use distortion"),
};
} // namespace
// Expands to 34 rows: 13 common, 15 mapping and 6 of its own, the shortest of the five. The row
// total is not written down anywhere: rowsOf receives the array itself, and the array holds no end
// marker, so the length comes from its type. Adding or removing a row needs no other edit here. As
// an array element each Block counts once, so this array has 8 elements although it stands for 34
// parameters; code that walks the rows has to follow the blocks to reach the shared ones.
constinit const TypeDesc TexVarnelDistortion{
    "TexVarnelDistortion", 201112141ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexVarnelDistortionRows)};

namespace {
// A description has to be listed here to become part of the exported table. One that is defined
// above but left out still compiles and links, and is simply absent from the table, so add the
// entry together with the type. The list stores addresses, not the descriptions themselves. Those
// are constants with static storage, so the array is filled before any start-up code runs. Both
// the pointers and what they point to are const, which keeps the list fixed at run time. Keep the
// sequence when editing, since the position in the array is the position in the table.
const TypeDesc *const kTypes[] = {
    &TexVarnelWood,
    &TexVarnelTile,
    &TexVarnelNoise,
    &TexVarnelGrad,
    &TexVarnelDistortion,
};
} // namespace

// Joins the list to the name "VarnelTypes" and is the one object through which the five types are
// handed on together. No count is passed and the list has no null at its end, so the length has to
// come from the array type; handing over a plain pointer would lose it. constinit makes the build
// fail if this stops being a constant, so a reader in another source never meets a half-built
// table during start-up. The list stays in the unnamed namespace because other sources reach it
// through this object.
constinit const TableFile kVarnelTypesFile = tableFile("VarnelTypes", kTypes);

} // namespace StubDesc::Textures
