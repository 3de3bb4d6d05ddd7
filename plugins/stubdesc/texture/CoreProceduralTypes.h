/*
 * Names a group of read-only plugin type descriptors, from switches and ramps to noise patterns
 * and value operators, so that other source files can refer to them. The single TableFile object
 * gathers the same descriptors, which lets a caller take the whole group without listing the
 * names.
 */
#ifndef STUBDESC_TEXTURE_CORE_PROCEDURAL_TYPES_H
#define STUBDESC_TEXTURE_CORE_PROCEDURAL_TYPES_H

// Procedural patterns, selectors, layering and small operator textures.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

// Keep extern here: a namespace-scope const object otherwise has internal linkage, and its
// definition could not be reached from other source files.
extern const TypeDesc TexRaySwitch;
extern const TypeDesc TexRamp;
extern const TypeDesc TexParticleId;
extern const TypeDesc TexParticleSampler;
extern const TypeDesc TexParticleDiffuse;
extern const TypeDesc TexIDIntegerMap;
extern const TypeDesc TexNoise;
extern const TypeDesc TexInt;
extern const TypeDesc TexFloat;
extern const TypeDesc TexMultiFloat;
extern const TypeDesc TexMulti;
extern const TypeDesc TexMultiX;
extern const TypeDesc TexMarble;
extern const TypeDesc TexLut;
extern const TypeDesc TexLeather;
extern const TypeDesc TexLayered;
extern const TypeDesc TexInvertFloat;
extern const TypeDesc TexInvert;
extern const TypeDesc TexICC;
extern const TypeDesc TexGrid;
extern const TypeDesc TexGranite;
extern const TypeDesc TexFresnel;
extern const TypeDesc TexEdges;
extern const TypeDesc TexCustomBitmap;
extern const TypeDesc TexCloth;
extern const TypeDesc TexCondition;
extern const TypeDesc TexClamp;
extern const TypeDesc TexChecker;
extern const TypeDesc TexBulge;

/// The types above, in registration order.
extern const TableFile kCoreProceduralTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_CORE_PROCEDURAL_TYPES_H
