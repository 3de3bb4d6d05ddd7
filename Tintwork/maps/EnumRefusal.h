#pragma once
// The refusal of a stored enumeration value that names no item, given when a
// map's evaluator is built so that rendering threads never meet the value.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// "The <map>'s "<property>" holds <value>, which is no <enumName> item."
Unexpected<String> refuseEnumValue(const char* map, const char* property, int32_t value, const char* enumName);

} // namespace Norix
