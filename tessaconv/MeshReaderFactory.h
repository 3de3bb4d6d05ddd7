#pragma once
// Making the mesh source of one input by its kind.

#include <cstdint>

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// The constructor of the kind's row in the reader table. Stores the
/// created source in `reader` whenever one was made, also when its
/// initialisation failed (the caller destroys it); null for kinds without a
/// reader. A reader error with an empty message becomes "File format not
/// supported". Writes only `frame` and `frameOffset` of the options
/// (mesh-file inputs outside a merge).
ZnUtils::ErrorCode createMeshReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader);
