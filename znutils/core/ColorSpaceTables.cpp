/*
 * Fills one static set of colour matrices and observer curves, then uses it to turn a temperature
 * into RGB. The constant tables are copied first, and the white balance comes last because it runs
 * blackBodyColor on the matrices and curves already in place. getColorSpaceTables guards the fill
 * with a function-local static; an initialiser here triggers it at start-up, and
 * colorTemperatureToRGB goes through the same guard.
 */
#include "znutils/core/ColorSpaceTables.h"

#include <cmath>
#include <cstring>

namespace ZnUtils {
namespace {

// Defined above kFilledAtStartup: variables of one translation unit are initialised in order, and
// the fill writes here.
ColorSpaceTables tables;

constexpr Matrix kRgbToXyz[kColorSpaceCount] = {
    {{{0.4887180f, 0.3106803f, 0.2006017f},
      {0.1762044f, 0.8129847f, 0.0108109f},
      {0.0000000f, 0.0102048f, 0.9897952f}}},
    {{{0.4123908f, 0.3575843f, 0.1804808f},
      {0.2126390f, 0.7151687f, 0.0721923f},
      {0.0193308f, 0.1191948f, 0.9505322f}}},
    {{{0.6624542f, 0.1340042f, 0.1561877f},
      {0.2722287f, 0.6740818f, 0.0536895f},
      {-0.0055746f, 0.0040607f, 1.0103391f}}},
};
// Rounded inverses of kRgbToXyz, index by index; change both tables together.
constexpr Matrix kXyzToRgb[kColorSpaceCount] = {
    {{{2.3706743f, -0.9000405f, -0.4706338f},
      {-0.5138850f, 1.4253036f, 0.0885814f},
      {0.0052982f, -0.0146949f, 1.0093968f}}},
    {{{3.2409699f, -1.5373832f, -0.4986108f},
      {-0.9692436f, 1.8759675f, 0.0415551f},
      {0.0556301f, -0.2039770f, 1.0569715f}}},
    {{{1.6410234f, -0.3248033f, -0.2364247f},
      {-0.6636629f, 1.6153316f, 0.0167563f},
      {0.0117219f, -0.0082844f, 0.9883949f}}},
};
// Each entry holds the row sums of the matching kRgbToXyz matrix, the XYZ of RGB (1, 1, 1). For
// index 1, X is 0.4123908 + 0.3575843 + 0.1804808 = 0.950456.
constexpr float kWhitePoints[kColorSpaceCount][3] = {
    {1.0f, 1.0f, 0.99999994f}, {0.950456f, 1.0f, 1.0890578f}, {0.9526461f, 1.0f, 1.0088252f}};

// The rows sum to 0.9526461, 1 and 1.0088252, the white point of space 2, so both share one white.
constexpr Matrix kAp0ToXyz = {{{0.9525524f, 0.0000000f, 0.0000937f},
                               {0.3439664f, 0.7281661f, -0.0721325f},
                               {0.0000000f, 0.0000000f, 1.0088252f}}};
constexpr Matrix kXyzToAp0 = {{{1.0498110f, 0.0000000f, -0.0000975f},
                               {-0.4959030f, 1.3733130f, 0.0982400f},
                               {0.0000000f, 0.0000000f, 0.9912520f}}};
constexpr Matrix kAp0ToAp1 = {{{1.4514393f, -0.2365107f, -0.2149286f},
                               {-0.0765538f, 1.1762297f, -0.0996759f},
                               {0.0083161f, -0.0060324f, 0.9977163f}}};
constexpr Matrix kAp1ToAp0 = {{{0.6954522f, 0.1406787f, 0.1638691f},
                               {0.0447946f, 0.8596711f, 0.0955343f},
                               {-0.0055259f, 0.0040252f, 1.0015007f}}};
constexpr Matrix kBradford = {{{0.8951f, 0.2664f, -0.1614f},
                               {-0.7502f, 1.7135f, 0.0367f},
                               {0.0389f, -0.0685f, 1.0296f}}};
constexpr Matrix kBradfordInverse = {{{0.9869929f, -0.1470543f, 0.1599627f},
                                      {0.4323053f, 0.5183603f, 0.0492912f},
                                      {-0.0085287f, 0.0400428f, 0.9684867f}}};

// CIE 1964 10-degree standard observer, 380 nm to 780 nm in 5 nm steps.
constexpr float kCmf[3][kCmfSamples] = {
    {0.000160f, 0.000662f, 0.002362f, 0.007242f, 0.019110f, 0.043400f, 0.084736f, 0.140638f,
     0.204492f, 0.264737f, 0.314679f, 0.357719f, 0.383734f, 0.386726f, 0.370702f, 0.342957f,
     0.302273f, 0.254085f, 0.195618f, 0.132349f, 0.080507f, 0.041072f, 0.016172f, 0.005132f,
     0.003816f, 0.015444f, 0.037465f, 0.071358f, 0.117749f, 0.172953f, 0.236491f, 0.304213f,
     0.376772f, 0.451584f, 0.529826f, 0.616053f, 0.705224f, 0.793832f, 0.878655f, 0.951162f,
     1.014160f, 1.074300f, 1.118520f, 1.134300f, 1.123990f, 1.089100f, 1.030480f, 0.950740f,
     0.856297f, 0.754930f, 0.647467f, 0.535110f, 0.431567f, 0.343690f, 0.268329f, 0.204300f,
     0.152568f, 0.112210f, 0.081261f, 0.057930f, 0.040851f, 0.028623f, 0.019941f, 0.013842f,
     0.009577f, 0.006605f, 0.004553f, 0.003145f, 0.002175f, 0.001506f, 0.001045f, 0.000727f,
     0.000508f, 0.000356f, 0.000251f, 0.000178f, 0.000126f, 0.000090f, 0.000065f, 0.000046f,
     0.000033f},
    {0.000017f, 0.000072f, 0.000253f, 0.000769f, 0.002004f, 0.004509f, 0.008756f, 0.014456f,
     0.021391f, 0.029497f, 0.038676f, 0.049602f, 0.062077f, 0.074704f, 0.089456f, 0.106256f,
     0.128201f, 0.152761f, 0.185190f, 0.219940f, 0.253589f, 0.297665f, 0.339133f, 0.395379f,
     0.460777f, 0.531360f, 0.606741f, 0.685660f, 0.761757f, 0.823330f, 0.875211f, 0.923810f,
     0.961988f, 0.982200f, 0.991761f, 0.999110f, 0.997340f, 0.982380f, 0.955552f, 0.915175f,
     0.868934f, 0.825623f, 0.777405f, 0.720353f, 0.658341f, 0.593878f, 0.527963f, 0.461834f,
     0.398057f, 0.339554f, 0.283493f, 0.228254f, 0.179828f, 0.140211f, 0.107633f, 0.081187f,
     0.060281f, 0.044096f, 0.031800f, 0.022602f, 0.015905f, 0.011130f, 0.007749f, 0.005375f,
     0.003718f, 0.002565f, 0.001768f, 0.001222f, 0.000846f, 0.000586f, 0.000407f, 0.000284f,
     0.000199f, 0.000140f, 0.000098f, 0.000070f, 0.000050f, 0.000036f, 0.000025f, 0.000018f,
     0.000013f},
    {0.000705f, 0.002928f, 0.010482f, 0.032344f, 0.086011f, 0.197120f, 0.389366f, 0.656760f,
     0.972542f, 1.282500f, 1.553480f, 1.798500f, 1.967280f, 2.027300f, 1.994800f, 1.900700f,
     1.745370f, 1.554900f, 1.317560f, 1.030200f, 0.772125f, 0.570060f, 0.415254f, 0.302356f,
     0.218502f, 0.159249f, 0.112044f, 0.082248f, 0.060709f, 0.043050f, 0.030451f, 0.020584f,
     0.013676f, 0.007918f, 0.003988f, 0.001091f},
};

// Sums black-body radiance times each observer curve, converts XYZ to RGB, applies the white
// balance and divides by the mean. It reads `tables` directly because the fill itself calls it:
// entering the guard in getColorSpaceTables again during its own initialisation would be undefined
// behaviour. `space` must be a valid index, which the callers ensure.
void blackBodyColor(float result[3], float kelvin, int32_t space) {
  constexpr double c1 = 3.7417712843186317e-16;
  constexpr double hc = 1.9864455003959036e-25;
  constexpr double k = 1.3806504e-23;
  double xyz[3] = {0, 0, 0};
  for (int i = 0; i < kCmfSamples; ++i) {
    // Wavelength in metres, matching the curve samples: i = 0 gives 380 nm and i = 80 gives 4e-7 +
    // 3.8e-7, or 780 nm.
    const double w = static_cast<float>(i * 5e-9f + 3.8e-7f);
    const double radiance = c1 / (std::pow(w, 5) * (std::exp(hc / (w * k * kelvin)) - 1.0));
    for (int c = 0; c < 3; ++c) xyz[c] += radiance * tables.cmf[c][i];
  }
  // The 5 nm step turns the sum into an integral; dividing by the mean later cancels this common
  // factor.
  const float in[3] = {static_cast<float>(xyz[0] * 5), static_cast<float>(xyz[1] * 5),
                       static_cast<float>(xyz[2] * 5)};
  tables.xyzToRgb[space].apply(in, result);
  for (int c = 0; c < 3; ++c) result[c] *= tables.whiteBalance[space][c];
  const float mean = (result[0] + result[1] + result[2]) / 3.0f;
  // A kelvin of 0 makes the exponential infinite and each sample 0; the test then leaves 0, 0, 0
  // where dividing would give NaN.
  if (mean != 0.0f)
    for (int c = 0; c < 3; ++c) result[c] /= mean;
}

// Start-up fill, so readers on any thread find the tables complete.
const bool kFilledAtStartup = (getColorSpaceTables(), true);

} // namespace

// Writes shared state without a lock of its own; getColorSpaceTables supplies the one-time guard.
void initColorSpaceTables() {
  for (int s = 0; s < kColorSpaceCount; ++s) {
    tables.rgbToXyz[s] = kRgbToXyz[s];
    tables.xyzToRgb[s] = kXyzToRgb[s];
    std::memcpy(tables.whitePoint[s], kWhitePoints[s], sizeof kWhitePoints[s]);
  }
  tables.ap0ToXyz = kAp0ToXyz;
  tables.xyzToAp0 = kXyzToAp0;
  tables.ap0ToAp1 = kAp0ToAp1;
  tables.ap1ToAp0 = kAp1ToAp0;
  tables.bradford = kBradford;
  tables.bradfordInverse = kBradfordInverse;
  std::memcpy(tables.cmf, kCmf, sizeof kCmf);
  // Entry (i, j) is the dot product of curves i and j, so the matrix is symmetric. Samples not
  // listed in the third curve are zero-initialised and add nothing.
  Matrix products;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int n = 0; n < kCmfSamples; ++n) sum += kCmf[i][n] * kCmf[j][n];
      products.m[i][j] = sum;
    }
  products.invert();
  tables.cmfProductInverse = products;
  // Factors of 1 let the loop below measure the unbalanced colour.
  for (auto &factors : tables.whiteBalance)
    for (float &f : factors) f = 1.0f;
  // Space 0 keeps factors of 1. Elsewhere, raw channels r, g, b with mean m give factors m / r, m
  // / g and m / b, so a 6500 K body comes out as 1, 1, 1.
  for (int s = 1; s < kColorSpaceCount; ++s) {
    float white[3];
    blackBodyColor(white, 6500.0f, s);
    for (int c = 0; c < 3; ++c) tables.whiteBalance[s][c] = 1.0f / white[c];
  }
}

const ColorSpaceTables &getColorSpaceTables() {
  // Runs once even when threads race; latecomers wait until the fill is done.
  static const bool filled = (initColorSpaceTables(), true);
  (void)filled;
  return tables;
}

void colorTemperatureToRGB(float result[3], float kelvin, int32_t space) {
  getColorSpaceTables();
  // Only three spaces have tables.
  if (space < 0 || space >= kColorSpaceCount) {
    result[0] = result[1] = result[2] = 0.0f;
    return;
  }
  blackBodyColor(result, kelvin, space);
}

} // namespace ZnUtils
