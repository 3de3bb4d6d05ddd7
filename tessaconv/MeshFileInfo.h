#pragma once
// The -info report of a mesh source, printed to standard output.

#include <bitset>

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// Reads inputFile, frame, frameGiven and perObject of the options.
ZnUtils::ErrorCode printMeshFileInfo(ZnUtils::MeshInterface *source, const ConversionOptions &options);

/// Number of mapping channels seen in a set of 100.
int countMapChannels(const std::bitset<100> &channels);
