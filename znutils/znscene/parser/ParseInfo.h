#pragma once
// Where and why a parse or an evaluation failed.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils {

struct ParseInfo {
  CharString fileName;
  int32_t line = 0; ///< 0 when there is none
  CharString text;  ///< the message
};

} // namespace ZnUtils
