/*
 * Declares the descriptors of the material types and the table that gathers them, so other code
 * can refer to one type by name or take them all through kMaterialTypesFile.
 */
#ifndef STUBDESC_MATERIAL_MATERIAL_TYPES_H
#define STUBDESC_MATERIAL_MATERIAL_TYPES_H

// Materials and the material overrider.

#include "frame/TypeDesc.h"

namespace StubDesc::Materials {

// The extern is required: without it, a const object at namespace scope would be a definition with
// internal linkage.
extern const TypeDesc MtlZNmat;
extern const TypeDesc MtlRoundEdges;
extern const TypeDesc MtlMDL;
extern const TypeDesc MtlGLSL;
extern const TypeDesc MtlWrapperMaya;
extern const TypeDesc MtlWrapper;
extern const TypeDesc MtlUVWSelect;
extern const TypeDesc MtlSingleBRDF;
extern const TypeDesc MtlUVWScaler;
extern const TypeDesc MtlRenderStats;
extern const TypeDesc MtlMayaRamp;
extern const TypeDesc MtlOverride;
extern const TypeDesc MtlMulti;
extern const TypeDesc MtlMaterialID;
extern const TypeDesc MtlDoubleSided;
extern const TypeDesc Mtl2Sided;
extern const TypeDesc MaterialOverrider;

/// The types above, in registration order.
extern const TableFile kMaterialTypesFile;

} // namespace StubDesc::Materials

#endif // STUBDESC_MATERIAL_MATERIAL_TYPES_H
