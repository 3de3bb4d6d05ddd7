/*
 * Puts the distance map's triangle list type, enumeration, data, property notes and class on file
 * through namespace-scope objects that run as the library loads, and turns an entity's stored data
 * into an evaluator. Triangles cross between a Stack and the stored list as raw bytes, in by
 * setDistanceFrom and out by getDistanceFrom. getEvaluatorImpl reads the plain settings, then the
 * input slots, then the triangles, and hands them all to the evaluator's create, whose refusal
 * becomes the map's result.
 */
#include "Tintwork/maps/DistanceMapEntity.h"

#include <cstring>

#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/UiConditions.h"

bool Norix::DataObjects::DeclaredTypeRegistration<Norix::TriangleGeometryList>::registerType() {
    return Detail::registerValueList(TypeIndex::of<TriangleGeometry>(), TypeIndex::of<TriangleGeometryList>());
}

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

// The numbers must stay equal to the enumerators of DistanceInsideDetection, since
// getEvaluatorImpl reads the property as that type.
const GenericEnumItem kInsideItems[] = {{0, u"fast"}, {1, u"precise"}};
const NamedEnum kInside{u"Pellam.DistanceMap.InsideDetectionMode", TypeIndex::of<DistanceInsideDetection>(), 4,
                        kInsideItems};
const Tintwork::Detail::NamedEnumRegistration g_inside(&Tintwork::Detail::registerNamedEnumCallback<kInside>,
                                                       kInside.type);
const DataObjects::ObjectRegistration<DistanceMap::Data> g_data;

// The near and far distances are lengths in scene units; the inside colour
// and its detection are enabled by "useColorInside"; the triangles carry an
// enabling entry with no condition.
bool usesColorInside(const GenericObject& data) { return MapEntity::read<bool>(data, u"useColorInside"); }
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"distanceFrom", &MapEntity::noteEnabledIfEmpty},
    {u"distanceNear", &noteSceneLength},
    {u"distanceFar", &noteSceneLength},
    {u"colorInside", &MapEntity::noteEnabledIf<&usesColorInside>},
    {u"normalInsideDetection", &MapEntity::noteEnabledIf<&usesColorInside>},
};
const Tintwork::PropertyNotes<DistanceMap::Data> g_notes(kNotes);
// Keeps the name that registration returns, which getClassName hands out for every instance.
const StringView g_className = Tintwork::registerEntityClass<DistanceMap>(&DistanceMap::makeNew);

} // namespace

EntityHolder<DistanceMap> DistanceMap::makeNew() {
    return Entity::create<DistanceMap>(&MapEntity::makeData<Data>);
}

void DistanceMap::setDistanceFrom(GenericObject& data, const Stack<TriangleGeometry>& triangles) {
    TriangleGeometryList value;
    // The list takes its element type from the type database, so TriangleGeometry has to be known
    // there before this runs.
    value.list = DataObjects::ListObject(
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TriangleGeometry>()), true);
    // Sized first, so that getElement has a slot to give for each index the copy below writes. An
    // empty stack leaves an empty list, which replaces the old triangles all the same.
    value.list.resize(triangles.size());
    for (int32_t i = 0; i < triangles.size(); ++i)
        std::memcpy(value.list.getElement(i), &triangles[i], sizeof(TriangleGeometry));
    MapEntity::write(data, u"distanceFrom", value);
}

Stack<TriangleGeometry> DistanceMap::getDistanceFrom(const GenericObject& data) {
    const TriangleGeometryList value = MapEntity::read<TriangleGeometryList>(data, u"distanceFrom");
    Stack<TriangleGeometry> triangles;
    const int64_t count = value.list.getCount();
    // An empty list gives an empty stack, the case getEvaluatorImpl answers with its message.
    if (count <= 0)
        return triangles;
    // The list counts in 64 bits and the stack in 32, so the count is capped: 3,000,000,000
    // elements would yield the first 2,147,483,647.
    triangles.resize(int32_t(std::min<int64_t>(count, INT32_MAX)));
    // A byte copy is right only while TriangleGeometry stays trivially copyable and the list
    // stores it in the native layout.
    for (int32_t i = 0; i < triangles.size(); ++i)
        std::memcpy(&triangles[i], value.list.getElement(i), sizeof(TriangleGeometry));
    return triangles;
}

StringView DistanceMap::getClassName() const { return g_className; }

// The new instance starts from the declared defaults; nothing of this map's data is carried over.
EntityHolder<Entity> DistanceMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult DistanceMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    DistanceMapSettings settings;
    settings.distanceNear = MapEntity::read<float>(data, u"distanceNear");
    settings.distanceFar = MapEntity::read<float>(data, u"distanceFar");
    settings.useColorInside = MapEntity::read<bool>(data, u"useColorInside");
    settings.normalInsideDetection = MapEntity::read<DistanceInsideDetection>(data, u"normalInsideDetection");
    DistanceMapEvaluator::Inputs inputs;
    inputs.distanceScale = MapEntity::readSlot(data, u"distanceScale");
    inputs.colorNear = MapEntity::readSlot(data, u"colorNear");
    inputs.colorFar = MapEntity::readSlot(data, u"colorFar");
    // With the switch off the optional input stays empty, which tells the evaluator that there is
    // no inside colour.
    if (settings.useColorInside)
        inputs.colorInside = MapEntity::readSlot(data, u"colorInside");
    Stack<TriangleGeometry> triangles = getDistanceFrom(data);
    if (triangles.isEmpty()) {
        // Nothing to measure from: the map says so on the surface.
        const EntityHolder<UnsupportedMap> message = UnsupportedMap::makeNew();
        MapEntity::write(*message->getData(), u"text", String::fromAscii("Distance: no objects"));
        // The shared pointer keeps the message's evaluator alive after the temporary entity goes
        // out of scope.
        inputs.noObjects = message->getEvaluator().evaluator;
    }
    // The triangles are moved away here, so the test for an empty list has to come before.
    return MapEntity::builtOrRefused(DistanceMapEvaluator::create(std::move(triangles), settings, std::move(inputs)));
}

} // namespace Norix
