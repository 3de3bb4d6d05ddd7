#pragma once
// The Preetham daylight model's published constants (generated into
// PreethamTables.cpp).

#include "Tintwork/Export.h"

namespace Norix::PreethamTables {

/// Perez coefficients A..E, lanes (x, y, Y), each (slope, intercept) in turbidity.
TINTWORK_API extern const float kPerez[5][3][2];
/// Zenith chromaticity matrices: rows T², T, 1; columns θs³, θs², θs, 1.
TINTWORK_API extern const float kZenithX[3][4];
TINTWORK_API extern const float kZenithY[3][4];

} // namespace Norix::PreethamTables
