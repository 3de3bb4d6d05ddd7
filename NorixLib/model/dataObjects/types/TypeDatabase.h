#pragma once
// Minimal process-wide type database: registration callbacks are queued at
// load, filed under the module that queued them (found from the caller's
// return address), and run when that module asks for its types. The data-type
// layer extends the database with the types themselves.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

class NORIX_API TypeDatabase {
public:
    enum class RegistrationKind : int32_t { ValueType = 0, DeclaredObject = 1 };

    /// Files the callback under the caller's module; the same kind and type
    /// get the same id (the first callback stays).
    static uint32_t addRegistrationCallback(RegistrationKind kind, Function<bool()> callback, TypeIndex type);
    static void removeRegistrationCallback(uint32_t id);

    /// Runs the callbacks queued by the caller's module and records the types
    /// whose callback succeeded. Throws Exception "The given address does not
    /// belong to any loaded module." for a caller outside any module.
    static void registerCallersTypes();
    /// Forgets the types registered for the caller's module.
    static void unregisterCallersTypes();

    /// Creates the database, destroying one that is already there.
    static void create();
    static void destroy() noexcept;
    static bool exists() noexcept;
    /// Whether a type is registered in the current database.
    static bool isRegistered(TypeIndex type);
};

} // namespace Norix::DataObjects
