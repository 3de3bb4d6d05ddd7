// A second module for the type database's per-module tests: it queues one
// enumeration type from its static initialiser and registers or unregisters
// its types on request, and registers an entity class on request.

#include <cstdint>

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace {

enum class ModuleMode : int32_t { Idle = 0, Busy = 1 };

bool registerModuleMode() {
    static const Norix::GenericEnumItem items[] = {{0, Norix::StringView(u"Idle")}, {1, Norix::StringView(u"Busy")}};
    return Norix::DataObjects::Detail::registerEnum(
        Norix::EnumTypeInfo{Norix::TypeIndex::of<ModuleMode>(), 4, 0}, Norix::ArrayView<const Norix::GenericEnumItem>(items));
}

const uint32_t g_callbackId = Norix::DataObjects::TypeDatabase::addRegistrationCallback(
    Norix::DataObjects::TypeDatabase::RegistrationKind::ValueType, &registerModuleMode,
    Norix::TypeIndex::of<ModuleMode>());

} // namespace

// The caller's module is found from the return address, so these calls must
// not become tail calls (which would return straight to our caller).
extern "C" __attribute__((visibility("default"))) void secondModuleRegister() {
    Norix::DataObjects::TypeDatabase::registerCallersTypes();
    asm volatile("");
}

extern "C" __attribute__((visibility("default"))) void secondModuleUnregister() {
    Norix::DataObjects::TypeDatabase::unregisterCallersTypes();
    asm volatile("");
}

extern "C" __attribute__((visibility("default"))) uint32_t secondModuleCallbackId() { return g_callbackId; }

// An entity class of this module, registered on request. Unless told to keep
// it, the module removes the registration when it is unloaded, as a library
// must: the registry would otherwise hold a creator in unmapped code.
namespace {

Norix::StringView g_entityClassName;
bool g_keepEntityClass = false;

class ModuleEntity final : public Norix::Entity {
public:
    static Norix::EntityHolder<Norix::Entity> make() {
        return Norix::EntityHolder<Norix::Entity>(
            Norix::Entity::create<ModuleEntity>([] { return Norix::Entity::DataObjectPtr(); }));
    }
    Norix::StringView getClassName() const override { return g_entityClassName; }
    Norix::EntityHolder<Norix::Entity> makeNewInstance() const override { return make(); }
};

struct EntityClassAtUnload {
    ~EntityClassAtUnload() {
        if (!g_entityClassName.isEmpty() && !g_keepEntityClass) {
            Norix::EntityDatabase::unregisterClass(g_entityClassName);
        }
    }
} g_entityClassAtUnload;

} // namespace

extern "C" __attribute__((visibility("default"))) void secondModuleRegisterEntityClass(bool keepAfterUnload) {
    g_keepEntityClass = keepAfterUnload;
    g_entityClassName = Norix::EntityDatabase::registerClass(
        Norix::StringView(u"NorixTest.SecondModuleEntity"), Norix::EntityDatabase::ClassKind::OwnName,
        Norix::EntityClassInfo::of<ModuleEntity>(), &ModuleEntity::make);
}
