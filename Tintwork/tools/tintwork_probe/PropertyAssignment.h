#pragma once
// "PATH=VALUE" assignments of the probe's command lines onto an entity's
// data object, by declared property name: numbers, 0/1 switches, enum item
// names, vectors and colours as "a,b,c", dotted paths into nested objects
// ("uvMapper.mapping.wrapU=Clamp" goes through the entity reference), and
// "@CLASS" for a new default entity of class "Pellam.CLASS". A colour-or-map
// slot given "r,g,b" takes the colour; given "@CLASS", the map.

#include <string_view>

#include "NorixLib/base/Expected.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"

namespace TintworkProbe {

/// Splits "PATH=VALUE" at the first '='; false without one or with an empty path.
bool splitAssignment(std::string_view text, std::string_view& path, std::string_view& value);

/// Sets the property at `path` of `data`; the error text names the path.
Norix::Expected<bool, Norix::String> assignProperty(Norix::GenericObject& data, std::string_view path,
                                                    std::string_view value);

} // namespace TintworkProbe
