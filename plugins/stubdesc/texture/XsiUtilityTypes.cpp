/*
 * Describes 25 texture plugin types as constant data. Each type has a table of parameter rows and
 * a TypeDesc that joins its name, a number, its plugin categories and that table. The descriptors
 * are then listed by address in kTypes, and tableFile turns the list into kXsiUtilityTypesFile,
 * the object that stands for the whole set. No texture is evaluated here; the help texts only tell
 * what the parameters mean. A new type needs a row table, a descriptor, an extern declaration in
 * the header and an entry in kTypes.
 */
#include "texture/XsiUtilityTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// Scalar rows read as name, default, value count, help text and an optional metadata string. The
// range codes 0 and 1 are spelled out in the help text and again in enum=(...), so a new code has
// to be added in both. Note that bias and gain default to 100.0 rather than 1.0.
constexpr ParamRow kTexSurfIncidenceRows[] = {
    Int("inc_mode", 0, kOne, "Incidence mode"),
    Float("bias", 100.0f, kOne, "Controls the contrast between dark and light areas of shading"),
    Float("gain", 100.0f, kOne, "Controls the brightness of the effect"),
    Vector("custom_vector", {0.0f, 0.0f, 0.0f}, kOne, "custom vector"),
    Int("invert", 0, kOne, "Invert if enabled"),
    Int("range", 0, kOne, "Range (0 - 0 to 90 degrees, 1 - 0 to 180 degrees)",
        "enum=(0:0 to 90 degrees; 1:0 to 180 degrees)"),
};
} // namespace
// constinit makes the build fail if the initializer is not a constant expression. The descriptor
// is therefore complete before any dynamic initializer runs, and start-up code in other source
// files can read it whatever the link order. The extern declaration in the header is what makes
// this const object visible outside the file.
constinit const TypeDesc TexSurfIncidence{
    "TexSurfIncidence", 2008020819ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexSurfIncidenceRows)};

namespace {
// The op row names its operations only in the help text and has no enum=(...) string, unlike the
// operation row of TexScalarExponential. Both inputs come without a default, so the row offers no
// fallback value for them. The limit applies to the result: adding 3 and 4 with max_displacement
// at 5 is clipped to 5.
constexpr ParamRow kTexScalarMathBasicRows[] = {
    Int("op", 0, kOne, "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()"),
    TextureFloatNoDefault("input1", kOne, "The first scalar input"),
    TextureFloatNoDefault("input2", kOne, "The second scalar input"),
    Float("max_displacement", -1.0f, kOne,
        "Specifies the maximum displacement value.  If the displacement value is higher than the Max Displacement "
        "value, displacement will be clipped"),
};
} // namespace
// The color counterpart is TexColorMathBasic, which has its own row table. The op help text is the
// same in both, so a change to the list of operations has to be made twice.
constinit const TypeDesc TexScalarMathBasic{
    "TexScalarMathBasic", 2008030757ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexScalarMathBasicRows)};

namespace {
// Block rows pull in a shared group of parameters by pointer, so an edit to kTextureCommon or
// kTextureMapping reaches all the tables that include it. The rows after them belong to this type
// alone. The two colors have no default, while the three numbers do and can still be driven by a
// texture. The short row form gives just a name and, where there is one, a default.
constexpr ParamRow kTexXSIRockRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("color1_tex"),
    TextureNoDefault("color2_tex"),
    TextureFloat("grain_size", 0.01f),
    TextureFloat("diffusion", 1.0f),
    TextureFloat("mix_ratio", 0.5f),
};
} // namespace
constinit const TypeDesc TexXSIRock{
    "TexXSIRock", 2008010401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIRockRows)};

namespace {
// The parameter names here start with capitals, such as Group_Velocity, unlike the lower-case
// names of TexXSIRock; they are plain strings, so no compiler check catches a change of case.
// Origin is a plain Vector row, whereas the other numbers are TextureFloat rows that accept a
// texture. The two colors default to opaque white and opaque black, with the fourth component as
// alpha.
constexpr ParamRow kTexXSIRippleRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    Texture("color1", {1.0f, 1.0f, 1.0f, 1.0f}),
    Texture("color2", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("Amplitude", 1.0f),
    Vector("Origin", {-1.0f, -1.0f, 0.0f}),
    TextureFloat("Time", 1.0f),
    TextureFloat("Frequency", 10.0f),
    TextureFloat("Decay", 0.0f),
    TextureFloat("Group_Velocity", 0.0f),
    TextureFloat("Phase_Velocity", 0.0f),
    TextureFloat("Spread_Start", 1.0f),
    TextureFloat("Spread_Rate", 0.0f),
};
} // namespace
constinit const TypeDesc TexXSIRipple{
    "TexXSIRipple", 2008060601ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIRippleRows)};

namespace {
// One scalar input per channel, none with a default. This is the reverse of TexRgbaSplit, which
// takes a color apart.
constexpr ParamRow kTexRgbaCombineRows[] = {
    TextureFloatNoDefault("red", kOne, "Red channel input"),
    TextureFloatNoDefault("green", kOne, "Green channel input"),
    TextureFloatNoDefault("blue", kOne, "Blue channel input"),
    TextureFloatNoDefault("alpha", kOne, "Alpha channel input"),
};
} // namespace
// Categorized as a color texture although all four inputs are float textures: the category follows
// what the type yields, not what it reads.
constinit const TypeDesc TexRgbaCombine{
    "TexRgbaCombine", 2012120607ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexRgbaCombineRows)};

namespace {
// One input row is followed by three output rows, so this type offers several results by name
// instead of a single one. For an input of (0.2, 0.4, 0.6, 0.5), rgb is (0.2, 0.4, 0.6, 1.0),
// combined keeps 0.5 as its alpha, and alpha is the scalar 0.5. The last one is a float output,
// the first two are color outputs.
constexpr ParamRow kTexRgbaSplitRows[] = {
    TextureNoDefault("input", kOne, "Color RGBA input texture"),
    OutputTexture("rgb", "The RGB values with alpha set to 1.0"),
    OutputTexture("combined", "The combined RGB and alpha"),
    OutputTextureFloat("alpha", "The input's alpha only"),
};
} // namespace
constinit const TypeDesc TexRgbaSplit{
    "TexRgbaSplit", 2012120657ull, {PluginCategory::Plugin, PluginCategory::Plugin}, rowsOf(kTexRgbaSplitRows)};

namespace {
// kList marks a row that holds many values instead of one. The values run per hair vertex, not per
// strand: 100 strands of 10 vertices need 1000 entries, where the root samplers below need 100.
// The order has to follow the vertices of the hair geometry.
constexpr ParamRow kTexFloatPerVertexHairSamplerRows[] = {
    Float("vertex_values", 0.0f, kList,
        "Colors for each vertex the hair. Each values should match a vertex from the hair geometry."),
};
} // namespace
// The scalar member of the per-vertex pair, so its FloatTexture category goes with the Float row.
// Changing the row to Color would call for the category that TexPerVertexHairSampler uses.
constinit const TypeDesc TexFloatPerVertexHairSampler{
    "TexFloatPerVertexHairSampler", 2012010508ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexFloatPerVertexHairSamplerRows)};

namespace {
// Same parameter name as in the float version above, but with Color entries. The shared name means
// a caller has to know the plugin type to tell which kind of list to supply.
constexpr ParamRow kTexPerVertexHairSamplerRows[] = {
    Color("vertex_values", {0.0f, 0.0f, 0.0f}, kList,
        "Colors for each vertex the hair. Each values should match a vertex from the hair geometry."),
};
} // namespace
constinit const TypeDesc TexPerVertexHairSampler{
    "TexPerVertexHairSampler", 2012010516ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexPerVertexHairSamplerRows)};

namespace {
// One scalar per strand, taken at its root, so the list length follows the number of strands and
// not the number of vertices.
constexpr ParamRow kTexScalarHairRootSamplerRows[] = {
    Float("root_values", 0.0f, kList, "The scalars at the root of each hair strand."),
};
} // namespace
constinit const TypeDesc TexScalarHairRootSampler{
    "TexScalarHairRootSampler", 2011241156ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexScalarHairRootSamplerRows)};

namespace {
// The color form of the per-strand list. A strand has a single entry here, so variation along its
// length needs TexPerVertexHairSampler instead.
constexpr ParamRow kTexHairRootSamplerRows[] = {
    Color("root_values", {0.0f, 0.0f, 0.0f}, kList, "The colors at the root of each hair strand."),
};
} // namespace
constinit const TypeDesc TexHairRootSampler{
    "TexHairRootSampler", 2011161101ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexHairRootSamplerRows)};

namespace {
// color2 is listed before color1, so find these rows by name and do not assume that position
// follows the number. scale uses a Color row for its three components, which multiply the UVW
// coordinates and are not a color; (1, 1, 1) leaves the coordinates as they are.
constexpr ParamRow kTexXSIFlagstoneRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("color2"),
    TextureNoDefault("color1"),
    TextureFloat("mortar_width", 0.05f),
    Color("scale", {1.0f, 1.0f, 1.0f}, kOne, "UVW coordinates scale"),
};
} // namespace
constinit const TypeDesc TexXSIFlagstone{
    "TexXSIFlagstone", 2008053001ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIFlagstoneRows)};

namespace {
// inputScalar takes precedence: once it is present, input is ignored. The key lists are flat
// floats in which a bezier segment is four 2D points, so one segment takes 4 x 2 = 8 floats and a
// curve of three segments takes 24. The list length should thus be a multiple of 8. Red, green and
// blue have separate curves, and akeys matters when use_alpha asks for alpha from the curve.
constexpr ParamRow kTexColorCurveRows[] = {
    TextureNoDefault("input", kOne, "The value from this texture is controlled by the profile curve."),
    TextureFloatNoDefault("inputScalar", kOne, "If present input is ignored, and this is used instead."),
    Float("rkeys", 0.0f, kList, "Quadruplets of 2d vectors for each bezier segment for the red curve."),
    Float("gkeys", 0.0f, kList, "Quadruplets of 2d vectors for each bezier segment for the green curve."),
    Float("bkeys", 0.0f, kList, "Quadruplets of 2d vectors for each bezier segment for the blue curve."),
    Bool("use_alpha", false, kOne, "Get alpha from curve"),
    Float("akeys", 0.0f, kList, "Quadruplets of 2d vectors for each bezier segment for the alpha curve."),
};
} // namespace
constinit const TypeDesc TexColorCurve{
    "TexColorCurve", 2011121657ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorCurveRows)};

namespace {
// A single curve in the same layout as the channel curves of TexColorCurve: eight floats per
// segment, as x and y of four points. Two segments are 16 floats. Here input is a float texture,
// so no separate scalar override is needed.
constexpr ParamRow kTexScalarCurveRows[] = {
    TextureFloatNoDefault("input", kOne, "The value from this texture is controlled by the profile curve."),
    Float("keys", 0.0f, kList, "Quadruplets of 2d vectors (two floats) for each bezier segment."),
};
} // namespace
constinit const TypeDesc TexScalarCurve{
    "TexScalarCurve", 2011121439ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexScalarCurveRows)};

namespace {
// The color names do not say where they show: white_color is the refraction color seen from the
// front, and black_color the reflection color seen at the side. Neither has a default, while the
// three numeric controls all start at 1.0 and are plain floats that take no texture.
constexpr ParamRow kTexXSIFalloffRows[] = {
    Float("curve_falloff", 1.0f, kOne, "Curve falloff"),
    Float("facing_refl", 1.0f, kOne, "Facing reflectivity"),
    Float("perp_refl", 1.0f, kOne, "Perpendicular reflectivity"),
    TextureNoDefault("white_color", kOne, "Refraction (front) color"),
    TextureNoDefault("black_color", kOne, "Reflection (side) color"),
};
} // namespace
constinit const TypeDesc TexXSIFalloff{
    "TexXSIFalloff", 2008041801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexXSIFalloffRows)};

namespace {
// The U and V threads have matching sets of color, width and wave rows, so a change to one
// direction usually needs its twin. The texture-driven numbers all default to 0.5. As in
// TexXSIFlagstone, scale is a Color row used as a per-axis multiplier: (2, 1, 1) doubles U only.
constexpr ParamRow kTexXSIFabricRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("uthread_color"),
    TextureNoDefault("vthread_color"),
    TextureNoDefault("gap_color"),
    TextureFloat("uthread_width", 0.5f),
    TextureFloat("vthread_width", 0.5f),
    TextureFloat("u_wave", 0.5f),
    TextureFloat("v_wave", 0.5f),
    TextureFloat("randomness", 0.5f),
    TextureFloat("width_variation", 0.5f),
    TextureFloat("bright_variation", 0.5f),
    Color("scale", {1.0f, 1.0f, 1.0f}, kOne, "UVW coordinates scale"),
};
} // namespace
constinit const TypeDesc TexXSIFabric{
    "TexXSIFabric", 2008061601ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSIFabricRows)};

namespace {
// The operation code picks how factor is used; for example 2 is Bias and 3 is Gain. The codes
// stand in both the help text and enum=(...), and again in TexScalarExponential, so all four
// strings have to agree. factor is a color texture here, and alpha takes part only when use_alpha
// is set.
constexpr ParamRow kTexColorExponentialRows[] = {
    TextureNoDefault("input", kOne, "The value used in the operation."),
    TextureNoDefault("factor", kOne, "The factor to be used in the operation."),
    Int("operation", 0, kOne, "The operation: 0=Exponential, 1=Logarithm, 2=Bias, 3=Gain",
        "enum=(0:Exponential; 1:Logarithm; 2:Bias; 3:Gain)"),
    Bool("use_alpha", false, kOne, "Apply operation to alpha channel"),
};
} // namespace
constinit const TypeDesc TexColorExponential{
    "TexColorExponential", 2012010342ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorExponentialRows)};

namespace {
// Keeps the operation codes of TexColorExponential but has no use_alpha row, since a scalar has no
// alpha channel.
constexpr ParamRow kTexScalarExponentialRows[] = {
    TextureFloatNoDefault("input", kOne, "The value used in the operation."),
    TextureFloatNoDefault("factor", kOne, "The factor to be used in the operation."),
    Int("operation", 0, kOne, "The operation: 0=Exponential, 1=Logarithm, 2=Bias, 3=Gain",
        "enum=(0:Exponential; 1:Logarithm; 2:Bias; 3:Gain)"),
};
} // namespace
constinit const TypeDesc TexScalarExponential{
    "TexScalarExponential", 2011122321ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexScalarExponentialRows)};

namespace {
// Applies the same limit as the last row of TexScalarMathBasic, but to a single input with no
// arithmetic before it. With a maximum of 2, an input of 3 is clipped while 1.5 passes through.
constexpr ParamRow kTexDisplacacementRestrictRows[] = {
    TextureFloatNoDefault("input_tex", kOne, "Input Float Texture"),
    Float("max_displacement", -1.0f, kOne,
        "Specifies the maximum displacement value.  If an input value is higher than the Max Displacement value, "
        "it will be clipped"),
};
} // namespace
constinit const TypeDesc TexDisplacacementRestrict{
    "TexDisplacacementRestrict", 2008052854ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexDisplacacementRestrictRows)};

namespace {
// Eight cases pair a colorN row with a valueN row. The match is on the value and not on the
// position: by default a switch_value of 3 picks color3 because value3 is 3, but setting value3 to
// 10 makes 10 the code that picks it. A switch_value of 9 matches none of the defaults and falls
// to default_color. Colors have no default, so a chosen case has no fallback of its own in the
// row.
constexpr ParamRow kTexColorSwitchRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("default_color", kOne,
        "Default color to be used when the Switch value does not match the Value of any of the Cases"),
    TextureInt("switch_value", 0, kOne,
        "Accepts a varying set of integer values that control which Case's Input gets evaluated"),
    TextureNoDefault("color0"),
    Int("value0", 0),
    TextureNoDefault("color1"),
    Int("value1", 1),
    TextureNoDefault("color2"),
    Int("value2", 2),
    TextureNoDefault("color3"),
    Int("value3", 3),
    TextureNoDefault("color4"),
    Int("value4", 4),
    TextureNoDefault("color5"),
    Int("value5", 5),
    TextureNoDefault("color6"),
    Int("value6", 6),
    TextureNoDefault("color7"),
    Int("value7", 7),
};
} // namespace
// Adding a case takes a new color and value pair in the rows above; give the new value a default
// that differs from 0 to 7, or two cases would match the same switch_value.
constinit const TypeDesc TexColorSwitch{
    "TexColorSwitch", 2010120758ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorSwitchRows)};

namespace {
// Unlike the scalar version, both inputs have a default, opaque black, so an unset input still has
// a value to calculate with. alpha is off at first, which leaves alpha out of the calculation.
// This table has no max_displacement row.
constexpr ParamRow kTexColorMathBasicRows[] = {
    Int("op", 0, kOne, "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()"),
    Bool("alpha", false, kOne, "Use alpha in the calculations"),
    Texture("input1", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The first color input"),
    Texture("input2", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "The second color input"),
};
} // namespace
constinit const TypeDesc TexColorMathBasic{
    "TexColorMathBasic", 2011100850ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorMathBasicRows)};

namespace {
constexpr ParamRow kTexColorAverageRows[] = {
    Texture("input", {0.0f, 0.0f, 0.0f, 1.0f}, kOne, "Input texture used to compute an intensity level"),
    Float("factor", 1.0f, kOne, "The intensity of the output"),
};
} // namespace
constinit const TypeDesc TexColorAverage{
    "TexColorAverage", 2011121449ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexColorAverageRows)};

namespace {
// One base color and seven layers make up the eight colors. A layer is five rows: color, mode,
// weight, alpha and inuse. All the inuse flags default to false, so connecting color3 is not
// enough; inuse3 has to be set too. Help texts stand on the first layer and hold for the others.
// The mode list is repeated for all seven layers, so a new mode means editing seven help texts and
// seven enum strings. One label, Add Compensate (Blend), has its own parentheses, so a parser that
// stops at the first closing one would cut the list short.
constexpr ParamRow kTexColor8MixRows[] = {
    Block(&kTextureCommon),
    TextureNoDefault("base_color", kOne, "Defines the base (ambient) color to use while mixing"),
    TextureNoDefault("color1", kOne,
        "Defines the compositing color. When using a texture, this parameter is used to define the image."),
    Int("mode1", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight1", kOne, "Defines the mix layer's intensity in relation to the base color."),
    Bool("alpha1", false, kOne, "Multiply weight by Alpha"),
    Bool("inuse1", false, kOne, "Computes this color, weight, and mixing mode."),
    TextureNoDefault("color2"),
    Int("mode2", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight2"),
    Bool("alpha2", false),
    Bool("inuse2", false),
    TextureNoDefault("color3"),
    Int("mode3", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight3"),
    Bool("alpha3", false),
    Bool("inuse3", false),
    TextureNoDefault("color4"),
    Int("mode4", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight4"),
    Bool("alpha4", false),
    Bool("inuse4", false),
    TextureNoDefault("color5"),
    Int("mode5", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight5"),
    Bool("alpha5", false),
    Bool("inuse5", false),
    TextureNoDefault("color6"),
    Int("mode6", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight6"),
    Bool("alpha6", false),
    Bool("inuse6", false),
    TextureNoDefault("color7"),
    Int("mode7", 0, kOne,
        "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
        "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
        "enum=(0:Mix; 1:RGB Intensity; 2:Hide/Reveal; 3:Add; 4:Add Compensate (Blend); 5:Add Bound; 6:Lighter; "
        "7:Darker; 8:Soft Light; 9:Hard Light; 10:Difference; 11:Hue Offset; 12:Screen)"),
    TextureNoDefault("weight7"),
    Bool("alpha7", false),
    Bool("inuse7", false),
};
} // namespace
// The 8 in the name counts the base color as well, which is why the numbered rows end at 7.
constinit const TypeDesc TexColor8Mix{
    "TexColor8Mix", 2007112600ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexColor8MixRows)};

namespace {
// Moves a value from the old range to the same relative place in the new one. With an old range of
// 0 to 10 and a new range of 0 to 1, an input of 5 lands on 0.5. The four range ends are float
// textures too, so they can vary over a surface, and none of the five inputs has a default.
constexpr ParamRow kTexInterpLinearRows[] = {
    TextureFloatNoDefault("input", kOne, "scalar value to be remapped"),
    TextureFloatNoDefault("oldrange_min", kOne, "start of the current range of values"),
    TextureFloatNoDefault("oldrange_max", kOne, "end of the current range of values"),
    TextureFloatNoDefault("newrange_min", kOne, "start of the new range of values"),
    TextureFloatNoDefault("newrange_max", kOne, "end of the new range of values"),
};
} // namespace
// Both the input and the result are scalar, hence FloatTexture; a color has to be remapped one
// channel at a time.
constinit const TypeDesc TexInterpLinear{
    "TexInterpLinear", 2008033150ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexInterpLinearRows)};

namespace {
// Apart from the shared blocks this type has just two colors without defaults and the per-axis UVW
// scale, again stored in a Color row.
constexpr ParamRow kTexXSICellRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("cells_color_tex"),
    TextureNoDefault("background_color_tex"),
    Color("scale", {1.0f, 1.0f, 1.0f}, kOne, "UVW coordinates scale"),
};
} // namespace
constinit const TypeDesc TexXSICell{
    "TexXSICell", 2008010300ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexXSICellRows)};

namespace {
// AmbienceClr and AmbientClr are two separate parameters despite the near-equal names. Specular,
// irradiance and radiance repeat one pattern: type 0 is none, 1 uses the Clr row and 2 uses the
// Part row as a share of the base color. With SpecularType at 2 and SpecularPart at 0.5, for
// instance, half the base color is meant. All three types default to 0. FollowVelocity has no
// effect while Direction is set to Use Rotation. Several mode rows list their choices without
// numeric codes.
constexpr ParamRow kTexBillboardParticleRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMapping),
    TextureNoDefault("clr_txt", kOne, "Color texture, the particles'color"),
    Int("NormalType", 0, kOne, "Surface Normal Type: Billboard or Spherical"),
    Int("Direction", 0, kOne, "Face Direction: Camera, Incoming ray, Camera and Lights, Use Rotation"),
    Int("TextureSpace", 0, kOne, "Planar, Particle's Local Space, Cloud's Local Space, World Space"),
    Int("Shape", 0, kOne, "Shape: Square, Rectangular or Circular"),
    Int("FollowVelocity", 0, kOne,
        "Particle billboard rotates in the direction of the velocity. This is disabled if the billboard Face "
        "Direction is set to Use Rotation"),
    Float("SelfShadow", 1.0f, kOne, "Shadows cast by the particles onto themselves are attenuated by this factor"),
    Int("UseShading", 0, kOne,
        "Applies a simple shading model to the particles. If not selected, only shadows are calculated, and the "
        "particles are still visible even if no lights are applied to the cloud."),
    Int("AmbientType", 0, kOne,
        "% of Base Color (particle type color), Use Ambient Color (the values of the Color sliders below), or None."),
    TextureNoDefault("AmbienceClr", kOne, "Ambience colour"),
    TextureNoDefault("AmbientClr", kOne, "Ambient colour"),
    Float("AmbientPart", 1.0f, kOne, "Ambient % of base"),
    Int("SpecularType", 0, kOne, "Specular type (0 = none, 1 = colour, 2 = % of base ",
        "enum=(0:None; 1:Colour; 2:% of base)"),
    TextureNoDefault("SpecularClr", kOne, "Specular colour"),
    Float("SpecularPart", 1.0f, kOne, "Specular % of base"),
    Float("SpecularCoeff", 1.0f, kOne, "Specular coeff"),
    Int("IrradianceType", 0, kOne, "Irradiance type (0 = none, 1 = colour, 2 = % of base ",
        "enum=(0:None; 1:Colour; 2:% of base)"),
    TextureNoDefault("IrradianceClr", kOne, "Irradiance colour"),
    Float("IrradiancePart", 1.0f, kOne, "Irradiance % of base"),
    Int("RadianceType", 0, kOne, "Radiance type (0 = none, 1 = colour, 2 = % of base ",
        "enum=(0:None; 1:Colour; 2:% of base)"),
    TextureNoDefault("RadianceClr", kOne, "Radiance colour"),
    Float("RadiancePart", 1.0f, kOne, "Radiance % of base"),
    Float("ColourBurn", 0.0f, kOne, "Amount of colour burn to apply"),
};
} // namespace
constinit const TypeDesc TexBillboardParticle{
    "TexBillboardParticle", 2008111056ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexBillboardParticleRows)};

namespace {
// Registration order, kept the same as the order of the declarations in the header. Nothing ties
// the list to the definitions: a descriptor left out here still compiles but does not reach
// kXsiUtilityTypesFile.
const TypeDesc *const kTypes[] = {
    &TexSurfIncidence,
    &TexScalarMathBasic,
    &TexXSIRock,
    &TexXSIRipple,
    &TexRgbaCombine,
    &TexRgbaSplit,
    &TexFloatPerVertexHairSampler,
    &TexPerVertexHairSampler,
    &TexScalarHairRootSampler,
    &TexHairRootSampler,
    &TexXSIFlagstone,
    &TexColorCurve,
    &TexScalarCurve,
    &TexXSIFalloff,
    &TexXSIFabric,
    &TexColorExponential,
    &TexScalarExponential,
    &TexDisplacacementRestrict,
    &TexColorSwitch,
    &TexColorMathBasic,
    &TexColorAverage,
    &TexColor8Mix,
    &TexInterpLinear,
    &TexXSICell,
    &TexBillboardParticle,
};
} // namespace

// tableFile has to work at compile time for constinit to accept this. The string names the set and
// is separate from the C++ identifier, so renaming one does not rename the other.
constinit const TableFile kXsiUtilityTypesFile = tableFile("XsiUtilityTypes", kTypes);

} // namespace StubDesc::Textures
