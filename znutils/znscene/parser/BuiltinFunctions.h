#pragma once
// The thirteen built-in function names of expressions.

#include <cstdint>

namespace ZnUtils {

struct BuiltinFunction {
  const char *name;
  int32_t id;
  int32_t argumentCount;
};

/// The record of a built-in name (case-sensitive), or null.
const BuiltinFunction *findBuiltinFunction(const char *name);
/// Next fraction in [0, 1) of the process-wide generator; drawn once per
/// random() or uniform() call when the call is parsed.
float drawRandomFraction();

} // namespace ZnUtils
