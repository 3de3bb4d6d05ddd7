#ifndef STUBDESC_BRDF_CAR_PAINT_BRDF_TYPES_H
#define STUBDESC_BRDF_CAR_PAINT_BRDF_TYPES_H

// Flake, car paint and layered hair and surface BRDFs.

#include "frame/TypeDesc.h"

namespace StubDesc::Brdfs {

extern const TypeDesc BRDFFlakes2;
extern const TypeDesc BRDFCarPaint2;
extern const TypeDesc BRDFFlakes;
extern const TypeDesc BRDFCarPaint;
extern const TypeDesc BRDFAlHair;
extern const TypeDesc BRDFAlSurface;

/// The types above, in registration order.
extern const TableFile kCarPaintBrdfTypesFile;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_CAR_PAINT_BRDF_TYPES_H
