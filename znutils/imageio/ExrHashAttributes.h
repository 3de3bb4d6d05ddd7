#pragma once
// Names of further header attributes that may hold an image hash, from the
// environment variable ZUNO_EXR_HASH_ATTRIBUTES (";"-separated), read once
// at program start.

#include <cstddef> // before Table.h, which uses size_t without including it

#include "znutils/core/CharString.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

/// The pieces of value between ";", empty pieces dropped, in order.
Table<CharString> parseExrHashAttributeList(const char *value);
/// The list read at start-up.
const Table<CharString> &exrHashAttributeList();

} // namespace ZnUtils
