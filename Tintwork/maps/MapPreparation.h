#pragma once
// What every map of this folder does when it builds its evaluator: prepare
// its UV mapper (a new default one when the map holds none) and refuse a
// setting that holds no item of its enumeration, so that shading threads
// never meet one.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "Tintwork/UvMapperEvaluation.h"

namespace Norix {

/// The held mapper's evaluation, or a default mapper's when none is held.
Expected<UvMapperEvaluation, String> prepareMapUvMapper(const Optional<UvMapperSettings>& uvMapper);

/// "The <map>'s "<property>" holds <value>, which is no <enumName> item."
String enumRefusal(const char* map, const char* property, int32_t value, const char* enumName);

} // namespace Norix
