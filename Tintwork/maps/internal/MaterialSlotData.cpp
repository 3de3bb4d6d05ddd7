#include "Tintwork/maps/internal/MaterialSlotData.h"

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix::MapEntity {
namespace {

using Tintwork::Detail::NamedEnum;

const GenericEnumItem kInterpolationItems[] = {{0, u"none"}, {1, u"alphaBlend"}, {2, u"add"}, {3, u"subtract"}};
const NamedEnum kInterpolation{u"Pellam.MaterialMapSlot.Interpolation", TypeIndex::of<MaterialMapSlot::Interpolation>(),
                               1, kInterpolationItems};
const Tintwork::Detail::NamedEnumRegistration
    g_interpolation(&Tintwork::Detail::registerNamedEnumCallback<kInterpolation>, kInterpolation.type);

} // namespace

MaterialMapSlot readMaterialSlot(const GenericObject& data, const String& path) {
    // An interpolation mode that names no item is kept: the slot evaluation
    // stops on it where it combines a map with the constant, and a slot
    // without a map never does.
    return data.getValue<MaterialMapSlot>(data.parseUnsafe(path));
}

} // namespace Norix::MapEntity
