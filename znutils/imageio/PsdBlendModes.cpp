// Layer blend modes. Separable modes combine per channel through B(cb, cs);
// the four non-separable ones mix hue, saturation and lightness.

#include <algorithm>
#include <cmath>

#include "znutils/imageio/PsdFormat.h"

namespace ZnUtils {

// Hue is a fraction of a full turn. Orange (1, 0.5, 0) has max 1, min 0 and l 0.5, so s is 1 / (2
// - 1) = 1 and h is db - dg = 0.6667 - 0.5833 = 0.0833.
void rgbToHsl(const float *rgb, float *hsl) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  const float l = (max + min) / 2.0f, d = max - min;
  float h = 0.0f, s = 0.0f;
  // Greys skip the divisions by d and keep hue 0 and saturation 0.
  if (d != 0.0f) {
    s = l >= 0.5f ? d / (2.0f - max - min) : d / (max + min);
    const float dr = ((max - r) * 0.16666667f + d / 2.0f) / d;
    const float dg = ((max - g) * 0.16666667f + d / 2.0f) / d;
    const float db = ((max - b) * 0.16666667f + d / 2.0f) / d;
    if (r == max)
      h = db - dg;
    else if (g == max)
      h = 0.3333333f + dr - db;
    else
      h = 0.666666f + dg - dr;
    // With red the largest and blue above green the difference is negative: (1, 0, 0.5) gives
    // -0.0833, which wraps to 0.9167.
    if (h < 0.0f)
      h += 1.0f;
    if (h > 1.0f)
      h -= 1.0f;
  }
  hsl[0] = h, hsl[1] = s, hsl[2] = l;
}

// Rises from p to q over the first sixth of the turn, holds q up to one half, falls back to p by
// two thirds and stays there. One wrap is enough because hslToRgb shifts a hue in 0 to 1 by a
// third at most.
float hueToRgb(float p, float q, float t) {
  if (t < 0.0f)
    t += 1.0f;
  if (t > 1.0f)
    t -= 1.0f;
  if (t < 0.166667f)
    return p + (q - p) * 6.0f * t;
  if (t < 0.5f)
    return q;
  if (t < 0.666666f)
    return p + (q - p) * (0.666666f - t) * 6.0f;
  return p;
}

void hslToRgb(const float *hsl, float *rgb) {
  const float h = hsl[0], s = hsl[1], l = hsl[2];
  if (s == 0.0f) {
    rgb[0] = rgb[1] = rgb[2] = l;
    return;
  }
  // q and p are the largest and smallest channel values, evenly spaced about l. For h 0.0833, s 1
  // and l 0.5 they are 1 and 0; hueToRgb then gives red 1 at t 0.4167, green 0.5 at 0.0833 and
  // blue 0 at -0.25, wrapped to 0.75.
  const float q = l >= 0.5f ? l + s - l * s : l * (1.0f + s);
  const float p = 2.0f * l - q;
  rgb[0] = hueToRgb(p, q, h + 0.333333f);
  rgb[1] = hueToRgb(p, q, h);
  rgb[2] = hueToRgb(p, q, h - 0.333333f);
}

namespace {

struct Alphas {
  float source, backdrop, out, k;
};

Alphas alphasOf(const float *backdrop, const float *source) {
  const float as = source[3], ab = backdrop[3];
  const float ao = as + ab - as * ab;
  // Two fully transparent pixels would divide by zero; a factor of 0 makes their colour black
  // instead. Alphas of 0.5 and 0.5 give out 0.75 and k 1.3333.
  return {as, ab, ao, (as != 0.0f || ab != 0.0f) ? 1.0f / ao : 0.0f};
}

template <float (*B)(float cb, float cs)>
void separable(const float *backdrop, const float *source, float *result) {
  const Alphas a = alphasOf(backdrop, source);
  for (int c = 0; c < 3; ++c) {
    const float cs = source[c], cb = backdrop[c];
    // Source alone, backdrop alone and B where both overlap are weighted by coverage, then divided
    // by the joint alpha, so colours go in and out unpremultiplied. With normalB, cs 1 at alpha
    // 0.5 over an opaque cb 0 gives 0.5.
    result[c] = (cs * a.source + cb * a.backdrop - a.source * a.backdrop * (cs + cb - B(cb, cs))) * a.k;
  }
  result[3] = a.out;
}

float normalB(float, float cs) { return cs; }
float darkenB(float cb, float cs) { return std::min(cs, cb); }
float multiplyB(float cb, float cs) { return cs * cb; }
float colorBurnB(float cb, float cs) {
  if (cs != 0.0f)
    return std::max(0.0f, 1.0f - (1.0f - cb) / cs);
  return cb == 1.0f ? 1.0f : 0.0f;
}
float linearBurnB(float cb, float cs) { return std::max(0.0f, cs + cb - 1.0f); }
float lightenB(float cb, float cs) { return std::max(cs, cb); }
float screenB(float cb, float cs) { return 1.0f - (1.0f - cs) * (1.0f - cb); }
float colorDodgeB(float cb, float cs) {
  // Tested before cs, so a black backdrop stays black even under a white source.
  if (cb == 0.0f)
    return 0.0f;
  if (cs == 1.0f)
    return 1.0f;
  return std::min(1.0f, cb / (1.0f - cs));
}
float linearDodgeB(float cb, float cs) { return std::min(1.0f, cs + cb); }
float overlayB(float cb, float cs) {
  return cb >= 0.5f ? 1.0f - 2.0f * (1.0f - cb) * (1.0f - cs) : 2.0f * cb * cs;
}
float softLightB(float cb, float cs) {
  // Both formulas give cb at cs 0.5, so there is no jump where they switch.
  return cs >= 0.5f ? std::sqrt(cb) * (2.0f * cs - 1.0f) + 2.0f * cb * (1.0f - cs)
                    : cb * cb * (1.0f - 2.0f * cs) + 2.0f * cb * cs;
}
float hardLightB(float cb, float cs) {
  return cs >= 0.5f ? 1.0f - 2.0f * (1.0f - cs) * (1.0f - cb) : 2.0f * cs * cb;
}
float burnHalf(float cb, float cs) { // the burn half of vivid light and hard mix
  const float t = 2.0f * cs;
  // Unlike colorBurnB, a zero source gives 0 here even on a white backdrop.
  return t == 0.0f ? 0.0f : std::max(0.0f, 1.0f - (1.0f - cb) / t);
}
float dodgeHalf(float cb, float cs) {
  // hardMixB also comes here with cs below 0.5; t is then negative and the division darkens: cb
  // 0.6 and cs 0.25 give 0.6 / 1.5 = 0.4.
  const float t = 2.0f * cs - 1.0f;
  return t == 1.0f ? 1.0f : std::min(1.0f, cb / (1.0f - t));
}
float vividLightB(float cb, float cs) {
  if (cs < 0.5f)
    return burnHalf(cb, cs);
  // dodgeHalf returns 1 for cs 1 whatever cb is, so black has to be caught first.
  return cb == 0.0f ? 0.0f : dodgeHalf(cb, cs);
}
float linearLightB(float cb, float cs) {
  return cs >= 0.5f ? std::min(1.0f, cb + 2.0f * cs - 1.0f) : std::max(0.0f, cb + 2.0f * cs - 1.0f);
}
float pinLightB(float cb, float cs) {
  return cs >= 0.5f ? std::max(cb, 2.0f * cs - 1.0f) : std::min(cb, 2.0f * cs);
}
float hardMixB(float cb, float cs) {
  // The backdrop selects the branch.
  float v;
  // Either half can receive any cs: cb 0.4 with cs 0.9 goes to burnHalf, gives 1 - 0.6 / 1.8 =
  // 0.667 and ends as 1.
  if (cb >= 0.5f)
    v = dodgeHalf(cb, cs);
  else
    v = cb == 0.0f ? 0.0f : burnHalf(cb, cs);
  return v >= 0.5f ? 1.0f : 0.0f;
}
float differenceB(float cb, float cs) { return std::fabs(cb - cs); }
float exclusionB(float cb, float cs) { return std::max(0.0f, cs + cb - 2.0f * cs * cb); }

float lum(const float *p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

/// Darker and lighter colour: one comparison picks the whole pixel; equal
/// luminance picks the source in both.
template <bool Lighter>
void pickColor(const float *backdrop, const float *source, float *result) {
  const float lb = lum(backdrop), ls = lum(source);
  const bool takeBackdrop = Lighter ? lb > ls : !(lb >= ls);
  const float *picked = takeBackdrop ? backdrop : source;
  const Alphas a = alphasOf(backdrop, source);
  for (int c = 0; c < 3; ++c) {
    const float cs = source[c], cb = backdrop[c];
    // The picked pixel takes the place of B in the formula of separable, so two opaque pixels give
    // exactly the picked colour, while partial alpha still mixes both.
    result[c] = (cs * a.source + cb * a.backdrop - a.source * a.backdrop * (cs + cb - picked[c])) * a.k;
  }
  result[3] = a.out;
}

enum class HslMix { Hue, Saturation, Color, Luminosity };

template <HslMix Mix>
void nonSeparable(const float *backdrop, const float *source, float *result) {
  float hs[3], hb[3], mixed[3], blended[3];
  rgbToHsl(source, hs);
  rgbToHsl(backdrop, hb);
  // Hue and saturation both come from the source only in Color. A grey source brings saturation 0
  // there, so hslToRgb ignores the hue and returns grey at the backdrop's lightness.
  switch (Mix) {
  case HslMix::Hue: mixed[0] = hs[0], mixed[1] = hb[1], mixed[2] = hb[2]; break;
  case HslMix::Saturation: mixed[0] = hb[0], mixed[1] = hs[1], mixed[2] = hb[2]; break;
  case HslMix::Color: mixed[0] = hs[0], mixed[1] = hs[1], mixed[2] = hb[2]; break;
  case HslMix::Luminosity: mixed[0] = hb[0], mixed[1] = hb[1], mixed[2] = hs[2]; break;
  }
  hslToRgb(mixed, blended);
  const Alphas a = alphasOf(backdrop, source);
  for (int c = 0; c < 3; ++c)
    result[c] = (a.source * blended[c] + a.backdrop * backdrop[c] - a.source * a.backdrop * backdrop[c]) * a.k;
  result[3] = a.out;
}

} // namespace

// Keys shorter than four letters are padded with blanks, which a comparison must include. A new
// mode needs kPsdBlendModeCount raised with it; a count above the number of entries leaves null
// functions at the end.
const PsdBlendMode kPsdBlendModes[kPsdBlendModeCount] = {
    {separable<normalB>, "norm"},       {separable<darkenB>, "dark"},
    {separable<multiplyB>, "mul "},     {separable<colorBurnB>, "idiv"},
    {separable<linearBurnB>, "lbrn"},   {pickColor<false>, "dkCl"},
    {separable<lightenB>, "lite"},      {separable<screenB>, "scrn"},
    {separable<colorDodgeB>, "div "},   {separable<linearDodgeB>, "lddg"},
    {pickColor<true>, "lgCl"},          {separable<overlayB>, "over"},
    {separable<softLightB>, "sLit"},    {separable<hardLightB>, "hLit"},
    {separable<vividLightB>, "vLit"},   {separable<linearLightB>, "lLit"},
    {separable<pinLightB>, "pLit"},     {separable<hardMixB>, "hMix"},
    {separable<differenceB>, "diff"},   {separable<exclusionB>, "smud"},
    {nonSeparable<HslMix::Hue>, "hue "}, {nonSeparable<HslMix::Saturation>, "sat "},
    {nonSeparable<HslMix::Color>, "colr"}, {nonSeparable<HslMix::Luminosity>, "lum "},
};

} // namespace ZnUtils
