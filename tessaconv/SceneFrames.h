#pragma once
// What the scene walk needs of a scene source: loading one frame and
// listing the nodes. The scene input implements it next to its
// MeshInterface.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

#include "znutils/meshfile/MeshInterface.h"

class SceneFrames {
public:
  virtual ~SceneFrames() = default;
  virtual ZnUtils::ErrorCode load(double frame) = 0;
  virtual void printAvailableNodes() = 0;
};

/// The scene interface of a source, or null when it has none.
inline SceneFrames *asSceneFrames(ZnUtils::MeshInterface *source) { return dynamic_cast<SceneFrames *>(source); }
