/*
 * Registers the normal map class with its data and display names, and turns an entity's properties
 * into an evaluator. getEvaluatorImpl reads the properties into a settings struct, fetches
 * evaluators for the two slots and hands everything over together with a factory for the slope
 * moments. The factory is only prepared here; it runs when the evaluator first needs filtered
 * normals.
 */
#include "Tintwork/maps/NormalMapEntity.h"

#include <cmath>

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

// The names a user interface shows for the switches.
constexpr char16_t kFlipRName[] = u"Flip Red (X)";
constexpr char16_t kFlipGName[] = u"Flip Green (Y)";
constexpr char16_t kSwapRgName[] = u"Swap Red and Green";

using MapEntity::noteUiName;

constexpr Tintwork::PropertyNote kNotes[] = {
    {u"flipR", &noteUiName<kFlipRName>}, {u"flipG", &noteUiName<kFlipGName>}, {u"swapRg", &noteUiName<kSwapRgName>}};

// These globals are initialised from top to bottom, so the data is registered before its notes and
// the class.
const DataObjects::ObjectRegistration<NormalMap::Data> g_data;
const Tintwork::PropertyNotes<NormalMap::Data> g_notes(kNotes);
const StringView g_className = Tintwork::registerEntityClass<NormalMap>(&NormalMap::makeNew);

// The slope moments of the slot's texture map, with the normal map's flags,
// strength and exponent; none for a plain colour, a map switched off, or a
// map of another kind.
NormalMapEvaluator::FilteringFactory filteringOf(const ColorOrMap& slot, const NormalMapSettings& settings) {
    // Only strength, flags and exponent go into the filtered normals; the additional bump and
    // final multiplier are applied later, in evalSlopeMoments.
    FilteredNormalsCache::NormalsOptions options;
    options.strength = settings.normalMultiplier;
    options.flags = normalMapFlags(settings);
    options.exponent = settings.gammaCorrection;
    // Captured by value because the factory runs after this function has returned and its
    // arguments may be gone. The switch is therefore the one read when the evaluator was built.
    return NormalMapEvaluator::FilteringFactory([map = slot.map, on = slot.mapOn, options] {
        const auto* texture = on ? dynamic_cast<const TextureMap*>(map.get()) : nullptr;
        return texture != nullptr ? texture->getNormalFilteringEvaluator(options) : SharedPtr<const IMapEvaluator>();
    });
}

} // namespace

EntityHolder<NormalMap> NormalMap::makeNew() {
    return Entity::create<NormalMap>(&MapEntity::makeData<Data>);
}

StringView NormalMap::getClassName() const { return g_className; }

EntityHolder<Entity> NormalMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult NormalMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorOrMapEvaluator normal = MapEntity::readSlot(data, u"normalMap");
    NormalMapSettings settings;
    settings.normalMultiplier = MapEntity::read<float>(data, u"normalMultiplier");
    settings.mapChannel = MapEntity::read<int32_t>(data, u"mapChannel");
    settings.flipR = MapEntity::read<bool>(data, u"flipR");
    settings.flipG = MapEntity::read<bool>(data, u"flipG");
    settings.swapRg = MapEntity::read<bool>(data, u"swapRg");
    settings.gammaCorrection = MapEntity::read<float>(data, u"gammaCorrection");
    settings.additionalBumpMultiplier = MapEntity::read<float>(data, u"additionalBumpMultiplier");
    // NaN compares unequal to 0, so it needs a test of its own.
    const bool bumps = settings.additionalBumpMultiplier != 0.0f && !std::isnan(settings.additionalBumpMultiplier);
    ColorOrMapEvaluator additionalBump = bumps ? MapEntity::readSlot(data, u"additionalBumpMap") : ColorOrMapEvaluator();
    settings.finalMultiplier = MapEntity::read<float>(data, u"finalMultiplier");
    // The slot is read a second time because the factory needs the map entity itself, to see
    // whether it is a texture map, and not its evaluator. The settings it copies from must be
    // filled in by now.
    NormalMapEvaluator::FilteringFactory filtering =
        filteringOf(MapEntity::readColorOrMap(data, u"normalMap"), settings);
    OptimizedResult result;
    result.evaluator = makeSharedPtr<NormalMapEvaluator>(settings, std::move(normal), std::move(additionalBump),
                                                         std::move(filtering));
    return result;
}

} // namespace Norix
