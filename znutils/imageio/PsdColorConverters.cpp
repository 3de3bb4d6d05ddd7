/*
 * Turns one pixel's 8-bit samples into 8-bit RGB. A converter is picked from the table at the end
 * by colour mode; the grey, indexed and RGB ones copy or look up bytes, while CMYK and Lab scale
 * to floats, run the colour formulas and return through toByte. Lab passes through XYZ on the way
 * to sRGB. Nothing is kept between calls.
 */
#include <algorithm>
#include <cmath>

#include "znutils/imageio/PsdFormat.h"

namespace ZnUtils {

namespace {

// Truncates, so 0.5 gives 127. The input must already lie in 0 to 1, which the clamping in
// cmykToRgb and xyzToSrgb ensures.
uint8_t toByte(float v) { return static_cast<uint8_t>(v * 255.0f); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

// Inks are inverted, 1 meaning none: c 1 and k 1 give full red, and k 0 gives black.
void cmykToRgb(float c, float m, float y, float k, float *rgb) {
  rgb[0] = clamp01(c * k);
  rgb[1] = clamp01(m * k);
  rgb[2] = clamp01(y * k);
}

void xyzToSrgb(float x, float y, float z, float *rgb) {
  const float linear[3] = {3.24079f * x - 1.53715f * y - 0.498535f * z,
                           -0.969256f * x + 1.875992f * y + 0.041556f * z,
                           0.055648f * x - 0.204043f * y + 1.057311f * z};
  for (int i = 0; i < 3; ++i) {
    const float v = linear[i];
    // Negative values from colours outside sRGB take the linear branch, so pow never sees them,
    // and the clamp turns them into 0.
    rgb[i] = clamp01(v > 0.0031308f ? 1.055f * std::pow(v, 0.416667f) - 0.055f : 12.92f * v);
  }
}

void labToRgb(float l, float a, float b, float *rgb) {
  // For l 100 and a, b 0 all three terms come to 1, which yields the white point 0.95047, 1,
  // 1.08883.
  const float fy = l * 0.00862069f + 0.13793103f;
  const float fx = fy + a * 0.002f;
  const float fz = fy - b * 0.005f;
  auto g = [](float t) {
    const float t3 = t * t * t;
    return t3 > 0.008856f ? t3 : (t - 0.137931f) * 0.12841916f;
  };
  xyzToSrgb(g(fx) * 0.95047f, g(fy), g(fz) * 1.08883f, rgb);
}

void psdConvertGray(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *) {
  rgb[0] = rgb[1] = rgb[2] = *channels[0];
}

void psdConvertIndexed(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table) {
  const uint8_t i = *channels[0];
  if (!table) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  rgb[0] = table[i];
  // The table is planar, so index 5 reads bytes 5, 261 and 517.
  rgb[1] = table[256 + i];
  rgb[2] = table[512 + i];
}

void psdConvertRgb(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *) {
  for (int i = 0; i < 3; ++i)
    rgb[i] = *channels[i];
}

void psdConvertCmyk(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *) {
  constexpr float kScale = 1.0f / 255.0f;
  float out[3];
  cmykToRgb(*channels[0] * kScale, *channels[1] * kScale, *channels[2] * kScale,
            *channels[3] * kScale, out);
  for (int i = 0; i < 3; ++i)
    rgb[i] = toByte(out[i]);
}

void psdConvertDuotone(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table) {
  if (table)
    psdConvertIndexed(channels, rgb, table);
  else
    psdConvertGray(channels, rgb, table);
}

void psdConvertLab(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *) {
  float out[3];
  // Lightness is scaled from 0 to 255 down to 0 to 100; a and b are stored with an offset of 128.
  labToRgb(*channels[0] * 0.39215687f, float(*channels[1]) - 128.0f, float(*channels[2]) - 128.0f,
           out);
  for (int i = 0; i < 3; ++i)
    rgb[i] = toByte(out[i]);
}

// readPsdHeader accepts modes 0 and 7, whose entries are null, so an entry must be tested before
// it is called.
const PsdColorConverter kPsdColorConverters[kPsdColorModeCount] = {
    nullptr,         psdConvertGray, psdConvertIndexed, psdConvertRgb,     psdConvertCmyk,
    nullptr,         nullptr,        nullptr,           psdConvertDuotone, psdConvertLab,
};

} // namespace ZnUtils
