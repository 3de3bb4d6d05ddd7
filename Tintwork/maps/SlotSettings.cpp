/*
 * Turns a colour-or-map property into the settings form, choosing between a live map, an evaluator
 * of constant answers and a plain colour.
 */
#include "Tintwork/maps/SlotSettings.h"

#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MiscMaps.h"

namespace Norix::MapEntity {

ColorOrMapSettings readSlotSettings(const GenericObject& data, const String& path) {
    const ColorOrMap slot = readColorOrMap(data, path);
    ColorOrMapSettings settings;
    settings.color = Rgb{slot.color.r, slot.color.g, slot.color.b, 0.0f};
    // Set whatever the slot's own switch says, so a null settings.map is what marks a plain
    // colour.
    settings.mapOn = true;
    const ColorOrMapEvaluator evaluator = ColorOrMap::Evaluator(slot);
    if (evaluator.map() != nullptr) {
        settings.map = evaluator.sharedMap();
    } else if (slot.mapOn && slot.map) {
        // Folded into constants: answer them as they are.
        settings.map = makeSharedPtr<SlotEvaluator>(evaluator);
    }
    return settings;
}

} // namespace Norix::MapEntity
