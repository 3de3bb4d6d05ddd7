// The strong reference type of the root class Entity ("entity") is
// registered at start-up with the library's value types, so that it exists
// even when no client declares an entity reference.

#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix {
namespace {

const uint32_t g_rootReference = DataObjects::TypeDatabase::addRegistrationCallback(
    DataObjects::TypeDatabase::RegistrationKind::DeclaredObject,
    Function<bool()>([] {
        return DataObjects::Detail::registerEntityReference(
            EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root()));
    }),
    TypeIndex::of<EntityHolder<Entity>>());

} // namespace
} // namespace Norix
