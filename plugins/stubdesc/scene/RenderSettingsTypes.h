/*
 * Makes the render settings descriptors and their table visible to other source files. The
 * definitions are in RenderSettingsTypes.cpp, which must include this header so that the const
 * objects get external linkage.
 */
#ifndef STUBDESC_SCENE_RENDER_SETTINGS_TYPES_H
#define STUBDESC_SCENE_RENDER_SETTINGS_TYPES_H

// Sampling, global illumination and render options.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

// The declarations follow the order of kTypes in the source file. The compiler does not check
// that, so insert a new type at the same place in both lists to keep the header a true picture of
// the registration order.
extern const TypeDesc SphericalHarmonicsRenderer;
extern const TypeDesc SphericalHarmonicsExporter;
extern const TypeDesc SettingsUnitsInfo;
extern const TypeDesc SettingsTextureCache;
extern const TypeDesc SettingsRegionsGenerator;
extern const TypeDesc SettingsRaycaster;
extern const TypeDesc SettingsDMCSampler;
extern const TypeDesc SettingsDMCGI;
extern const TypeDesc SettingsPhotonMap;
extern const TypeDesc SettingsOptions;
extern const TypeDesc SettingsMotionBlur;
extern const TypeDesc SettingsMemoryTracker;
extern const TypeDesc SettingsLightTree;
extern const TypeDesc SettingsLightCache;
extern const TypeDesc SettingsLightLinker;
extern const TypeDesc SettingsIrradianceMap;
extern const TypeDesc SettingsImageSampler;
extern const TypeDesc SettingsHair;
extern const TypeDesc SettingsGI;
extern const TypeDesc SettingsEnvironment;
extern const TypeDesc SettingsDefaultDisplacement;
extern const TypeDesc SettingsCurrentFrame;
extern const TypeDesc SettingsCaustics;

/// The types above, in registration order.
extern const TableFile kRenderSettingsTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_RENDER_SETTINGS_TYPES_H
