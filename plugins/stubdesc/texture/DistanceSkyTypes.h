#ifndef STUBDESC_TEXTURE_DISTANCE_SKY_TYPES_H
#define STUBDESC_TEXTURE_DISTANCE_SKY_TYPES_H

// Distance, curvature, cellular and noise textures, aerial perspective and sky.

#include "frame/TypeDesc.h"

namespace StubDesc::Textures {

extern const TypeDesc TexDistance;
extern const TypeDesc TexCurvature;
extern const TypeDesc TexCellular;
extern const TypeDesc TexC4DNoise;
extern const TypeDesc VolumeAerialPerspective;
extern const TypeDesc TexSky;

/// The types above, in registration order.
extern const TableFile kDistanceSkyTypesFile;

} // namespace StubDesc::Textures

#endif // STUBDESC_TEXTURE_DISTANCE_SKY_TYPES_H
