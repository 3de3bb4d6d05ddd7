#pragma once
// A material slot as the internal maps declare it in their data: a nested
// object of the slot's fields ("color", "map", "mapOn", "mapTint",
// "intensityMultiplier", "interpolationMode", "alphaBlendMultiplier"), read
// into a MaterialMapSlot when an evaluator is built.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/MaterialMapSlot.h"

namespace Norix::MapEntity {

struct MaterialSlotData : DataObjects::ObjectDeclaration<MaterialSlotData> {
    DataObjects::PropertyDeclaration<Rgb> color{"color", Rgb{}};
    DataObjects::PropertyDeclaration<EntityHolder<IMap>> map{"map"};
    DataObjects::PropertyDeclaration<bool> mapOn{"mapOn", true};
    DataObjects::PropertyDeclaration<Rgb> mapTint{"mapTint", Rgb{1.0f, 1.0f, 1.0f, 1.0f}};
    DataObjects::PropertyDeclaration<float> intensityMultiplier{"intensityMultiplier", 1.0f};
    DataObjects::PropertyDeclaration<MaterialMapSlot::Interpolation> interpolationMode{
        "interpolationMode", MaterialMapSlot::Interpolation::AlphaBlend};
    DataObjects::PropertyDeclaration<float> alphaBlendMultiplier{"alphaBlendMultiplier", 1.0f};
};

/// The slot at `path` (a MaterialSlotData property); refuses an
/// interpolation mode that names no item.
TINTWORK_API MaterialMapSlot readMaterialSlot(const GenericObject& data, const String& path);

} // namespace Norix::MapEntity
