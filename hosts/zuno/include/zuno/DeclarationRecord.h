#ifndef ZUNO_DECLARATION_RECORD_H
#define ZUNO_DECLARATION_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZnUtils {

/// What a declaration call passed as its default (or, for an alias, the
/// alias name).
struct DeclaredValue {
  enum class Kind : uint8_t { None, Bool, Int, Float, Double, Floats, Text, InterfaceId };
  Kind kind = Kind::None;
  bool b = false;
  int32_t i = 0;
  float f = 0.0f;
  double d = 0.0;
  std::vector<float> floats;       ///< colour, vector, matrix, transform (flat)
  std::optional<std::string> text; ///< string default; nullopt is a null text
  uint64_t id = 0;                 ///< accepted interface id of a plugin row
};

/// One declaration call on a parameter-list description, as it was made.
struct DeclarationRecord {
  std::string call;             ///< the declaring function, e.g. "addParamFloat"
  std::string name;             ///< the parameter name
  std::optional<int32_t> count; ///< absent for outputs and aliases
  std::optional<int32_t> flag;  ///< the transform flag, or the type number of addParam
  DeclaredValue def;
  std::optional<std::string> desc;
  std::optional<std::string> guides;
};

} // namespace ZnUtils

#endif // ZUNO_DECLARATION_RECORD_H
