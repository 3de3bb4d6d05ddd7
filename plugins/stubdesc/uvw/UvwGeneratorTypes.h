#ifndef STUBDESC_UVW_UVW_GENERATOR_TYPES_H
#define STUBDESC_UVW_UVW_GENERATOR_TYPES_H

// UVW generators and the multi-projection texture.

#include "frame/TypeDesc.h"

namespace StubDesc::Uvw {

extern const TypeDesc UVWGenMaxPointCloud;
extern const TypeDesc UVWGenRandomizer;
extern const TypeDesc UVWGenSelect;
extern const TypeDesc UVWGenProjection;
extern const TypeDesc TexMultiProjection;
extern const TypeDesc UVWGenPlanarWorld;
extern const TypeDesc UVWGenObject;
extern const TypeDesc UVWGenExplicit;
extern const TypeDesc UVWGenEnvironment;
extern const TypeDesc UVWGenChannel;
extern const TypeDesc UVWGenVarnel;

/// The types above, in registration order.
extern const TableFile kUvwGeneratorTypesFile;

} // namespace StubDesc::Uvw

#endif // STUBDESC_UVW_UVW_GENERATOR_TYPES_H
