#pragma once
// The process-wide registry of data-object types: native types (by
// TypeIndex) bound to definitions, canonical names of native type names, and
// foreign types (definitions without a native type). Modules queue
// registration callbacks from their static initialisers; a module's callbacks
// run, in passes until all succeed, when it registers its types, and what
// they registered is removed when it unregisters them. All operations are
// static.
//
// A module must unregister its types (its shut-down) before it is unloaded:
// the definitions it registered run code of the module when released.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

class TypeDefinition;
class ObjectDefinition;

namespace Detail {
/// One native type's definition as last looked up, and the database
/// generation it was looked up in (0: never).
struct NativeTypeSlot {
    std::atomic<uint64_t> generation{0};
    std::atomic<TypeDefinition*> definition{nullptr};
};
/// The slot's definition when its generation is the database's, else looked
/// up again under the lock and stored.
NORIX_API TypeDefinition* cachedNativeTypeDefinition(NativeTypeSlot& slot, TypeIndex type) noexcept;
} // namespace Detail

class NORIX_API TypeDatabase {
public:
    /// Item names "types" (0) and "objects" (1).
    enum class RegistrationKind : int32_t { ValueType = 0, DeclaredObject = 1 };

    template <class D>
    struct TypeEntry {
        SharedPtr<D> definition;
        TypeIndex typeIndex;
    };
    struct ModuleTypes {
        const void* moduleBase = nullptr;
        String moduleName;
        int32_t registrationOrder = 0;
        bool isRegistered = false;
        Stack<TypeEntry<ObjectDefinition>> objects;
        Stack<TypeEntry<TypeDefinition>> types;
        Stack<TypeEntry<TypeDefinition>> otherTypes;
    };

    TypeDatabase() = delete;

    /// Files the callback under the caller's module, kind and type; the same
    /// kind and type get the same id, and the first callback filed stays.
    static uint32_t addRegistrationCallback(RegistrationKind kind, Function<bool()> callback, TypeIndex type);
    /// Id 0 and callers inside this library are ignored.
    static void removeRegistrationCallback(uint32_t id);
    /// Runs the module's callbacks (kinds in order, passes until done); the
    /// calls nest. Throws Exception "The given address does not belong to
    /// any loaded module." or "The registration of ... has failed!" (the
    /// database is then as before).
    static void registerModuleTypes(const void* addressInModule);
    /// The last of the nested calls removes the module's types; a call
    /// without a registration does nothing.
    static void unregisterModuleTypes(const void* addressInModule);
    static void registerCallersTypes();
    static void unregisterCallersTypes();

    /// True when the definition is (or an equivalent one already is) bound.
    static bool registerNativeType(const SharedPtr<TypeDefinition>& definition, TypeIndex type);
    static bool registerNativeTypeAlias(TypeIndex type, TypeIndex alias);
    static bool registerCanonicalTypeName(TypeIndex type, const String& canonicalName);
    static bool registerForeignType(const SharedPtr<TypeDefinition>& definition);

    static SharedPtr<TypeDefinition> lookupNativeTypeDefinition(TypeIndex type);
    /// What lookupNativeTypeDefinition gives for T, without a lock or a hash
    /// once looked up: the answer is kept until the native types change
    /// (any registration, removal or shut-down). The pointer is valid while
    /// the database holds the definition, i.e. while T is registered; it is
    /// meant for the reads and writes of values, which need T registered.
    template <class T>
    static TypeDefinition* nativeTypeDefinitionOf() noexcept {
        static Detail::NativeTypeSlot slot;
        return Detail::cachedNativeTypeDefinition(slot, TypeIndex::of<T>());
    }
    /// Changes whenever the native types change; never 0.
    static uint64_t getGeneration() noexcept;
    static SharedPtr<ObjectDefinition> lookupNativeObjectDefinition(TypeIndex type);
    /// Linear scans: native types, then foreign types in registration order.
    static SharedPtr<TypeDefinition> lookupTypeDefinition(const String& name);
    static SharedPtr<ObjectDefinition> lookupObjectDefinition(const String& name, int32_t version);
    static Optional<TypeIndex> lookupTypeIndexByDefinition(const SharedPtr<TypeDefinition>& definition);
    /// Empty also while no database exists.
    static Optional<String> lookupCanonicalTypeName(const String& nativeName);
    static Array<SharedPtr<TypeDefinition>> getTypeDefinitions();
    static Stack<ModuleTypes> getModuleTypes();

    /// The database record: made by the start-up item "TypeDatabase".
    static void create();
    static void destroy() noexcept;
    static bool exists() noexcept;
};

namespace Detail {
/// Walks the type with a signature builder, registering on the spot the
/// enumeration and entity-reference types met inside; returns true.
NORIX_API bool registerTypeInternalDependencies(const TypeDefinition& definition);
} // namespace Detail

} // namespace Norix::DataObjects
