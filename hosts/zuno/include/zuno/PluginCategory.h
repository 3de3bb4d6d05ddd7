/*
 * Gives names to 64-bit interface ids and lists them in a table that can be walked at run time.
 * The constants serve code that knows which id it wants, while the table serves code that tries
 * them in turn and needs a printable name for each. The two are kept in step by hand, so a new
 * constant also needs a row at its sorted place.
 */
#ifndef ZUNO_PLUGIN_CATEGORY_H
#define ZUNO_PLUGIN_CATEGORY_H

#include <cstdint>

/// Interface ids that name what a plug-in type is (the categories it
/// answers) or what a plugin parameter accepts. Two exceed 32 bits.
namespace PluginCategory {
// Zero has no row in the table, so a walk over kKnown does not offer it.
inline constexpr uint64_t AnyPlugin = 0x0ull;
inline constexpr uint64_t LightNodeRef = 0xAull;
// Has the same value as kZunoPluginInterfaceId in PluginObjects.h, so the two must change
// together.
inline constexpr uint64_t Plugin = 0x7776FFFFull;
// Ids are compared for equality, as PluginBase::queryInterface does, so a shared prefix with a
// neighbour implies no relation.
inline constexpr uint64_t Material = 0x77770002ull;
inline constexpr uint64_t GeometrySource = 0x77770003ull;
inline constexpr uint64_t CameraView = 0x77770004ull;
inline constexpr uint64_t SceneSettings = 0x77770010ull;
inline constexpr uint64_t Brdf = 0x77770020ull;
inline constexpr uint64_t ColorTexture = 0x77780002ull;
inline constexpr uint64_t Bitmap = 0x77780003ull;
inline constexpr uint64_t Light = 0x77780005ull;
inline constexpr uint64_t ExternalMapChannels = 0x77780010ull;
inline constexpr uint64_t SceneObject = 0x77790001ull;
inline constexpr uint64_t FloatTexture = 0x7782F8E5ull;
inline constexpr uint64_t VectorTexture = 0x7782F8E6ull;
inline constexpr uint64_t MatrixTexture = 0x7782F8E7ull;
// The run is not contiguous: 0x7782F8E8 has no name here, so a range test from 0x7782F8E5 to
// 0x7782F8EA would let through an id that is not in the table.
inline constexpr uint64_t TransformTexture = 0x7782F8E9ull;
inline constexpr uint64_t IntTexture = 0x7782F8EAull;
inline constexpr uint64_t RenderChannel = 0x77836B59ull;
inline constexpr uint64_t TrimmingRegionsComplexRef = 0x77C0538Aull;
inline constexpr uint64_t FogGizmo = 0x77CEA016ull;
inline constexpr uint64_t EXT_MAYA_FLUID_TEXTURE = 0x77CEC919ull;
inline constexpr uint64_t EmbraSimInterface = 0x77DDE2B9ull;
inline constexpr uint64_t LightObject = 0x77DE106Dull;
inline constexpr uint64_t LightLinker = 0x77DE86C8ull;
inline constexpr uint64_t ParticleSource = 0x77DEF48Dull;
inline constexpr uint64_t UvwGenerator = 0x780B88A9ull;
inline constexpr uint64_t EXT_REMAP_FLOAT_TO_FLOAT = 0x780CC31Eull;
inline constexpr uint64_t ColorGradient = 0x781AF3EDull;
inline constexpr uint64_t EXT_WORLD_MATRIX = 0x781C532Cull;
inline constexpr uint64_t InstanceMapChannels = 0x783A8BA4ull;
inline constexpr uint64_t SceneParser = 0x7857F455ull;
inline constexpr uint64_t Camera = 0x7857FB5Dull;
inline constexpr uint64_t ObjectProperties = 0x7858E62Eull;
inline constexpr uint64_t InstancesGenerator = 0x7894DC00ull;
// Must stay in 64-bit variables: cut to 32 bits this would become 0x05072410, and the next one
// 0x10002018, neither of which matches an id here.
inline constexpr uint64_t VolumeShader = 0x2005072410ull;
inline constexpr uint64_t SphereGizmo = 0x2010002018ull;

// The rows of kKnown are filled by position, so the text must stay the first field and the id the
// second.
struct Named {
  // Points at a string literal in each row of kKnown, so it lives as long as the program and must
  // not be freed.
  const char *name;
  uint64_t id;
};

/// Every id above except `AnyPlugin`, in rising order: the ids a host asks a
/// descriptor about.
inline constexpr Named kKnown[] = {
    {"LightNodeRef", LightNodeRef},
    {"Plugin", Plugin},
    {"Material", Material},
    {"GeometrySource", GeometrySource},
    {"CameraView", CameraView},
    {"SceneSettings", SceneSettings},
    {"Brdf", Brdf},
    {"ColorTexture", ColorTexture},
    {"Bitmap", Bitmap},
    {"Light", Light},
    {"ExternalMapChannels", ExternalMapChannels},
    {"SceneObject", SceneObject},
    {"FloatTexture", FloatTexture},
    {"VectorTexture", VectorTexture},
    {"MatrixTexture", MatrixTexture},
    {"TransformTexture", TransformTexture},
    {"IntTexture", IntTexture},
    {"RenderChannel", RenderChannel},
    {"TrimmingRegionsComplexRef", TrimmingRegionsComplexRef},
    {"FogGizmo", FogGizmo},
    {"EXT_MAYA_FLUID_TEXTURE", EXT_MAYA_FLUID_TEXTURE},
    {"EmbraSimInterface", EmbraSimInterface},
    {"LightObject", LightObject},
    {"LightLinker", LightLinker},
    {"ParticleSource", ParticleSource},
    {"UvwGenerator", UvwGenerator},
    {"EXT_REMAP_FLOAT_TO_FLOAT", EXT_REMAP_FLOAT_TO_FLOAT},
    {"ColorGradient", ColorGradient},
    {"EXT_WORLD_MATRIX", EXT_WORLD_MATRIX},
    {"InstanceMapChannels", InstanceMapChannels},
    {"SceneParser", SceneParser},
    {"Camera", Camera},
    {"ObjectProperties", ObjectProperties},
    {"InstancesGenerator", InstancesGenerator},
    {"VolumeShader", VolumeShader},
    {"SphereGizmo", SphereGizmo},
};
} // namespace PluginCategory

#endif // ZUNO_PLUGIN_CATEGORY_H
