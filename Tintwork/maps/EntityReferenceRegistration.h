#pragma once
// The strong reference type of an entity class (EntityHolder<C>), filed with
// the type database while the library loads, before the declarations that
// use it, and withdrawn when it unloads. One static object per class:
//
//   const MapEntity::EntityReferenceRegistration<UvMapper> g_uvMapperReference;

#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::MapEntity {

template <class C>
class EntityReferenceRegistration {
public:
    EntityReferenceRegistration()
        : m_id(DataObjects::TypeDatabase::addRegistrationCallback(
              DataObjects::TypeDatabase::RegistrationKind::ValueType, Function<bool()>([] {
                  return DataObjects::Detail::registerEntityReference(
                      EntityReferenceTypeInfo::of<C>(EntityReferenceTypeInfo::Strong, EntityClassInfo::of<C>()));
              }),
              TypeIndex::of<EntityHolder<C>>())) {}
    EntityReferenceRegistration(const EntityReferenceRegistration&) = delete;
    EntityReferenceRegistration& operator=(const EntityReferenceRegistration&) = delete;
    ~EntityReferenceRegistration() { DataObjects::TypeDatabase::removeRegistrationCallback(m_id); }

private:
    uint32_t m_id;
};

} // namespace Norix::MapEntity
