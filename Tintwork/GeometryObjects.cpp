/*
 * Registers the hair and particle entity classes, their data objects, records and shading-mode
 * enum through namespace-scope objects whose constructors run during static initialization, in the
 * order they stand here. List types take another path: the header's registration templates call
 * the two Detail functions below when a list type is first used. The rest creates entities with
 * their data objects and passes the element records to a serialization visitor.
 */
#include "Tintwork/GeometryObjects.h"

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/NamedObjectRegistration.h"

namespace Norix::DataObjects {

namespace Detail {

// The element's definition must already be registered: when the lookup yields null, the result is
// false and no list is registered.
bool registerValueList(TypeIndex element, TypeIndex list) {
    const SharedPtr<TypeDefinition> definition = TypeDatabase::lookupNativeTypeDefinition(element);
    return definition && registerList(definition, list);
}

bool registerRecordList(bool (*registerRecord)(), TypeIndex record, TypeIndex list) {
    if (!registerRecord()) {
        return false;
    }
    // The lookup has to follow registerRecord, which is what makes the record's definition
    // available when the list is used before the record.
    const SharedPtr<ObjectDefinition> definition = TypeDatabase::lookupNativeObjectDefinition(record);
    return definition && registerList(definition, list);
}

} // namespace Detail
} // namespace Norix::DataObjects

namespace Norix::Irrin {
namespace {

using DataObjects::ObjectRegistration;

// The numbers must stay equal to the ShadingMode enumerators, so 2 pairs "point" with
// ShadingMode::Point, the default of the data object.
const GenericEnumItem kShadingModeItems[] = {{0, u"sphere"}, {1, u"cellular"}, {2, u"point"}};
const Tintwork::Detail::NamedEnum kShadingMode{u"Pellam.Irrin.ParticleObject.ShadingMode",
                                               TypeIndex::of<ParticleObject::ShadingMode>(), 4, kShadingModeItems};
const Tintwork::Detail::NamedEnumRegistration g_shadingMode(&Tintwork::Detail::registerNamedEnumCallback<kShadingMode>,
                                                            kShadingMode.type);

const ObjectRegistration<MaterialIds> g_materialIds;
// Records of the classes, named after them.
const Tintwork::NamedObjectRegistration<HairMbSnapshot> g_hairSnapshot(u"Pellam.Irrin.HairObject.MbSnapshot");
const Tintwork::NamedObjectRegistration<HairMappingChannel> g_mappingChannel(u"Pellam.Irrin.HairObject.MappingChannel");
const Tintwork::NamedObjectRegistration<ParticleMbSnapshot> g_particleSnapshot(
    u"Pellam.Irrin.ParticleObject.MbSnapshot");
const ObjectRegistration<HairObject::Data> g_hairData;
const ObjectRegistration<ParticleObject::Data> g_particleData;

const StringView g_geometryName = Tintwork::registerAbstractEntityClass<IGeometryObject>();
// The returned name is kept because getClassName hands it out; makeNew is passed along as the way
// to create an instance.
const StringView g_hairName = Tintwork::registerEntityClass<HairObject>(&HairObject::makeNew);
const StringView g_particleName = Tintwork::registerEntityClass<ParticleObject>(&ParticleObject::makeNew);

using DeclaredData::makeData;

} // namespace

void defineSerialization(SerializationVisitor& visitor, HairPositionAndRadius& value) {
    visitor.namedValue(nullptr, value.value);
}

// Both integers go out under a null name, so only their order tells them apart: first, then
// second.
void defineSerialization(SerializationVisitor& visitor, HairStrand& value) {
    visitor.namedValue(nullptr, value.first);
    visitor.namedValue(nullptr, value.second);
}

void defineSerialization(SerializationVisitor& visitor, ParticleRecord& value) {
    visitor.namedValue(nullptr, value.value);
}

EntityHolder<HairObject> HairObject::makeNew() { return Entity::create<HairObject>(&makeData<Data>); }
StringView HairObject::getClassName() const { return g_hairName; }
// Starts from a fresh data object with default values; nothing of this instance is copied.
EntityHolder<Entity> HairObject::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

EntityHolder<ParticleObject> ParticleObject::makeNew() { return Entity::create<ParticleObject>(&makeData<Data>); }
StringView ParticleObject::getClassName() const { return g_particleName; }
EntityHolder<Entity> ParticleObject::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

} // namespace Norix::Irrin
