/*
 * Parses the variable's text into one shared table during static initialisation; callers get a
 * reference to it.
 */
#include "znutils/imageio/ExrHashAttributes.h"

#include "znutils/core/TextTools.h"
#include "znutils/core/platform/System.h"

namespace ZnUtils {

namespace {

// Filled before main and only read afterwards.
const Table<CharString> gHashAttributes =
    parseExrHashAttributeList(Platform::environmentValue("ZUNO_EXR_HASH_ATTRIBUTES"));

} // namespace

Table<CharString> parseExrHashAttributeList(const char *value) {
  Table<CharString> names(100);
  // Null or empty text skips the split.
  if (value && *value)
    splitString(value, ';', names, 0);
  return names;
}

// Not for static initialisers in other source files, which may run before the table is built.
const Table<CharString> &exrHashAttributeList() { return gHashAttributes; }

} // namespace ZnUtils
