#pragma once
// Photoshop building blocks: the header check, per colour mode a converter
// of one pixel's 8-bit channel samples to RGB, and per layer blend-mode key
// a compositing function in floating point.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class PStream;

/// PSD status numbers.
enum PsdStatus : int32_t { kPsdOk = 0, kPsdFormatError = 4 };

/// Reads and checks the 26-byte header: kPsdOk or kPsdFormatError.
int32_t readPsdHeader(PStream &stream, int32_t &width, int32_t &height);
/// 0 -> success, 1 -> 1, 2 -> 2, 3 -> 7, 4 -> 3, 5 -> 5, 6 -> 6, others success.
ErrorCode psdStatusToImageError(int32_t status);

/// channels[i] points at the pixel's sample in channel i; table is 768
/// bytes (256 reds, greens, blues) or null.
using PsdColorConverter = void (*)(const uint8_t *const *channels, uint8_t *rgb,
                                   const uint8_t *table);
inline constexpr int kPsdColorModeCount = 10;
/// Indexed by colour mode 0 to 9; null where a mode has no converter.
extern const PsdColorConverter kPsdColorConverters[kPsdColorModeCount];

void psdConvertGray(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);
void psdConvertIndexed(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);
void psdConvertRgb(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);
void psdConvertCmyk(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);
void psdConvertDuotone(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);
void psdConvertLab(const uint8_t *const *channels, uint8_t *rgb, const uint8_t *table);

/// Backdrop, source, result: red, green, blue, alpha each.
using PsdBlendFunction = void (*)(const float *backdrop, const float *source, float *result);
struct PsdBlendMode {
  PsdBlendFunction function;
  char key[5]; ///< four characters, blanks included
};
inline constexpr int kPsdBlendModeCount = 24;
extern const PsdBlendMode kPsdBlendModes[kPsdBlendModeCount];

void rgbToHsl(const float *rgb, float *hsl);
void hslToRgb(const float *hsl, float *rgb);
float hueToRgb(float p, float q, float t);
void cmykToRgb(float c, float m, float y, float k, float *rgb);
void labToRgb(float l, float a, float b, float *rgb);
void xyzToSrgb(float x, float y, float z, float *rgb);

} // namespace ZnUtils
