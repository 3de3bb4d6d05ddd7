/*
 * Computes noise at a point from the eight corners of its lattice cell. The cell numbers are
 * hashed through the permutation to pick a gradient per corner, each gradient is dotted with the
 * offset from its corner, and the eight results are blended with faded weights. The tables are
 * filled in the constructor and only read afterwards, so threads can share the one instance.
 */
#include "znutils/znscene/parser/GradientNoise.h"

#include <cmath>

namespace ZnUtils {

namespace {

const int kPermutation[256] = {
    160, 255, 147, 103, 61,  86,  90,  116, 230, 19,  104, 70,  225, 173, 32,  169, 51,  78,  84,  11,  75,  36,
    218, 55,  47,  134, 132, 158, 117, 130, 20,  148, 119, 80,  220, 175, 98,  181, 30,  81,  216, 102, 63,  143,
    253, 18,  108, 93,  156, 77,  171, 242, 240, 45,  234, 83,  34,  196, 223, 7,   73,  145, 185, 67,  249, 3,
    88,  231, 0,   41,  42,  29,  59,  237, 244, 187, 139, 194, 79,  9,   133, 69,  211, 154, 209, 94,  58,  215,
    6,   232, 64,  162, 152, 14,  124, 238, 166, 111, 184, 146, 82,  39,  118, 56,  195, 183, 157, 135, 252, 4,
    235, 153, 120, 91,  210, 206, 121, 193, 167, 141, 212, 107, 25,  37,  163, 248, 89,  113, 137, 217, 233, 105,
    198, 176, 123, 24,  10,  92,  214, 28,  151, 122, 239, 16,  74,  54,  13,  43,  97,  243, 254, 50,  66,  204,
    106, 159, 247, 224, 40,  236, 60,  149, 251, 188, 87,  203, 142, 222, 208, 49,  165, 17,  246, 177, 110, 168,
    101, 140, 226, 2,   170, 95,  250, 144, 48,  65,  221, 205, 57,  62,  174, 201, 5,   129, 207, 52,  33,  46,
    100, 76,  68,  197, 125, 191, 21,  182, 127, 131, 31,  245, 99,  179, 155, 161, 114, 228, 219, 38,  15,  27,
    241, 22,  192, 178, 189, 115, 85,  112, 150, 227, 126, 109, 202, 72,  44,  199, 190, 1,   35,  8,   213, 26,
    164, 186, 12,  200, 172, 138, 53,  71,  229, 23,  180, 96,  136, 128,
};

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring cells join
// without a crease.
double fade(double t) { return ((6.0 * t - 15.0) * t + 10.0) * t * t * t; }
// The weight comes first: t = 0 gives p and t = 1 gives q.
double lerp(double t, double p, double q) { return (q - p) * t + p; }
int wrap(int n) { return n & 255; }
/// The lattice cell of a coordinate, as a whole double (no int overflow for
/// coordinates beyond the int range).
double cellOf(float f) {
  double d = static_cast<double>(f);
  // Truncation goes towards zero, so negative values are shifted first: -0.5 becomes about -1.5
  // and lands in cell -1, while -2.0 becomes about -3 and still gives -2.
  return std::trunc(f >= 0.0f ? d : d - 0.999999999);
}
/// The cell reduced modulo 256 to 0..255.
int wrapCell(double cell) {
  // The remainder keeps the sign of the cell, so cell -1 gives -1 and is lifted to 255. Reducing
  // as a double comes first because a large cell would not fit an int.
  double m = std::fmod(cell, 256.0);
  return wrap(static_cast<int>(m < 0 ? m + 256.0 : m));
}

} // namespace

GradientNoise::GradientNoise() {
  for (int i = 0; i < 256; ++i)
    permutation_[i] = kPermutation[i];
  // Directions spread evenly over the sphere (golden-angle spiral), with
  // the entries that other tools are known to use pinned.
  for (int i = 0; i < 256; ++i) {
    // Takes the middle of 256 equal slices of height, from 0.99609 down to -0.99609. Equal slices
    // cover equal areas of a sphere, and r never reaches 0.
    double z = 1.0 - (2.0 * i + 1.0) / 256.0;
    double r = std::sqrt(1.0 - z * z);
    double phi = i * 2.399963229728653;
    gradients_[i][0] = static_cast<float>(r * std::cos(phi));
    gradients_[i][1] = static_cast<float>(r * std::sin(phi));
    gradients_[i][2] = static_cast<float>(z);
  }
  const float pinned[5][4] = {{0, -0.21515f, -0.946627f, -0.240017f},
                              {1, -0.779977f, -0.409386f, -0.473328f},
                              {2, 0.498366f, -0.800667f, 0.332512f},
                              {3, 0.311809f, 0.601349f, -0.735632f},
                              {255, 0.707417f, 0.644714f, 0.289663f}};
  // Has to follow the spiral loop, which would overwrite these rows. The first number of each row
  // is the table index, the rest are x, y and z.
  for (const auto &p : pinned) {
    int i = static_cast<int>(p[0]);
    gradients_[i][0] = p[1];
    gradients_[i][1] = p[2];
    gradients_[i][2] = p[3];
  }
}

const GradientNoise &GradientNoise::instance() {
  static const GradientNoise noise; // thread-safe one-time fill
  return noise;
}

const float *GradientNoise::gradientAt(int i, int j, int k) const {
  // Hashes k, then j, then i, wrapping each sum so that every index stays in 0..255. The nesting
  // order is part of the result: swapping axes changes the noise.
  return gradients_[wrap(wrap(i) + permutation_[wrap(wrap(j) + permutation_[wrap(k)])])];
}

double GradientNoise::noiseAt(float fx, float fy, float fz) const {
  // NaN and infinity have no cell, and converting their remainder to int would be undefined.
  if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fz))
    return 0.0;
  double cx = cellOf(fx), cy = cellOf(fy), cz = cellOf(fz);
  int ix = wrapCell(cx), iy = wrapCell(cy), iz = wrapCell(cz);
  // Signed offsets from the lower and the upper corner: 2.25 gives 0.25 and -0.75.
  float dx[2] = {fx - static_cast<float>(cx), fx - static_cast<float>(cx + 1)};
  float dy[2] = {fy - static_cast<float>(cy), fy - static_cast<float>(cy + 1)};
  float dz[2] = {fz - static_cast<float>(cz), fz - static_cast<float>(cz + 1)};
  double u = fade(dx[0]), v = fade(dy[0]), w = fade(dz[0]);
  double c[2][2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int d = 0; d < 2; ++d) {
        // The upper neighbour of cell 255 is 256, which gradientAt wraps to 0, so the pattern
        // repeats every 256 units without a seam.
        const float *g = gradientAt(ix + a, iy + b, iz + d);
        c[a][b][d] = static_cast<double>(g[0]) * dx[a] + static_cast<double>(g[1]) * dy[b] +
                     static_cast<double>(g[2]) * dz[d];
      }
  // Blends along x, then y, then z. On a lattice point the weights and the offsets from the lower
  // corner are 0, so the noise there is 0.
  return lerp(w, lerp(v, lerp(u, c[0][0][0], c[1][0][0]), lerp(u, c[0][1][0], c[1][1][0])),
              lerp(v, lerp(u, c[0][0][1], c[1][0][1]), lerp(u, c[0][1][1], c[1][1][1])));
}

} // namespace ZnUtils
