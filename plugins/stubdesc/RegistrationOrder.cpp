// The library-wide registration order: the order in which the types are
// built and put on the registration list when the library loads.
// Enumeration visits them in reverse, FilterArea first. The numbers are the
// positions in the complete library; the texture and material descriptions
// and the shader-node descriptions take the marked slots.

#include "RegistrationOrder.h"

#include "scene/SceneAssetTypes.h"
#include "scene/MaxLightFilterTypes.h"
#include "scene/CameraScatterTypes.h"
#include "scene/RenderSettingsTypes.h"
#include "scene/OutputSettingsTypes.h"
#include "scene/ViewSettingsTypes.h"
#include "scene/RenderChannelTypes.h"
#include "scene/FluidGridTypes.h"
#include "scene/FluidParticleTypes.h"
#include "scene/SceneNodeTypes.h"
#include "scene/LightTypes.h"
#include "scene/InstancerTypes.h"
#include "scene/MeshTypes.h"
#include "scene/HairParticleTypes.h"

namespace StubDesc {

namespace {

using namespace Scene;

constinit const TypeDesc *const kRegistrationOrder[] = {
    // 1-17: scene assets, decals, the clipper, fog and volumes
    &PluginParameterStore,
    &ZunoSceneAsset,
    &ZunoScene,
    &GeomKnitra,
    &SettingsDecal,
    &ZunoDecal,
    &ZunoClipper,
    &EnvFogMeshGizmo,
    &EnvironmentFog,
    &VolumeChannels,
    &VolumeMulti,
    &SphereFadeGizmo,
    &SphereFade,
    &VolumeZunoToon,
    &VolumeScatterFog,
    &VolumeFog,
    &SettingsVertexBaker,

    // 18-288: UVW generators and textures
    // SLOT: the texture and material descriptions go here.

    // 289-292: the lights of one host integration
    &LightAmbientMax,
    &LightDirectMax,
    &LightSpotMax,
    &LightOmniMax,

    // 293-298: five textures and the aerial-perspective volume
    // SLOT: the texture and material descriptions go here.

    // 299-345: settings, sun, stereo, cameras and views
    &SunLight,
    &SphericalHarmonicsRenderer,
    &SphericalHarmonicsExporter,
    &ZunoStereoscopicSettings,
    &InfoRenderEngine,
    &SettingsZFB,
    &SettingsUnitsInfo,
    &SettingsTextureCache,
    &SceneMetadata,
    &SettingsRenderChannels,
    &SettingsRegionsGenerator,
    &SettingsRaycaster,
    &SettingsDMCSampler,
    &SettingsDMCGI,
    &SettingsPhotonMap,
    &SettingsTGA,
    &SettingsSGI,
    &SettingsTIFF,
    &SettingsJPEG,
    &SettingsPNG,
    &SettingsZNST,
    &SettingsEXR,
    &OutputDeepWriter,
    &SettingsOutput,
    &SettingsOptions,
    &SettingsMotionBlur,
    &SettingsMemoryTracker,
    &SettingsLightTree,
    &SettingsLightCache,
    &SettingsLightLinker,
    &SettingsIrradianceMap,
    &SettingsImageSampler,
    &SettingsHair,
    &SettingsGI,
    &SettingsEnvironment,
    &SettingsDefaultDisplacement,
    &SettingsCurrentFrame,
    &SettingsColorMappingModo,
    &SettingsColorMapping,
    &SettingsCaustics,
    &SettingsCameraDof,
    &SettingsCamera,
    &SceneModifierTest,
    &SettingsRTEngine,
    &RTEngine,
    &CameraDefault,
    &RenderView,

    // 346-393: render channels, Ptex baking, fluid shaders, the output test and the scene node
    &RenderChannelObjectSelect,
    &RenderChannelMultiMatte,
    &RenderChannelCryptomatte,
    &RenderChannelBackToBeauty,
    &RenderChannelLightMix,
    &RenderChannelCoatReflection,
    &RenderChannelCoat,
    &RenderChannelSheenReflection,
    &RenderChannelSheen,
    &RenderChannelLightSelect,
    &RenderChannelLightingAnalysis,
    &RenderChannelToon,
    &RenderChannelInvertedFloat,
    &RenderChannelDenoiser,
    &RenderChannelDRBucket,
    &RenderChannelMtlID,
    &RenderChannelNodeID,
    &RenderChannelCoverage,
    &RenderChannelAmbientOcclusion,
    &RenderChannelExtraTexInt,
    &RenderChannelExtraTexFloat,
    &RenderChannelExtraTex,
    &RenderChannelVelocity,
    &RenderChannelRenderID,
    &RenderChannelZDepth,
    &RenderChannelBumpNormals,
    &RenderChannelNormals,
    &RenderChannelInteger,
    &RenderChannelGlossiness,
    &RenderChannelColorModo,
    &RenderChannelColor,
    &SettingsPtexBaker,
    &EmbShaderTexAlpha,
    &EmbShaderSimVol,
    &EmbShaderPrtLoader,
    &EmbShaderPGroup,
    &EmbShaderFoam,
    &EmbShaderSim,
    &EmbShaderVoxelShader,
    &EmbShaderCache,
    &EmbShaderFoamTex,
    &EmbShaderOceanTex,
    &EmbShaderParticleTex,
    &EmbShaderTex,
    &EmbShaderSimMesh,
    &EmbShaderSimGeom,
    &OutputTest,
    &Node,

    // 394-1003: shader-node definitions
    // SLOT: the shader-node descriptions go here.

    // 1004-1020: materials
    // SLOT: the texture and material descriptions go here.

    // 1021-1062: lights, instancers and geometry
    &MayaLightDirect,
    &LightSpot,
    &LightSphere,
    &LightAmbient,
    &LightOmni,
    &LightDirectModo,
    &LightDirect,
    &LightRectangle,
    &LightProxy,
    &LightMesh,
    &LightIESMax,
    &LightIES,
    &LightDome,
    &LightBaker,
    &ExtChannel,
    &Instancer2,
    &Instancer,
    &GeomStaticSmoothedMesh,
    &TrimmingRegion,
    &TrimmingRegionsComplex,
    &NURBSCurve,
    &GeomStaticNURBS,
    &GeomStaticMesh,
    &GeomDisplacedMesh,
    &GeomMeshLoader1,
    &PluginAtTime,
    &LightInstancer,
    &GeomInstancer,
    &GeomRayserverInstancer,
    &GeomLocalRayserver,
    &GeomPartio,
    &ZunoObjectProperties,
    &GeomMayaHair,
    &GeomHair,
    &GeomMeshFile,
    &GeomMetaballSystem,
    &GeomParticleSystem,
    &GeomPerfectSphere,
    &GeomBox,
    &GeomImagePlane,
    &GeomMeshLoader,
    &GeomMeshTest,

    // 1063-1073: plane, OpenVDB, Bifrost, GLSL, colour-mapper test, scatter and cameras
    &GeomPlane,
    &TexOpenVDB,
    &GeomBifrost,
    &CustomGlsl,
    &ColorMapperTest,
    &GeomScatterSpline,
    &GeomScatter,
    &CameraFilmTransform,
    &CameraDome,
    &CameraPhysical,
    &CameraLensSystem,

    // 1074-1118: BRDFs, a bump texture and the two bitmap buffers
    // SLOT: the texture and material descriptions go here.

    // 1119-1129: the bake view and the image filters
    &BakeView,
    &FilterPoint,
    &FilterMitNet,
    &FilterCookVariable,
    &FilterGaussian,
    &FilterSinc,
    &FilterCatmullRom,
    &FilterLanczos,
    &FilterTriangle,
    &FilterBox,
    &FilterArea,
};

} // namespace

std::span<const TypeDesc *const> registrationOrder() { return kRegistrationOrder; }

} // namespace StubDesc
