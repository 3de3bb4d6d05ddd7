#ifndef STUBDESC_SCENE_MAX_LIGHT_FILTER_TYPES_H
#define STUBDESC_SCENE_MAX_LIGHT_FILTER_TYPES_H

// The lights of one host integration, the bake view and the image filters.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc LightAmbientMax;
extern const TypeDesc LightDirectMax;
extern const TypeDesc LightSpotMax;
extern const TypeDesc LightOmniMax;
extern const TypeDesc BakeView;
extern const TypeDesc FilterPoint;
extern const TypeDesc FilterMitNet;
extern const TypeDesc FilterCookVariable;
extern const TypeDesc FilterGaussian;
extern const TypeDesc FilterSinc;
extern const TypeDesc FilterCatmullRom;
extern const TypeDesc FilterLanczos;
extern const TypeDesc FilterTriangle;
extern const TypeDesc FilterBox;
extern const TypeDesc FilterArea;

/// The types above, in registration order.
extern const TableFile kMaxLightFilterTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_MAX_LIGHT_FILTER_TYPES_H
