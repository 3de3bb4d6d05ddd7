/*
 * Hands out copies of one function-local static set, so callers may change theirs freely.
 */
#include "znutils/core/CharacterSet.h"

#include <initializer_list>

namespace ZnUtils {

CharacterSet whitespaceSet() {
  static const CharacterSet set = [] {
    CharacterSet s;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
      s.add(c);
    return s;
  }();
  return set;
}

} // namespace ZnUtils
