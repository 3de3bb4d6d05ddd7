#pragma once
// The published coefficient tables of the Hosek-Wilkie sky model (generated
// into HosekTables.cpp; licence in LICENSE-hosek-wilkie.md).

#include "Tintwork/Export.h"

namespace Norix::HosekTables {

/// Per channel: 1080 configuration values [albedo][turbidity 1..10][point][coefficient],
/// then 120 radiance values [albedo][turbidity][point].
inline constexpr int kChannelFloats = 1080 + 120;
inline constexpr int kRadianceOffset = 1080;

TINTWORK_API extern const float kXyz[3][kChannelFloats];
/// Channels 320, 360, ..., 720 nm.
TINTWORK_API extern const float kSpectral[11][kChannelFloats];
/// [turbidity 1..10][piece 0..44][4 coefficients, highest power first].
TINTWORK_API extern const float kSolar[11][1800];
/// Fifth-degree polynomial in the cosine across the disc, lowest power first.
TINTWORK_API extern const float kLimbDarkening[11][6];

} // namespace Norix::HosekTables
