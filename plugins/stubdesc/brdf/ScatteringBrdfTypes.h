#ifndef STUBDESC_BRDF_SCATTERING_BRDF_TYPES_H
#define STUBDESC_BRDF_SCATTERING_BRDF_TYPES_H

// Cloth, flake, skin, subsurface, scanned and sampled BRDFs and the Phong BRDF.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFThunderLoom;
extern const TypeDesc BRDFStochasticFlakes;
extern const TypeDesc BRDFSkinComplex;
extern const TypeDesc BRDFSSS2Complex;
extern const TypeDesc BRDFSSS2;
extern const TypeDesc BRDFScatterVolume;
extern const TypeDesc BRDFSSS;
extern const TypeDesc ZNScansZoneElement;
extern const TypeDesc ZNScansPMaskElement;
extern const TypeDesc BRDFScanned;
extern const TypeDesc BRDFSampled;
extern const TypeDesc BSDFPointParticle;
extern const TypeDesc BRDFPhong;

/// The types above, in registration order.
extern const TableFile kScatteringBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_SCATTERING_BRDF_TYPES_H
