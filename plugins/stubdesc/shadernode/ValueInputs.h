#ifndef STUBDESC_SHADERNODE_VALUE_INPUTS_H
#define STUBDESC_SHADERNODE_VALUE_INPUTS_H

// The one rule by which a shader-node input of a MaterialX value type gets
// its parameter kind and default:
//
//   float                         float texture
//   color3, vector3               colour texture (x, y, z, 1)
//   vector2                       colour texture (x, y, 0, 1)
//   color4, vector4               colour texture (x, y, z, w)
//   matrix33                      matrix texture
//   matrix44                      transform texture (matrix and offset)
//   integer, boolean              int
//   string, filename              string, the empty text
//   shaders and closures          plug-in accepting any plug-in, no default
//
// Vector values are colour textures, never vector textures. The rules of
// the node families only pick the value type and whether the default is the
// zero or the unit value (the identity for matrices).

#include "frame/ParamRow.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

enum class Value : uint8_t {
  Float,
  Color3,
  Color4,
  Vector2,
  Vector3,
  Vector4,
  Integer,
  Boolean,
  Matrix33,
  Matrix44,
  String,
  Filename,
  SurfaceShader,
  DisplacementShader,
  VolumeShader,
  LightShader,
  Bsdf,
  Edf,
  Vdf,
};

/// The value type as type names spell it.
constexpr const char *typeName(Value v) {
  constexpr const char *kNames[] = {"float",   "color3",   "color4",   "vector2",       "vector3",
                                    "vector4", "integer",  "boolean",  "matrix33",      "matrix44",
                                    "string",  "filename", "surfaceshader", "displacementshader",
                                    "volumeshader", "lightshader", "bsdf", "edf", "vdf"};
  return kNames[static_cast<int>(v)];
}

constexpr bool isMatrix(Value v) { return v == Value::Matrix33 || v == Value::Matrix44; }

enum class Fill : uint8_t {
  Zero, ///< 0 in every component (the zero matrix or transform)
  Unit, ///< 1 in every component (the identity matrix or transform)
};

constexpr float levelOf(Fill fill) { return fill == Fill::Unit ? 1.0f : 0.0f; }

/// An input `name` of value type `v` filled with `fill`.
constexpr ParamRow valueInput(const char *name, Value v, Fill fill, const char *desc = nullptr) {
  using namespace Rows;
  const float x = levelOf(fill);
  switch (v) {
  case Value::Float:
    return TextureFloat(name, x, kOne, desc);
  case Value::Color3:
  case Value::Vector3:
    return Texture(name, {x, x, x, 1.0f}, kOne, desc);
  case Value::Vector2:
    return Texture(name, {x, x, 0.0f, 1.0f}, kOne, desc);
  case Value::Color4:
  case Value::Vector4:
    return Texture(name, {x, x, x, x}, kOne, desc);
  case Value::Matrix33:
    return TextureMatrix(name, fill == Fill::Unit ? kIdentityMatrix : kZeroMatrix, kOne, desc);
  case Value::Matrix44:
    return TextureTransform(name, fill == Fill::Unit ? kIdentityTransform : kZeroTransform, kOne, desc);
  case Value::Integer:
  case Value::Boolean:
    return Int(name, fill == Fill::Unit ? 1 : 0, kOne, desc);
  case Value::String:
  case Value::Filename:
    return String(name, "", kOne, desc);
  default:
    return Rows::Plugin(name, PluginCategory::Plugin, kOne, desc);
  }
}

/// The zero value, except that a matrix starts as the identity.
constexpr ParamRow zeroOrIdentity(const char *name, Value v) {
  return valueInput(name, v, isMatrix(v) ? Fill::Unit : Fill::Zero);
}

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_VALUE_INPUTS_H
