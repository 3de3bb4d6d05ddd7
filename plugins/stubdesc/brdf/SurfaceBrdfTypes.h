#ifndef STUBDESC_BRDF_SURFACE_BRDF_TYPES_H
#define STUBDESC_BRDF_SURFACE_BRDF_TYPES_H

// Bump, mirror, light, layered, glass, diffuse and glossy BRDFs.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFMultiBump;
extern const TypeDesc BRDFMirror;
extern const TypeDesc BRDFLight;
extern const TypeDesc BRDFLayered;
extern const TypeDesc BRDFGlassGlossy;
extern const TypeDesc BRDFGlass;
extern const TypeDesc BRDFDiffuse_forSSS;
extern const TypeDesc BRDFDiffuse;
extern const TypeDesc TexNormalBump;
extern const TypeDesc BRDFBump;
extern const TypeDesc BRDFGGX;
extern const TypeDesc BRDFCookTorrance;
extern const TypeDesc BRDFWard;
extern const TypeDesc BRDFBlinn;

/// The types above, in registration order.
extern const TableFile kSurfaceBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_SURFACE_BRDF_TYPES_H
