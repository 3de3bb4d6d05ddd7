/*
 * Declares the scene asset descriptors as constants defined elsewhere, so including code can refer
 * to them without seeing their rows. The `extern` matters because a namespace-scope `const`
 * otherwise has internal linkage in C++. One `TableFile` constant stands for the whole group.
 */
#ifndef STUBDESC_SCENE_SCENE_ASSET_TYPES_H
#define STUBDESC_SCENE_SCENE_ASSET_TYPES_H

// Scene assets, decals, the clipper, fog and volumes.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc PluginParameterStore;
extern const TypeDesc ZunoSceneAsset;
extern const TypeDesc ZunoScene;
extern const TypeDesc GeomKnitra;
extern const TypeDesc SettingsDecal;
extern const TypeDesc ZunoDecal;
extern const TypeDesc ZunoClipper;
extern const TypeDesc EnvFogMeshGizmo;
extern const TypeDesc EnvironmentFog;
extern const TypeDesc VolumeChannels;
extern const TypeDesc VolumeMulti;
extern const TypeDesc SphereFadeGizmo;
extern const TypeDesc SphereFade;
extern const TypeDesc VolumeZunoToon;
extern const TypeDesc VolumeScatterFog;
extern const TypeDesc VolumeFog;
extern const TypeDesc SettingsVertexBaker;

/// The types above, in registration order.
extern const TableFile kSceneAssetTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_SCENE_ASSET_TYPES_H
