// The type database: queued callbacks and their passes, failure and rollback,
// the register operations' rules, lookups and the listing of modules (the
// test executable is one module, a small library loaded with dlopen another).

#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/platform/SystemHelpers.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using Kind = TypeDatabase::RegistrationKind;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace {

// Each N makes a distinct empty type with its own TypeIndex, so tests can bind definitions without
// declaring named classes. Some numbers recur, such as 40 in the layout test and in the cached
// lookup test, so a binding left over from one test could disturb another.
template <int N>
struct Queued {};

// Both globals keep their values from one test to the next in the same process, so each test that
// uses one resets it first. Being globals, they can be changed by callbacks that capture nothing.
bool g_firstReady = false;
int g_runs = 0;

// Queues callbacks for the test's own module and removes them afterwards, so
// that tests do not see each other's callbacks.
// An object type of one property "p" of the given value type: registering
// an equivalent one again compares layouts.
SharedPtr<TypeDefinition> objectType(const char16_t* name, int32_t version, const char16_t* propertyType) {
    ObjectLayout layout;
    layout.beginLayout(nullptr);
    // The value type is looked up by name, so it has to be registered already when this helper
    // runs. The layout is filled between beginLayout and endLayout, then moved into the
    // definition.
    layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"p"),
                                                         TypeDatabase::lookupTypeDefinition(String(propertyType))));
    layout.endLayout();
    return makeSharedPtr<ObjectDefinition>(String(name), version, std::move(layout));
}

// Tests queue callbacks through queue(), which notes each id, and TearDown removes them whether or
// not the test passed. What a callback registers is a separate matter: the tests pair
// registerCallersTypes with unregisterCallersTypes for that.
class DatabaseTest : public NorixTest::TypesTest {
protected:
    template <class T>
    uint32_t queue(Kind kind, Function<bool()> callback) {
        // The type index goes in beside the callback because kind and type together identify the
        // entry; queuing the same pair again yields the same id.
        const uint32_t id = TypeDatabase::addRegistrationCallback(kind, std::move(callback), TypeIndex::of<T>());
        m_ids.push_back(id);
        return id;
    }
    void TearDown() override {
        // An id can be listed more than once, since a type queued again returns its old id. The
        // first test leaves one id here three times, so removing an entry that is already gone has
        // to be harmless.
        for (uint32_t id : m_ids) {
            TypeDatabase::removeRegistrationCallback(id);
        }
        TypesTest::TearDown();
    }
    // Every call builds a new definition over int32_t. Calling it twice with one name gives two
    // separate but equivalent definitions, which the conflict tests depend on.
    static SharedPtr<TypeDefinition> standIn(const char16_t* name) { return NorixTest::makeValueType<int32_t>(name); }
    template <class T>
    static Function<bool()> registering(const char16_t* name) {
        // The lambda keeps the bare pointer, not a copy of the text, so the name must outlive the
        // queued callback; callers pass string literals. The definition is made when the callback
        // runs, so every attempt registers a new one.
        return [name] { return TypeDatabase::registerNativeType(standIn(name), TypeIndex::of<T>()); };
    }

private:
    std::vector<uint32_t> m_ids;
};

} // namespace

TEST_F(DatabaseTest, QueuingTheSameTypeKeepsItsIdAndTheFirstCallback) {
    g_runs = 0;
    // The callback reports success without registering anything; it just counts its run.
    const uint32_t id = queue<Queued<1>>(Kind::ValueType, [] { return ++g_runs > 0; });
    // This second callback returns false. Had it replaced the first one, the registration below
    // would make no progress and throw.
    EXPECT_EQ(queue<Queued<1>>(Kind::ValueType, [] { return false; }), id);
    // The same type under another kind is a separate entry with its own id.
    EXPECT_NE(queue<Queued<1>>(Kind::DeclaredObject, [] { return true; }), id);
    TypeDatabase::registerCallersTypes();
    EXPECT_EQ(g_runs, 1);
    // Brings the module's count back to 0. Without it the next registerCallersTypes would merely
    // nest and run no callback.
    TypeDatabase::unregisterCallersTypes();

    TypeDatabase::removeRegistrationCallback(id);
    // An id of 0 names no entry, and removing it must do nothing.
    TypeDatabase::removeRegistrationCallback(0);
    // After a removal the pair gets its old id back but takes the new callback. The total shows
    // which one ran: 1 + 10 = 11, where the old callback would have given 2.
    EXPECT_EQ(queue<Queued<1>>(Kind::ValueType, [] { return (g_runs += 10) > 0; }), id);
    TypeDatabase::registerCallersTypes();
    EXPECT_EQ(g_runs, 11);
    TypeDatabase::unregisterCallersTypes();
}

TEST_F(DatabaseTest, ACallbackWaitingForALaterOneSucceedsInTheNextPass) {
    g_firstReady = false;
    std::vector<int> order;
    // While the flag is false, the && stops before registerNativeType, so a failed run leaves
    // nothing behind. The vector is captured by reference, which holds because the callbacks run
    // only within this test's body.
    queue<Queued<2>>(Kind::ValueType, [&] {
        order.push_back(2);
        return g_firstReady && TypeDatabase::registerNativeType(standIn(u"waits"), TypeIndex::of<Queued<2>>());
    });
    queue<Queued<3>>(Kind::ValueType, [&] {
        order.push_back(3);
        g_firstReady = true;
        return TypeDatabase::registerNativeType(standIn(u"ready"), TypeIndex::of<Queued<3>>());
    });
    TypeDatabase::registerCallersTypes();
    // The first pass runs 2, which fails, then 3, which succeeds. That progress earns a second
    // pass, which runs only what is still open: 2. Running finished callbacks again would give 2,
    // 3, 2, 3.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 2}));
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<2>>()));
    // Nested registrations: one unregistration keeps the types, the second removes them.
    TypeDatabase::registerCallersTypes();
    // Still three entries: the nested registration raised the count without running a callback.
    EXPECT_EQ(order.size(), 3u);
    TypeDatabase::unregisterCallersTypes();
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<2>>()));
    TypeDatabase::unregisterCallersTypes();
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<2>>()));
    // An unmatched unregistration does not take the count below zero.
    TypeDatabase::unregisterCallersTypes();
    // If the count had dropped to -1, this call would merely bring it to 0 and the types would
    // stay missing. The flag is still true, so the first callback now succeeds at once.
    TypeDatabase::registerCallersTypes();
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<3>>()));
    TypeDatabase::unregisterCallersTypes();
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<3>>()));
}

TEST_F(DatabaseTest, ARegistrationWithoutProgressFailsAndRollsBack) {
    g_runs = 0;
    // Queued first and able to succeed, this callback supplies the progress of the first pass and
    // is the registration that has to be undone afterwards.
    queue<Queued<4>>(Kind::ValueType, registering<Queued<4>>(u"registered_then_undone"));
    queue<Queued<5>>(Kind::ValueType, [] {
        ++g_runs;
        return false;
    });
    // An exception counts as a failure of this one callback, and its text is carried into the
    // final message. The return type is spelled out because a body without a return statement
    // would otherwise be deduced as void.
    queue<Queued<6>>(Kind::ValueType, []() -> bool { throw Exception(u"Needs something."); });
    const std::string message = messageOf([] { TypeDatabase::registerCallersTypes(); });
    const std::string prefix = "The registration of types from module \"norix_typedatabase_test\" has failed!\n";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_NE(message.find("Queued<6>: Needs something."), std::string::npos) << message;
    // The message ends with the last failure's own text, with no line break after it.
    EXPECT_EQ(message.back(), '.');
    // Pass one registers Queued<4>, so a second pass follows; that one gets nowhere and ends the
    // attempt. The failing callback therefore ran twice.
    EXPECT_EQ(g_runs, 2);
    EXPECT_FALSE(TypeDatabase::lookupTypeDefinition(String(u"registered_then_undone")));
    // The count stayed 0: the next attempt runs every callback again.
    EXPECT_FALSE(messageOf([] { TypeDatabase::registerCallersTypes(); }).empty());
    // Two more runs also confirm the rollback. Had Queued<4> stayed registered, its callback would
    // have been skipped, the first pass would have made no progress, and the total would be 3.
    EXPECT_EQ(g_runs, 4);
}

TEST_F(DatabaseTest, CallbacksOfTypesRegisteredBeforehandAreNotRun) {
    g_runs = 0;
    // Registered directly, outside any callback, so the type belongs to no module's registration.
    ASSERT_TRUE(TypeDatabase::registerNativeType(standIn(u"earlier"), TypeIndex::of<Queued<7>>()));
    queue<Queued<7>>(Kind::ValueType, [] { return ++g_runs > 0; });
    TypeDatabase::registerCallersTypes();
    EXPECT_EQ(g_runs, 0);
    TypeDatabase::unregisterCallersTypes();
    // Not this module's: it stays.
    EXPECT_TRUE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<7>>()));
}

TEST_F(DatabaseTest, RegisterOperationsRefuseConflictsAndAcceptEquivalents) {
    const TypeIndex a = TypeIndex::of<Queued<10>>();
    const SharedPtr<TypeDefinition> first = standIn(u"equivalent");
    ASSERT_TRUE(TypeDatabase::registerNativeType(first, a));
    EXPECT_TRUE(TypeDatabase::registerNativeType(standIn(u"equivalent"), a));
    // The equivalent definition was accepted but did not replace the first; existing pointers to
    // the bound definition stay current.
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(a), first);
    // A matching name and index are not enough to be equivalent: the next definition carries this
    // 7 and is refused.
    const int32_t seven = 7;
    EXPECT_FALSE(TypeDatabase::registerNativeType(
        makeSharedPtr<TrivialTypeDefinition>(String(u"equivalent"), 4, 4,
                                             makeAutoPtr<Norix::DataObjects::TypeOperators<int32_t>>(), &seven),
        a));
    EXPECT_FALSE(TypeDatabase::registerNativeType(NorixTest::makeValueType<String>(u"equivalent"), a));
    EXPECT_FALSE(TypeDatabase::registerNativeType(standIn(u"other_name"), a));

    // A foreign type has a name but no TypeIndex. Unlike a native type, it is refused on a repeat
    // even when the definition is equivalent, and its name is then closed to native types too.
    ASSERT_TRUE(TypeDatabase::registerForeignType(standIn(u"foreign")));
    EXPECT_FALSE(TypeDatabase::registerForeignType(standIn(u"foreign")));
    EXPECT_FALSE(TypeDatabase::registerNativeType(standIn(u"foreign"), TypeIndex::of<Queued<11>>()));

    // The first argument is the type that must already have a definition, the second the index to
    // be added. Queued<12> has none, so there is nothing to share.
    EXPECT_FALSE(TypeDatabase::registerNativeTypeAlias(TypeIndex::of<Queued<12>>(), TypeIndex::of<Queued<13>>()));
    const int32_t before = TypeDatabase::getTypeDefinitions().size();
    ASSERT_TRUE(TypeDatabase::registerNativeTypeAlias(a, TypeIndex::of<Queued<13>>()));
    // Repeating an alias is refused, in contrast to repeating an equivalent native registration.
    EXPECT_FALSE(TypeDatabase::registerNativeTypeAlias(a, TypeIndex::of<Queued<13>>()));
    EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<13>>()), first);
    // The alias counts as an entry of its own although it shares the definition; the refused
    // repeat added nothing.
    EXPECT_EQ(TypeDatabase::getTypeDefinitions().size(), before + 1);

    EXPECT_TRUE(TypeDatabase::registerCanonicalTypeName(a, String(u"Pellam.Ten")));
    EXPECT_TRUE(TypeDatabase::registerCanonicalTypeName(a, String(u"Pellam.Ten")));
    // A canonical name may be given again unchanged, but once set it cannot be switched to
    // another.
    EXPECT_FALSE(TypeDatabase::registerCanonicalTypeName(a, String(u"Pellam.Other")));
    EXPECT_FALSE(TypeDatabase::registerCanonicalTypeName(TypeIndex::of<Queued<14>>(), String()));
    // Canonical names are looked up by the native spelling of the type, so the key is derived from
    // the index first.
    const String native = DataObjects::Detail::getTypeNameFromTypeIndex(a, DataObjects::Detail::TypeNameFormat::Native);
    EXPECT_EQ(utf8(*TypeDatabase::lookupCanonicalTypeName(native)), "Pellam.Ten");

    EXPECT_EQ(TypeDatabase::lookupTypeDefinition(String(u"foreign"))->getName(), String(u"foreign"));
    EXPECT_TRUE(TypeDatabase::lookupTypeIndexByDefinition(first).hasValue());
    // The object lookups return nothing for a type that exists but is a plain value type.
    EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(a));
    EXPECT_FALSE(TypeDatabase::lookupObjectDefinition(String(u"equivalent"), 1));
}

TEST_F(DatabaseTest, ObjectTypesAreComparedByLayoutAndFoundByVersion) {
    const TypeIndex object = TypeIndex::of<Queued<40>>();
    const SharedPtr<TypeDefinition> first = objectType(u"Pellam.Object", 2, u"int32");
    ASSERT_TRUE(TypeDatabase::registerNativeType(first, object));
    EXPECT_TRUE(TypeDatabase::registerNativeType(objectType(u"Pellam.Object", 2, u"int32"), object));
    // Name, version and index all match; the property's type, flt32 in place of int32, makes the
    // layouts differ.
    EXPECT_FALSE(TypeDatabase::registerNativeType(objectType(u"Pellam.Object", 2, u"flt32"), object));
    EXPECT_EQ(TypeDatabase::lookupNativeObjectDefinition(object), first);
    EXPECT_EQ(TypeDatabase::lookupObjectDefinition(String(u"Pellam.Object"), 2), first);
    // The version is part of the key: asking for 3 does not fall back to the registered 2.
    EXPECT_FALSE(TypeDatabase::lookupObjectDefinition(String(u"Pellam.Object"), 3));
}

TEST_F(DatabaseTest, ConcurrentRegistrationsOfOneNameBindOnlyOne) {
    constexpr int kThreads = 8;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    // The index arrives as a std::integral_constant, so its value can be read from the parameter's
    // type at compile time and used as a template argument. The threads get Queued<100> to
    // Queued<107>.
    auto run = [&](auto index) {
        using T = Queued<100 + decltype(index)::value>;
        if (TypeDatabase::registerNativeType(standIn(u"contested"), TypeIndex::of<T>())) {
            ++accepted;
        }
    };
    // The fold expression starts one thread for each index in the pack.
    [&]<size_t... I>(std::index_sequence<I...>) {
        (threads.emplace_back(run, std::integral_constant<int, int(I)>()), ...);
    }(std::make_index_sequence<kThreads>());
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The eight indices differ but the name is the same, so the name check and the insertion must
    // act as one step; otherwise two threads could both find the name free.
    EXPECT_EQ(accepted.load(), 1);
}

TEST_F(DatabaseTest, ModulesAreListedWithTheirTypes) {
    // Queued with b before a, so the sorted listing checked below cannot come from queue order.
    queue<Queued<20>>(Kind::ValueType, registering<Queued<20>>(u"b_listed"));
    queue<Queued<21>>(Kind::ValueType, registering<Queued<21>>(u"a_listed"));
    // One callback binds two indices, but just Queued<22> was queued with it. The alias Queued<23>
    // therefore shows up under otherTypes.
    queue<Queued<22>>(Kind::ValueType, [] {
        return TypeDatabase::registerNativeType(standIn(u"Upper_listed"), TypeIndex::of<Queued<22>>()) &&
               TypeDatabase::registerNativeTypeAlias(TypeIndex::of<Queued<22>>(), TypeIndex::of<Queued<23>>());
    });
    // RTLD_NOW resolves the library's symbols at load, so a missing one fails here and not in a
    // later call. RTLD_LOCAL keeps its symbols out of the global scope, hence dlsym on the handle.
    void* second = dlopen(NORIX_SECOND_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << dlerror();
    auto secondRegister = reinterpret_cast<void (*)()>(dlsym(second, "secondModuleRegister"));
    auto secondUnregister = reinterpret_cast<void (*)()>(dlsym(second, "secondModuleUnregister"));
    ASSERT_TRUE(secondRegister && secondUnregister);
    // The library registers before the test executable, which gives it the lower registrationOrder
    // checked below.
    secondRegister();
    TypeDatabase::registerCallersTypes();

    Stack<TypeDatabase::ModuleTypes> modules = TypeDatabase::getModuleTypes();
    // Both pointers point into the modules container and are valid until it is assigned again.
    const TypeDatabase::ModuleTypes* mine = nullptr;
    const TypeDatabase::ModuleTypes* theirs = nullptr;
    for (const auto& module : modules) {
        if (module.moduleName == String(u"norix_typedatabase_test")) {
            mine = &module;
        } else if (module.moduleName.view().startsWith(u"libnorix_types_second_module")) {
            theirs = &module;
        }
    }
    ASSERT_TRUE(mine && theirs);
    EXPECT_TRUE(mine->isRegistered && theirs->isRegistered);
    EXPECT_LT(theirs->registrationOrder, mine->registrationOrder);
    EXPECT_LT(theirs, mine); // registered modules in registration order
    std::vector<std::string> names;
    for (const auto& entry : mine->types) {
        names.push_back(utf8(entry.definition->getName()));
    }
    // The order ignores case: by character code, "Upper_listed" would come first, since 'U' is
    // 0x55 and 'a' is 0x61.
    EXPECT_EQ(names, (std::vector<std::string>{"a_listed", "b_listed", "Upper_listed"}));
    ASSERT_EQ(mine->otherTypes.size(), 1); // the alias, queued by no callback
    // The alias entry shows the name of the definition it shares.
    EXPECT_EQ(utf8(mine->otherTypes[0].definition->getName()), "Upper_listed");
    ASSERT_EQ(theirs->types.size(), 1);
    EXPECT_EQ(theirs->types[0].definition->getKind(), TypeKind::Enumeration);

    // This has to come before dlclose, since the function lives in the library being unloaded.
    secondUnregister();
    // Saved now because the assignment to modules below invalidates theirs.
    const void* secondBase = theirs->moduleBase;
    dlclose(second);
    modules = TypeDatabase::getModuleTypes();
    // Modules that are not registered are listed after the registered ones. The executable is
    // still registered, so the container is not empty.
    const TypeDatabase::ModuleTypes& last = modules[modules.size() - 1];
    EXPECT_FALSE(last.isRegistered);
    EXPECT_EQ(last.moduleBase, secondBase);
    // dlclose may leave a library mapped, and then its address still resolves to a module. The
    // name made from the address is expected only once the base no longer resolves.
    if (getModuleBaseAddress(secondBase) != secondBase) {
        EXPECT_TRUE(last.moduleName.view().startsWith(u"0x")) << utf8(last.moduleName);
        EXPECT_TRUE(last.moduleName.view().endsWith(u" (unloaded)")) << utf8(last.moduleName);
    }
    TypeDatabase::unregisterCallersTypes();
}

TEST_F(DatabaseTest, AddressesOutsideAnyModuleAreRefused) {
    // A local variable's address is valid memory but lies in no loaded module's image, so both
    // calls fail while looking up the module.
    int onTheStack = 0;
    EXPECT_EQ(messageOf([&] { TypeDatabase::registerModuleTypes(&onTheStack); }),
              "The given address does not belong to any loaded module.");
    EXPECT_EQ(messageOf([&] { TypeDatabase::unregisterModuleTypes(&onTheStack); }),
              "The given address does not belong to any loaded module.");
}

TEST(DatabaseRecord, ShutDownDestroysTheRecordAndStartUpMakesAnEmptyOne) {
    // These tests do not use the fixture, so they start and shut down the library themselves.
    Lib::startup();
    EXPECT_TRUE(TypeDatabase::exists());
    ASSERT_TRUE(TypeDatabase::registerNativeType(NorixTest::makeValueType<int32_t>(u"transient"),
                                                 TypeIndex::of<Queued<30>>()));
    Lib::shutdown();
    EXPECT_FALSE(TypeDatabase::exists());
    // With no record in existence, a lookup answers with an empty result instead of failing.
    EXPECT_FALSE(TypeDatabase::lookupCanonicalTypeName(String(u"int")).hasValue());
    Lib::startup();
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<30>>()));
    Lib::shutdown();
}

// The cached lookup follows every change of the native types: a type
// registered after a miss, a removal, and a shut-down and start-up that bind
// the type to a new definition.
TEST(DatabaseRecord, TheCachedLookupSeesEveryChange) {
    using Cached = Queued<40>;
    Lib::startup();
    // Asking before the type is registered puts a miss in the cache, which the registration below
    // has to make stale.
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<Cached>(), nullptr);
    const uint64_t before = TypeDatabase::getGeneration();
    const SharedPtr<TypeDefinition> first = NorixTest::makeValueType<int32_t>(u"cached_first");
    ASSERT_TRUE(TypeDatabase::registerNativeType(first, TypeIndex::of<Cached>()));
    // The generation must move with each change of the native types, because it is how a cached
    // answer is recognised as outdated.
    EXPECT_NE(TypeDatabase::getGeneration(), before);
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<Cached>(), first.get());
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<Cached>(), first.get()) << "answered from the cache";
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<int32_t>(),
              TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<int32_t>()).get());
    Lib::shutdown();
    // Shutting down must outdate cached hits as well, or this would return a definition of the
    // destroyed record.
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<Cached>(), nullptr);
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<int32_t>(), nullptr);

    Lib::startup();
    // The test still holds first, so the new definition cannot get the same address, and a stale
    // cached pointer cannot pass for the right one.
    const SharedPtr<TypeDefinition> second = NorixTest::makeValueType<int32_t>(u"cached_second");
    ASSERT_TRUE(TypeDatabase::registerNativeType(second, TypeIndex::of<Cached>()));
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<Cached>(), second.get());
    EXPECT_EQ(TypeDatabase::nativeTypeDefinitionOf<int32_t>(),
              TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<int32_t>()).get());
    Lib::shutdown();
}

// Readers of the cache while another thread registers and the database is
// rolled back never see a definition the database does not hold at that
// generation: each answer equals the locked lookup made right after it
// whenever the generation did not move in between.
TEST(DatabaseRecord, TheCachedLookupAgreesWithTheLockedOneUnderChanges) {
    Lib::startup();
    std::atomic<bool> stop{false};
    std::atomic<int> disagreements{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // The generation is read before both lookups and again after them. If the two
                // readings are equal, nothing changed in between and the answers must match;
                // otherwise the sample is dropped.
                const uint64_t generation = TypeDatabase::getGeneration();
                TypeDefinition* cached = TypeDatabase::nativeTypeDefinitionOf<Queued<41>>();
                // The shared pointer is a temporary, so the raw pointer may outlive the
                // definition's registration. It is only compared, not dereferenced.
                TypeDefinition* locked = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Queued<41>>()).get();
                if (generation == TypeDatabase::getGeneration() && cached != locked) ++disagreements;
            }
        });
    }
    std::vector<SharedPtr<TypeDefinition>> kept; // no address is reused while the readers run
    for (int round = 0; round < 200; ++round) {
        kept.push_back(NorixTest::makeValueType<int32_t>(u"cached_churn"));
        // Each round replaces the whole record while the readers run, so they meet a missing
        // record, an empty one and one with the type bound to a new definition.
        TypeDatabase::destroy();
        TypeDatabase::create();
        ASSERT_TRUE(TypeDatabase::registerNativeType(kept.back(), TypeIndex::of<Queued<41>>()));
    }
    // The readers loop until they see this flag, so it has to be set before the joins.
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(disagreements.load(), 0);
    Lib::shutdown();
}

// A library takes its entity classes with it when it is unloaded: the name
// then reads as unknown. A registration kept past the unload holds a creator
// in unmapped code, and creating an entity by that name ends the process.
namespace {

using RegisterEntityClass = void (*)(bool keepAfterUnload);

// Returns the open handle, which the caller must close, or null when loading failed. The handle is
// returned even if the registering function was not found; the callers then notice through the
// missing class.
void* loadSecondModuleWithItsEntityClass(bool keepAfterUnload) {
    void* second = dlopen(NORIX_SECOND_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (second != nullptr) {
        auto registerClass = reinterpret_cast<RegisterEntityClass>(dlsym(second, "secondModuleRegisterEntityClass"));
        if (registerClass != nullptr) {
            registerClass(keepAfterUnload);
        }
    }
    return second;
}

const char16_t kModuleEntityClass[] = u"NorixTest.SecondModuleEntity";

} // namespace

TEST(ModuleEntityClasses, UnloadingALibraryRemovesItsEntityClasses) {
    void* second = loadSecondModuleWithItsEntityClass(false);
    ASSERT_NE(second, nullptr) << dlerror();
    // Shows that the class works while the library is loaded. The entity is not kept in a
    // variable, as its code goes away with the dlclose below.
    EXPECT_TRUE(EntityDatabase::makeEntityByClassName(kModuleEntityClass));
    ASSERT_EQ(dlclose(second), 0);
    // A successful dlclose does not prove that the library is gone. With RTLD_NOLOAD, dlopen loads
    // nothing and returns null unless the library is still resident.
    ASSERT_EQ(dlopen(NORIX_SECOND_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr); // unmapped
    EXPECT_FALSE(EntityDatabase::getEntityClassInfo(kModuleEntityClass));
    EXPECT_EQ(messageOf([] { EntityDatabase::makeEntityByClassName(kModuleEntityClass); }),
              "Unable to create entity instance -- unknown class \"NorixTest.SecondModuleEntity\".");
}

TEST(ModuleEntityClassesDeathTest, AClassKeptPastItsLibraryCallsUnmappedCode) {
    // The threadsafe style runs the test binary anew for the child process, so the statement does
    // not start from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* second = loadSecondModuleWithItsEntityClass(true);
            if (second == nullptr || dlclose(second) != 0) {
                // Exit code 0 does not count as a death, so a failed setup makes the test fail
                // instead of passing for the wrong reason.
                std::exit(0); // not the death looked for
            }
            try {
                // The name is still known, so the call goes through the kept creator into unmapped
                // memory and should end the child. Returning or throwing leads to the exit with 0
                // below, which fails the test.
                EntityDatabase::makeEntityByClassName(kModuleEntityClass);
            } catch (...) {
                // refused by name: no call into the unloaded library
            }
            std::exit(0);
        },
        "");
}
