#ifndef STUBDESC_TEXTURE_CORE_SOURCE_TYPES_H
#define STUBDESC_TEXTURE_CORE_SOURCE_TYPES_H

// Core textures over outside data: water, ocean, ids, curves, Ptex, colour transforms and voxels.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexWater;
extern const TypeDesc MeshGeometryTrim;
extern const TypeDesc TexScatterSurfaceColor;
extern const TypeDesc TexOceanSpectra;
extern const TypeDesc TexRandom;
extern const TypeDesc TexExtMaterialID;
extern const TypeDesc ExtMapChannels;
extern const TypeDesc TexPatternID;
extern const TypeDesc TexBezierCurveColor;
extern const TypeDesc TexBezierCurve;
extern const TypeDesc TexPtex;
extern const TypeDesc TexOCIO;
extern const TypeDesc TexVoxelData;
extern const TypeDesc TexThickness;
extern const TypeDesc TexBump2Glossiness;

/// The types above, in registration order.
extern const TableFile kCoreSourceTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_CORE_SOURCE_TYPES_H
