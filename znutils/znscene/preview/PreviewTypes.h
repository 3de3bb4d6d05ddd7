#pragma once
// Plain records shared by the scene preview: its settings, time keys, boxes,
// transform arithmetic and the instance record of the instancers.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {
class ProgressCallback;
}

namespace ZnUtils::Znscene::Preview {

class ZnsceneNodeBase;
class ZnsceneObjectMaterial;

/// Settings of the scene input; every description keeps a copy and every
/// preview object reads it. Words 1 to 7 in this order.
struct ZnscenePreviewSettings {
  int32_t limitPreviewFaces = 1;     ///< word 1: preview voxels keep to previewFaceLimit
  int32_t faceSampling = 1;          ///< word 2: the tool's preview type is face sampling
  int32_t previewFaces = 100000;     ///< word 3
  int32_t previewParticles = 10000;  ///< word 4
  int32_t word5 = 64;                ///< carried, read by nothing
  int32_t previewFaceLimit = 10000;  ///< word 6: limit of the preview voxels
  int32_t keepUserAttributes = 0;    ///< word 7
  int32_t timeMode = 0;              ///< 0 one time kept, 1 no caching, other: per time key
  ProgressCallback *log = nullptr;   ///< where the preview prints; null = silent
  int32_t decimationMode = 2;        ///< 1 box previews, 2 reduced previews
  uint32_t previewFlags = 18;        ///< bit 4 hair previews; bits 1-3 mesh-file previews

  /// Every field except faceSampling and log compares equal.
  bool sameAs(const ZnscenePreviewSettings &o) const noexcept;
};

/// The 32-bit key of a time: floor(t * 10000 + 0.5), clamped to int32.
int32_t timeKey(double t) noexcept;

/// Boxes are MeshBBox: six floats, the empty box +-1e20.
using Box = MeshBBox;
/// Maximum at least the minimum on every axis (NaN compares false).
bool isValidBox(const Box &b) noexcept;
/// The box around the eight corners of b under t (single precision).
Box transformBox(const Box &b, const TraceTransform &t) noexcept;

/// a composed with b: b applied first. Matrix a.m x b.m, offset
/// a.m x b.offset + a.offset in double.
TraceTransform compose(const TraceTransform &a, const TraceTransform &b) noexcept;
/// t applied to p in single precision, the offset converted to float.
Vector applyTransform(const TraceTransform &t, const Vector &p) noexcept;
/// Zero padding, so equal transforms hash equal.
TraceTransform canonical(TraceTransform t) noexcept;

/// One placed instance of a preview object at one time.
struct PreviewInstance {
  ZnsceneNodeBase *node = nullptr;             ///< not owned
  TraceTransform tm = identityTransform();
  ZnsceneObjectMaterial *material = nullptr;   ///< not owned, may be null
  int32_t index = 0;
  CharString userAttributes;
};

} // namespace ZnUtils::Znscene::Preview
