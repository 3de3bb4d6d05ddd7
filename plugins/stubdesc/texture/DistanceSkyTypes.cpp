/*
 * Six plugin types are described as constant data: distance, curvature, cellular and noise
 * textures, a volume shader for aerial perspective, and a sky texture. Each parameter table feeds
 * one TypeDesc through rowsOf, the descriptions are listed by address in kTypes, and tableFile
 * turns the list into the object that represents the group. The tables hold defaults, limits and
 * conditions but run no shading code. The last two types are related: both can take a light in a
 * sun slot and then draw their parameters from it instead of from their own rows.
 */
#include "texture/DistanceSkyTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The color at the surface and the far color are blended over the distance radius. inside_separate
// and outside_separate each replace the near color on one side, and the matching solid flag drops
// the blend on that side. Semicolons in enable read as "or", so near_tex is disabled only when
// both separate flags are on, and far_tex only when all four flags are on, because then neither
// side blends. With the defaults, a point 2 units outside lies beyond the radius of 1 and gets
// white, a point touching the surface from outside gets the black near color, and inside points
// start from inside_tex.
constexpr ParamRow kTexDistanceRows[] = {
    Block(&kTextureCommon),
    TextureFloat("distance", 1.0f, kOne,
        "Specifies a radius outside of which all points will be given the far color.",
        "quantityType=(distance), minValue=(0.0), gpuSupport=(full)"),
    Texture("far_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "The color returned by the texture for points that are at a distance greater than the radius parameter from "
        "the specified objects.",
        "displayName=(Far color), enable=(::inside_separate=0; ::outside_separate=0; ::inside_solid=0; "
        "::outside_solid=0), gpuSupport=(full)"),
    Texture("near_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The color returned by the texture for points that are right at the edges of the specified object(s).For "
        "points that are outside or inside the objects, but not exactly next to the them, the color will be "
        "determined by blending between the near color and the far color and the radius will serve as a falloff "
        "radius.",
        "displayName=(Near color), enable=(::inside_separate=0; ::outside_separate=0), gpuSupport=(full)"),
    Bool("inside_separate", true, kOne,
        "When this option is enabled, the near color value will be overridden by the inside color value for points "
        "that are inside the specified geometry.",
        "startRollout=(), gpuSupport=(full)"),
    Bool("inside_solid", false, kOne,
        "When this option is enabled, all the points inside the specified geometry are given the inside color value "
        "and no blending is performed.",
        "enable=(::inside_separate=1), gpuSupport=(full)"),
    Texture("inside_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The color returned by the texture for points that are right inside the specified object(s). For points "
        "that are inside the objects, but not exactly next to them the color will be determined by blending between "
        "the inside color and the far color and the radius will serve as a falloff radius.",
        "displayName=(Inside color), enable=(::inside_separate=1), gpuSupport=(full)"),
    Bool("outside_separate", false, kOne,
        "When this option is enabled, the near color value will be overridden by the outside color value for points "
        "that are outside the specified geometry.",
        "startRollout=(), gpuSupport=(full)"),
    Bool("outside_solid", false, kOne,
        "When this option is enabled, all the points outside the specified geometry are given the outside color "
        "value and no blending is performed.",
        "enable=(::outside_separate=1), gpuSupport=(full)"),
    Texture("outside_tex", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "The color returned by the texture for points that are right outside the specified object(s). For points "
        "that are outside the objects, but not exactly next to them, the color will be determined by blending "
        "between the outside color and the far color and the radius will serve as a falloff radius.",
        "displayName=(Outside color), enable=(::outside_separate=1), gpuSupport=(full)"),
    Plugin("objects", PluginCategory::Plugin, kList, "List of nodes to measure distance to.",
        "attributes=(objectSet), startRollout=(), gpuSupport=(full)"),
};
} // namespace
// The rows begin with the shared kTextureCommon block but have no mapping block: the result
// depends on where a point lies relative to the nodes in objects, not on texture coordinates.
// Adding a mapping block would offer settings that do not fit this kind of lookup.
constinit const TypeDesc TexDistance{
    "TexDistance", 2012092901ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexDistanceRows)};

namespace {
// The sample count is the square of subdivs: the default 8 means 64 samples and the limit of 128
// means 16384, so doubling the value costs four times as many. sample_spread sets how wide the
// samples reach, and trace_distance how far each search may go. out_color_min and out_color_max
// may go up to 100, so results above 1 are possible unless out_color_clamp is on. The limits keep
// gamma and pivot at 0.01 or more, while gain and lift may be 0; keep scale, gamma and pivot above
// zero if you change the ranges.
constexpr ParamRow kTexCurvatureRows[] = {
    Int("mode", 0, kOne, "The curvature mode (0 - Legacy, 1 - Convex, 2 - Concave, 3 - Both)",
        "enum=(0:Legacy;1:Convex;2:Concave;3:Both), gpuSupport=(full)"),
    Int("subdivs", 8, kOne, "Number of sample to take when sampling normals around intersection (subdivs*subdivs)",
        "minValue=(1), maxValue=(128)"),
    TextureFloat("sample_spread", 1.0f, kOne, "Sampling radius", "minValue=(0), maxValue=(1000)"),
    Float("out_color_min", 0.0f, kOne, "Output color min value",
        "displayName=(Min Output Color), minValue=(0), maxValue=(100)"),
    Float("out_color_max", 1.0f, kOne, "Output color max value",
        "displayName=(Max Output Color), minValue=(0), maxValue=(100)"),
    Float("scale", 1.0f, kOne, "The scale relative to which the curvature is computed",
        "minValue=(0.000001), maxValue=(1000000)"),
    Float("trace_distance", 5.0f, kOne,
        "The maximum distance to search for intersections. Bigger values will decrease the performance, but may "
        "produce more correct result.",
        "quantityType=(distance), minValue=(0)"),
    Float("threshold", 0.0f, kOne, "Curvature values below this threshold will be ignored.",
        "minValue=(0.0), maxValue=(1.0)"),
    Float("out_color_gain", 1.0f, kOne, "Curvature output correction gain",
        "displayName=(Output Color Gain), minValue=(0), maxValue=(100)"),
    Float("out_color_lift", 0.0f, kOne, "Curvature output correction lift",
        "displayName=(Output Color Lift), minValue=(0), maxValue=(100)"),
    Float("out_color_gamma", 1.0f, kOne, "Curvature output correction gamma",
        "displayName=(Output Color Gamma), minValue=(0.01), maxValue=(100)"),
    Float("out_color_pivot", 1.0f, kOne, "Curvature output correction pivot",
        "displayName=(Output Color Pivot), minValue=(0.01), maxValue=(100)"),
    Bool("out_color_clamp", false, kOne, "Whether curvature output should be clamped to [0;1]",
        "displayName=(Output Color Clamp)"),
    Bool("ignore_bump", false, kOne, "Whether bumped normals should be ignored when calculating curvature"),
};
} // namespace
// Unlike its neighbor TexDistance, this type refers to no shared block, so its rows are the full
// set of its parameters. It is listed as a color texture although curvature is a single number;
// the out_color rows describe how that number is shaped for output.
constinit const TypeDesc TexCurvature{
    "TexCurvature", 201308280ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexCurvatureRows)};

namespace {
// The thresholds low, middle and high go with bg_color, edge_color and center_color, and their
// defaults 0, 0.5 and 1 are in rising order, which should be kept. They apply only to types 0 and
// 1. The fractal settings sit one level deeper: their condition groups the two types in
// parentheses and then adds fractal=1, so type 1 with fractal off leaves them disabled, and type 2
// disables them whatever fractal says. fractal_roughness runs against its name: 0 is very rough
// and 1 is smooth. A nullptr fills the help text position so that the metadata string can follow.
constexpr ParamRow kTexCellularRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("center_color", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("edge_color", {0.5f, 0.5f, 0.5f, 1.0f}),
    Texture("bg_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Background Color)"),
    Float("size", 0.2f, kOne, nullptr, "minValue=(0.001)"),
    Float("spread", 0.5f, kOne, nullptr, "minValue=(0.001)"),
    Float("density", 0.25f, kOne, nullptr, "minValue=(0.0)"),
    Int("type", 0, kOne, "0 = dots; 1 = chips; 2 = cells; 3 = chess cells; 4 = plasma",
        "enum=(0:Dots; 1:Chips; 2:Cells; 3:Chess cells; 4:Plasma)"),
    Float("low", 0.0f, kOne, "Low threshold (for the bg color)",
        "enable=(::type=0; ::type=1), minValue=(0), maxValue=(1)"),
    Float("middle", 0.5f, kOne, "Middle threshold (for the edge color)",
        "enable=(::type=0; ::type=1), minValue=(0), maxValue=(1)"),
    Float("high", 1.0f, kOne, "High threshold (for the center color)",
        "enable=(::type=0; ::type=1), minValue=(0), maxValue=(1)"),
    Bool("fractal", false, kOne, nullptr, "enable=(::type=0; ::type=1)"),
    Float("fractal_iterations", 3.0f, kOne, "The number of fractal iterations",
        "enable=((::type=0; ::type=1), ::fractal=1), minValue=(1), maxValue=(100)"),
    Float("fractal_roughness", 0.0f, kOne,
        "The fractal roughness (0.0f is very rough; 1.0 is smooth - i.e. no fractal)",
        "enable=((::type=0; ::type=1), ::fractal=1), minValue=(0), maxValue=(1)"),
    OutputTextureVector("components",
        "Outputs (F(1), F(2), F(3)) (the distances to the three closest points in the cellular context) as a Vector"),
};
} // namespace
// VectorTexture is listed beside ColorTexture because the components output delivers a vector, the
// distances to the three closest points. Removing either the category or that output row would
// leave the other without its counterpart.
constinit const TypeDesc TexCellular{
    "TexCellular", 200711050ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::VectorTexture},
    rowsOf(kTexCellularRows)};

namespace {
// The octaves condition joins ten exclusions with commas, so all of them must hold. The default
// type 13 is one of the ten, so octaves has no effect until another type, such as 8, is chosen.
// seed and time_period exclude types 32 and 33. Both enums start at 1, so 0 is not a listed
// choice. Clipping, brightness and contrast act on the noise value before it selects a color
// between color1 and color2. lacunarity multiplies the frequency per octave: 2.1 gives 1, 2.1 and
// 4.41 for the first three. speed multiplies movement, so a nonzero movement does nothing while
// speed is 0.
constexpr ParamRow kTexC4DNoiseRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Float("octaves", 5.0f, kOne, "Higher values add high frequency details",
        "minValue=(0), "
        "enable=(::type!=1,::type!=4,::type!=11,::type!=13,::type!=22,::type!=24,::type!=26,::type!=27,::type!=28,"
        "::type!=29), gpuSupport=(full)"),
    Float("anim_speed", 0.0f, kOne, "Animation speed", "minValue=(0), gpuSupport=(full)"),
    Float("time_period", 0.0f, kOne, "Specifies the number of seconds before the animation loops",
        "minValue=(0), enable=(::type!=32,::type!=33), gpuSupport=(full)"),
    Float("low_clip", 0.0f, kOne,
        "The minimum value returned. This clipping is applied to the noise value, not the final color",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("high_clip", 1.0f, kOne,
        "The maximum value returned. This clipping is applied to the noise value, not the final color",
        "minValue=(0), maxValue=(1), gpuSupport=(full)"),
    Float("brightness", 0.0f, kOne, "A constant value added to the noise value, not the final color",
        "minValue=(-1), maxValue=(1), gpuSupport=(full)"),
    Float("contrast", 0.0f, kOne, "Controls the noise value contrast, not the final color",
        "minValue=(-1), maxValue=(1), gpuSupport=(full)"),
    Vector("movement", {0.0f, 0.0f, 0.0f}, kOne,
        "Offset to the input coordinates of the noise. It is scaled with time, having an animated effect",
        "quantityType=(distance), gpuSupport=(full)"),
    Float("cycles", 0.0f, kOne,
        "Transform the linear noise value gradient (0-1) with a cosine into a periodic gradient. Defines how many "
        "times it will reach extrema. The effect is that the noise is repeated inside itself.",
        "minValue=(0), gpuSupport=(full)"),
    Int("type", 13, kOne, "The type of noise used",
        "enum=(1:Box;2:Blistered turbulence;3:Buya;4:Cell noise;5:Cranal;6:Dents;7:Displaced "
        "turbulence;8:FBM;9:Hama;10:Luka;11:Mod "
        "noise;12:Naki;13:Noise;14:Nutous;15:Ober;16:Pezo;17:Poxo;18:Random;19:Sema;20:Stupl;21:Turbulence;22:VL "
        "noise;23:Wavy turbulence;24:Cell voronoi;25:Displaced voronoi;26:Sparse convolution;27:Voronoi "
        "1;28:Voronoi 2;29:Voronoi 3;30:Zada;31:Fire;32:Electric;33:Gaseous;34:Rigid multi-fractal), "
        "gpuSupport=(full)"),
    Int("space", 2, kOne,
        "Space from which the input is taken: UV - takes uv coordinates, Texture - takes uvw coordinates, Object - "
        "takes point in object space, World - takes point in world space, Camera - takes point in camera space, "
        "Screen - takes screen coordinates + distance to the screen plane, Raster - takes only the screen "
        "coordinates",
        "enum=(1:UV;2:Texture;3:Object;4:World;5:Camera;6:Screen;7:Raster), gpuSupport=(full)"),
    Int("seed", 665, kOne, "Seed to initialize the RNG", "enable=(::type!=32,::type!=33), gpuSupport=(full)"),
    Float("lacunarity", 2.1f, kOne, "Multiplier for the frequency when computing each octaves", "gpuSupport=(full)"),
    Float("gain", 0.5f, kOne, "Exponent of the weight when computing each octaves", "gpuSupport=(full)"),
    AColor("color1", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Low value color", "gpuSupport=(full)"),
    AColor("color2", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, "High value color", "gpuSupport=(full)"),
    Float("global_scale", 1.0f, kOne, "Scale in each direction", "minValue=(0), gpuSupport=(full)"),
    Vector("relative_scale", {1.0f, 1.0f, 1.0f}, kOne, "Scale in separate directions", "gpuSupport=(full)"),
    Float("speed", 0.0f, kOne, "Multiplier for the movement", "gpuSupport=(full)"),
    Bool("absolute", false, kOne, "When true, the returned noise value is non-negative",
        "enable=(::type!=4,::type!=11,::type!=24), gpuSupport=(full)"),
};
} // namespace
// FloatTexture is listed with ColorTexture, so the noise can also serve where a single number is
// wanted, for example to drive a radius. The table has no separate output row for this, unlike
// TexCellular with its components vector. color1 and color2 are plain colors with alpha, so
// textures cannot be connected to them.
constinit const TypeDesc TexC4DNoise{
    "TexC4DNoise", 2020091516ull,
    {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexC4DNoiseRows)};

namespace {
// A connected sun overrides the rows below it, so edits to them show only when that slot is empty.
// The enabled flag gates the other settings: each row after it requires enabled to be nonzero.
// affect_bg has a second condition, affect_env=1, joined by a comma, so although it is true by
// default it stays inactive until affect_env is turned on. distance and atm_height are in meters,
// so their default of 600000 means 600 km. distance is not a hard cut-off: it is the depth at
// which less than 10% still shows through, so a smaller value gives thicker fog.
constexpr ParamRow kVolumeAerialPerspectiveRows[] = {
    Plugin("sun", PluginCategory::Light, kOne,
        "If specified, all parameters are taken from the specified sun. Otherwise, default values are used. Make "
        "sure to specify this.",
        "startTab=(Zuno Aerial Perspective), startRollout=(Zuno Aerial Perspective)"),
    Bool("enabled", true, kOne, "If 'false', disable the rendering of the aerial perspective effect."),
    Float("distance", 600000.0f, kOne, "View distance inside the fog (until it becomes less than 10% see through).",
        "displayName=(Visibility Range), quantityType=(distance), units=(meters), minValue=(0), "
        "enable=(::enabled!=0)"),
    Float("atm_height", 600000.0f, kOne, "Height of the atmospheric layer.",
        "displayName=(Atmosphere Height), quantityType=(distance), units=(meters), minValue=(0), "
        "enable=(::enabled!=0)"),
    Float("inscat_mult", 1.0f, kOne, "Multiplier for the \"inscattered light\" component of the aerial persective.",
        "displayName=(Inscattered Light Mult.), minValue=(0), maxValue=(1000), enable=(::enabled!=0)"),
    Bool("affect_env", false, kOne, "Specify whether aerial perspective is applied to environment rays.",
        "displayName=(Affect Environment), enable=(::enabled!=0)"),
    Bool("affect_bg", true, kOne, "Specify whether aerial perspective is applied to the background.",
        "displayName=(Affect Background), enable=(::affect_env=1,::enabled!=0)"),
    Color("filter_color", {1.0f, 1.0f, 1.0f}, kOne,
        "Filter color for the fog. Note that fog color depends on the color of the sky.",
        "enable=(::enabled!=0)"),
    Bool("primary_visibility", true, kOne,
        "Specifies wheather the effect is aplied to camera rays (doesn't affect secondary rays).",
        "enable=(::enabled!=0)"),
    Bool("affect_alpha", true, kOne, "Whether the alpha channel is affected", "enable=(::enabled!=0)"),
};
} // namespace
// This is the one type in the group that is not a texture: VolumeShader replaces ColorTexture, so
// it does not belong in texture slots. Its rows also leave out the shared texture blocks, as
// coordinates and common texture settings would have no use here.
constinit const TypeDesc VolumeAerialPerspective{
    "VolumeAerialPerspective", 2015060311ull, {PluginCategory::Plugin, PluginCategory::VolumeShader},
    rowsOf(kVolumeAerialPerspectiveRows)};

namespace {
// sky_model decides which rows count. turbidity and ozone apply to each model except 4, and
// horiz_illum applies only to the CIE models 1 and 2, so with the default 0 it is inactive. A
// connected sun replaces the sky parameters, unless sun_dir_only is set; then only its direction
// is used and the rows here still apply. For transform, rotation alone places the sun, so moving
// it without turning it leaves the sky unchanged. turbidity is limited to 2 to 20, and the two
// horizon angles to 0 to 90 degrees.
constexpr ParamRow kTexSkyRows[] = {
    Float("intensity_multiplier", 1.0f, kOne, "Use to control the brightness of the Sun",
        "minValue=(0), startRollout=(Basic), gpuSupport=(none)"),
    Transform("transform", 1, kIdentityTransform, kOne,
        "The transformation of the Sun. Only the rotation determines its position in the sky. The translation is "
        "used only for photon mapping.",
        "gpuSupport=(full)"),
    Transform("target_transform", 1, kIdentityTransform, kOne,
        "The transformation of the Sun target point. Used only for photon mapping.",
        "gpuSupport=(none)"),
    Float("turbidity", 3.0f, kOne,
        "Determines the amount of dust in the air and affects the color of the sun and sky. Smaller values produce "
        "a clear/blue sky, larger values yellow and orange",
        "minValue=(2), maxValue=(20), enable=(::sky_model!=4), gpuSupport=(none)"),
    Float("ozone", 0.35f, kOne,
        "Affects the color of the sun light (between 0.0 and 1.0). Smaller values make the sunlight more yellow, "
        "larger values make it blue",
        "minValue=(0), maxValue=(1), enable=(::sky_model!=4) gpuSupport=(none)"),
    Float("size_multiplier", 1.0f, kOne,
        "Controls the visible size of the sun. Affects the appearance of the sun disc as seen by the camera and "
        "reflections, as well as the blurriness of the sun shadows",
        "minValue=(0), gpuSupport=(full)"),
    Int("sky_model", 0, kOne,
        "Selects the procedural model used to simulate the TexSky texture (0 - Preetham, 1 - CIE Clear, 2 - "
        "Overcast, 3 - Hosek, 4 - PRG Clear Sky)",
        "enum=(0:Preetham et al;1:CIE Clear;2:CIE Overcast;3:Hosek et al;4:PRG Clear Sky), gpuSupport=(full)"),
    Float("horiz_illum", 25000.0f, kOne,
        "Specifies the intensity (in lx) of the illumination on horizontal surfaces coming from the sky. Used by "
        "CIE models.",
        "enable=(::sky_model==1;::sky_model==2), minValue=(0), gpuSupport=(none)"),
    Int("color_mode", 0, kOne,
        "This option affects the way the color in the Filter color parameter affects the color of the sun (0 - "
        "Filter, 1 - Direct, 2 - Override)",
        "enum=(0:Filter;1:Direct;2:Override), gpuSupport=(full)"),
    Color("filter_color", {1.0f, 1.0f, 1.0f}, kOne,
        "Sunlight color. Used to add user control to light color definition",
        "gpuSupport=(none)"),
    Color("ground_albedo", {0.2f, 0.2f, 0.2f}, kOne,
        "Reflective property of the \"ground\". Affects sky-dome brightness and color",
        "gpuSupport=(none)"),
    Float("blend_angle", 5.739171f, kOne,
        "The angle (in degrees) (up from the horizon) where the sky starts to blend with the ground albedo. Values "
        "close to 0.0 produce a sharper horizon line, while larger values produce a softer horizon line.",
        "minValue=(0.0), maxValue=(90.0), quantityType=(angle), units=(degrees), gpuSupport=(none)"),
    Float("horizon_offset", 0.0f, kOne,
        "Horizon offset under the sky-dome. Allows the user to manually lower the horizon line.",
        "minValue=(0.0), maxValue=(90.0), quantityType=(angle), units=(degrees), gpuSupport=(full)"),
    Float("water_vapour", 2.0f, kOne,
        "Controls the amount of water vapor in the atmosphere which affects the sky color.",
        "gpuSupport=(none)"),
    Vector("up_vector", {0.0f, 0.0f, 1.0f}, kOne,
        "Specifies an up vector different from the one for the scene (SettingsUnitsInfo::scene_upDir).",
        "gpuSupport=(none)"),
    Bool("invisible", false, kOne,
        "When on, this option makes the sun invisible, both to the camera and to reflections",
        "startRollout=(Options), gpuSupport=(full)"),
    Plugin("sun", PluginCategory::Light, kOne,
        "If specified, all parameters are taken from the sun; otherwise, the sky parameters are used"),
    Int("sun_dir_only", 0, kOne, "Use only the direction of the specified sun (don't inherit all other parameters)"),
};
} // namespace
// The sky is a color texture that can hold a light in its sun row; it is not listed as a light
// itself. The row takes the same Light category as the sun row of VolumeAerialPerspective, so one
// light can be connected to both and keep sky and haze consistent.
constinit const TypeDesc TexSky{
    "TexSky", 200603080ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSkyRows)};

namespace {
// The list follows the order in which the types are defined above, and that order is passed on to
// tableFile, so insert new entries with care. Defining a type does not add it to the group; its
// address has to be entered here too. Both the pointers and the descriptions they lead to are
// const, so nothing can be swapped or edited at run time.
const TypeDesc *const kTypes[] = {
    &TexDistance,
    &TexCurvature,
    &TexCellular,
    &TexC4DNoise,
    &VolumeAerialPerspective,
    &TexSky,
};
} // namespace

// Because of constinit, the table exists before dynamic initialization starts, so code in another
// source file can read it from its own static initializers without depending on initialization
// order. The name string and the list are passed together, and no count has to be kept by hand.
constinit const TableFile kDistanceSkyTypesFile = tableFile("DistanceSkyTypes", kTypes);

} // namespace StubDesc::Textures
