#ifndef STUBDESC_BRDF_STANDARD_BRDF_TYPES_H
#define STUBDESC_BRDF_STANDARD_BRDF_TYPES_H

// The renderer's standard material BRDF.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFZunoMtl;

/// The rows of BRDFZunoMtl, which other types begin with.
extern const RowSpan kStandardBrdfRows;

/// The types above, in registration order.
extern const TableFile kStandardBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_STANDARD_BRDF_TYPES_H
