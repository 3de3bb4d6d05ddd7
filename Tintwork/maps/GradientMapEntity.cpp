/*
 * Connects the gradient map entity's stored data with the evaluator: it registers the enum names,
 * the stop and data objects, the stop list and the entity class, fills a new map with its
 * defaults, and builds evaluators. The stops live in the data as a list of value objects, which
 * elementAt wraps so that they can be read by property name. getEvaluatorImpl first looks for a
 * single stop with an active map and returns that map's evaluator; otherwise getSettings copies
 * the data into plain settings for GradientMapEvaluator::optimize.
 */
#include "Tintwork/maps/GradientMapEntity.h"

#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/SlotSettings.h"

namespace Norix {
namespace {

using MapEntity::read;
using MapEntity::write;
using Tintwork::Detail::NamedEnum;

// The numbers must stay equal to the enumerator values of GradientType, since they tie a name to
// the value the evaluator switches on. A new type also needs the limit in isValid raised.
const GenericEnumItem kTypeItems[] = {{0, u"box"},    {1, u"diagonal"}, {2, u"linear"},
                                      {3, u"mapped"}, {4, u"pong"},     {5, u"radial"},
                                      {6, u"spiral"}, {7, u"sweep"},    {8, u"tartan"}};
const GenericEnumItem kInterpolationItems[] = {
    {0, u"ease_in"}, {1, u"ease_out"}, {2, u"ease_in_out"}, {3, u"linear"}, {4, u"solid"}};
const NamedEnum kType{u"Pellam.GradientMap.Type", TypeIndex::of<GradientType>(), 4, kTypeItems};
const NamedEnum kInterpolation{u"Pellam.GradientMap.Interpolation", TypeIndex::of<GradientInterpolation>(), 4,
                               kInterpolationItems};
const Tintwork::Detail::NamedEnumRegistration g_type(&Tintwork::Detail::registerNamedEnumCallback<kType>, kType.type);
const Tintwork::Detail::NamedEnumRegistration
    g_interpolation(&Tintwork::Detail::registerNamedEnumCallback<kInterpolation>, kInterpolation.type);
const DataObjects::ObjectRegistration<GradientMap::GradientStop> g_stop;
const DataObjects::ObjectRegistration<GradientMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<GradientMap>(&GradientMap::makeNew);

// The cast relies on the list's elements being value objects, as registerType declares them, and
// the index must lie between 0 and the count less one.
GenericObject elementAt(const GradientMap::StopList& stops, int64_t index) {
    return GenericObject(*static_cast<const DataObjects::ValueObject*>(stops.list.getElement(index)));
}

// The single stop's map when the data holds exactly one stop whose map is
// set and switched on.
EntityHolder<IMap> singleStopMap(const GradientMap::StopList& stops) {
    // Several stops need blending and an empty list has no slot to read, so both return an empty
    // holder. A slot that is switched off, or has no map set, ends the same way.
    if (stops.list.getCount() != 1) {
        return {};
    }
    const ColorOrMap slot = MapEntity::readColorOrMap(elementAt(stops, 0), u"color");
    return slot.mapOn ? slot.map : EntityHolder<IMap>();
}

} // namespace

// The defaults come from GradientMapSettings::makeNew, so a new entity and freshly made plain
// settings start with the same mapper mode, channel and stops. The mapper is made here for this
// map alone.
EntityHolder<GradientMap> GradientMap::makeNew() {
    EntityHolder<GradientMap> map = Entity::create<GradientMap>(&MapEntity::makeData<Data>);
    GenericObject& data = *map->getData();
    const GradientMapSettings defaults = GradientMapSettings::makeNew();
    EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    write(*mapper->getData(), u"mode", defaults.uvMapper->mode);
    write(*mapper->getData(), u"mapping.uvwMapChannel", defaults.uvMapper->mapping.uvwMapChannel);
    write(data, u"uvMapper", mapper);

    // The list is read into a local, extended there and stored again by the write after the loop;
    // both use the same property name.
    StopList stops = read<StopList>(data, u"stops");
    for (const GradientStopSettings& stop : defaults.stops) {
        GenericObject element = DeclaredData::makeValue<GradientStop>();
        write(element, u"name", stop.name);
        MapEntity::setSlotColor(element, u"color", stop.color.color.r, stop.color.color.g, stop.color.color.b);
        write(element, u"position", stop.position);
        // Inserting at the current count appends, which keeps the stops in the order of the
        // defaults. No interpolation is written, so each element keeps the declared Linear.
        static_cast<DataObjects::ValueObject*>(stops.list.insert(stops.list.getCount(), 1))
            ->setValue(element.getValueObject());
    }
    write(data, u"stops", stops);
    return map;
}

StringView GradientMap::getClassName() const { return g_className; }

EntityHolder<Entity> GradientMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

GradientMapSettings GradientMap::getSettings() const {
    const GenericObject& data = *getData();
    GradientMapSettings settings;
    if (const EntityHolder<UvMapper> mapper = read<EntityHolder<UvMapper>>(data, u"uvMapper")) {
        settings.uvMapper = mapper->getSettings();
    }
    settings.type = read<GradientType>(data, u"type");
    settings.defaultInterpolation = read<GradientInterpolation>(data, u"defaultInterpolation");
    settings.customInterpolation = read<bool>(data, u"customInterpolation");
    // Only the Mapped type uses the source map, so for other types its slot isn't read and
    // whatever it holds can't affect the build.
    if (settings.type == GradientType::Mapped) {
        settings.sourceMap = MapEntity::readSlotSettings(data, u"sourceMap");
    }
    const StopList stops = read<StopList>(data, u"stops");
    const int64_t count = stops.list.getCount();
    settings.stops.reserve(int32_t(count));
    // Stops are copied in list order, unsorted and with positions as stored; the evaluator's
    // constructor limits and sorts them. The order matters for stops at equal positions.
    for (int64_t i = 0; i < count; ++i) {
        const GenericObject element = elementAt(stops, i);
        GradientStopSettings stop;
        stop.name = read<String>(element, u"name");
        stop.color = MapEntity::readSlotSettings(element, u"color");
        stop.position = read<float>(element, u"position");
        stop.interpolation = read<GradientInterpolation>(element, u"interpolation");
        settings.stops.add(std::move(stop));
    }
    return settings;
}

IMap::OptimizedResult GradientMap::getEvaluatorImpl() const {
    // One stop with a map: the host evaluates that map directly, with the
    // constant part it reports; this map's own settings are never looked up.
    if (const EntityHolder<IMap> only = singleStopMap(read<StopList>(*getData(), u"stops"))) {
        return only->getEvaluator();
    }
    // Reached with no stop, one stop without an active map, or several stops. The first two come
    // back with a constant part, the last without one.
    Expected<OptimizedEvaluation, String> built = GradientMapEvaluator::optimize(getSettings());
    if (!built) {
        MapEntity::refuseBuild(built.error());
    }
    return std::move(*built);
}

} // namespace Norix

// The list type is defined in terms of its element type, so GradientStop must be known to the type
// database first. If the lookup finds nothing, the function returns false and registers no list.
bool Norix::DataObjects::DeclaredTypeRegistration<Norix::GradientMap::StopList>::registerType() {
    const SharedPtr<TypeDefinition> element =
        TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<GradientMap::GradientStop>());
    return element && Detail::registerList(element, TypeIndex::of<GradientMap::StopList>());
}
