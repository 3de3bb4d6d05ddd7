#pragma once
// Text form of a Value for diagnostics and the dump tool: numbers with %.9g,
// kinds as their constructor names, lists of more than 16 elements cut.

#include <string>

#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {

std::string formatValue(const Value &value);

} // namespace ZnUtils
