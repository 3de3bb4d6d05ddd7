/*
 * Publishes the mapping randomizer as an entity class and turns its stored properties into an
 * evaluator. Static objects register the Data layout, the class factory and the editor notes when
 * the module loads. Later getEvaluatorImpl calls getSettings, which copies each property into a
 * plain settings struct, and hands that to a new evaluator together with the input slot. The
 * property keys used here must match the names declared in Data.
 */
#include "Tintwork/maps/MappingRandomizerMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using MapEntity::read;

const DataObjects::ObjectRegistration<MappingRandomizerMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<MappingRandomizerMap>(&MappingRandomizerMap::makeNew);

// With scale_lock on this returns false, which is the condition the notes below attach to scale_v
// and scale_w; scale_u has no such note and stays outside the rule.
bool scalesUnlocked(const GenericObject& data) { return !read<bool>(data, u"scale_lock"); }

using MapEntity::noteEnabledIf;
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"scale_v", &noteEnabledIf<&scalesUnlocked>},
    {u"scale_w", &noteEnabledIf<&scalesUnlocked>},
    {u"tiling_count", &MapEntity::noteUiFlags<1>},
};
const Tintwork::PropertyNotes<MappingRandomizerMap::Data> g_notes(kNotes);

} // namespace

EntityHolder<MappingRandomizerMap> MappingRandomizerMap::makeNew() {
    return Entity::create<MappingRandomizerMap>(&MapEntity::makeData<Data>);
}

StringView MappingRandomizerMap::getClassName() const { return g_className; }

// Builds on makeNew, so the new entity has the declared defaults and none of this one's values.
EntityHolder<Entity> MappingRandomizerMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

MappingRandomizerSettings MappingRandomizerMap::getSettings() const {
    const GenericObject& data = *getData();
    MappingRandomizerSettings s;
    s.randomization = Randomization::getEvaluator(data, u"randomization.");
    s.offsetU = read<RandomizedParam>(data, u"offset_u");
    s.offsetV = read<RandomizedParam>(data, u"offset_v");
    s.offsetW = read<RandomizedParam>(data, u"offset_w");
    s.rotationU = read<RandomizedParam>(data, u"rotation_u");
    s.rotationV = read<RandomizedParam>(data, u"rotation_v");
    s.rotationW = read<RandomizedParam>(data, u"rotation_w");
    s.scaleU = read<RandomizedParam>(data, u"scale_u");
    s.scaleV = read<RandomizedParam>(data, u"scale_v");
    s.scaleW = read<RandomizedParam>(data, u"scale_w");
    s.scaleLock = read<bool>(data, u"scale_lock");
    s.tilingCount = read<float>(data, u"tiling_count");
    s.tilingStochastic = read<bool>(data, u"tiling_stochastic");
    s.tilingBlending = read<float>(data, u"tiling_blending");
    s.tilingHighQualityBlending = read<bool>(data, u"tiling_highQualityBlending");
    s.tilingMapChannel = read<int32_t>(data, u"tiling_mapChannel");
    s.tilingTileSize = read<Vector2>(data, u"tiling_tileSize");
    s.tilingLegacyRandomization = read<bool>(data, u"tiling_legacyRandomization");
    return s;
}

IMap::OptimizedResult MappingRandomizerMap::getEvaluatorImpl() const {
    OptimizedResult result;
    // The input goes in separately because MappingRandomizerSettings has no field for it.
    result.evaluator = makeSharedPtr<MappingRandomizerEvaluator>(getSettings(), MapEntity::readSlot(*getData(), u"input"));
    return result;
}

} // namespace Norix
