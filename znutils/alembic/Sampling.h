#pragma once
// Choice of the stored samples that a read at a time uses: the floor
// sample alone, the floor and ceil pair with a blend weight, or (Houdini
// layout without interpolation) the nearest sample, with the time offset
// of the chosen sample.

#include <cstdint>

#include "znutils/alembic/archive/ISampleSelector.h"
#include "znutils/alembic/archive/ISimpleProperty.h"
#include "znutils/alembic/archive/TimeSampling.h"

namespace ZnUtils {

/// Settings every selection and sampler of one object reads.
struct SamplingOptions {
  int32_t alembicMode = 0;   ///< 1: nearest sample when not interpolating
  int32_t channelFlags = 15; ///< bit 8: RGBA colours may be read as vectors
  int32_t useVisibility = 1;
};

struct SampleSelection {
  /// Blend weight of `ceil` (interpolating), or the requested time minus
  /// the chosen sample's time, or 0.
  double alpha = 0.0;
  ZnAbc::ISampleSelector floor; ///< the sample read
  ZnAbc::ISampleSelector ceil;  ///< the following sample, for blending
  int64_t floorIndex = 0;       ///< index of `floor` when it is an index selector
  int64_t ceilIndex = 0;

  /// Whether alpha is non-zero beyond 1e-6 (the blend and move test).
  bool hasOffset() const;
  /// Whether a blend between two different samples is asked for.
  bool blends() const { return hasOffset() && floorIndex != ceilIndex; }
};

/// The selection over a time sampling with numSamples samples (0 counts as 1).
SampleSelection selectSamples(const SamplingOptions &options, double time, int interpolate,
                              const ZnAbc::TimeSamplingPtr &sampling, uint64_t numSamples);
/// The same with the property's own time sampling and sample count.
SampleSelection selectSamplesForProperty(const SamplingOptions &options, double time, int interpolate,
                                         const ZnAbc::ISimpleProperty &property);

/// True when |alpha| >= max(|alpha| * 1e-6, 1e-6).
bool isNonZeroOffset(double alpha);

} // namespace ZnUtils
