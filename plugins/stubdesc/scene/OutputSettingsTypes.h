#ifndef STUBDESC_SCENE_OUTPUT_SETTINGS_TYPES_H
#define STUBDESC_SCENE_OUTPUT_SETTINGS_TYPES_H

// Output, image formats, frame buffer and colour mapping.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc InfoRenderEngine;
extern const TypeDesc SettingsZFB;
extern const TypeDesc SceneMetadata;
extern const TypeDesc SettingsRenderChannels;
extern const TypeDesc SettingsTGA;
extern const TypeDesc SettingsSGI;
extern const TypeDesc SettingsTIFF;
extern const TypeDesc SettingsJPEG;
extern const TypeDesc SettingsPNG;
extern const TypeDesc SettingsZNST;
extern const TypeDesc SettingsEXR;
extern const TypeDesc OutputDeepWriter;
extern const TypeDesc SettingsOutput;
extern const TypeDesc SettingsColorMappingModo;
extern const TypeDesc SettingsColorMapping;

/// The types above, in registration order.
extern const TableFile kOutputSettingsTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_OUTPUT_SETTINGS_TYPES_H
