// The strong reference type of the root class Entity ("entity") is
// registered at start-up with the library's value types, so that it exists
// even when no client declares an entity reference.

#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix {
namespace {

// Queued while the library loads, removed when it unloads.
class RootReferenceRegistration {
public:
    RootReferenceRegistration()
        : m_id(DataObjects::TypeDatabase::addRegistrationCallback(
              DataObjects::TypeDatabase::RegistrationKind::DeclaredObject,
              Function<bool()>([] {
                  return DataObjects::Detail::registerEntityReference(
                      EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root()));
              }),
              TypeIndex::of<EntityHolder<Entity>>())) {}
    RootReferenceRegistration(const RootReferenceRegistration&) = delete;
    RootReferenceRegistration& operator=(const RootReferenceRegistration&) = delete;
    ~RootReferenceRegistration() { DataObjects::TypeDatabase::removeRegistrationCallback(m_id); }

private:
    uint32_t m_id;
};

const RootReferenceRegistration g_rootReference;

} // namespace
} // namespace Norix
