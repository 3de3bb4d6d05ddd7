/*
 * Turns a requested time into the stored samples to read and a number, alpha, whose meaning
 * depends on interpolate: a blend weight with it, a time offset without it. The floor and ceil
 * lookups come first, and the cases after them are tried in order, each returning as soon as it
 * applies.
 */
#include "znutils/alembic/Sampling.h"

#include <algorithm>
#include <cmath>

namespace ZnUtils {

bool isNonZeroOffset(double alpha) {
  const double a = std::fabs(alpha);
  return a >= std::max(a * 1e-6, 1e-6);
}

bool SampleSelection::hasOffset() const { return isNonZeroOffset(alpha); }

SampleSelection selectSamples(const SamplingOptions &options, double t, int interpolate,
                              const ZnAbc::TimeSamplingPtr &sampling, uint64_t numSamples) {
  SampleSelection s;
  if (!sampling)
    return s;
  // Clamped to fit the signed index type and to be at least 1.
  const auto n = static_cast<ZnAbc::index_t>(std::max<uint64_t>(std::min<uint64_t>(numSamples, INT64_MAX), 1));
  const auto [fi, ft] = sampling->getFloorIndex(t, n);
  const auto [ci, ct] = sampling->getCeilIndex(t, n);
  s.floor = ZnAbc::ISampleSelector(fi);
  s.ceil = ZnAbc::ISampleSelector(fi);
  s.floorIndex = s.ceilIndex = fi;
  if (options.alembicMode == 1 && !interpolate && (fi != ci || ft != ct)) {
    // A tie goes to the floor sample. For samples at 1 and 2, time 1.75 picks the second with
    // alpha -0.25.
    const bool nearCeil = t - ft > ct - t;
    const double nt = nearCeil ? ct : ft;
    s.floor = ZnAbc::ISampleSelector(nt, ZnAbc::ISampleSelector::kNearIndex);
    s.floorIndex = nearCeil ? ci : fi;
    s.ceil = ZnAbc::ISampleSelector(ci);
    s.ceilIndex = ci;
    s.alpha = t - nt;
    return s;
  }
  if (std::fabs(t - ft) < 1e-4)
    return s;
  // One index for both lookups, as past the last sample, leaves nothing to blend and no interval
  // to divide by.
  if (fi == ci) {
    s.alpha = interpolate ? 0.0 : t - ct;
    return s;
  }
  s.ceil = ZnAbc::ISampleSelector(ci);
  s.ceilIndex = ci;
  const double u = (t - ft) / (ct - ft);
  if (std::fabs(1.0 - u) < 1e-4) {
    s.floor = ZnAbc::ISampleSelector(ci);
    s.floorIndex = ci;
    s.alpha = 0.0;
  } else if (interpolate) {
    s.alpha = u;
  } else {
    // Without interpolation the later sample is taken: for samples at 1 and 2, time 1.25 reads the
    // one at 2 with alpha -0.75.
    s.floor = ZnAbc::ISampleSelector(ci);
    s.floorIndex = ci;
    s.alpha = t - ct;
  }
  return s;
}

SampleSelection selectSamplesForProperty(const SamplingOptions &options, double time, int interpolate,
                                         const ZnAbc::ISimpleProperty &property) {
  return selectSamples(options, time, interpolate, property.getTimeSampling(), property.getNumSamples());
}

} // namespace ZnUtils
