/*
 * Binds native C++ types to their definitions in one process-wide table and fills that table
 * module by module. Modules hand in callbacks; a module's first registration runs them in passes,
 * notes what they bound, and the matching last unregistration takes that out again, while a failed
 * registration puts the earlier tables back. Module data is guarded by the registry mutex and the
 * tables by the record's reader-writer lock; where both are held, the mutex is taken first. Each
 * change of the native table advances a generation number, which lets cached definition pointers
 * be checked without a lock.
 */
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

#include <algorithm>
#include <exception>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/platform/SystemHelpers.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/utility/Profiling.h"

namespace Norix::DataObjects {
namespace {

// The run-time type information's own hash: it agrees with TypeIndex
// equality and is cheaper than the library's byte hash of the decorated name.
struct TypeIndexHash {
    size_t operator()(const TypeIndex& type) const noexcept { return type.getTypeInfo().hash_code(); }
};
// Hashes the UTF-16 units of the text, so the length is scaled to bytes: a name of 5 units hashes
// 10 bytes. Equal strings must hash alike, as the map compares with String equality.
struct StringHash {
    size_t operator()(const String& text) const noexcept {
        return size_t(Norix::Detail::hashBytes(text.text(), uint64_t(text.length()) * sizeof(char16_t)));
    }
};

using NativeTypes = std::unordered_map<TypeIndex, SharedPtr<TypeDefinition>, TypeIndexHash>;
using CanonicalNames = std::unordered_map<String, String, StringHash>;

// The database record. It is one object for the whole run, so that lookups
// need no second lock; `present` tells whether the start-up item made it.
struct Record {
    ReaderWriterLock lock;
    bool present = false;
    NativeTypes nativeTypes;
    /// Advanced, under the write lock, by every change of `nativeTypes`:
    /// while a read lock is held it stays what it is.
    std::atomic<uint64_t> generation{1};
    // Native type name to canonical name. The keys have the form getTypeNameFromTypeIndex gives
    // with the Native format, so a lookup must pass a name of that same form.
    CanonicalNames canonicalNames;
    // Definitions without a TypeIndex, found only by name. Cached slots hold native definitions
    // only, so adding here does not advance `generation`.
    std::vector<SharedPtr<TypeDefinition>> foreignTypes;
};

Record& record() {
    static Record* instance = new Record(); // lives until the process exits
    return *instance;
}

// What one loaded module has handed in and what its registration bound. The callbacks and their
// ids outlive an unregistration, so the module can be registered again; `registeredTypes` and the
// name are dropped then.
struct ModuleData {
    const void* moduleBase = nullptr;
    Optional<String> moduleName;
    // One counter serves both kinds, since `callbacks` is keyed by id alone. The first id given
    // out is 1, which leaves 0 to mean "no id".
    uint32_t lastCallbackId = 0;
    // Index 0 holds value types and index 1 declared objects. processCallbacks indexes with
    // int(kind), so the enumerators' values have to agree with this.
    std::unordered_map<TypeIndex, uint32_t, TypeIndexHash> callbackIds[2];
    std::unordered_map<uint32_t, Function<bool()>> callbacks;
    // The bindings that appeared while this module registered, aliases included; exactly these
    // type indexes are erased at the last unregistration.
    NativeTypes registeredTypes;
    // Number of registrations not yet undone. Only the steps from 0 to 1 and from 1 to 0 touch the
    // type tables.
    int32_t registrationCount = 0;
    int32_t registrationOrder = 0;
    bool isRegistered = false;
};

struct ModuleRegistry {
    Mutex mutex;
    std::unordered_map<const void*, ModuleData> modules;
    int32_t registrationCounter = 0;

    // Creates the module's entry on first use, so asking about an unknown module leaves an empty
    // entry behind. The caller must hold the mutex; the reference stays valid while other modules
    // are added, as an unordered_map does not move its elements.
    ModuleData& get(const void* base) {
        ModuleData& data = modules[base];
        data.moduleBase = base;
        return data;
    }
};

ModuleRegistry& moduleRegistry() {
    static ModuleRegistry* instance = new ModuleRegistry(); // survives the library's shut-down
    return *instance;
}

// For callers that need a module to key their data with: an address outside every loaded module
// throws instead of yielding null.
const void* moduleBaseOf(const void* address) {
    const void* base = getModuleBaseAddress(address);
    if (base == nullptr) {
        throw Exception(u"The given address does not belong to any loaded module.");
    }
    return base;
}

// The address of a function defined here identifies the library this code is linked into; the
// result is worked out once and kept.
const void* thisLibrary() {
    static const void* base = getModuleBaseAddress(reinterpret_cast<const void*>(&moduleBaseOf));
    return base;
}

const char16_t* kindName(TypeDatabase::RegistrationKind kind) {
    return kind == TypeDatabase::RegistrationKind::ValueType ? u"types" : u"objects";
}

String fileNameOf(const String& path) { return String(Io::Path(path).fileName()); }

// Copies of both tables from before a registration. They tell which types were already bound and
// are what a failure restores; foreign types are not part of them.
struct Snapshot {
    NativeTypes nativeTypes;
    CanonicalNames canonicalNames;
};

// Swaps the current tables out and moves the snapshot in, which leaves the snapshot empty, so it
// can be used once. The generation still goes forward, never back to its old value: pointers
// cached during the failed registration must stop matching.
void rollBack(Snapshot& snapshot) {
    Record& r = record();
    NativeTypes undone;
    CanonicalNames undoneNames;
    {
        ReaderWriterLock::WriteGuard guard(r.lock);
        undone.swap(r.nativeTypes);
        undoneNames.swap(r.canonicalNames);
        r.nativeTypes = std::move(snapshot.nativeTypes);
        r.generation.fetch_add(1, std::memory_order_acq_rel);
        r.canonicalNames = std::move(snapshot.canonicalNames);
    }
    // The undone definitions are released here, outside the lock.
}

struct PendingItem {
    Function<bool()> callback;
    TypeIndex type;
};

// Runs the module's callbacks of one kind until all have succeeded. A callback that returns false
// or throws is tried again in the next pass, because a type it needs may be registered later in
// the same pass. No record lock is held here, so a callback can call registerNativeType, which
// takes that lock itself.
void processCallbacks(ModuleData& module, TypeDatabase::RegistrationKind kind, const Snapshot& snapshot) {
    Norix::Detail::TraceElapsedTime trace(__FILE__, "Norix::DataObjects::TypeDatabase::ModuleData::processCallbacks",
                                          nullptr, 1000);
    std::vector<std::pair<uint32_t, TypeIndex>> ids;
    // Types bound before this module's registration began are left out, so their callbacks do not
    // run and the module does not take those bindings over.
    for (const auto& [type, id] : module.callbackIds[int(kind)]) {
        if (snapshot.nativeTypes.find(type) == snapshot.nativeTypes.end()) {
            ids.emplace_back(id, type);
        }
    }
    // The hash map has no useful order; sorting by id restores the order in which the types were
    // first added, so runs are repeatable.
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PendingItem> pending;
    for (const auto& [id, type] : ids) {
        auto found = module.callbacks.find(id);
        // A removed callback leaves its id in `callbackIds`, so an id without a callback is
        // expected here and skipped.
        if (found != module.callbacks.end() && found->second) {
            pending.push_back(PendingItem{found->second, type});
        }
    }
    const String moduleName = module.moduleName ? *module.moduleName : String();
    const bool development = isDevelopmentEnviro();
    for (int32_t pass = 1; !pending.empty(); ++pass) {
        if (development) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__,
                        String(u"Norix::DataObjects::TypeDatabase::ModuleData::processCallbacks"),
                        String(u"data-objects"))
                << "Registering" << String(kindName(kind)) << "from" << moduleName.view().quoted() << "-- pass"
                << int64_t(pass);
        }
        std::vector<PendingItem> next;
        // Made afresh in each pass: the final message lists only the exceptions of the last pass,
        // not failures that a later pass overcame. A callback that merely returned false adds no
        // line.
        Stack<String> errors;
        for (PendingItem& item : pending) {
            bool done = false;
            try {
                // When this throws, `done` stays false and the item is kept for the next pass.
                // Only std::exception is caught; anything else leaves the function and ends the
                // registration.
                done = item.callback();
            } catch (const std::exception& e) {
                errors.add(String(item.type.getName()) << u": " << exceptionToString(e));
            }
            if (!done) {
                next.push_back(std::move(item));
            }
        }
        if (development) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__,
                        String(u"Norix::DataObjects::TypeDatabase::ModuleData::processCallbacks"),
                        String(u"data-objects"))
                << int64_t(pending.size() - next.size()) << "new" << String(kindName(kind)) << "registered;"
                << int64_t(next.size()) << "remaining";
        }
        // A pass without a single success would repeat forever, so it ends the registration. With
        // 5 callbacks of which 3 succeed, the second pass has 2; if both fail again, 2 equals 2
        // and this throws. Moving items into `next` does not change pending.size(), so the
        // comparison holds.
        if (next.size() == pending.size()) {
            String message = String(u"The registration of ") << kindName(kind) << u" from module "
                                                             << moduleName.view().quoted() << u" has failed!";
            for (const String& error : errors) {
                message << u'\n' << error;
            }
            throw Exception(message);
        }
        pending = std::move(next);
    }
}

// Scans native and foreign definitions, as both share one set of names. The caller must hold the
// record's lock, and for a check followed by an insertion it must be the write lock.
bool nameIsUsed(const Record& r, const String& name) {
    for (const auto& [type, definition] : r.nativeTypes) {
        if (definition->getName() == name) {
            return true;
        }
    }
    for (const SharedPtr<TypeDefinition>& definition : r.foreignTypes) {
        if (definition->getName() == name) {
            return true;
        }
    }
    return false;
}

// Whether registering `added` where `registered` is bound is harmless: same
// name, same class and (for values) the same default value. Object types are
// compared by their layout, as building a value may not be allowed for them.
bool isEquivalent(const TypeDefinition& registered, const TypeDefinition& added) {
    if (!(registered.getName() == added.getName()) || typeid(registered) != typeid(added)) {
        return false;
    }
    // Both sides have the same dynamic class by now, so testing the kind of one is enough for the
    // two casts.
    if (registered.getKind() == TypeKind::Object) {
        return static_cast<const ObjectDefinition&>(registered)
            .isEquivalentTo(static_cast<const ObjectDefinition&>(added));
    }
    // Owns the temporary value, so it is disposed of by the definition that allocated it even if
    // the comparison throws.
    struct Value {
        const TypeDefinition& type;
        void* value;
        ~Value() { type.disposeValue(value); }
    } value{added, added.allocValue(nullptr)};
    return registered.isDefaultValue(value.value);
}

bool startsWithLowerAscii(const String& name) { return !name.isEmpty() && name[0] >= u'a' && name[0] <= u'z'; }

// Names starting with a to z come first, then the rest, each group in string order: "int" precedes
// "Point", although plain comparison would put the capital first.
template <class D>
void sortEntries(Stack<TypeDatabase::TypeEntry<D>>& entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const String& na = a.definition->getName();
        const String& nb = b.definition->getName();
        const bool la = startsWithLowerAscii(na);
        const bool lb = startsWithLowerAscii(nb);
        if (la != lb) {
            return la;
        }
        const auto order = StringView(na) <=> StringView(nb);
        if (order != 0) {
            return order < 0;
        }
        // One definition bound under several type indexes gives entries of equal name; comparing
        // the internal names, larger first, keeps their order independent of the hash map.
        return StringView(b.typeIndex.getInternalName()) < StringView(a.typeIndex.getInternalName());
    });
}

} // namespace

// Files the callback under the module that called, found from the return address. The function
// must not be inlined, or that address would belong to the caller's own caller. Nothing runs yet;
// registerModuleTypes does that.
__attribute__((noinline)) uint32_t TypeDatabase::addRegistrationCallback(RegistrationKind kind,
                                                                         Function<bool()> callback, TypeIndex type) {
    const void* base = moduleBaseOf(__builtin_extract_return_addr(__builtin_return_address(0)));
    ModuleRegistry& registry = moduleRegistry();
    Mutex::Guard guard(registry.mutex);
    ModuleData& module = registry.get(base);
    // A type added again gets its earlier id, even after its callback was removed, and so keeps
    // its place in the registration order. A fresh entry starts as 0 and takes the next number
    // below.
    uint32_t& id = module.callbackIds[kind == RegistrationKind::ValueType ? 0 : 1].try_emplace(type, 0).first->second;
    if (id == 0) {
        id = ++module.lastCallbackId;
    }
    // A callback already stored under this id stays; the new one is then ignored.
    module.callbacks.try_emplace(id, std::move(callback));
    return id;
}

// Ids are counted per module, so the same number can exist in several. The return address picks
// the right module, which means the call must come from the module that added the callback.
__attribute__((noinline)) void TypeDatabase::removeRegistrationCallback(uint32_t id) {
    if (id == 0) {
        return;
    }
    const void* base = getModuleBaseAddress(__builtin_extract_return_addr(__builtin_return_address(0)));
    // Unlike adding, removal does not throw for an unknown address. Callbacks of this library
    // itself are kept.
    if (base == nullptr || base == thisLibrary()) {
        return;
    }
    ModuleRegistry& registry = moduleRegistry();
    Mutex::Guard guard(registry.mutex);
    auto module = registry.modules.find(base);
    if (module != registry.modules.end()) {
        module->second.callbacks.erase(id);
    }
}

// Binds the types of the module containing the address, or just counts when that is already done.
// The registry mutex is held throughout, callbacks included, so registrations of modules run one
// after another.
void TypeDatabase::registerModuleTypes(const void* addressInModule) {
    const void* base = moduleBaseOf(addressInModule);
    ModuleRegistry& registry = moduleRegistry();
    Mutex::Guard guard(registry.mutex);
    ModuleData& module = registry.get(base);
    if (module.registrationCount != 0) {
        ++module.registrationCount;
        return;
    }
    Record& r = record();
    Snapshot snapshot;
    {
        // The read lock covers only the copying. It has to be released before the callbacks run,
        // since they need the write lock to bind types.
        ReaderWriterLock::ReadGuard read(r.lock);
        snapshot.nativeTypes = r.nativeTypes;
        snapshot.canonicalNames = r.canonicalNames;
    }
    try {
        module.moduleName = fileNameOf(getModuleFilePath(base).genericStr());
        processCallbacks(module, RegistrationKind::ValueType, snapshot);
        // Objects follow the value types, so their callbacks find the module's value types already
        // bound. Both calls use the snapshot taken before either.
        processCallbacks(module, RegistrationKind::DeclaredObject, snapshot);
        // Whatever is in the table now but not in the snapshot is credited to this module,
        // including types bound by a callback for another type.
        ReaderWriterLock::ReadGuard read(r.lock);
        for (const auto& [type, definition] : r.nativeTypes) {
            if (snapshot.nativeTypes.find(type) == snapshot.nativeTypes.end()) {
                module.registeredTypes.emplace(type, definition);
            }
        }
    } catch (...) {
        // Unwinding has already released the read guard of the try block, so the write lock can be
        // taken. The count is still 0, so a later call starts the registration over.
        rollBack(snapshot);
        module.moduleName.reset();
        module.registeredTypes.clear();
        throw;
    }
    module.registrationOrder = ++registry.registrationCounter;
    module.isRegistered = true;
    ++module.registrationCount;
}

// Undoes one registerModuleTypes call. After two registrations the first call only lowers the
// count to 1; the second takes the bindings out.
void TypeDatabase::unregisterModuleTypes(const void* addressInModule) {
    const void* base = moduleBaseOf(addressInModule);
    ModuleRegistry& registry = moduleRegistry();
    Mutex::Guard guard(registry.mutex);
    ModuleData& module = registry.get(base);
    if (module.registrationCount == 0) {
        return; // nothing registered: the count never goes below zero
    }
    if (--module.registrationCount != 0) {
        return;
    }
    Record& r = record();
    std::vector<SharedPtr<TypeDefinition>> released;
    {
        // The bindings are moved to `released` and not destroyed under the record's lock; the
        // definitions' last references here go when `registeredTypes` is cleared and the function
        // returns.
        ReaderWriterLock::WriteGuard write(r.lock);
        for (const auto& [type, definition] : module.registeredTypes) {
            auto entry = r.nativeTypes.find(type);
            if (entry != r.nativeTypes.end()) {
                released.push_back(std::move(entry->second));
                r.nativeTypes.erase(entry);
            }
        }
        // Makes cached slots look their type up again; otherwise they would keep returning
        // pointers to definitions that may be gone.
        r.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    module.registeredTypes.clear();
    module.isRegistered = false;
    module.moduleName.reset();
}

// The caller's module is read from the return address, hence no inlining.
__attribute__((noinline)) void TypeDatabase::registerCallersTypes() {
    registerModuleTypes(__builtin_extract_return_addr(__builtin_return_address(0)));
}

__attribute__((noinline)) void TypeDatabase::unregisterCallersTypes() {
    unregisterModuleTypes(__builtin_extract_return_addr(__builtin_return_address(0)));
}

// Returns true when the type is bound to this definition or an equivalent one afterwards, and
// false for a null definition, a differing binding or a name in use. The comparison runs without
// the lock, as isEquivalent may build a value.
bool TypeDatabase::registerNativeType(const SharedPtr<TypeDefinition>& definition, TypeIndex type) {
    if (!definition) {
        return false;
    }
    Record& r = record();
    for (;;) {
        if (SharedPtr<TypeDefinition> registered = lookupNativeTypeDefinition(type)) {
            return registered == definition || isEquivalent(*registered, *definition);
        }
        // The name check and the insertion are one write section, so two
        // threads cannot register two types of one name.
        ReaderWriterLock::WriteGuard write(r.lock);
        if (r.nativeTypes.find(type) != r.nativeTypes.end()) {
            // Leaving the iteration destroys the write guard, so the lookup at the top of the loop
            // can take the read lock.
            continue; // bound meanwhile: compare with that one
        }
        if (nameIsUsed(r, definition->getName())) {
            return false;
        }
        r.nativeTypes.emplace(type, definition);
        r.generation.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
}

// Binds a second type index to an existing definition. No name check is made, as the name is
// already in use by that very definition. An alias that is bound already gives false, even when it
// is bound to the same definition.
bool TypeDatabase::registerNativeTypeAlias(TypeIndex type, TypeIndex alias) {
    SharedPtr<TypeDefinition> definition = lookupNativeTypeDefinition(type);
    if (!definition) {
        return false;
    }
    Record& r = record();
    ReaderWriterLock::WriteGuard write(r.lock);
    SharedPtr<TypeDefinition>& entry = r.nativeTypes[alias];
    if (entry) {
        return false;
    }
    entry = std::move(definition);
    r.generation.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

// Registering the same pair twice succeeds; a different canonical name for a known type is refused
// and the first one stays.
bool TypeDatabase::registerCanonicalTypeName(TypeIndex type, const String& canonicalName) {
    const String key = Detail::getTypeNameFromTypeIndex(type, Detail::TypeNameFormat::Native);
    if (key.isEmpty() || canonicalName.isEmpty()) {
        return false;
    }
    Record& r = record();
    ReaderWriterLock::WriteGuard write(r.lock);
    // A new key yields an empty string, which marks it as free. It does not stay empty, since an
    // empty canonical name was rejected above.
    String& entry = r.canonicalNames[key];
    if (entry.isEmpty() || entry == canonicalName) {
        entry = canonicalName;
        return true;
    }
    return false;
}

bool TypeDatabase::registerForeignType(const SharedPtr<TypeDefinition>& definition) {
    if (!definition) {
        return false;
    }
    Record& r = record();
    ReaderWriterLock::WriteGuard write(r.lock);
    if (nameIsUsed(r, definition->getName())) {
        return false;
    }
    r.foreignTypes.push_back(definition);
    return true;
}

// The returned pointer shares ownership, so the definition stays alive for the caller even if its
// module is unregistered right after.
SharedPtr<TypeDefinition> TypeDatabase::lookupNativeTypeDefinition(TypeIndex type) {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    auto found = r.nativeTypes.find(type);
    return found != r.nativeTypes.end() ? found->second : SharedPtr<TypeDefinition>();
}

uint64_t TypeDatabase::getGeneration() noexcept { return record().generation.load(std::memory_order_acquire); }

// Every store into a slot happens under the read lock, where the generation
// cannot change, so the stores of one generation all write the same pair;
// the definition goes first, the generation last. A reader that sees the
// slot's generation equal to the database's one read afterwards therefore
// holds that generation's definition: a definition of a later generation
// would have made it read a later database generation.
TypeDefinition* Detail::cachedNativeTypeDefinition(NativeTypeSlot& slot, TypeIndex type) noexcept {
    Record& r = record();
    const uint64_t seen = slot.generation.load(std::memory_order_acquire);
    TypeDefinition* definition = slot.definition.load(std::memory_order_acquire);
    // A slot filled at generation 7 is served without a lock while the database is at 7; one more
    // registration makes it 8 and sends the call to the locked lookup below. The plain pointer
    // returned holds no reference, so it is good only while something else keeps the definition.
    if (seen == r.generation.load(std::memory_order_acquire)) {
        return definition;
    }
    ReaderWriterLock::ReadGuard read(r.lock);
    const uint64_t current = r.generation.load(std::memory_order_acquire);
    const auto found = r.nativeTypes.find(type);
    // A missing type is stored as null, so repeated requests for it also avoid the lock until the
    // generation changes.
    definition = found != r.nativeTypes.end() ? found->second.get() : nullptr;
    slot.definition.store(definition, std::memory_order_release);
    slot.generation.store(current, std::memory_order_release);
    return definition;
}

SharedPtr<ObjectDefinition> TypeDatabase::lookupNativeObjectDefinition(TypeIndex type) {
    SharedPtr<TypeDefinition> definition = lookupNativeTypeDefinition(type);
    if (!definition || definition->getKind() != TypeKind::Object) {
        return SharedPtr<ObjectDefinition>();
    }
    return staticPointerCast<ObjectDefinition>(definition);
}

// Walks all definitions, as there is no index by name; its cost grows with the number of types,
// unlike a lookup by TypeIndex.
SharedPtr<TypeDefinition> TypeDatabase::lookupTypeDefinition(const String& name) {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    for (const auto& [type, definition] : r.nativeTypes) {
        if (definition->getName() == name) {
            return definition;
        }
    }
    for (const SharedPtr<TypeDefinition>& definition : r.foreignTypes) {
        if (definition->getName() == name) {
            return definition;
        }
    }
    return SharedPtr<TypeDefinition>();
}

// Name and version must both match; a definition of the right name but another version gives an
// empty pointer. The kind is tested first because the cast to ObjectDefinition depends on it.
SharedPtr<ObjectDefinition> TypeDatabase::lookupObjectDefinition(const String& name, int32_t version) {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    auto matches = [&](const SharedPtr<TypeDefinition>& definition) {
        return definition->getKind() == TypeKind::Object && definition->getName() == name &&
               static_cast<const ObjectDefinition&>(*definition).getVersion() == version;
    };
    for (const auto& [type, definition] : r.nativeTypes) {
        if (matches(definition)) {
            return staticPointerCast<ObjectDefinition>(definition);
        }
    }
    for (const SharedPtr<TypeDefinition>& definition : r.foreignTypes) {
        if (matches(definition)) {
            return staticPointerCast<ObjectDefinition>(definition);
        }
    }
    return SharedPtr<ObjectDefinition>();
}

// Compares pointers, not contents. With aliases several indexes may fit, and which one is returned
// depends on the hash map's order. Foreign definitions have no index and give NONE.
Optional<TypeIndex> TypeDatabase::lookupTypeIndexByDefinition(const SharedPtr<TypeDefinition>& definition) {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    for (const auto& [type, registered] : r.nativeTypes) {
        if (registered == definition) {
            return type;
        }
    }
    return NONE;
}

Optional<String> TypeDatabase::lookupCanonicalTypeName(const String& nativeName) {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    if (!r.present) {
        return NONE;
    }
    auto found = r.canonicalNames.find(nativeName);
    if (found == r.canonicalNames.end()) {
        return NONE;
    }
    return found->second;
}

// One element per binding, so a definition with an alias appears twice: 3 native bindings and 2
// foreign types give 5 elements. Size and contents are read under one lock and therefore agree.
Array<SharedPtr<TypeDefinition>> TypeDatabase::getTypeDefinitions() {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    Array<SharedPtr<TypeDefinition>> all(int32_t(r.nativeTypes.size() + r.foreignTypes.size()));
    int32_t i = 0;
    for (const auto& [type, definition] : r.nativeTypes) {
        all[i++] = definition;
    }
    for (const SharedPtr<TypeDefinition>& definition : r.foreignTypes) {
        all[i++] = definition;
    }
    return all;
}

// Lists modules that have callbacks, registered or not, with their bound types sorted by name. The
// mutex keeps the module data still while it is copied.
Stack<TypeDatabase::ModuleTypes> TypeDatabase::getModuleTypes() {
    ModuleRegistry& registry = moduleRegistry();
    Mutex::Guard guard(registry.mutex);
    Stack<ModuleTypes> result;
    for (const auto& [base, module] : registry.modules) {
        if (module.callbacks.empty()) {
            continue;
        }
        ModuleTypes& listed = result.emplace();
        listed.moduleBase = base;
        listed.registrationOrder = module.registrationOrder;
        listed.isRegistered = module.isRegistered;
        // A base address that no longer resolves to itself belongs to a module that was unloaded,
        // so its file path cannot be asked for. The name kept from registration is used then, or
        // else the address as text.
        if (getModuleBaseAddress(base) == base) {
            listed.moduleName =
                module.moduleName ? *module.moduleName : fileNameOf(getModuleFilePath(base).genericStr());
        } else if (module.moduleName) {
            listed.moduleName = String(*module.moduleName) << u" (unloaded)";
        } else {
            SimpleTextSerializer pointer;
            pointer.serializePtr(base);
            listed.moduleName = pointer.getResult() << u" (unloaded)";
        }
        // Objects are told by their kind, and value types by having a callback id of their own.
        // What remains, such as an alias bound inside another type's callback, goes to
        // `otherTypes`.
        for (const auto& [type, definition] : module.registeredTypes) {
            if (definition->getKind() == TypeKind::Object) {
                listed.objects.add({staticPointerCast<ObjectDefinition>(definition), type});
            } else if (module.callbackIds[0].find(type) != module.callbackIds[0].end()) {
                listed.types.add({definition, type});
            } else {
                listed.otherTypes.add({definition, type});
            }
        }
        sortEntries(listed.objects);
        sortEntries(listed.types);
        sortEntries(listed.otherTypes);
    }
    // Registered modules come first, in registration order; the others follow by name without
    // regard to case, as their order number is stale or still 0.
    std::sort(result.begin(), result.end(), [](const ModuleTypes& a, const ModuleTypes& b) {
        if (a.isRegistered != b.isRegistered) {
            return a.isRegistered;
        }
        if (a.isRegistered) {
            return a.registrationOrder < b.registrationOrder;
        }
        return StringView::compareCi(a.moduleName, b.moduleName) < 0;
    });
    return result;
}

namespace {

// Empties the record and marks it present or not; what it held is released
// after the lock.
void resetRecord(bool present) noexcept {
    // The three containers are declared before the guard, so they are destroyed after it: the lock
    // is already free when the old definitions go. Advancing the generation invalidates every
    // filled slot.
    Record& r = record();
    NativeTypes oldTypes;
    CanonicalNames oldNames;
    std::vector<SharedPtr<TypeDefinition>> oldForeign;
    ReaderWriterLock::WriteGuard write(r.lock);
    oldTypes.swap(r.nativeTypes);
    oldNames.swap(r.canonicalNames);
    oldForeign.swap(r.foreignTypes);
    r.present = present;
    r.generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

// Empties the tables as well as marking them present, so it has to run before any registration
// whose types are to be kept.
void TypeDatabase::create() { resetRecord(true); }

void TypeDatabase::destroy() noexcept { resetRecord(false); }

bool TypeDatabase::exists() noexcept {
    Record& r = record();
    ReaderWriterLock::ReadGuard read(r.lock);
    return r.present;
}

} // namespace Norix::DataObjects

// The "TypeDatabase" and "Register data types" start-up items. The latter
// runs from inside this library, so the caller's module is the library.
namespace Norix::DataObjects {
namespace {

void startTypeDatabase() { TypeDatabase::create(); }
void stopTypeDatabase() { TypeDatabase::destroy(); }
void registerLibraryTypes() { TypeDatabase::registerCallersTypes(); }
void unregisterLibraryTypes() { TypeDatabase::unregisterCallersTypes(); }

// The table has to be created before the library's own types are registered, as creating it would
// discard them; likewise they are meant to be unregistered before it is destroyed.
NORIX_STARTUP_PROVISION(TypeDatabase, &startTypeDatabase, &stopTypeDatabase);
NORIX_STARTUP_PROVISION(RegisterDataTypes, &registerLibraryTypes, &unregisterLibraryTypes);

} // namespace
} // namespace Norix::DataObjects
