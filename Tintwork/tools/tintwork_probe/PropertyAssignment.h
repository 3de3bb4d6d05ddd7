#pragma once
// "PATH=VALUE" assignments of the probe's command lines onto an entity's
// data object, by declared property name: numbers, 0/1 switches, enum item
// names, vectors and colours as "a,b,c", dotted paths into nested objects
// ("uvMapper.mapping.wrapU=Clamp" goes through the entity reference),
// "@CLASS" for a new default entity of class "Pellam.CLASS", and a file name
// for a data-source reference ("imageSource=FILE": a file data source, its
// content type by extension; an empty name leaves the reference empty). A
// colour-or-map or material slot (one value) given "r,g,b" takes the colour;
// given "@CLASS", the map; its fields go by name ("color1.mapOn=0",
// "first.mapTint=1,0,0", "first.interpolationMode=add"), and "SLOT.map.PATH"
// continues in the data of the slot's map.
// A number after a list property names an element ("stops.0.position=0.2";
// the list's count appends a default element: "inputMaps.2.color=0,0,1").
// A value beyond the property's declared minimum or maximum is passed on
// with a warning on standard error (PropertyBounds.h): the library's own
// handling of it decides the result.

#include <string_view>

#include "NorixLib/base/Expected.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/io/DataSource.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"

namespace TintworkProbe {

/// Splits "PATH=VALUE" at the first '='; false without one or with an empty path.
bool splitAssignment(std::string_view text, std::string_view& path, std::string_view& value);

/// A file data source of the file, its content type by extension (none for
/// an unknown one); empty for an empty name.
Norix::EntityHolder<Norix::IDataSource> makeFileDataSource(std::string_view file);

/// Sets the property at `path` of `data`; the error text names the path.
Norix::Expected<bool, Norix::String> assignProperty(Norix::GenericObject& data, std::string_view path,
                                                    std::string_view value);

} // namespace TintworkProbe
