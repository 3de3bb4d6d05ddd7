#pragma once
// Gradient noise with the quintic fade over a fixed permutation and a fixed
// table of unit gradients, filled once per process.

namespace ZnUtils {

class GradientNoise {
public:
  /// The process-wide tables (filled on first use, thread-safe).
  static const GradientNoise &instance();
  /// Noise at a point, frequency 1.
  double noiseAt(float x, float y, float z) const;

private:
  GradientNoise();
  const float *gradientAt(int i, int j, int k) const;

  float gradients_[256][3];
  int permutation_[256];
};

} // namespace ZnUtils
