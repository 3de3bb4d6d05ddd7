#pragma once
// Converting one mesh source: frame selection, output naming, -info, and
// the frame walk of scene inputs.

#include <cstdint>

#include "tessaconv/ConversionOptions.h"
#include "tessaconv/SubdivideSettings.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// convertFile once, or once per frame with -oneFramePerFile (stopping at
/// the first failed frame).
ZnUtils::ErrorCode convertInput(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind);
ZnUtils::ErrorCode convertFile(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind);
/// The frames of a scene input, loaded one by one.
ZnUtils::ErrorCode writeMeshFrames(ConversionOptions &options, const char *outputName, ZnUtils::MeshInterface *scene,
                                   const ZnUtils::SubdivideSettings &settings);

/// The default output name: the input up to its last '.', then ".znmesh".
ZnUtils::CharString defaultOutputName(const char *inputFile);
