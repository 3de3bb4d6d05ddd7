// A second module for the type database's per-module tests: it queues one
// enumeration type from its static initialiser and registers or unregisters
// its types on request.

#include <cstdint>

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
