#pragma once
// Constant colour-space tables and the colour of a black body. Spaces by
// index: 0 CIE 1931 RGB with illuminant E ("raw"), 1 linear sRGB
// ("lin_srgb"), 2 ACEScg ("acescg").

#include <cstdint>

#include "znutils/core/Matrix.h"

namespace ZnUtils {

constexpr int kColorSpaceCount = 3;
constexpr int kCmfSamples = 81; ///< 380 nm to 780 nm in 5 nm steps

struct ColorSpaceTables {
  Matrix rgbToXyz[kColorSpaceCount];
  Matrix xyzToRgb[kColorSpaceCount];
  float whitePoint[kColorSpaceCount][3];
  float whiteBalance[kColorSpaceCount][3];
  Matrix ap0ToXyz, xyzToAp0, ap0ToAp1, ap1ToAp0;
  Matrix bradford, bradfordInverse;
  /// CIE 1964 10-degree observer: x, y, z.
  float cmf[3][kCmfSamples];
  /// Inverse of the matrix of sums of products of the three functions.
  Matrix cmfProductInverse;
};

/// Filled by a start-up initialiser; read-only afterwards.
const ColorSpaceTables &getColorSpaceTables();
/// Fills the tables (called once at start-up).
void initColorSpaceTables();
/// Colour of a black body of `kelvin` in the space, white-balanced and
/// divided by its mean when that is not 0. An index outside 0..2 gives 0, 0, 0.
void colorTemperatureToRGB(float result[3], float kelvin, int32_t space);

} // namespace ZnUtils
