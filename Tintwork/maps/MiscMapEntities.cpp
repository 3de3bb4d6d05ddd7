#include "Tintwork/maps/MiscMapEntities.h"

#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/MiscMaps.h"

namespace Norix {
namespace {

using MapEntity::makeData;
using MapEntity::read;
using MapEntity::readSlot;
using MapEntity::setSlotColor;

const DataObjects::ObjectRegistration<CheckerMap::Data> g_checkerData;
const StringView g_checkerName = Tintwork::registerEntityClass<CheckerMap>(&CheckerMap::makeNew);

IMap::OptimizedResult plain(SharedPtr<const IMapEvaluator> evaluator) {
    IMap::OptimizedResult result;
    result.evaluator = std::move(evaluator);
    return result;
}

} // namespace

// ---- checker ----------------------------------------------------------------

EntityHolder<CheckerMap> CheckerMap::makeNew() {
    EntityHolder<CheckerMap> map = Entity::create<CheckerMap>(&makeData<Data>);
    GenericObject& data = *map->getData();
    MapEntity::write(data, u"uvMapper", UvMapper::makeNew());
    setSlotColor(data, u"color2", 1.0f, 1.0f, 1.0f);
    return map;
}

StringView CheckerMap::getClassName() const { return g_checkerName; }

EntityHolder<Entity> CheckerMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult CheckerMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    CheckerMapSettings settings;
    settings.softenFactor = read<float>(data, u"softenFactor");
    ColorOrMapEvaluator color1 = readSlot(data, u"color1");
    ColorOrMapEvaluator color2 = readSlot(data, u"color2");
    return plain(makeSharedPtr<CheckerEvaluator>(MapEntity::prepareUvMapper(data), settings, std::move(color1),
                                                 std::move(color2)));
}

} // namespace Norix
