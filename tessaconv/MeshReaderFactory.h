#pragma once
// Making the mesh source of one input by its kind.

#include <cstdint>

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// Stores the created source in `reader` whenever one was made, also when
/// its initialisation failed (the caller destroys it); null for kinds
/// without a reader. Writes only `frame` and `frameOffset` of the options
/// (mesh-file inputs outside a merge).
ZnUtils::ErrorCode createMeshReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader);

/// The readers of the geometry, scene and particle formats (one per kind
/// other than mesh files). An error with an empty message means the kind
/// has no reader in this build.
ZnUtils::ErrorCode createGeometryReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader);
