/*
 * Makes the map class and its data known to the library at load time, and builds the evaluator
 * from the entity's stored properties. The properties are read into a settings value first, then
 * handed over together with the "map" slot.
 */
#include "Tintwork/maps/BumpConverterMapEntity.h"

#include "Tintwork/ClassRegistration.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<BumpConverterMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<BumpConverterMap>(&BumpConverterMap::makeNew);

} // namespace

EntityHolder<BumpConverterMap> BumpConverterMap::makeNew() {
    return Entity::create<BumpConverterMap>(&MapEntity::makeData<Data>);
}

StringView BumpConverterMap::getClassName() const { return g_className; }

EntityHolder<Entity> BumpConverterMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult BumpConverterMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    BumpConverterSettings settings;
    settings.mapChannel = MapEntity::read<int32_t>(data, u"mapChannel");
    // The -1 has to be replaced before the evaluator is built, because the evaluator is given the
    // settings as they stand after this step. Other values pass through, so 2 stays 2.
    if (settings.mapChannel == -1) {
        settings.mapChannel = deduceUvChannelFromGraph();
    }
    settings.multiplier = MapEntity::read<float>(data, u"multiplier");
    settings.blurring = MapEntity::read<float>(data, u"blurring");
    const SharedPtr<BumpConverterEvaluator> evaluator =
        makeSharedPtr<BumpConverterEvaluator>(MapEntity::readSlot(data, u"map"), settings);
    OptimizedResult result;
    result.constant = evaluator->constant();
    result.evaluator = evaluator;
    return result;
}

} // namespace Norix
