#ifndef STUBDESC_BRDF_HAIR_BRDF_TYPES_H
#define STUBDESC_BRDF_HAIR_BRDF_TYPES_H

// Hair, filtering and CSV-driven BRDFs.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFHair4;
extern const TypeDesc BRDFHair3;
extern const TypeDesc BRDFHair2;
extern const TypeDesc BRDFHair;
extern const TypeDesc BRDFFiltering;
extern const TypeDesc BRDFHOPS;
extern const TypeDesc BRDFCSV;

/// The types above, in registration order.
extern const TableFile kHairBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_HAIR_BRDF_TYPES_H
