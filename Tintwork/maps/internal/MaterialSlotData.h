#pragma once
// A material slot property of the internal maps (a MaterialMapSlot value),
// read when an evaluator is built.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/MaterialMapSlot.h"

namespace Norix::MapEntity {

/// The slot at `path` (a MaterialMapSlot property), as stored.
TINTWORK_API MaterialMapSlot readMaterialSlot(const GenericObject& data, const String& path);

} // namespace Norix::MapEntity
