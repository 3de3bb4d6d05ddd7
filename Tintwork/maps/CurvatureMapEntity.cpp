/*
 * Registers the curvature map, its data object and the display notes of two of its properties, and
 * creates maps with fresh data. When an evaluator is wanted, it reads the scalar properties into
 * settings and the four slots into inputs.
 */
#include "Tintwork/maps/CurvatureMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

// Constants in one file are initialised from top to bottom, so the data object is registered
// before the class.
const DataObjects::ObjectRegistration<CurvatureMap::Data> g_data;
// The sampling distance is a length in scene units; its map slot shows the
// map alone.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"distanceMultiplier", &noteSceneLength},
    {u"distanceMap", &MapEntity::noteColorOrMapMode<UiColorOrMapMode::MapOnly>},
};
const Tintwork::PropertyNotes<CurvatureMap::Data> g_notes(kNotes);
const StringView g_className = Tintwork::registerEntityClass<CurvatureMap>(&CurvatureMap::makeNew);

} // namespace

EntityHolder<CurvatureMap> CurvatureMap::makeNew() {
    return Entity::create<CurvatureMap>(&MapEntity::makeData<Data>);
}

StringView CurvatureMap::getClassName() const { return g_className; }

EntityHolder<Entity> CurvatureMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult CurvatureMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    CurvatureMapSettings settings;
    // Each name must match the one declared in Data, and the type read must match the declared
    // type.
    settings.maxSamplesCount = MapEntity::read<int32_t>(data, u"maxSamplesCount");
    settings.rayDirectionality = MapEntity::read<float>(data, u"rayDirectionality");
    settings.distanceMultiplier = MapEntity::read<float>(data, u"distanceMultiplier");
    settings.colorSpread = MapEntity::read<float>(data, u"colorSpread");
    // Filled by position in the order of the Inputs members; all four have the same type, so a
    // wrong order would still compile.
    CurvatureMapEvaluator::Inputs inputs{MapEntity::readSlot(data, u"base"), MapEntity::readSlot(data, u"convex"),
                                         MapEntity::readSlot(data, u"concave"),
                                         MapEntity::readSlot(data, u"distanceMap")};
    OptimizedResult result;
    result.evaluator = makeSharedPtr<CurvatureMapEvaluator>(settings, std::move(inputs));
    return result;
}

} // namespace Norix
