/*
 * Registers the multi map's data and class during static initialisation and turns stored
 * properties into an evaluator. getEvaluatorImpl reads the slot list and the settings by name,
 * then hands both to a new MultiMapEvaluator, which does all the work per shading point.
 */
#include "Tintwork/maps/MultiMapEntity.h"

#include <cstdint>

#include "Tintwork/ClassRegistration.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<MultiMap::Data> g_data;
// Registration returns the name that getClassName later hands out, so it has to have run before
// that call.
const StringView g_className = Tintwork::registerEntityClass<MultiMap>(&MultiMap::makeNew);

} // namespace

EntityHolder<MultiMap> MultiMap::makeNew() { return Entity::create<MultiMap>(&MapEntity::makeData<Data>); }

StringView MultiMap::getClassName() const { return g_className; }

EntityHolder<Entity> MultiMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult MultiMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    const MultiMapSlotValueList stored = MapEntity::read<MultiMapSlotValueList>(data, u"mapSlots");
    Array<MultiMapEvaluator::Slot> slots{int32_t(stored.list.getCount())};
    for (int32_t i = 0; i < slots.size(); ++i) {
        // The cast is unchecked: every element of the list must be a MultiMapSlotValue.
        const MultiMapSlotValue& slot = *static_cast<const MultiMapSlotValue*>(stored.list.getElement(i));
        slots[i].map = ColorOrMap::Evaluator(slot.map);
        slots[i].frequency = slot.frequency;
    }
    MultiMapSettings settings;
    // The trailing dot makes this a prefix for the properties of the nested randomisation object.
    settings.randomization = Randomization::getEvaluator(data, u"randomization.");
    settings.hueRandomization = MapEntity::read<float>(data, u"hueRandomization");
    settings.saturationRandomization = MapEntity::read<float>(data, u"saturationRandomization");
    settings.gammaRandomization = MapEntity::read<float>(data, u"gammaRandomization");
    settings.blurMultiplier = MapEntity::read<float>(data, u"blurMultiplier");
    settings.mixAmount = MapEntity::read<float>(data, u"mixAmount");
    OptimizedResult result;
    result.evaluator = makeSharedPtr<MultiMapEvaluator>(settings, std::move(slots));
    return result;
}

} // namespace Norix
