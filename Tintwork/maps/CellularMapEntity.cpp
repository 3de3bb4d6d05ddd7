/*
 * Registers the cell shape enum, the data declaration and the entity class during static
 * initialisation, and turns a map's stored properties into evaluator settings. getEvaluatorImpl
 * takes its whole input from getSettings, so a property missed there never reaches the shading
 * code. Properties are looked up by string keys, which have to match the names declared in Data.
 */
#include "Tintwork/maps/CellularMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/SlotSettings.h"

namespace Norix {
namespace {

using MapEntity::read;
using MapEntity::write;
using Tintwork::Detail::NamedEnum;

const GenericEnumItem kShapeItems[] = {{0, u"CIRCULAR"}, {1, u"CHIPS"}};
const NamedEnum kShape{u"Pellam.CellularMap.CellShape", TypeIndex::of<CellShape>(), 4, kShapeItems};
const Tintwork::Detail::NamedEnumRegistration g_shape(&Tintwork::Detail::registerNamedEnumCallback<kShape>,
                                                      kShape.type);
const DataObjects::ObjectRegistration<CellularMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<CellularMap>(&CellularMap::makeNew);

} // namespace

EntityHolder<CellularMap> CellularMap::makeNew() {
    EntityHolder<CellularMap> map = Entity::create<CellularMap>(&MapEntity::makeData<Data>);
    GenericObject& data = *map->getData();
    const CellularMapSettings defaults = CellularMapSettings::makeNew();
    // Data declares uvMapper without a default, so the mapper is made here. Its mode is copied
    // from the default settings, which keeps a new entity and CellularMapSettings::makeNew in
    // agreement.
    EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    write(*mapper->getData(), u"mode", defaults.uvMapper->mode);
    write(data, u"uvMapper", mapper);
    return map;
}

StringView CellularMap::getClassName() const { return g_className; }

EntityHolder<Entity> CellularMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

CellularMapSettings CellularMap::getSettings() const {
    const GenericObject& data = *getData();
    CellularMapSettings settings;
    settings.shape = read<CellShape>(data, u"shape");
    settings.highColor = MapEntity::readSlotSettings(data, u"highColor");
    settings.midColor = MapEntity::readSlotSettings(data, u"midColor");
    settings.lowColor = MapEntity::readSlotSettings(data, u"lowColor");
    // With no mapper stored, settings.uvMapper stays as CellularMapSettings constructs it, and the
    // other properties are still read.
    if (const EntityHolder<UvMapper> mapper = read<EntityHolder<UvMapper>>(data, u"uvMapper")) {
        settings.uvMapper = mapper->getSettings();
    }
    settings.size = read<float>(data, u"size");
    return settings;
}

IMap::OptimizedResult CellularMap::getEvaluatorImpl() const {
    return MapEntity::builtOrRefused(CellularMapEvaluator::create(getSettings()));
}

} // namespace Norix
