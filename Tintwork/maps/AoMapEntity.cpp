/*
 * Ties the ambient-occlusion entity to its evaluator. Static objects register the two enums, the
 * data declaration, the property notes and the class when the library loads. Later,
 * getEvaluatorImpl reads the properties by key into plain settings and inputs and passes them to
 * AoMapEvaluator::create, whose evaluator or error message becomes the build result.
 */
#include "Tintwork/maps/AoMapEntity.h"

#include "NorixLib/base/AutoPtr.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using Tintwork::Detail::NamedEnumRegistration;
using Tintwork::Detail::registerNamedEnumCallback;

// The numbers must match AoNormalMode, because stored values are read back as that type, and must
// stay within the range that AoMapEvaluator::create accepts.
const GenericEnumItem kNormalModeItems[] = {{0, u"Outside"}, {1, u"Inside"}, {2, u"Both"}};
const NamedEnum kNormalMode{u"Pellam.AoMap.NormalMode", TypeIndex::of<AoNormalMode>(), 4, kNormalModeItems};
const NamedEnumRegistration g_normalMode(&registerNamedEnumCallback<kNormalMode>, kNormalMode.type);
// A new item here also needs a value in AoOcclusionSource, a wider range check in
// AoMapEvaluator::create and a case in its ignores switch, which otherwise falls through to
// ignoring nothing.
const GenericEnumItem kSourceItems[] = {
    {0, u"Everything"}, {1, u"ExcludeList"}, {2, u"OnlyOtherObjects"}, {3, u"OnlyTheSameObject"}};
const NamedEnum kSource{u"Pellam.AoMap.OcclusionSource", TypeIndex::of<AoOcclusionSource>(), 4, kSourceItems};
const NamedEnumRegistration g_source(&registerNamedEnumCallback<kSource>, kSource.type);
const DataObjects::ObjectRegistration<AoMap::Data> g_data;

// A named array rather than a literal, since it is passed below as a template argument and C++
// does not allow a string literal there.
constexpr char16_t kOcclusionSourceHelp[] =
    u"Different ways to limit the effect.\n\n-\"Everything\" calculates full occlusion.\n-\"Use exclude list\" "
    u"excludes particular selected objects.\n-\"Only the same object\" calculates the occlusion only using the "
    u"same object, completely ignoring all neighbouring objects.\n-\"Only other objects\" is the exact opposite of "
    u"the previous one.";
// The reach is a length in scene units; its map slot shows the map alone.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"distanceMultiplier", &noteSceneLength},
    {u"distanceMap", &MapEntity::noteColorOrMapMode<UiColorOrMapMode::MapOnly>},
    {u"occlusionSource", &MapEntity::noteDescription<kOcclusionSourceHelp>},
};
const Tintwork::PropertyNotes<AoMap::Data> g_notes(kNotes);
// Registration runs during static initialisation and yields the name that getClassName returns.
const StringView g_className = Tintwork::registerEntityClass<AoMap>(&AoMap::makeNew);

// Fills a temporary set from the nested properties, addressed by dotted keys, so that the set's
// own conversion to ExcludedNodes can be reused. The set is released on return; only the converted
// nodes leave.
ExcludedNodes readExcludeList(const GenericObject& data) {
    AutoPtr<IncludeExcludeSet> set(new IncludeExcludeSet());
    set->mode.set(MapEntity::read<IncludeExcludeSet::Mode>(data, u"excludeList.mode"));
    set->nodes.set(MapEntity::read<EntityHandleSet>(data, u"excludeList.nodes"));
    return set->toExcludedNodes();
}

} // namespace

EntityHolder<AoMap> AoMap::makeNew() {
    return Entity::create<AoMap>(&MapEntity::makeData<Data>);
}

StringView AoMap::getClassName() const { return g_className; }

EntityHolder<Entity> AoMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult AoMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    AoMapSettings settings;
    // Each key must be spelled as in the Data declaration. The settings hold values taken at build
    // time, so a later property change needs a new evaluator to take effect.
    settings.quality = MapEntity::read<int32_t>(data, u"quality");
    settings.rayDirectionality = MapEntity::read<float>(data, u"rayDirectionality");
    settings.colorSpread = MapEntity::read<float>(data, u"colorSpread");
    settings.normalMode = MapEntity::read<AoNormalMode>(data, u"normalMode");
    settings.offset = MapEntity::read<Dir>(data, u"offset");
    settings.distanceMultiplier = MapEntity::read<float>(data, u"distanceMultiplier");
    settings.occlusionSource = MapEntity::read<AoOcclusionSource>(data, u"occlusionSource");
    settings.excludeList = readExcludeList(data);
    settings.useLegacyColorSpread = MapEntity::read<bool>(data, u"useLegacyColorSpread");
    // Filled by position: occluded, unoccluded, distance, as Inputs declares them. All three have
    // the same type, so a swapped pair would still compile and silently exchange the colours or
    // the reach.
    AoMapEvaluator::Inputs inputs{MapEntity::readSlot(data, u"colorOccluded"),
                                  MapEntity::readSlot(data, u"colorUnoccluded"),
                                  MapEntity::readSlot(data, u"distanceMap")};
    // create refuses enum values out of range, and its message then refuses the build. A quality
    // out of range is not an error: the evaluator's constructor clamps it.
    return MapEntity::builtOrRefused(AoMapEvaluator::create(std::move(settings), std::move(inputs)));
}

} // namespace Norix
