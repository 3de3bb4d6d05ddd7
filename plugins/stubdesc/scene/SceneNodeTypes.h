#ifndef STUBDESC_SCENE_SCENE_NODE_TYPES_H
#define STUBDESC_SCENE_SCENE_NODE_TYPES_H

// The scene node, Ptex baking and the output test.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc SettingsPtexBaker;
extern const TypeDesc OutputTest;
extern const TypeDesc Node;

/// The types above, in registration order.
extern const TableFile kSceneNodeTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_SCENE_NODE_TYPES_H
