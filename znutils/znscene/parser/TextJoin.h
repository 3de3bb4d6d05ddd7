#pragma once
// Builds message texts from pieces.

#include <initializer_list>

#include "znutils/core/CharString.h"

namespace ZnUtils {

/// The pieces one after the other; null pieces add nothing.
inline CharString joinText(std::initializer_list<const char *> parts) {
  CharString s;
  for (const char *p : parts)
    s += p;
  return s;
}

} // namespace ZnUtils
