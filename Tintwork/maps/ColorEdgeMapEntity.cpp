/*
 * Registers the colour-edge map class and its data object through file-level constants, creates
 * maps with fresh data, and copies the stored properties into the settings of the evaluator that
 * does the shading.
 */
#include "Tintwork/maps/ColorEdgeMapEntity.h"

#include "Tintwork/ClassRegistration.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<ColorEdgeMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<ColorEdgeMap>(&ColorEdgeMap::makeNew);

} // namespace

EntityHolder<ColorEdgeMap> ColorEdgeMap::makeNew() {
    return Entity::create<ColorEdgeMap>(&MapEntity::makeData<Data>);
}

StringView ColorEdgeMap::getClassName() const { return g_className; }

EntityHolder<Entity> ColorEdgeMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult ColorEdgeMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorEdgeMapSettings settings;
    // Properties are looked up by name, so each string must match its declaration in Data.
    settings.nearDistance = MapEntity::read<float>(data, u"nearDistance");
    settings.farDistance = MapEntity::read<float>(data, u"farDistance");
    settings.mixingCurveOn = MapEntity::read<bool>(data, u"mixingCurveOn");
    settings.mixingCurve = MapEntity::read<Curve>(data, u"mixingCurve");
    OptimizedResult result;
    // Near comes before far; both have the same type, so a swap would compile and invert the
    // blend.
    result.evaluator = makeSharedPtr<ColorEdgeMapEvaluator>(settings, MapEntity::readSlot(data, u"nearColor"),
                                                           MapEntity::readSlot(data, u"farColor"));
    return result;
}

} // namespace Norix
