#ifndef STUBDESC_FRAME_PARAM_ROW_H
#define STUBDESC_FRAME_PARAM_ROW_H

// The row-table model: one `ParamRow` per declaration call of a type's
// parameter list, kept as constant data. A table is an array of rows written
// with the factories of `StubDesc::Rows`, each named after the declaring call
// it stands for and taking that call's arguments in its order:
//
//   constexpr ParamRow kSphereFadeRows[] = {
//       Plugin("gizmos", PluginCategory::SphereGizmo, kList),
//       Color("empty_color", {0.5f, 0.5f, 0.5f}),
//       Bool("affect_alpha", false),
//       Float("falloff", 0.2f),
//   };
//
// `declareRows` (DeclareRows.h) turns rows into calls. A `Block` row splices
// another row span in place, so runs that several types share are written
// once; blocks nest.

#include <cstddef>
#include <cstdint>

namespace StubDesc {

/// The declaring call of a row. The texture kinds without a default are the
/// overloads of their calls that take none.
enum class RowCall : uint8_t {
  Bool,
  Int,
  Float,
  Double,
  String,
  Color,
  AColor,
  Vector,
  Matrix,
  Transform,
  Plugin,
  Texture,
  TextureNoDefault,
  TextureFloat,
  TextureFloatNoDefault,
  TextureInt,
  TextureIntNoDefault,
  TextureVector,
  TextureMatrix,
  TextureTransform,
  OutputTexture,
  OutputTextureFloat,
  OutputTextureInt,
  OutputTextureVector,
  OutputTextureTransform,
  Generic, ///< addParam with a parameter type number
  Alias,   ///< setParamAliases
  Block,   ///< splices another row span
};

struct RowSpan;

/// One row. Only the fields of its call are meaningful; the others are zero.
struct ParamRow {
  RowCall call = RowCall::Bool;
  int32_t count = -1;            ///< -1 one value, 0 a list, N a list of N
  int32_t number = 0;            ///< bool/int default, transform flag, generic type
  const char *name = nullptr;    ///< parameter name (of an alias: the aliased one)
  const char *text = nullptr;    ///< string default (may be null); alias name
  const char *desc = nullptr;    ///< description, null for none
  const char *guides = nullptr;  ///< UI guides, null for none
  float values[4] = {};          ///< float, colour, acolour and vector defaults
  double dvalue = 0.0;           ///< double default
  uint64_t id = 0;               ///< accepted interface id of a plugin row
  const float *wide = nullptr;   ///< matrix (9 floats) or transform (12) default
  const RowSpan *block = nullptr;
};

/// A run of rows.
struct RowSpan {
  const ParamRow *rows = nullptr;
  size_t count = 0;
};

template <size_t N> constexpr RowSpan rowsOf(const ParamRow (&rows)[N]) { return RowSpan{rows, N}; }

inline constexpr RowSpan kNoRows{};

/// Matrix defaults are three column vectors; a transform adds the offset.
inline constexpr float kIdentityMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr float kIdentityTransform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
inline constexpr float kZeroMatrix[9] = {};
inline constexpr float kZeroTransform[12] = {};

namespace Rows {

inline constexpr int32_t kOne = -1;
inline constexpr int32_t kList = 0;
/// The parameter type number of the generic list.
inline constexpr int32_t kListType = 12;

struct Float3 {
  float a, b, c;
};
struct Float4 {
  float a, b, c, d;
};

namespace detail {
constexpr ParamRow make(RowCall call, const char *name, int32_t count, const char *desc, const char *guides) {
  ParamRow r{};
  r.call = call;
  r.name = name;
  r.count = count;
  r.desc = desc;
  r.guides = guides;
  return r;
}
constexpr ParamRow with3(ParamRow r, Float3 v) {
  r.values[0] = v.a;
  r.values[1] = v.b;
  r.values[2] = v.c;
  return r;
}
constexpr ParamRow with4(ParamRow r, Float4 v) {
  r.values[0] = v.a;
  r.values[1] = v.b;
  r.values[2] = v.c;
  r.values[3] = v.d;
  return r;
}
constexpr ParamRow withNumber(ParamRow r, int32_t n) {
  r.number = n;
  return r;
}
constexpr ParamRow withFloat(ParamRow r, float f) {
  r.values[0] = f;
  return r;
}
constexpr ParamRow withWide(ParamRow r, const float *wide) {
  r.wide = wide;
  return r;
}
} // namespace detail

#define STUBDESC_ROW_TAIL int32_t count = kOne, const char *desc = nullptr, const char *guides = nullptr

constexpr ParamRow Bool(const char *name, bool def, STUBDESC_ROW_TAIL) {
  return detail::withNumber(detail::make(RowCall::Bool, name, count, desc, guides), def ? 1 : 0);
}
constexpr ParamRow Int(const char *name, int32_t def, STUBDESC_ROW_TAIL) {
  return detail::withNumber(detail::make(RowCall::Int, name, count, desc, guides), def);
}
constexpr ParamRow Float(const char *name, float def, STUBDESC_ROW_TAIL) {
  return detail::withFloat(detail::make(RowCall::Float, name, count, desc, guides), def);
}
constexpr ParamRow Double(const char *name, double def, STUBDESC_ROW_TAIL) {
  ParamRow r = detail::make(RowCall::Double, name, count, desc, guides);
  r.dvalue = def;
  return r;
}
/// `def` may be null: no default text at all, unlike "".
constexpr ParamRow String(const char *name, const char *def, STUBDESC_ROW_TAIL) {
  ParamRow r = detail::make(RowCall::String, name, count, desc, guides);
  r.text = def;
  return r;
}
constexpr ParamRow Color(const char *name, Float3 def, STUBDESC_ROW_TAIL) {
  return detail::with3(detail::make(RowCall::Color, name, count, desc, guides), def);
}
constexpr ParamRow AColor(const char *name, Float4 def, STUBDESC_ROW_TAIL) {
  return detail::with4(detail::make(RowCall::AColor, name, count, desc, guides), def);
}
constexpr ParamRow Vector(const char *name, Float3 def, STUBDESC_ROW_TAIL) {
  return detail::with3(detail::make(RowCall::Vector, name, count, desc, guides), def);
}
constexpr ParamRow Matrix(const char *name, const float *def = kIdentityMatrix, STUBDESC_ROW_TAIL) {
  return detail::withWide(detail::make(RowCall::Matrix, name, count, desc, guides), def);
}
/// The flag goes before the default, as in the call.
constexpr ParamRow Transform(const char *name, int32_t flag, const float *def = kIdentityTransform,
                             STUBDESC_ROW_TAIL) {
  return detail::withWide(detail::withNumber(detail::make(RowCall::Transform, name, count, desc, guides), flag), def);
}
/// `accepted`: the interface id a referenced plug-in must provide (0: any).
constexpr ParamRow Plugin(const char *name, uint64_t accepted, STUBDESC_ROW_TAIL) {
  ParamRow r = detail::make(RowCall::Plugin, name, count, desc, guides);
  r.id = accepted;
  return r;
}
constexpr ParamRow Texture(const char *name, Float4 def, STUBDESC_ROW_TAIL) {
  return detail::with4(detail::make(RowCall::Texture, name, count, desc, guides), def);
}
constexpr ParamRow TextureNoDefault(const char *name, STUBDESC_ROW_TAIL) {
  return detail::make(RowCall::TextureNoDefault, name, count, desc, guides);
}
constexpr ParamRow TextureFloat(const char *name, float def, STUBDESC_ROW_TAIL) {
  return detail::withFloat(detail::make(RowCall::TextureFloat, name, count, desc, guides), def);
}
constexpr ParamRow TextureFloatNoDefault(const char *name, STUBDESC_ROW_TAIL) {
  return detail::make(RowCall::TextureFloatNoDefault, name, count, desc, guides);
}
constexpr ParamRow TextureInt(const char *name, int32_t def, STUBDESC_ROW_TAIL) {
  return detail::withNumber(detail::make(RowCall::TextureInt, name, count, desc, guides), def);
}
constexpr ParamRow TextureIntNoDefault(const char *name, STUBDESC_ROW_TAIL) {
  return detail::make(RowCall::TextureIntNoDefault, name, count, desc, guides);
}
constexpr ParamRow TextureVector(const char *name, Float3 def, STUBDESC_ROW_TAIL) {
  return detail::with3(detail::make(RowCall::TextureVector, name, count, desc, guides), def);
}
constexpr ParamRow TextureMatrix(const char *name, const float *def = kIdentityMatrix, STUBDESC_ROW_TAIL) {
  return detail::withWide(detail::make(RowCall::TextureMatrix, name, count, desc, guides), def);
}
constexpr ParamRow TextureTransform(const char *name, const float *def = kIdentityTransform, STUBDESC_ROW_TAIL) {
  return detail::withWide(detail::make(RowCall::TextureTransform, name, count, desc, guides), def);
}

#undef STUBDESC_ROW_TAIL

/// Outputs take no default and no count.
constexpr ParamRow OutputTexture(const char *name, const char *desc = nullptr, const char *guides = nullptr) {
  return detail::make(RowCall::OutputTexture, name, kOne, desc, guides);
}
constexpr ParamRow OutputTextureFloat(const char *name, const char *desc = nullptr, const char *guides = nullptr) {
  return detail::make(RowCall::OutputTextureFloat, name, kOne, desc, guides);
}
constexpr ParamRow OutputTextureInt(const char *name, const char *desc = nullptr, const char *guides = nullptr) {
  return detail::make(RowCall::OutputTextureInt, name, kOne, desc, guides);
}
constexpr ParamRow OutputTextureVector(const char *name, const char *desc = nullptr, const char *guides = nullptr) {
  return detail::make(RowCall::OutputTextureVector, name, kOne, desc, guides);
}
constexpr ParamRow OutputTextureTransform(const char *name, const char *desc = nullptr,
                                          const char *guides = nullptr) {
  return detail::make(RowCall::OutputTextureTransform, name, kOne, desc, guides);
}
/// addParam with a parameter type number (`kListType` for the generic list).
constexpr ParamRow Generic(const char *name, int32_t type, int32_t count = kOne, const char *desc = nullptr,
                           const char *guides = nullptr) {
  return detail::withNumber(detail::make(RowCall::Generic, name, count, desc, guides), type);
}
/// A second name for the parameter declared just before.
constexpr ParamRow Alias(const char *name, const char *alias) {
  ParamRow r = detail::make(RowCall::Alias, name, kOne, nullptr, nullptr);
  r.text = alias;
  return r;
}
/// The rows of `span`, in place.
constexpr ParamRow Block(const RowSpan *span) {
  ParamRow r{};
  r.call = RowCall::Block;
  r.block = span;
  return r;
}

} // namespace Rows
} // namespace StubDesc

#endif // STUBDESC_FRAME_PARAM_ROW_H
