#ifndef ZUNO_VALUE_TYPES_H
#define ZUNO_VALUE_TYPES_H

namespace ZnUtils {

/// Parameter value types of the renderer core. All components are single
/// precision; a matrix is three column vectors.
struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

struct AColor {
  Color color;
  float alpha = 0.0f;
};

struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Matrix {
  Vector v0, v1, v2;
};

/// A matrix followed by an offset.
struct Transform {
  Matrix m;
  Vector offs;
};

} // namespace ZnUtils

#endif // ZUNO_VALUE_TYPES_H
