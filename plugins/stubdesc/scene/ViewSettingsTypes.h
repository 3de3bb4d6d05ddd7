#ifndef STUBDESC_SCENE_VIEW_SETTINGS_TYPES_H
#define STUBDESC_SCENE_VIEW_SETTINGS_TYPES_H

// Sun, stereo, camera settings, interactive engine and views.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc SunLight;
extern const TypeDesc ZunoStereoscopicSettings;
extern const TypeDesc SettingsCameraDof;
extern const TypeDesc SettingsCamera;
extern const TypeDesc SceneModifierTest;
extern const TypeDesc SettingsRTEngine;
extern const TypeDesc RTEngine;
extern const TypeDesc CameraDefault;
extern const TypeDesc RenderView;

/// The types above, in registration order.
extern const TableFile kViewSettingsTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_VIEW_SETTINGS_TYPES_H
