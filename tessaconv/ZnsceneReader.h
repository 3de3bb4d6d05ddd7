#pragma once
// The reader of .znscene inputs: the scene input's mesh source, set up from
// the command line and driven frame by frame through SceneFrames.

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

ZnUtils::ErrorCode createZnsceneReader(const ConversionOptions &options, ZnUtils::MeshInterface *&reader);
