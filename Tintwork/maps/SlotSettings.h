#pragma once
// A colour-or-map property read into the form the procedural maps'
// settings hold (ColorOrMapSettings), for the entities that fill those
// settings from their data.

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix::MapEntity {

/// The colour-or-map property at `path`: its colour, and the
/// evaluator of its map while the map is switched on. A map that reports
/// constant answers is held as an evaluator of exactly those answers, so
/// that their alpha and mono value survive the settings' colour form.
TINTWORK_API ColorOrMapSettings readSlotSettings(const GenericObject& data, const String& path);

} // namespace Norix::MapEntity
