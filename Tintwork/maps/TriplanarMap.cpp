/*
 * Registers the triplanar map with its data types, enumeration and property notes, and builds its
 * evaluator from the data object. The registrations are namespace-scope constants, so they run
 * during static initialisation, before any entity is asked for its class name in normal use. For
 * evaluation, getSettings copies the plain properties into a struct, the map slots are read
 * separately, and both go to TriplanarMapEvaluator::create, which checks the ranges.
 */
#include "Tintwork/maps/TriplanarMap.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

// The numbers are the stored values of TriplanarSpace; create accepts exactly this range, 0 to 2,
// so a new item needs a change there too.
const GenericEnumItem kSpaceItems[] = {{0, u"local"}, {1, u"world"}, {2, u"custom"}};
const NamedEnum kSpace{u"Pellam.TriplanarMap.Space", TypeIndex::of<TriplanarSpace>(), 4, kSpaceItems};
// Objects in one source file are initialised in order of declaration: the enumeration comes before
// the Data that has a property of its type, and InputMaps before the Data that nests it.
const Tintwork::Detail::NamedEnumRegistration g_space(&Tintwork::Detail::registerNamedEnumCallback<kSpace>,
                                                      kSpace.type);
const DataObjects::ObjectRegistration<TriplanarMap::InputMaps> g_inputMaps;
const DataObjects::ObjectRegistration<TriplanarMap::Data> g_data;

bool isCustomSpace(const GenericObject& data) {
    return int32_t(MapEntity::read<TriplanarSpace>(data, u"space")) == int32_t(TriplanarSpace::Custom);
}
// "customTransform" is offered for editing in custom space only.
void noteCustomSpaceOnly(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{&isCustomSpace});
}
constexpr char16_t kUseOnlyMap0Name[] = u"Use Only Map X";
// The keys repeat the names given in Data's property declarations, so renaming a property there
// means renaming it here.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"planes", &MapEntity::noteVisibleIfEmpty},
    {u"useOnlyMap0", &MapEntity::noteUiName<kUseOnlyMap0Name>},
    {u"uvwScale", &noteSceneLength},
    {u"uvwOffset", &noteSceneLength},
    {u"customTransform", &noteCustomSpaceOnly},
};
const Tintwork::PropertyNotes<TriplanarMap::Data> g_notes(kNotes);
const StringView g_className = Tintwork::registerEntityClass<TriplanarMap>(&TriplanarMap::makeNew);

} // namespace

EntityHolder<TriplanarMap> TriplanarMap::makeNew() {
    return Entity::create<TriplanarMap>(&MapEntity::makeData<Data>);
}

StringView TriplanarMap::getClassName() const { return g_className; }

// Takes nothing from this instance: the new map starts from the declared defaults, not from a copy
// of the current data.
EntityHolder<Entity> TriplanarMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

TriplanarMapSettings TriplanarMap::getSettings() const {
    const GenericObject& data = *getData();
    TriplanarMapSettings s;
    const TriplanarPlanes planes = MapEntity::read<TriplanarPlanes>(data, u"planes");
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Axis values are passed on without a range check; create rejects those above 5 before
            // they are turned into directions.
            s.planes[k][i] = uint8_t(planes[k][i]);
        }
    }
    s.useOnlyMap0 = MapEntity::read<bool>(data, u"useOnlyMap0");
    s.uvwScale = MapEntity::read<float>(data, u"uvwScale");
    s.uvwOffset = MapEntity::read<Dir>(data, u"uvwOffset");
    s.uvwRotation = MapEntity::read<Dir>(data, u"uvwRotation");
    s.flipMappingOnBackside = MapEntity::read<bool>(data, u"flipMappingOnBackside");
    s.space = MapEntity::read<TriplanarSpace>(data, u"space");
    s.customTransform = MapEntity::read<AffineTm>(data, u"customTransform");
    return s;
}

IMap::OptimizedResult TriplanarMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    const TriplanarMapSettings settings = getSettings();
    ColorOrMapEvaluator x = MapEntity::readSlot(data, u"inputMaps.x");
    // With useOnlyMap0 set, the y and z slots are not even read. Empty evaluators fill the
    // arguments, and the constructor uses x for all three planes. Blending is read in both cases.
    ColorOrMapEvaluator y = settings.useOnlyMap0 ? ColorOrMapEvaluator() : MapEntity::readSlot(data, u"inputMaps.y");
    ColorOrMapEvaluator z = settings.useOnlyMap0 ? ColorOrMapEvaluator() : MapEntity::readSlot(data, u"inputMaps.z");
    return MapEntity::builtOrRefused(TriplanarMapEvaluator::create(settings, std::move(x), std::move(y), std::move(z),
                                                                   MapEntity::readSlot(data, u"blending")));
}

} // namespace Norix
