/*
 * Builds constant descriptor tables for a family of operator, sampler and remap textures. Each
 * type has a constexpr array of parameter rows in an unnamed namespace, and a TypeDesc that ties
 * that array to a type name, a number and a list of plugin categories. The descriptors are then
 * gathered by address in one pointer array, and a single TableFile object exposes that array under
 * a name. No texture is evaluated here: formulas, ranges and GPU support appear as text inside the
 * rows. Everything is constant data, so nothing has to be called or set up before the tables are
 * read.
 */
#include "texture/CoreOperatorTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// The two Block rows point at shared row groups instead of repeating their parameters, so an edit
// to such a group reaches each table that refers to it, TexRock included. Colour defaults have
// four components, here opaque white for the snow and half-intensity red for the surface. These
// parameters have no help text, so nullptr fills the description position and keeps the hint
// string in the one after it. The limits are only text: threshold and thickness are given as 0 to
// 1, while depth_decay has a lower bound and no upper one.
constexpr ParamRow kTexSnowRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("snow_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "displayName=(Snow Color)"),
    Texture("surface_tex", {0.5f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Surface Color)"),
    TextureFloat("threshold", 0.5f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
    TextureFloat("depth_decay", 5.0f, kOne, nullptr, "minValue=(0)"),
    TextureFloat("thickness", 1.0f, kOne, nullptr, "minValue=(0), maxValue=(1)"),
};
} // namespace
// The constinit keyword makes the build fail if the initializer ever stops being a constant
// expression. The descriptor therefore exists before any dynamic initialization runs, and code in
// other translation units can read it during its own start-up without an ordering problem. The
// same holds for the other descriptors below. The row array has to be defined above its
// descriptor, because the initializer names it.
constinit const TypeDesc TexSnow{
    "TexSnow", 200801120ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSnowRows)};

namespace {
// The type value picks which of the two named outputs is also the default one: 0 gives
// backward_occlusion, the start of the motion blur interval, and 1 gives forward_occlusion, its
// end. The thresholds form a band. With the defaults of 1.0 and 2.0, a hit at distance 0.5 is
// ignored and a hit at 3.0 counts fully, while one at 1.5 falls under neither rule. Keep
// near_threshold below far_threshold when changing the defaults, or the two descriptions
// contradict each other.
constexpr ParamRow kTexMotionOcclusionRows[] = {
    Int("type", 0, kOne,
        "Determines what to output as default texture: 0 - backward occlusion, 1 - forward occlusion"),
    OutputTexture("backward_occlusion",
        "The screen position and occlusion of the shaded point at the start of the motion blur interval."),
    OutputTexture("forward_occlusion",
        "The screen position and occlusion of the shaded point at the end of the motion blur interval."),
    Float("near_threshold", 1.0f, kOne,
        "Occlusion hits closer than this distance will be ignored for backward and forward motion occlusion"),
    Float("far_threshold", 2.0f, kOne,
        "Occlusion hits farther than this distance will be fully considered for backward and forward motion "
        "occlusion"),
};
} // namespace
// ColorTexture matches the two outputs, which are both declared with OutputTexture and not as
// floats. Each descriptor in these tables lists PluginCategory::Plugin first and then the category
// or categories for the kind of value it yields.
constinit const TypeDesc TexMotionOcclusion{
    "TexMotionOcclusion", 2014010656ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexMotionOcclusionRows)};

namespace {
// The single input is declared with TextureInt, not Int, the form used for plain settings such as
// mode and type elsewhere. There is no output row, so the converted value is not offered under a
// name of its own. The array form is kept even for one row because the descriptor takes its rows
// through rowsOf.
constexpr ParamRow kTexIntToFloatRows[] = {
    TextureInt("input", 0, kOne, "The integer value"),
};
} // namespace
// FloatTexture describes the result and not the input: the row above takes an integer, and the
// category states what a consumer gets back.
constinit const TypeDesc TexIntToFloat{
    "TexIntToFloat", 2013122156ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexIntToFloatRows)};

namespace {
// One component is picked by mode and then scaled, since mult_a is described as a multiplier for
// the result. For color_a (0.2, 0.4, 0.6, 1.0), mult_a 2.0 and mode 1, the green value 0.4 gives
// 0.8. The default colour is zero in all four components, alpha included, so modes 0 to 3 give 0
// until a colour is set. The mode numbers are spelled out in both the help text and the enum hint,
// and the two lists must be changed together.
constexpr ParamRow kTexAColorChannelRows[] = {
    Texture("color_a", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The color for channel source", "displayName=(Input Color)"),
    TextureFloat("mult_a", 1.0f, kOne, "Multiplier for the result", "displayName=(Multiplier)"),
    Int("mode", 0, kOne, "Which component of the color should be returned - 0:red;1:green;2:blue;3:alpha;4:intensity",
        "enum=(0:red;1:green;2:blue;3:alpha;4:intensity)"),
};
} // namespace
// FloatTexture fits here although the main input is a colour, because mode reduces that colour to
// a single number. TexAColorOp offers similar channel values as separate named outputs, but it
// belongs to the colour category.
constinit const TypeDesc TexAColorChannel{
    "TexAColorChannel", 2013091215ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexAColorChannelRows)};

namespace {
// The GPU hint is given per row, so one type can mix levels: alpha is marked none while the three
// floats, invert and the color output are marked full. All four numeric inputs default to 1.0, and
// invert is off by default. The output row sits between the inputs, which shows that inputs and
// outputs share one list and are told apart by the row helper used, not by position.
constexpr ParamRow kFloat3ToAColorRows[] = {
    TextureFloat("float1", 1.0f, kOne, "First color", "gpuSupport=(full)"),
    TextureFloat("float2", 1.0f, kOne, "Second color", "gpuSupport=(full)"),
    TextureFloat("float3", 1.0f, kOne, "Third color", "gpuSupport=(full)"),
    TextureFloat("alpha", 1.0f, kOne, "Alpha", "gpuSupport=(none)"),
    OutputTexture("color", "The resulting color", "gpuSupport=(full)"),
    Bool("invert", false, kOne, nullptr, "gpuSupport=(full)"),
};
} // namespace
// This is the one type in these tables whose name lacks the Tex prefix. The string must stay
// spelled as it is if scenes or lookups refer to the type by name, so do not align it with its
// neighbours.
constinit const TypeDesc Float3ToAColor{
    "Float3ToAColor", 2005081818ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kFloat3ToAColorRows)};

namespace {
// Most operations work on A = color_a*mult_a and B = color_b*mult_b, but not all use both. Power
// raises A to mult_b and leaves color_b out, so A = 0.5 with mult_b = 2 gives 0.25. Intensity
// averages the three colour channels: (0.2, 0.4, 0.6) with mult_a = 2 gives 0.8. Both Bias
// formulas return A unchanged when B is 0.5; for A = 0.5 and B = 0.25, Schlick's gives
// 0.5/((4-2)*0.5+1) = 0.25 and Perlin's gives 0.5^2 = 0.25. Modes 9 to 11 have no output row of
// their own, and red, green, blue, alpha and intensity have no mode.
constexpr ParamRow kTexAColorOpRows[] = {
    Texture("color_a", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The first color", "gpuSupport=(full)"),
    Texture("color_b", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The second color", "gpuSupport=(full)"),
    TextureFloat("mult_a", 1.0f, kOne, "Multiplier for the first color", "gpuSupport=(full)"),
    TextureFloat("mult_b", 1.0f, kOne, "Multiplier for the second color", "gpuSupport=(full)"),
    TextureFloat("result_alpha", 1.0f, kOne,
        "The alpha for the result; if not specified, the resulting alpha taken from the first color)",
        "gpuSupport=(full)"),
    Int("mode", 0, kOne,
        "Which output to use as the default output of the texture: 0 - result_a, 1 - result_b, 2 - product, 3 - "
        "sum, 4 - difference, 5 - power, 6 - division, 7 - Minimum, 8 - Maximum, 9 - absolute difference, 10 - "
        "Lower intensity color, 11 - Greater intensity color, 12 - sin, 13 - cos, 14 - abs, 15 - ceil, 16 - exp, 17 "
        "- floor, 18 - log, 19 - log10, 20 - sqrt, 21 - fmod, 22 - average, 23 - tan, 24 - asin, 25 - acos, 26 - "
        "atan, 27 - atan2, 28 - Bias (Schlick's approximation of Perlin's definition), 29 - Gain (Schlick's "
        "approximation of Perlin's definition), 30 - Bias (Perlin's definition), 31 - Gain (Perlin's definition)",
        "enum=(0:result_a;1:result_b;2:product;3:sum;4:difference;5:power;6:division;7:minimum;8:maximum;"
        "9:absolute difference;10:lower intensity color;11:greater intensity "
        "color;12:sin;13:cos;14:abs;15:ceil;16:exp;17:floor;18:log;19:log10;20:sqrt;21:fmod;22:average;23:tan;"
        "24:asin;25:acos;26:atan;27:atan2;28:Bias Schlick;29:Gain Schlick;30:Bias Perlin;31:Gain "
        "Perlin),gpuSupport=(full)"),
    OutputTexture("product", "(color_a*mult_a)*(color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("division", "(color_a*mult_a)/(color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("minimum", "Min(color_a*mult_a , color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("maximum", "Max(color_a*mult_a , color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("sum", "(color_a*mult_a)+(color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("difference", "(color_a*mult_a)-(color_b*mult_b)", "gpuSupport=(full)"),
    OutputTexture("result_a", "color_a*mult_a", "gpuSupport=(none)"),
    OutputTexture("result_b", "color_b*mult_b", "gpuSupport=(none)"),
    OutputTextureFloat("red", "(color_a*mult_a).r", "gpuSupport=(full)"),
    OutputTextureFloat("green", "(color_a*mult_a).g", "gpuSupport=(full)"),
    OutputTextureFloat("blue", "(color_a*mult_a).b", "gpuSupport=(full)"),
    OutputTextureFloat("alpha", "(color_a*mult_a).a", "gpuSupport=(full)"),
    OutputTextureFloat("intensity", "mult_a*(color_a.r+color_a.g+color_a.b)/3.0", "gpuSupport=(none)"),
    OutputTexture("power", "(color_a*mult_a)^mult_b", "gpuSupport=(none)"),
    OutputTexture("sin", "sin((color_a*mult_a)*(color_b*mult_b))", "gpuSupport=(none)"),
    OutputTexture("cos", "cos((color_a*mult_a)*(color_b*mult_b))", "gpuSupport=(none)"),
    OutputTexture("asin", "asin((color_a*mult_a)*(color_b*mult_b))", "gpuSupport=(none)"),
    OutputTexture("acos", "acos((color_a*mult_a)*(color_b*mult_b))", "gpuSupport=(none)"),
    OutputTexture("atan", "atan((color_a*mult_a)*(color_b*mult_b))", "gpuSupport=(none)"),
    OutputTexture("atan2",
        "atan2((color_b*mult_b), (color_a*mult_a)), computes the arctangent of (color_b*mult_b)/(color_a*mult_a)",
        "gpuSupport=(none)"),
    OutputTexture("abs", "abs(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("ceil", "ceil(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("exp", "exp(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("floor", "floor(color_a*mult_a)", "gpuSupport=(full)"),
    OutputTexture("log", "log(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("log10", "log10(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("sqrt", "square root of color_a*mult_a", "gpuSupport=(none)"),
    OutputTexture("fmod", "fmod(color_a*mult_a, color_b*mult_b)", "gpuSupport=(none)"),
    OutputTexture("average", "((color_b*mult_b)+(color_b*mult_b))*0.5", "gpuSupport=(none)"),
    OutputTexture("tan", "tan(color_a*mult_a)", "gpuSupport=(none)"),
    OutputTexture("bias_schlick",
        "A := color_a*mult_a, B := color_b*mult_b; A/((1/B-2)*(1-A)+1). Computes the Bias(x, y) function as defined "
        "by Schlick",
        "gpuSupport=(none)"),
    OutputTexture("gain_schlick",
        "A := color_a*mult_a, B := color_b*mult_b; (Bias(2*A-1, B)+1)/2 if B<0.5, Bias(2*A, 1-B)/2 otherwise. "
        "Computes the Gain(x, y) function as defined by Schlick",
        "gpuSupport=(none)"),
    OutputTexture("bias_perlin",
        "A := color_a*mult_a, B := color_b*mult_b; A^(log(B)/log(0.5)). Computes the Bias(x, y) function as defined "
        "by Perlin",
        "gpuSupport=(none)"),
    OutputTexture("gain_perlin",
        "A := color_a*mult_a, B := color_b*mult_b; Bias(2*A, 1-B)/2 if B<0.5, 1-Bias(2-2*A, 1-B)/2 otherwise. "
        "Computes the Gain(x, y) function as defined by Perlin",
        "gpuSupport=(none)"),
};
} // namespace
// The mode numbers of this type and of TexFloatOp are separate lists: 2 means product here but sum
// there. A mode value therefore cannot be carried from one type to the other, and a new operation
// needs its own number in each.
constinit const TypeDesc TexAColorOp{
    "TexAColorOp", 2005072206ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexAColorOpRows)};

namespace {
// Each of the 27 modes, 0 to 26, has a matching named output, but the rows are not in mode order:
// asin follows cos in the list and yet is mode 19. Match them by name, never by position. The
// default mode is 2, the sum. The listed 0.0 for float_b is not the whole story, since some
// operations use 1.0 when no value is set: with float_a = 3 and float_b unset, sum is 3+0 = 3 and
// ratio is 3/1 = 3. Sin, cos, asin, acos and atan take the product of both inputs, while tan takes
// float_a alone.
constexpr ParamRow kTexFloatOpRows[] = {
    TextureFloat("float_a", 0.0f, kOne, "The first number", "gpuSupport=(full)"),
    TextureFloat("float_b", 0.0f, kOne,
        "The second number (for some operations, e.g. division, 1.0 is used instead of 0.0 if no value is set)",
        "gpuSupport=(full)"),
    OutputTextureFloat("product", "float_a*float_b", "gpuSupport=(full)"),
    OutputTextureFloat("ratio", "float_a/float_b", "gpuSupport=(full)"),
    OutputTextureFloat("sum", "float_a+float_b", "gpuSupport=(full)"),
    OutputTextureFloat("difference", "float_a-float_b", "gpuSupport=(full)"),
    OutputTextureFloat("power", "The first number raised to the power of the second number", "gpuSupport=(full)"),
    OutputTextureFloat("sin", "sin(float_a*float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("cos", "cos(float_a*float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("asin", "asin(float_a*float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("acos", "acos(float_a*float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("atan", "atan(float_a*float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("atan2", "atan2(float_b, float_a), computes the arctangent of float_b/float_a",
        "gpuSupport=(none)"),
    OutputTextureFloat("min", "min(float_a, float_b)", "gpuSupport=(full)"),
    OutputTextureFloat("max", "max(float_a, float_b)", "gpuSupport=(full)"),
    OutputTextureFloat("abs", "abs(float_a)", "gpuSupport=(none)"),
    OutputTextureFloat("ceil", "ceil(float_a)", "gpuSupport=(none)"),
    OutputTextureFloat("exp", "exp(float_a)", "gpuSupport=(none)"),
    OutputTextureFloat("floor", "floor(float_a)", "gpuSupport=(full)"),
    OutputTextureFloat("log", "log(float_a)", "gpuSupport=(none)"),
    OutputTextureFloat("log10", "log10(float_a)", "gpuSupport=(none)"),
    OutputTextureFloat("sqrt", "square root of float_a", "gpuSupport=(none)"),
    OutputTextureFloat("fmod", "fmod(float_a, float_b)", "gpuSupport=(none)"),
    OutputTextureFloat("average", "(float_a+float_b)*0.5", "gpuSupport=(none)"),
    OutputTextureFloat("tan", "tan(float_a)", "gpuSupport=(none)"),
    OutputTexture("bias_schlick",
        "A := float_a, B := float_b; A/((1/B-2)*(1-A)+1). Computes the Bias(x, y) function as defined by Schlick",
        "gpuSupport=(none)"),
    OutputTexture("gain_schlick",
        "A := float_a, B := float_b; (Bias(2*A-1, B)+1)/2 if B<0.5, Bias(2*A, 1-B)/2 otherwise. Computes the "
        "Gain(x, y) function as defined by Schlick",
        "gpuSupport=(none)"),
    OutputTexture("bias_perlin",
        "A := float_a, B := float_b; A^(log(B)/log(0.5)). Computes the Bias(x, y) function as defined by Perlin",
        "gpuSupport=(none)"),
    OutputTexture("gain_perlin",
        "A := float_a, B := float_b; Bias(2*A, 1-B)/2 if B<0.5, 1-Bias(2-2*A, 1-B)/2 otherwise. Computes the "
        "Gain(x, y) function as defined by Perlin",
        "gpuSupport=(none)"),
    Int("mode", 2, kOne,
        "Which output to use as the default output of the texture; useful when the type of the operation needs to "
        "be animatable\n0=Product; 1=Ratio; 2=Sum; 3=Difference; 4=Power; 5=Sin; 6=Cos; 7=Min; 8=Max; 9=abs; "
        "10=ceil; 11=exp; 12=floor; 13=log; 14=log10; 15=sqrt; 16=fmod; 17=average; 18=tan; 19=asin; 20=acos; "
        "21=atan; 22=atan2; 23=Bias (Schlick's approximation of Perlin's definition); 24=Gain (Schlick's "
        "approximation of Perlin's definition); 25=Bias (Perlin's definition); 26=Gain (Perlin's definition)",
        "enum=(0:Product;1:Ratio;2:Sum;3:Difference;4:Power;5:Sin;6:Cos;7:Min;8:Max;9:abs;10:ceil;11:exp;12:floor;"
        "13:log;14:log10;15:sqrt;16:fmod;17:average;18:tan;19:asin;20:acos;21:atan;22:atan2;23:Bias "
        "Schlick;24:Gain Schlick;25:Bias Perlin;26:Gain Perlin), gpuSupport=(partial)"),
};
} // namespace
// The number after the name differs from those of TexAColorOp, TexVectorOp and TexSampler only in
// its last digit. Take care when copying one of these descriptors as the start of a new one,
// because a repeated number is easy to overlook.
constinit const TypeDesc TexFloatOp{
    "TexFloatOp", 2005072205ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexFloatOpRows)};

namespace {
// There is no mode parameter, so a caller chooses an operation by connecting to the output it
// wants. The output types vary with the operation: dot_product and the x, y and z components are
// floats, while the others are vectors. For vector_a (1, 0, 0) and vector_b (0, 1, 0), the dot
// product is 0 and the cross product is (0, 0, 1). The multipliers are mentioned only for result_a
// and result_b: vector_a (1, 2, 3) with mult_a = 2 gives result_a (2, 4, 6).
constexpr ParamRow kTexVectorOpRows[] = {
    TextureVector("vector_a", {0.0f, 0.0f, 0.0f}, kOne, "The first vector"),
    TextureVector("vector_b", {0.0f, 0.0f, 0.0f}, kOne, "The second vector"),
    TextureFloat("mult_a", 1.0f, kOne, "Multiplier for the first vector"),
    TextureFloat("mult_b", 1.0f, kOne, "Multiplier for the second vector"),
    OutputTextureFloat("dot_product", "The dot product"),
    OutputTextureVector("cross_product", "The cross product"),
    OutputTextureVector("sum", "The sum"),
    OutputTextureVector("difference", "The difference"),
    OutputTextureVector("result_a", "The first vector times the first multiplier"),
    OutputTextureVector("result_b", "The second vector times the second multiplier"),
    OutputTextureFloat("x", "The x-component of the first vector"),
    OutputTextureFloat("y", "The y-component of the first vector"),
    OutputTextureFloat("z", "The z-component of the first vector"),
};
} // namespace
// This is the only descriptor in these tables with the VectorTexture category, even though four of
// its outputs are single floats.
constinit const TypeDesc TexVectorOp{
    "TexVectorOp", 2005072202ull, {PluginCategory::Plugin, PluginCategory::VectorTexture}, rowsOf(kTexVectorOpRows)};

namespace {
// Nearly all rows are outputs that report the state of the shaded point; the six inputs are
// uv_set_name, uv_index, refraction_ior, transform and the two reference attribute names. The
// uv_index matters only when no set name is given, and its default of -1 lies outside the normal
// range of an index. Some outputs use special values: face_index is -1 and barycentric_coords is
// (0, 0, 0) when they do not apply. Speed is the length of velocity, so (3, 4, 0) gives 5 scene
// units per frame, and facing_ratio is a cosine, so an angle of 60 degrees gives 0.5.
constexpr ParamRow kTexSamplerRows[] = {
    OutputTextureVector("point", "The shading point in world space", "gpuSupport=(full)"),
    OutputTextureVector("pointReference", "The shading point in reference space", "gpuSupport=(none)"),
    OutputTextureVector("pointObject", "The shading point in object space", "gpuSupport=(none)"),
    OutputTextureVector("pointCamera", "The shading point in camera space", "gpuSupport=(full)"),
    OutputTextureVector("pointRelative", "The shading point in relative space", "gpuSupport=(none)"),
    OutputTextureVector("normal", "The smooth normal in world space", "gpuSupport=(full)"),
    OutputTextureVector("normalReference", "The smooth normal in reference space", "gpuSupport=(none)"),
    OutputTextureVector("normalCamera", "The smooth normal in camera space", "gpuSupport=(full)"),
    OutputTextureVector("normalObject", "The smooth normal in object space", "gpuSupport=(none)"),
    OutputTextureVector("normalRelative", "The smooth normal in relative space", "gpuSupport=(none)"),
    OutputTextureVector("reflection", "The smooth reflection vector in world space", "gpuSupport=(none)"),
    OutputTextureVector("reflectionObject", "The smooth reflection vector in object space", "gpuSupport=(none)"),
    OutputTextureVector("reflectionCamera", "The smooth reflection vector in camera space", "gpuSupport=(none)"),
    OutputTextureVector("reflectionRelative", "The smooth reflection vector in relative space", "gpuSupport=(none)"),
    OutputTextureVector("refraction", "The smooth refraction vector in world space", "gpuSupport=(none)"),
    OutputTextureVector("refractionObject", "The smooth refraction vector in object space", "gpuSupport=(none)"),
    OutputTextureVector("refractionCamera", "The smooth refraction vector in camera space", "gpuSupport=(none)"),
    OutputTextureVector("refractionRelative", "The smooth refraction vector in relative space", "gpuSupport=(none)"),
    OutputTextureVector("bumpNormal", "The bump normal in world space", "gpuSupport=(none)"),
    OutputTextureVector("bumpNormalCamera", "The bump map normal in camera space", "gpuSupport=(none)"),
    OutputTextureVector("bumpNormalObject", "The bump map normal in object space", "gpuSupport=(none)"),
    OutputTextureVector("bumpNormalRelative", "The bump map normal in relative space", "gpuSupport=(none)"),
    OutputTextureVector("gnormal", "The geometric normal in world space", "gpuSupport=(none)"),
    OutputTextureTransform("camToWorld", "The transformation from camera to world space", "gpuSupport=(none)"),
    OutputTextureVector("view_dir", "The viewing direction", "gpuSupport=(none)"),
    OutputTextureFloat("frame_time", "The current frame (image) time", "gpuSupport=(none)"),
    OutputTextureFloat("ray_time", "The ray time within the motion blur interval", "gpuSupport=(none)"),
    OutputTextureFloat("frame_index_offset",
        "The number of frames offset from the current frame when rendering long motion blur intervals, whole number.",
        "gpuSupport=(none)"),
    OutputTextureFloat("facing_ratio", "The cosine of the angle between the normal and the viewing direction",
        "gpuSupport=(full)"),
    OutputTextureInt("material_id", "The surface material id, if the surface supports it", "gpuSupport=(full)"),
    OutputTextureFloat("flipped_normal", "Zero if the face is front facing and one if it is backfacing the camera",
        "gpuSupport=(full)"),
    OutputTextureFloat("cameraNearClipPlane",
        "The camera near clipping plane, calculated from the scene bounding box and the camera transform in the "
        "frame data.",
        "gpuSupport=(none)"),
    OutputTextureFloat("cameraFarClipPlane",
        "The camera far clipping plane, calculated from the scene bounding box and the camera transform in the "
        "frame data.",
        "gpuSupport=(none)"),
    OutputTextureVector("uvCoord",
        "The uvw coordinates of the point being shaded. These are the coordinates of channel 0.",
        "gpuSupport=(full)"),
    OutputTextureVector("uvCoordClamp",
        "The clamped uvw coordinates of the point being shaded. These are the coordinates of channel 0.",
        "gpuSupport=(none)"),
    OutputTextureVector("uvCoordTile",
        "The tiled uvw coordinates of the point being shaded. These are the coordinates of channel 0.",
        "gpuSupport=(none)"),
    OutputTextureVector("rayDirection",
        "The viewing direction in camera space. Used for the samplerInfo node in Maya.",
        "gpuSupport=(none)"),
    OutputTextureVector("pixelCenter", "The current sample image coordinates. Used for the samplerInfo node in Maya.",
        "gpuSupport=(none)"),
    OutputTextureVector("tangentUCamera",
        "The U axis of the currently shaded point's UVW space, transformed in camera space.",
        "gpuSupport=(none)"),
    OutputTextureVector("tangentVCamera",
        "The V axis of the currently shaded point's UVW space, transformed in camera space.",
        "gpuSupport=(none)"),
    OutputTextureVector("tangentUObject",
        "The U axis of the currently shaded point's UVW space, transformed in object space.",
        "gpuSupport=(full)"),
    OutputTextureVector("tangentVObject",
        "The V axis of the currently shaded point's UVW space, transformed in object space.",
        "gpuSupport=(full)"),
    OutputTextureVector("tangentUWorld",
        "The U axis of the currently shaded point's UVW space, transformed in world space.",
        "gpuSupport=(none)"),
    OutputTextureVector("tangentVWorld",
        "The V axis of the currently shaded point's UVW space, transformed in world space.",
        "gpuSupport=(none)"),
    OutputTextureFloat("ray_depth", "The ray depth.", "gpuSupport=(full)"),
    OutputTextureFloat("path_length", "The path length.", "gpuSupport=(full)"),
    OutputTextureFloat("transparency_level", "The transparency level.", "gpuSupport=(none)"),
    OutputTextureInt("object_id", "The object ID of the hit object", "gpuSupport=(full)"),
    OutputTextureInt("parent_object_id", "The object ID of the parent object", "gpuSupport=(none)"),
    OutputTextureVector("velocity",
        "The velocity at the intersection point, in scene units per frame, in world space",
        "gpuSupport=(none)"),
    OutputTextureFloat("speed",
        "The speed (the magnitude of the velocity) at the intersection point, in scene units per frame",
        "gpuSupport=(none)"),
    OutputTextureFloat("random_by_renderID", "Random value based on RenderID of the object", "gpuSupport=(full)"),
    OutputTextureFloat("random_by_polyShell",
        "Random value based on the polygon shell (connected mesh component) the current face belongs to.",
        "gpuSupport=(none)"),
    OutputTextureFloat("random_by_scene_name", "Random value based on scene name of the object", "gpuSupport=(full)"),
    OutputTextureFloat("random_by_instanceID",
        "Random value based on various instance identifiers (instance index, particle index, etc). Same as "
        "random_by_renderID, but without mixing with Render ID.",
        "gpuSupport=(full)"),
    String("uv_set_name", "", kOne, "The name of the uv channel that should be used.", "gpuSupport=(none)"),
    Int("uv_index", -1, kOne, "The index of the uv channel that should be used in case there is no uv set name",
        "gpuSupport=(none)"),
    Float("refraction_ior", 1.0f, kOne, "Index of refraction of the object.", "gpuSupport=(none)"),
    Transform("transform", 0, kIdentityTransform, kOne, "The relative coordinate system to use.",
        "gpuSupport=(none)"),
    OutputTextureVector("gpu_adaptive_lights_voxels",
        "Used for dev debug only (users don't need this).This is the position of the GPU voxel for the GPU adaptive "
        "lights",
        "gpuSupport=(full)"),
    OutputTextureInt("face_index", "Index of triangle face hit by ray (-1 if not applicable)", "gpuSupport=(none)"),
    OutputTextureVector("barycentric_coords",
        "Barycentric coordinates of ray intersection point (0,0,0 if not applicable)",
        "gpuSupport=(full)"),
    String("reference_vertex_attr", "", kOne, "Attribute name to use for reference vertices. ", "gpuSupport=(none)"),
    String("reference_normal_attr", "", kOne, "Attribute name to use for reference normals.", "gpuSupport=(none)"),
};
} // namespace
// FloatTexture is the category even though the rows also declare vector, integer and transform
// outputs. To learn the type of a particular output, look at the helper used for its row and not
// at the category.
constinit const TypeDesc TexSampler{
    "TexSampler", 2005072201ull, {PluginCategory::Plugin, PluginCategory::FloatTexture}, rowsOf(kTexSamplerRows)};

namespace {
// As in TexSnow, the shared blocks come first and the type's own parameters follow. Here
// grain_size, diffusion and mix_ratio are declared with Float and not TextureFloat, so only the
// two colours use a texture row. The hint for mix_ratio gives a lower bound of 0 and no upper one,
// unlike threshold in TexSnow, which also names a maximum of 1.
constexpr ParamRow kTexRockRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("color1_tex", {0.235f, 0.0f, 0.0f, 1.0f}, kOne, nullptr, "displayName=(Color 1)"),
    Texture("color2_tex", {1.0f, 1.0f, 1.0f, 1.0f}, kOne, nullptr, "displayName=(Color 2)"),
    Float("grain_size", 0.01f, kOne, nullptr, "minValue=(0)"),
    Float("diffusion", 1.0f, kOne, nullptr, "minValue=(0)"),
    Float("mix_ratio", 0.5f, kOne, nullptr, "minValue=(0)"),
};
} // namespace
// The row array is defined in an unnamed namespace, so it has internal linkage and its name cannot
// clash with one in another translation unit. Code outside reaches the rows through the
// descriptor.
constinit const TypeDesc TexRock{
    "TexRock", 200712200ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexRockRows)};

namespace {
// Only value is declared with a texture helper; low and high are plain floats and default to the
// range 0 to 1. For bounds that can be driven by textures, TexRemap pairs its input limits with
// separate override parameters.
constexpr ParamRow kTexRemapFloatRows[] = {
    TextureFloat("value", 0.0f, kOne, "Value to remap"),
    Float("low", 0.0f, kOne, "Low boundary"),
    Float("high", 1.0f, kOne, "High boundary"),
};
} // namespace
// TexRemap is a different type with its own rows and number, despite the similar name. Changing
// one has no effect on the other.
constinit const TypeDesc TexRemapFloat{
    "TexRemapFloat", 538121488ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexRemapFloatRows)};

namespace {
// Input is rescaled by (x-input_min)/(input_max-input_min), so 5 in the range 0 to 10 becomes 0.5;
// equal limits make the divisor zero. The bias exponent is 1 for bias 0 and 1/3 for bias 0.5, and
// -1 divides by zero. An output range of 2 to 4 turns 0.5 into 3. Each ramp is three parallel
// lists of positions, values and interpolation types, so entry i of each describes one key and the
// lengths should agree. The _tex overrides have no default, which leaves the plain value in use
// until one is connected.
constexpr ParamRow kTexRemapRows[] = {
    Int("type", 0, kOne, "Type of conversion: 0:RemapValue, 1:RemapColor, 2:RemapHSV.",
        "enum=(0:Remap Value; 1:Remap Color; 2:Remap HSV), gpuSupport=(full)"),
    TextureFloat("input_value", 0.0f, kOne,
        "Used for type=0. Result is out_value or out_color with float_* or color_* parameters respectively",
        "gpuSupport=(full)"),
    Texture("input_color", {0.0f, 0.0f, 0.0f, 1.0f}, kOne,
        "Used for type=1 and type=2. Result is out_color (or the default output)",
        "gpuSupport=(full)"),
    Float("input_bias", 0.0f, kOne, "Exponent e=(1-bias)/(1+bias) applied to input_value",
        "overridenBy=(input_bias_tex), gpuSupport=(full)"),
    TextureFloatNoDefault("input_bias_tex", kOne, "Texture override for input_bias",
        "overrides=(input_bias), gpuSupport=(full)"),
    Float("input_min", 0.0f, kOne,
        "Rescaling parameter for both input_value and input_color components. The formula is "
        "(x-input_min)/(input_max-input_min)",
        "overridenBy=(input_min_tex), gpuSupport=(full)"),
    TextureFloatNoDefault("input_min_tex", kOne, "Texture override for input_min",
        "overrides=(input_min), gpuSupport=(full)"),
    Float("input_max", 1.0f, kOne,
        "Rescaling parameter for both input_value and input_color components. The formula is "
        "(x-input_min)/(input_max-input_min)",
        "overridenBy=(input_max_tex), gpuSupport=(full)"),
    TextureFloatNoDefault("input_max_tex", kOne, "Texture override for input_max",
        "overrides=(input_max), gpuSupport=(full)"),
    Float("output_min", 0.0f, kOne,
        "Output values and colors are rescaled linearly to fit between output_min and output_max",
        "gpuSupport=(full)"),
    Float("output_max", 1.0f, kOne,
        "Output values and colors are rescaled linearly to fit between output_min and output_max",
        "gpuSupport=(full)"),
    TextureFloat("float_positions", 0.0f, kList, "Key input values", "gpuSupport=(full)"),
    TextureFloat("float_values", 0.0f, kList, "Output float values the key values should map to",
        "gpuSupport=(full)"),
    Int("float_types", 0, kList,
        "Interpolation types for each key of the floats (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("color_positions", 0.0f, kList, "Key input values (equal for all color channels)",
        "gpuSupport=(full)"),
    TextureNoDefault("color_colors", kList, "Output color values the key values should map to", "gpuSupport=(full)"),
    Int("color_types", 0, kList,
        "Interpolation types for each key of the colors (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("red_positions", 0.0f, kList, "Key input values for the red channel", "gpuSupport=(full)"),
    TextureFloat("red_values", 0.0f, kList, "Output float values the key values should map to for the red channel",
        "gpuSupport=(full)"),
    Int("red_types", 0, kList,
        "Interpolation types for each key of the red channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("green_positions", 0.0f, kList, "Key input values for the green channel", "gpuSupport=(full)"),
    TextureFloat("green_values", 0.0f, kList,
        "Output float values the key values should map to for the green channel",
        "gpuSupport=(full)"),
    Int("green_types", 0, kList,
        "Interpolation types for each key of the green channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("blue_positions", 0.0f, kList, "Key input values for the blue channel", "gpuSupport=(full)"),
    TextureFloat("blue_values", 0.0f, kList, "Output float values the key values should map to for the blue channel",
        "gpuSupport=(full)"),
    Int("blue_types", 0, kList,
        "Interpolation types for each key of the blue channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("hue_positions", 0.0f, kList, "Key input values for the hue channel", "gpuSupport=(full)"),
    TextureFloat("hue_values", 0.0f, kList, "Output float values the key values should map to for the hue channel",
        "gpuSupport=(full)"),
    Int("hue_types", 0, kList,
        "Interpolation types for each key of the hue channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("saturation_positions", 0.0f, kList, "Key input values for the saturation channel",
        "gpuSupport=(full)"),
    TextureFloat("saturation_values", 0.0f, kList,
        "Output float values the key values should map to for the saturation channel",
        "gpuSupport=(full)"),
    Int("saturation_types", 0, kList,
        "Interpolation types for each key of the saturation channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    TextureFloat("value_positions", 0.0f, kList, "Key input values for the value channel", "gpuSupport=(full)"),
    TextureFloat("value_values", 0.0f, kList,
        "Output float values the key values should map to for the value channel",
        "gpuSupport=(full)"),
    Int("value_types", 0, kList,
        "Interpolation types for each key of the value channel (None - 0; Linear - 1; Smooth - 2; Spline - 3)",
        "enum=(0:None; 1:Linear; 2:Smooth; 3:Spline), gpuSupport=(full)"),
    Bool("alpha_from_intensity", false, kOne,
        "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the colors",
        "gpuSupport=(none)"),
    OutputTextureFloat("out_value", "The output float value, depending on input_value and float_* params",
        "gpuSupport=(none)"),
    OutputTexture("out_color",
        "The output color, depending on input_value & color_* params or input_color & rgb/hsv params, according to "
        "'type'. This is equivalent to the default output.",
        "gpuSupport=(none)"),
};
} // namespace
// This is the only descriptor here with three categories, because the type can yield either kind
// of value: out_value is a float and out_color is a colour. The default output is the same as
// out_color, so a consumer that wants the float result has to ask for out_value by name.
constinit const TypeDesc TexRemap{
    "TexRemap", 200704170ull, {PluginCategory::Plugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture},
    rowsOf(kTexRemapRows)};

namespace {
// The array holds addresses, so the descriptors are not copied, and the address of an object with
// static storage is itself a constant. The compiler takes the length from the initializer, so
// adding a type needs no separate count. A descriptor that is defined above but left out of this
// list still compiles, yet it does not become part of the table file. The entries follow the order
// of the definitions above, which makes a gap easy to spot.
const TypeDesc *const kTypes[] = {
    &TexSnow,
    &TexMotionOcclusion,
    &TexIntToFloat,
    &TexAColorChannel,
    &Float3ToAColor,
    &TexAColorOp,
    &TexFloatOp,
    &TexVectorOp,
    &TexSampler,
    &TexRock,
    &TexRemapFloat,
    &TexRemap,
};
} // namespace

// This object is the way out of this translation unit for the list, since kTypes itself has
// internal linkage. A const object at namespace scope also has internal linkage unless an extern
// declaration comes before it, so the header that declares these names must stay included above.
// Because of constinit, the tableFile call has to be evaluated at compile time, and the table is
// complete before any start-up code can ask for it.
constinit const TableFile kCoreOperatorTypesFile = tableFile("CoreOperatorTypes", kTypes);

} // namespace StubDesc::Textures
