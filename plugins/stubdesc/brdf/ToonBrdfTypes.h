#ifndef STUBDESC_BRDF_TOON_BRDF_TYPES_H
#define STUBDESC_BRDF_TOON_BRDF_TYPES_H

// Toon BRDFs.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFToonOverride;
extern const TypeDesc BRDFToonMtl;

/// The types above, in registration order.
extern const TableFile kToonBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_TOON_BRDF_TYPES_H
