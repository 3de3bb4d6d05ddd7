#pragma once
// Published spectral tables at 360 nm to 830 nm in steps of 5 nm.

#include <cstdint>

namespace Norix::Detail {

inline constexpr int32_t kSpectralSamples = 95;
inline constexpr float kSpectralFirstNm = 360.0f;
inline constexpr float kSpectralStepNm = 5.0f;

/// x, y, z colour-matching values per sample.
extern const float kColorMatching[kSpectralSamples][3];
/// Relative spectral power of the standard daylight illuminant.
extern const float kStandardIlluminant[kSpectralSamples];

} // namespace Norix::Detail
