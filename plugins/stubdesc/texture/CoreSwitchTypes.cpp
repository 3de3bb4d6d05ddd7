/*
 * Constant tables describe twelve plugin types: dirt, forest color, tri-planar, wood, UVW and
 * temperature textures, and six switches that choose a result by object. Each type takes two
 * steps: a private array of parameter rows, then a TypeDesc that ties the rows, through rowsOf, to
 * a name, a number and the plugin categories. The addresses of the descriptions are gathered in
 * kTypes, and tableFile wraps that list into the one object that stands for the group. Nothing
 * here computes a texture; the strings only state behavior, limits and enabling conditions. The
 * data is read-only and built at compile time, so no call order has to be kept.
 */
#include "texture/CoreSwitchTypes.h"

#include "texture/TextureBlocks.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::Textures {

using namespace StubDesc::Rows;

namespace {
// A full row gives name, default, count (kOne for a single value, kList for a list), help text and
// a metadata string. In enable conditions a semicolon reads as "or" and a comma as "and":
// glossiness applies to modes 1 to 3, distribution to mode 0, 4 or 5. The streak rows combine
// both. At mode 0 only streaks_ambient opens streaks_size, at mode 4 only streaks_inner does, and
// at mode 5 either flag is enough; blur needs streaks_blur as well. Renumbering the mode enum
// means changing these expressions too.
constexpr ParamRow kTexDirtRows[] = {
    Texture("white_color", {1.0f, 1.0f, 1.0f, 1.0f}, kOne,
        "Specifies the color that is returned by the texture for unoccluded areas (areas where a surface is fully "
        "exposed to ambient light).",
        "displayName=(Unoccluded Color), gpuSupport=(full)"),
    Texture("black_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "Specifies the color that is returned by the texture for occluded areas (areas where a surface's ambient "
        "lighting is limited or blocked).",
        "displayName=(Occluded Color), gpuSupport=(full)"),
    TextureFloat("radius", 10.0f, kOne,
        "Determines the amount of area (in scene units) where the TexDirt effect is produced",
        "quantityType=(distance), minValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Float("distribution", 1.0f, kOne,
        "Forces the rays to gather closer to the surface normal. This results in the dirt area narrowing closer to "
        "the contact edges. For ambient occlusion, set this parameter to 1.0 to get distribution similar to the "
        "ambient lighting on a diffuse surface.",
        "enable=(::mode==0; ::mode==4; ::mode==5), softMinValue=(-100), softMaxValue=(100), gpuSupport=(full)"),
    Float("falloff", 0.0f, kOne, "Controls the speed of the transition between occluded and unoccluded areas",
        "minValue=(0), softMaxValue=(100), gpuSupport=(full)"),
    Int("subdivs", 8, kOne,
        "Controls the number of samples that Zuno takes to calculate the dirt effect. Lower values render faster "
        "but produce a more noisy result. This parameter works independently from the Use Local Subdivs parameter "
        "in the DMC Sampler, so changes affect the scene even if Use local subdivs is disabled. Low Noise threshold "
        "values in the Image Sampler clean the result further.",
        "minValue=(1), maxValue=(1000), gpuSupport=(full)"),
    Float("bias_x", 0.0f, kOne,
        "Biases the normals to the X axis so that the dirt effect is forced to those directions. Negative values "
        "could be used to invert the direction of the effect.",
        "softMinValue=(-100), softMaxValue=(100), gpuSupport=(full)"),
    Float("bias_y", 0.0f, kOne,
        "Biases the normals to the Y axis so that the dirt effect is forced to those directions. Negative values "
        "could be used to invert the direction of the effect.",
        "softMinValue=(-100), softMaxValue=(100), gpuSupport=(full)"),
    Float("bias_z", 0.0f, kOne,
        "Biases the normals to the Z axis so that the dirt effect is forced to those directions. Negative values "
        "could be used to invert the direction of the effect.",
        "softMinValue=(-100), softMaxValue=(100), gpuSupport=(full)"),
    Bool("ignore_for_gi", true, kOne,
        "Determines whether the dirt effect is taken into consideration for GI calculations or not.",
        "displayName=(Ignore For GI), gpuSupport=(full)"),
    Bool("ignore_bump", false, kOne, "Determines whether to take bump into account.",
        "displayName=(Ignore bump), gpuSupport=(full)"),
    Int("consider_same_object_only", 0, kOne,
        "If not 0 the dirt affects only the objects themselves without including contact surfaces and edges. Same "
        "object is considered by: 1 - same Shadable instance, 2 - by render ID; 3 - by object ID; 4 - by user "
        "attribute. When disabled, the entire scene geometry participates in the final result.",
        "enum=(0:Off;1:Shading instance;2:Render ID;3:Object ID;4:User Attribute), gpuSupport=(partial)"),
    String("user_attribute", "", kOne, "User attribute name when consider_same_object_only=4.",
        "enable=(::consider_same_object_only==4) gpuSupport=(none)"),
    Bool("invert_normal", false, kOne,
        "Changes the direction of tracing the rays. When disabled, the rays are traced outside the surface; when "
        "enabled they are traced inside the surface. This allows us to revert the effect with respect to surface "
        "normals - e.g. instead of crevices, open corners are shaded with the occluded color.",
        "gpuSupport=(full)"),
    Bool("affect_alpha", false, kOne,
        "When enabled use resulting occlusion value as output alpha. Otherwise interpolate between occluded & "
        "unoccluded alphas.",
        "gpuSupport=(none)"),
    Bool("double_sided", false, kOne,
        "When enabled, the rays needed to generate the dirt map are shot from both sides of the faces (both in the "
        "direction of the normals and in the opposite direction).",
        "gpuSupport=(none)"),
    Bool("work_with_transparency", false, kOne,
        "When enabled, TexDirt will take into account the opacity of the occluding objects. This can be used, for "
        "example, if you want to calculate ambient occlusion from opacity-mapped trees etc. When disabled, "
        "occluding objects are always assumed to be opaque. Note that working with correct opacity is slower, since "
        "in that case TexDirt must examine and evaluate the material on the occluding objects.Zuno GPU supports "
        "this only with lights and their 'Invisible' parameter and geometry render stats.",
        "gpuSupport=(partial)"),
    Bool("ignore_self_occlusion", false, kOne,
        "When enabled, the object does not occlude itself. It is occluded only by other objects in the scene.",
        "gpuSupport=(none)"),
    Bool("thin_mode", false, kOne,
        "When enabled, the inner mode disregards surfaces that are not orthogonal to the shade surface, thus "
        "resulting in less dirt on thin objects.",
        "enable=(::mode=4;::mode=5), gpuSupport=(full)"),
    Int("mode", 0, kOne,
        "Specifies the mode in which the dirt map is calculated. 0 - ambient occlusion; 1 - Phong reflection "
        "occlusion; 2 - Blinn reflection occlusion; 3 - Ward reflection occlusion; 4 - Inner occlusion; 5 - Ambient "
        "+ inner occlusion",
        "enum=(0:Ambient occlusion; 1:Phong reflection occlusion; 2:Blinn reflection occlusion; 3:Ward reflection "
        "occlusion; 4:Inner occlusion; 5:Ambient + inner occlusion), gpuSupport=(partial)"),
    Bool("environment_occlusion", false, kOne,
        "When enabled, Zuno uses the environment when calculating the occlusion of areas that are not occluded by "
        "other objects.",
        "gpuSupport=(none)"),
    Bool("affect_reflection_elements", false, kOne,
        "When enabled, the ambient reflection affects the reflection render elements. This can be used to create "
        "reflection masks.",
        "enable=(::mode>=1, ::mode<=3), gpuSupport=(none)"),
    TextureFloat("glossiness", 1.0f, kOne,
        "Controls the spread of the rays traced for reflection occlusion (mode>0). A value of 1 means that just a "
        "single ray is traced (just like when tracing clear reflections), smaller values make the spread of the "
        "traced rays.",
        "minValue=(0), maxValue=(1), enable=(::mode>=1, ::mode<=3), gpuSupport=(none)"),
    Plugin("render_nodes", PluginCategory::Plugin, kList,
        "Allows you to disable the calculation of the dirt map for specific objects. Excluded objects will not be "
        "shaded by the dirt map.",
        "attributes=(objectSet), startRollout=(), displayName=(Exclude), gpuSupport=(none)"),
    Bool("render_nodes_inclusive", false, kOne,
        "When enabled reverses the meaning of the Exclude list - only objects in the list will be shaded by the "
        "dirt map.",
        "displayName=(As Inclusive list), gpuSupport=(none)"),
    Bool("use_texture_for_excluded", true, kOne,
        "When enabled the texture will return the unoccluded color texture, if the object is excluded. Otherwise "
        "return (0,0,0,0)",
        "gpuSupport=(none)"),
    Plugin("affect_result_nodes", PluginCategory::Plugin, kList,
        "Specifies a list of objects which will affect the calculation of the dirt map. Excluded objects will be "
        "considered \"invisible\" for the calculations of the dirt map.",
        "attributes=(objectSet), startRollout=(), displayName=(Result Affect), gpuSupport=(none)"),
    Bool("affect_result_nodes_inclusive", false, kOne,
        "This option controls the meaning of the Result Affect option. When on the Result Affect is considered as "
        "an \"Include list\" and when off then the Result Affect is considered as \"Exclude list\"",
        "displayName=(As Inclusive list), gpuSupport=(none)"),
    Bool("subdivs_as_samples", false, kOne, "Enable to make the subdivs independent of the image sampler quality.",
        "startRollout=(), gpuSupport=(full)"),
    Bool("screen_space_radius", false, kOne,
        "If enabled, the radius is rescaled based on the distance from the camera.",
        "gpuSupport=(full)"),
    Bool("streaks_ambient", false, kOne, "Specifies whether there should be ambient streaks.",
        "enable=(::mode<=3;::mode=5), gpuSupport=(full)"),
    Bool("streaks_inner", false, kOne, "Specifies whether there should be inner streaks.",
        "enable=(::mode=4;::mode=5), gpuSupport=(full)"),
    Bool("streaks_blur", false, kOne,
        "Specifies whether an algorithm with blurred streak must be used. The blur is controlled through the "
        "distribution parameter.",
        "enable=(((::mode<=3;::mode=5),::streaks_ambient!=0);((::mode=4;::mode=5),::streaks_inner!=0)), "
        "gpuSupport=(none)"),
    Float("blur", 0.1f, kOne, "Specifies the shape of the cone used for inner occlusion sampling.",
        "enable=((((::mode<=3;::mode=5),::streaks_ambient!=0);((::mode=4;::mode=5),::streaks_inner!=0)),"
        "::streaks_blur!=0), minValue=(0), maxValue=(1), gpuSupport=(none)"),
    Float("streaks_size", 50.0f, kOne, "Specifies the size of each streak relative to the object.",
        "enable=(((::mode<=3;::mode=5),::streaks_ambient!=0);((::mode=4;::mode=5),::streaks_inner!=0)), "
        "minValue=(0), softMaxValue=(500), gpuSupport=(full)"),
    Float("streaks_density", 1.0f, kOne,
        "Specifies the density of the streaks - 0 means no streaks and 1 means all streaks.",
        "enable=(((::mode<=3;::mode=5),::streaks_ambient!=0);((::mode=4;::mode=5),::streaks_inner!=0)), "
        "minValue=(0), softMaxValue=(1), gpuSupport=(none)"),
};
} // namespace
// The constinit keyword stops the build unless rowsOf and the row table can be evaluated at
// compile time, so the description is complete before run-time initializers could read it. A const
// object at namespace scope is private to its source file by default; the extern declaration in
// the included header gives it external linkage, so that include is needed for other files to link
// to it.
constinit const TypeDesc TexDirt{
    "TexDirt", 200602170ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexDirtRows)};

namespace {
// The entries of probabilities_list weight the maps in maps_list, so the two lists have to be kept
// in step. tint_mode picks the tint source: 0 takes the gradient with its two colors, 1 takes the
// tint_color texture, for which tint_map_mode selects a random point or the whole image.
// tint_mix_mode then combines tint and map: with 0.2 and 0.6 in one channel, additive gives 0.8,
// average 0.4 and multiply 0.12. No row has an enable condition, so the metadata does not show
// which tint rows depend on tint_mode.
constexpr ParamRow kTexForestColorRows[] = {
    TextureNoDefault("maps_list", kList, "maps for shading the forest simulation", "gpuSupport=(full)"),
    Float("probabilities_list", 100.0f, kList, "probabilities for the used color maps", "gpuSupport=(full)"),
    Texture("default_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The default texture for the forest color plugin",
        "gpuSupport=(full)"),
    Int("map_id_mode", 0, kOne, "Mode(0 - Item; 1 - Element",
        "enum = (0:Shade whole instance with one map; 1:Shade instnace's sub polygon elements with different "
        "maps), gpuSupport=(full)"),
    Texture("tint_color", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The tint map", "gpuSupport=(full)"),
    Int("tint_override", 0, kOne, "Override global tint option for the forest", "gpuSupport=(full)"),
    Float("tint_min", 0.0f, kOne, "Tint minimum %", "gpuSupport=(full)"),
    Float("tint_max", 0.0f, kOne, "Tint maximum %", "gpuSupport=(full)"),
    Int("tint_mode", 0, kOne, "Mode(0 - Gradient; 1 - Texture",
        "enum = (0:Calculate Tint using gradient map; 1:Claculate Tint using texture), gpuSupport=(partial)"),
    Int("tint_map_mode", 0, kOne, "Mode(0 - Random; 1 - Texture",
        "enum = (0:Calculate Tint for random point of the Tint texture; 1:Claculate Tint using the whole Tint "
        "texture), gpuSupport=(partial)"),
    Int("tint_mix_mode", 0, kOne, "Mode(0 - Normal; 1 - Color; 2 - Additive; 3 - Average; 4 - Multiply;",
        "enum = (0:Use only the tint color; 1:RGBtoHSV blending Tint Color and Map Color; 2:Add Tint Color and Map "
        "Color; 3:Average addition of Tint Color and Map Color; 4:Multiply Tint Color and Map Color), "
        "gpuSupport=(full)"),
    Float("tint_variation", 0.0f, kOne, "Shows how to apply Tint between simulation Items and elements",
        "gpuSupport=(full)"),
    Color("tint_color_1", {0.0f, 0.0f, 0.0f}, kOne, "The first color for tint gradient", "gpuSupport=(full)"),
    Color("tint_color_2", {0.0f, 0.0f, 0.0f}, kOne, "The second color for tint gradient", "gpuSupport=(full)"),
    Bool("apply_corrections", true, kOne, "Whether to apply color corrections coming from the forest object",
        "gpuSupport=(full)"),
    Int("source_geom_map_channel", -1, kOne,
        "Map channel index of the source GeomStaticMesh where the information for the Forest Color texture is stored",
        "gpuSupport=(full)"),
};
} // namespace
// The unnamed namespace around the rows is closed before this definition for a reason: inside it,
// TexForestColor would be a separate object with internal linkage, and the one declared in the
// header would stay undefined at link time.
constinit const TypeDesc TexForestColor{
    "TexForestColor", 2016081200ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexForestColorRows)};

namespace {
// texture_mode sets how many slots count: 0 uses texture_x alone, 1 adds texture_y and texture_z
// to make three, 2 adds the negative axes to make six. size and scale are alternatives: scale is
// enabled only while size is 0, the default, so a size of 2 scene units switches it off.
// texture_rotation and texture_rotation_map name each other in their metadata, and the map, with
// values from 0 to 1, wins over the angles in degrees. random_mode is enabled once one of the four
// random flags is on, and random_user_attribute belongs to its value 4.
constexpr ParamRow kTexTriPlanarRows[] = {
    Int("texture_mode", 0, kOne,
        "Specifies whether to use the same texture on all axes, or separate textures for each axis, or separate "
        "texture for each axis in each direction.",
        "enum=(0:Same texture on all axes;1:Different texture on each axis;2:Different texture on each axis in "
        "each direction)"),
    Texture("texture_x", {0.0f, 0.0f, 0.0f, 0.0f}, kOne,
        "The base texture, or the texture for the X axis if texture mode is set to different textures."),
    Texture("texture_y", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The texture for the Y axis.",
        "enable=(::texture_mode=1; ::texture_mode=2), attributes=(textureSlot)"),
    Texture("texture_z", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The texture for the Z axis.",
        "enable=(::texture_mode=1; ::texture_mode=2), attributes=(textureSlot)"),
    Texture("texture_negx", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The texture for the negative X axis.",
        "enable=(::texture_mode=2), attributes=(textureSlot)"),
    Texture("texture_negy", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The texture for the negative Y axis.",
        "enable=(::texture_mode=2), attributes=(textureSlot)"),
    Texture("texture_negz", {0.0f, 0.0f, 0.0f, 0.0f}, kOne, "The texture for the negative Z axis.",
        "enable=(::texture_mode=2), attributes=(textureSlot)"),
    TextureFloat("size", 0.0f, kOne, "Adjust the size of the texture in scene units.",
        "minValue=(0.0), softMaxValue=(10.0), quantityType=(distance), startRollout=()"),
    TextureFloat("scale", 1.0f, kOne,
        "Scale of the texture; larger values increase the number of texture repeats, lower values make the texture "
        "larger.",
        "minValue=(0.0), enable=(::size==0)"),
    Float("blend", 1.0f, kOne, "Amount of blending at the plane seams.", "minValue=(0.0), maxValue=(1.0)"),
    TextureVector("frame_offset", {0.0f, 0.0f, 0.0f}, kOne,
        "Offset from the reference frame center (object or reference node).",
        "quantityType=(distance), startRollout=()"),
    Vector("texture_rotation", {0.0f, 0.0f, 0.0f}, kOne,
        "Texture rotations for the three axes, in degrees, in texture space.",
        "minValue=(0.0), maxValue=(360.0), quantityType=(angle), units=(degrees), "
        "overridenBy=(texture_rotation_map)"),
    TextureVector("texture_rotation_map", {0.0f, 0.0f, 0.0f}, kOne,
        "Texture rotations for the three axes in texture space, from 0.0 to 1.0.",
        "minValue=(0.0), maxValue=(1.0), overrides=(texture_rotation)"),
    Bool("random_texture_offset", false, kOne, "Randomize the texture offset in texture space."),
    Bool("random_texture_rotation", false, kOne,
        "Randomize the texture rotation from one object to another, in texture space. The \"texture rotation\" "
        "parameter, if non-zero, is used as increments for the rotation."),
    Bool("random_axis", false, kOne, "Randomly permute the axes."),
    Bool("random_frame_rotation", false, kOne, "Random frame rotation (in object or reference space)."),
    Int("random_mode", 0, kOne, "Specifies what to use to randomize the offset/rotation.",
        "enum=(0:By face material ID;1:By object render ID;2:By particle ID;3:By instance ID;4:By user "
        "attribute;5:Auto;6:By mesh element;7:By node handle), "
        "enable=(::random_texture_offset=1;::random_texture_rotation=1;::random_axis=1;::random_frame_rotation=1) "
        "gpuSupport=(partial)"),
    String("random_user_attribute", "", kOne, "User attribute source for the \"By user attribute\" random mode",
        "gpuSupport=(full)"),
    Int("ref_space", 0, kOne,
        "The space that the projection takes place in, either local object space, or some other object in the "
        "scene. If the space is set to reference object(Node), but no object is specified, world space is used.",
        "displayName=(Reference space), enum=(0:Local object;1:Reference to another object;), startRollout=()"),
    Transform("node_ref_transform", 1, kIdentityTransform, kOne,
        "The reference object's world transform, when the reference space is set to reference object(Node). If this "
        "parameter is missing, world space is used.",
        "enable=(::ref_space=1)"),
    Int("blend_method", 0, kOne, "Blending method", "enum=(0:Legacy;1:Improved)gpuSupport=(full)"),
    Bool("use_displaced_surface", true, kOne,
        "If enabled, calculate the texture based on the displaced surface. Otherwise use the original. Does nothing "
        "when not using displacement.",
        "gpuSupport=(none)"),
    TextureNoDefault("rest_position_tex", kOne,
        "Texture to be used as reference vertices. Usually TexUserColor sampling geometry map channel."),
    TextureNoDefault("rest_normal_tex", kOne,
        "Texture to be used as reference normals. Usually TexUserColor sampling geometry map channel."),
    OutputTextureFloat("out_intensity", "The resulting intensity", "startRollout=(<EndRollout>), gpuSupport=(none)"),
};
} // namespace
// The table bound here mixes inputs with one output. out_intensity is declared by an output helper
// that is given no default and no count, because it is a result of the texture and not a setting.
// Code that walks these rows meets both kinds.
constinit const TypeDesc TexTriPlanar{
    "TexTriPlanar", 2015181111ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexTriPlanarRows)};

namespace {
// The Block rows refer to shared parameter groups by address, which keeps the table a constant
// expression and lets a change to either group reach each type that refers to it. The other rows
// pass only a name and a default, leaving count, help text and metadata to the helpers, so this
// table states no limits and no enabling conditions for them. The three color defaults are opaque,
// with a fourth component of 1.0.
constexpr ParamRow kTexWoodRows[] = {
    Block(&kTextureCommon),
    Block(&kTextureMappingWrap),
    Texture("filler_color_tex", {0.82f, 0.62f, 0.47f, 1.0f}),
    Texture("vein_color_tex", {0.15f, 0.07f, 0.03f, 1.0f}),
    Float("vein_spread", 0.25f),
    Float("layer_size", 0.05f),
    Float("randomness", 0.5f),
    Float("age", 20.0f),
    Texture("grain_color_tex", {0.11f, 0.03f, 0.0f, 1.0f}),
    Float("grain_contr", 0.5f),
    Float("grain_spacing", 0.01f),
    Float("center_u", 0.5f),
    Float("center_v", -0.5f),
    Float("amplitude_x", 0.0f),
    Float("amplitude_y", 0.0f),
    Float("ratio", 0.35f),
    Float("ripples_x", 1.0f),
    Float("ripples_y", 1.0f),
    Float("ripples_z", 1.0f),
    Float("depth_min", 0.0f),
    Float("depth_max", 8.0f),
};
} // namespace
// rowsOf receives the array itself and no separate count, so a row added to the table needs no
// edit here. Each of the two blocks takes up one entry in that array; the parameters inside a
// block are reached through its pointer.
constinit const TypeDesc TexWood{
    "TexWood", 200711300ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexWoodRows)};

namespace {
// uvwgen asks for a plugin of the UvwGenerator category, so UVWGenSwitch, which is listed under
// that category, fits the slot as well and can vary the displayed coordinates by object. component
// narrows the view: 0 shows u, v and w together as red, green and blue, while 2 shows v alone.
constexpr ParamRow kTexUVWRows[] = {
    Plugin("uvwgen", PluginCategory::UvwGenerator, kOne, "The uvw space that will be displayed as RGB"),
    Int("component", 0, kOne, "Specifies which component to show (0 - all, 1 - u, 2 - v, 3 - w)",
        "enum=(0:All; 1:U; 2:V; 3:W)"),
};
} // namespace
// The category list tells what the plugin yields, not what it takes: coordinates go in and a color
// comes out, hence ColorTexture. In this file the general Plugin category comes first in each list
// and the specific kind follows it.
constinit const TypeDesc TexUVW{
    "TexUVW", 2004121401ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexUVWRows)};

namespace {
// color_mode chooses between two inputs that are both present whichever mode is set: 0 uses color,
// 1 uses temperature. No enable condition marks the other one as inactive. rgb_multiplier scales
// the color, so the default gray of 0.5 with a multiplier of 2 gives 1.0. alpha has a row of its
// own because color holds three components only. gamma_correction is the one row marked as having
// no GPU support, so a value other than 1.0 cannot be relied on there.
constexpr ParamRow kTexTemperatureRows[] = {
    Int("color_mode", 0, kOne, "Output mode: 0 - from color; 1 - from temperature mode.", "gpuSupport=(full)"),
    TextureFloat("temperature", 6500.0f, kOne, "Temperature in Kelvins.", "gpuSupport=(full)"),
    Color("color", {0.5f, 0.5f, 0.5f}, kOne, "Color.", "gpuSupport=(full)"),
    Float("rgb_multiplier", 1.0f, kOne, "Color multiplier.", "gpuSupport=(full)"),
    Float("alpha", 1.0f, kOne, "Alpha color channel.", "gpuSupport=(full)"),
    Float("gamma_correction", 1.0f, kOne, "Gamma correction value.", "gpuSupport=(none)"),
};
} // namespace
// Of the two sources, only temperature is declared as a texture row and can vary over a surface;
// color is a plain value, the same everywhere. To vary a color by object or by point, TexSwitch or
// another color texture is the better fit.
constinit const TypeDesc TexTemperature{
    "TexTemperature", 201308130ull, {PluginCategory::Plugin, PluginCategory::ColorTexture},
    rowsOf(kTexTemperatureRows)};

namespace {
// nodes and uvwgens are parallel lists: an entry in one belongs to the entry at the same position
// in the other, so both need the same length and order. With nodes (A, B) and uvwgens (G, H),
// shading B uses H, and shading a node C that is not listed uses default. Inserting into one list
// only would shift the pairs after that position. The fallback is marked as having no GPU support,
// while the two lists have full support.
constexpr ParamRow kUVWGenSwitchRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList, "List of geometric objects", "gpuSupport=(full)"),
    Plugin("uvwgens", PluginCategory::UvwGenerator, kList,
        "A list of UVWGen plugins for the respective elements in the 'nodes' list",
        "gpuSupport=(full)"),
    Plugin("default", PluginCategory::UvwGenerator, kOne,
        "A default UVWGen used if the shaded node is not in the list",
        "gpuSupport=(none)"),
};
} // namespace
// The result is a UVW generator and not a texture. As the inputs belong to the same category, one
// such switch can be an entry or the fallback of another, which lets a second list handle the
// nodes that the first one does not name.
constinit const TypeDesc UVWGenSwitch{
    "UVWGenSwitch", 2011120246ull, {PluginCategory::Plugin, PluginCategory::UvwGenerator}, rowsOf(kUVWGenSwitchRows)};

namespace {
// values holds plain integers, so neither the per-node results nor the fallback can be textures,
// unlike in the other texture switches. With the node pairing of UVWGenSwitch, nodes (A, B) and
// values (3, 7) give 7 on B, and a node outside the list gets default, which is 0 unless set. The
// 0 in the values row is the default argument that has to come before kList.
constexpr ParamRow kTexSwitchIntRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList),
    Int("values", 0, kList),
    Int("default", 0),
};
} // namespace
// IntTexture is the category of the result, so this type suits slots that ask for an integer
// texture even though its own rows hold no texture.
constinit const TypeDesc TexSwitchInt{
    "TexSwitchInt", 2009100803ull, {PluginCategory::Plugin, PluginCategory::IntTexture}, rowsOf(kTexSwitchIntRows)};

namespace {
// textures takes plugins of the TransformTexture category, one for each entry of nodes and in the
// same order. default_texture covers the nodes outside the list. Its row passes no default value,
// so this table does not say which transform applies when the slot is left unset; do not count on
// identity from reading it.
constexpr ParamRow kTexSwitchTransformRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList),
    Plugin("textures", PluginCategory::TransformTexture, kList),
    TextureTransform("default_texture"),
};
} // namespace
// A switch for transforms has to be listed as a TransformTexture itself, or it could not stand in
// for the textures it selects from.
constinit const TypeDesc TexSwitchTransform{
    "TexSwitchTransform", 2010100106ull, {PluginCategory::Plugin, PluginCategory::TransformTexture},
    rowsOf(kTexSwitchTransformRows)};

namespace {
// The layout follows the transform switch, with matrix textures in place of transform textures.
// The two are separate categories, so a plugin listed only as TransformTexture does not match the
// textures row here. The fallback again has no default value in its row.
constexpr ParamRow kTexSwitchMatrixRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList),
    Plugin("textures", PluginCategory::MatrixTexture, kList),
    TextureMatrix("default_texture"),
};
} // namespace
// The category given here, the one in the textures row and the kind of the default_texture row
// have to agree. Changing one of them alone would describe a switch whose output differs in kind
// from what it selects.
constinit const TypeDesc TexSwitchMatrix{
    "TexSwitchMatrix", 2010100105ull, {PluginCategory::Plugin, PluginCategory::MatrixTexture},
    rowsOf(kTexSwitchMatrixRows)};

namespace {
// The fallback starts at 0.0, so a node outside the list gets 0 when nothing else is set. Where
// the switch drives a multiplier, that turns the effect off for unlisted nodes instead of leaving
// it unchanged; a neutral fallback there has to be set to 1.0 explicitly.
constexpr ParamRow kTexSwitchFloatRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList),
    Plugin("textures", PluginCategory::FloatTexture, kList),
    TextureFloat("default_texture", 0.0f),
};
} // namespace
// Only FloatTexture follows the general category, so the type is not listed as a color texture;
// TexSwitch covers that case with the same three rows.
constinit const TypeDesc TexSwitchFloat{
    "TexSwitchFloat", 2009100802ull, {PluginCategory::Plugin, PluginCategory::FloatTexture},
    rowsOf(kTexSwitchFloatRows)};

namespace {
// The fallback is opaque black, with three zero color components and a fourth component of 1. A
// node missing from the list therefore shows as solid black and not as transparent. That differs
// from default_color in TexForestColor, where the fourth component is 0 as well.
constexpr ParamRow kTexSwitchRows[] = {
    Plugin("nodes", PluginCategory::Plugin, kList),
    Plugin("textures", PluginCategory::ColorTexture, kList),
    Texture("default_texture", {0.0f, 0.0f, 0.0f, 1.0f}),
};
} // namespace
// As a color texture that picks by object, this type suits color slots of the other types, for
// example white_color of TexDirt when the unoccluded color has to differ between objects.
constinit const TypeDesc TexSwitch{
    "TexSwitch", 2009100801ull, {PluginCategory::Plugin, PluginCategory::ColorTexture}, rowsOf(kTexSwitchRows)};

namespace {
// The order of this list is the registration order that the header promises, and it matches the
// order of the declarations there, so keep the two aligned. A type that is defined above but not
// entered here stays out of the table. Holding addresses avoids a second copy of each description,
// and the const on both pointer and target makes the list read-only.
const TypeDesc *const kTypes[] = {
    &TexDirt,
    &TexForestColor,
    &TexTriPlanar,
    &TexWood,
    &TexUVW,
    &TexTemperature,
    &UVWGenSwitch,
    &TexSwitchInt,
    &TexSwitchTransform,
    &TexSwitchMatrix,
    &TexSwitchFloat,
    &TexSwitch,
};
} // namespace

// The array has static storage duration, so its address is a valid compile-time constant and stays
// usable for the whole run; a local array would not do. Code that needs the whole group can take
// this object instead of naming the twelve types.
constinit const TableFile kCoreSwitchTypesFile = tableFile("CoreSwitchTypes", kTypes);

} // namespace StubDesc::Textures
