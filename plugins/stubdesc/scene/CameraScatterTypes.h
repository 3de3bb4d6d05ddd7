#ifndef STUBDESC_SCENE_CAMERA_SCATTER_TYPES_H
#define STUBDESC_SCENE_CAMERA_SCATTER_TYPES_H

// Plane, OpenVDB, Bifrost, GLSL, colour-mapper test, scatter and cameras.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

extern const TypeDesc GeomPlane;
extern const TypeDesc TexOpenVDB;
extern const TypeDesc GeomBifrost;
extern const TypeDesc CustomGlsl;
extern const TypeDesc ColorMapperTest;
extern const TypeDesc GeomScatterSpline;
extern const TypeDesc GeomScatter;
extern const TypeDesc CameraFilmTransform;
extern const TypeDesc CameraDome;
extern const TypeDesc CameraPhysical;
extern const TypeDesc CameraLensSystem;

/// The types above, in registration order.
extern const TableFile kCameraScatterTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_CAMERA_SCATTER_TYPES_H
