// Declared structures: registration (layouts, re-registration, changed
// layouts, bases, unknown types, list types, options handlers), binding of
// ordinary constructions (base first, nested objects, objects without
// properties) and the property and object operations.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/io/SimpleTextSerialization.h"

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;
namespace Decl = Norix::DataObjects::Detail;

namespace {

// Declares small structures whose members describe themselves while they are constructed, and
// checks both uses of that. Registration turns a structure into an object definition in the type
// database; an ordinary construction later binds each member to its property there, after which
// values, observers and animation work through the members. Registration has to come first, and a
// base must be registered before what derives from it. The fixture registers Outer, Base and
// Derived, while the tests without a fixture start and shut down the library themselves. A few
// globals change how some structures are constructed, so the tests that use them put them back.
struct Empty : ObjectDeclaration<Empty> {};
struct Inner : ObjectDeclaration<Inner> {
    PropertyDeclaration<int32_t> a{"a", 1};
    // Has no declared default: the definition reports none, yet a fresh structure reads 0.
    PropertyDeclaration<int32_t> b{"b"};
};
struct Outer : ObjectDeclaration<Outer> {
    PropertyDeclaration<float> f{"f", 0.5f};
    // An object without properties ahead of others: the members after it must still bind to their
    // own properties.
    ObjectPropertyDeclaration<Empty> nothing{"nothing"};
    ObjectPropertyDeclaration<Inner> inner{"inner"};
    // Default 7, then the range from 0 to 10; setting 11 reads back as 10.
    PropertyDeclaration<int32_t> n{"n", 7, 0, 10};
};
struct Base : ObjectDeclaration<Base> {
    PropertyDeclaration<int32_t> x{"x", 2};
    ObjectPropertyDeclaration<Inner> pair{"pair"};
};
struct Derived : ObjectDeclaration<Derived, Base> {
    PropertyDeclaration<String> s{"s"};
};
struct Inverted : ObjectDeclaration<Inverted> {
    PropertyDeclaration<int32_t> count{"count", 4, 5, 3}; // minimum above maximum
};
struct Unregistered : ObjectDeclaration<Unregistered> {
    PropertyDeclaration<int32_t> z{"z"};
};

// Layout variants registered under one identity (the tag).
struct Tag {};
// Read each time a Renamed is constructed, so that structure has Original's layout while this is
// "first" and another layout once it changes.
const char* g_variableName = "first";
struct Original : ObjectDeclaration<Tag> {
    PropertyDeclaration<int32_t> first{"first"};
    PropertyDeclaration<float> second{"second"};
};
struct Renamed : ObjectDeclaration<Tag> {
    PropertyDeclaration<int32_t> first{g_variableName};
    PropertyDeclaration<float> second{"second"};
};
struct Retyped : ObjectDeclaration<Tag> {
    PropertyDeclaration<int32_t> first{"first"};
    PropertyDeclaration<double> second{"second"};
};
struct Reordered : ObjectDeclaration<Tag> {
    PropertyDeclaration<float> second{"second"};
    PropertyDeclaration<int32_t> first{"first"};
};
struct Moved : ObjectDeclaration<Tag> {
    // Shifts both declarations to other offsets while their names, types and order stay those of
    // Original.
    int64_t padding = 0;
    PropertyDeclaration<int32_t> first{"first"};
    PropertyDeclaration<float> second{"second"};
};
struct Added : ObjectDeclaration<Tag> {
    PropertyDeclaration<int32_t> first{"first"};
    PropertyDeclaration<float> second{"second"};
    PropertyDeclaration<float> third{"third"};
};
struct Removed : ObjectDeclaration<Tag> {
    PropertyDeclaration<int32_t> first{"first"};
};

// A property type the database does not know.
struct Stranger {
    int32_t value;
};
struct WithStranger : ObjectDeclaration<WithStranger> {
    PropertyDeclaration<Stranger> odd{"odd"};
};

// A native list type that registers its list type on first use.
struct IntList {
    ListObject list;
};
struct WithList : ObjectDeclaration<WithList> {
    PropertyDeclaration<IntList> numbers{"numbers"};
};

// A declaration whose options count how often they are applied.
int32_t g_setupRuns = 0;
struct CountingDeclaration : PropertyDeclarationBase {
    explicit CountingDeclaration(const char* name) {
        const PropertyDeclarationArgs args{name, [](const PropertyDeclarationArgs&, PropertyDefinition&) { ++g_setupRuns; }};
        // Calls the construction function directly with an options callback, so each run of the
        // callback can be counted.
        Decl::constructProperty(this, TypeIndex::of<int32_t>(), nullptr, args);
    }
};
struct Counted : ObjectDeclaration<Counted> {
    CountingDeclaration c{"c"};
};

// Options after the name, the default or the range.
struct Aliased : ObjectDeclaration<Aliased> {
    PropertyDeclaration<float> intensity{"intensity", 1.0f, Norix::Alias{"power"}};
    PropertyDeclaration<int32_t> count{"count", 3, 0, 10, Norix::Alias{"number"}, Norix::Alias{"amount"}};
    PropertyDeclaration<String> label{"label", Norix::Alias{"title"}};
    PropertyDeclaration<int32_t> plain{"plain", 4};
};

struct Named : ObjectDeclaration<Named> {
    PropertyDeclaration<int32_t> v{"v"};
};

// Queued while the test program loads, registered with its module's types.
struct Queued : ObjectDeclaration<Queued, Base> {
    PropertyDeclaration<double> q{"q", 1.5};
};
// Objects in one file are constructed in order of definition, so the derived structure is queued
// ahead of its base and registration has to cope with that.
const ObjectRegistration<Queued> g_queued;
const ObjectRegistration<Base> g_queuedBase;

} // namespace

template <>
struct Norix::DataObjects::DeclaredTypeRegistration<IntList> {
    // Called when a property of type IntList is registered and the database does not know the type
    // yet. Stranger has no such specialization, which is why its property is refused.
    static bool registerType() {
        return Decl::registerList(TypeDatabase::lookupTypeDefinition(String(u"int32")), TypeIndex::of<IntList>());
    }
    static constexpr TypeRegistrationFunction function = &registerType;
};

namespace {

class DeclarationsTest : public NorixTest::TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        // Inner and Empty need no call of their own, as they register with the properties that
        // hold them. Base has to come before Derived, whose registration would otherwise return
        // false.
        ASSERT_TRUE(Decl::registerObjectType<Outer>());
        ASSERT_TRUE(Decl::registerObjectType<Base>());
        ASSERT_TRUE(Decl::registerObjectType<Derived>());
    }
    static std::vector<std::string> names(ArrayView<const SharedPtr<PropertyDefinition>> properties) {
        std::vector<std::string> result;
        for (const SharedPtr<PropertyDefinition>& property : properties) {
            result.push_back(utf8(property->getName()));
        }
        return result;
    }
    static std::string pathOf(const PropertyDeclarationBase& property) {
        return utf8(PropertyPath::toString(property.getPath()));
    }
};

TEST_F(DeclarationsTest, RegistrationCollectsPropertiesOffsetsAndOptions) {
    const SharedPtr<ObjectDefinition> outer = Outer::getDefinition();
    ASSERT_TRUE(outer);
    EXPECT_EQ(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Outer>()), outer);
    EXPECT_EQ(names(outer->getLayout().getAllProperties()), (std::vector<std::string>{"f", "nothing", "inner", "n"}));
    EXPECT_TRUE(Inner::getDefinition()) << "a nested structure registers with its property";
    EXPECT_EQ(outer->getLayout().getAllProperties()[2]->getType(), Inner::getDefinition());
    const Outer* probe = nullptr;
    // Captures probe by reference, so it sees the address assigned further down and not the null
    // it starts with.
    const auto offset = [&](const PropertyDeclarationBase& member) {
        return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(probe);
    };
    // Storage with the size and alignment of an Outer; only member addresses are computed from it
    // and no Outer is constructed.
    alignas(Outer) char room[sizeof(Outer)];
    probe = reinterpret_cast<const Outer*>(room);
    EXPECT_EQ(outer->getLayout().getAllProperties()[0]->getDeclarationOffset(), offset(probe->f));
    EXPECT_EQ(outer->getLayout().getAllProperties()[3]->getDeclarationOffset(), offset(probe->n));
    EXPECT_TRUE(outer->getLayout().getAllProperties()[3]->getMinimumValue());
    EXPECT_FALSE(Inner::getDefinition()->getLayout().getAllProperties()[1]->hasExplicitDefault());

    EXPECT_TRUE(Decl::registerObjectType<Outer>()) << "the same layout again";
    // Registering the same layout again succeeds and keeps the first definition instead of
    // replacing it.
    EXPECT_EQ(Outer::getDefinition(), outer);
}

TEST_F(DeclarationsTest, SetupRunsOncePerRegistrationAndNeverOnConstruction) {
    g_setupRuns = 0;
    ASSERT_TRUE(Decl::registerObjectType<Counted>());
    EXPECT_EQ(g_setupRuns, 1);
    ASSERT_TRUE(Decl::registerObjectType<Counted>());
    // A repeated registration applies the options again, even though the definition is already
    // there; the ordinary construction below leaves the count at 2.
    EXPECT_EQ(g_setupRuns, 2);
    Counted counted;
    EXPECT_EQ(g_setupRuns, 2);
    EXPECT_EQ(counted.c.getDefinition(), Counted::getDefinition()->getLayout().getAllProperties()[0].get());
}

TEST_F(DeclarationsTest, AliasOptionsEnterThePropertysUserData) {
    ASSERT_TRUE(Decl::registerObjectType<Aliased>());
    const ArrayView<const SharedPtr<PropertyDefinition>> properties =
        Aliased::getDefinition()->getLayout().getAllProperties();
    ASSERT_EQ(properties.size(), 4);
    const auto aliases = [&](int32_t index) {
        std::vector<std::string> result;
        // A property without aliases gives a null set, which ends up here as an empty list.
        if (const FlatSet<String>* set = Norix::Alias::getAliases(properties[index]->getUserData())) {
            for (const String& name : *set) result.push_back(utf8(name));
        }
        return result;
    };
    EXPECT_EQ(aliases(0), (std::vector<std::string>{"power"}));
    // Declared as number, then amount: the set does not keep the order of declaration.
    EXPECT_EQ(aliases(1), (std::vector<std::string>{"amount", "number"}));
    EXPECT_EQ(aliases(2), (std::vector<std::string>{"title"}));
    EXPECT_EQ(aliases(3), (std::vector<std::string>{}));
    EXPECT_FALSE(properties[2]->hasExplicitDefault()) << "an option alone sets no default";
    EXPECT_TRUE(properties[1]->getMinimumValue());

    Aliased aliased;
    EXPECT_EQ(aliased.intensity.get(), 1.0f);
    EXPECT_EQ(aliased.count.get(), 3);
    EXPECT_EQ(aliased.plain.get(), 4);
}

// Registering another layout under a registered identity throws and leaves
// the registered definition as it was.
struct LayoutCase {
    const char* name;
    // Each case registers a different structure, but they all declare the identity Tag, so each
    // one collides with Original.
    bool (*registerVariant)();
};
class ChangedLayoutTest : public NorixTest::TypesTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChangedLayoutTest, Throws) {
    ASSERT_TRUE(Decl::registerObjectType<Original>());
    const SharedPtr<ObjectDefinition> registered = Original::getDefinition();
    // Taken before the attempt, because the message must carry the name of the definition already
    // registered.
    const std::string name = utf8(registered->getName());
    // Has to change before the variant is registered, as Renamed reads it during construction. The
    // other variants use fixed names and are not affected.
    g_variableName = "renamed";
    EXPECT_EQ(messageOf([this] { GetParam().registerVariant(); }),
              "Data object \"" + name + "\" is already registered but with different layout!");
    // With the name put back, Renamed matches Original again, which the last expectation needs; a
    // later case would otherwise start from the wrong name as well.
    g_variableName = "first";
    EXPECT_EQ(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Tag>()), registered);
    EXPECT_EQ(registered->getLayout().getAllProperties().size(), 2);
    EXPECT_TRUE(Decl::registerObjectType<Renamed>()) << "the same layout under the other structure";
}

// The last argument builds each test's name from the case name, so the names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Variants, ChangedLayoutTest,
                         ::testing::Values(LayoutCase{"Name", &Decl::registerObjectType<Renamed>},
                                           LayoutCase{"Type", &Decl::registerObjectType<Retyped>},
                                           LayoutCase{"Order", &Decl::registerObjectType<Reordered>},
                                           LayoutCase{"Offset", &Decl::registerObjectType<Moved>},
                                           LayoutCase{"Added", &Decl::registerObjectType<Added>},
                                           LayoutCase{"Removed", &Decl::registerObjectType<Removed>}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(DeclarationRegistration, ADerivedStructureWaitsForItsBase) {
    Lib::startup();
    // A missing base gives false and not an exception, and leaves no definition behind, so the
    // same call succeeds once Base is registered.
    EXPECT_FALSE(Decl::registerObjectType<Derived>());
    EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Derived>()));
    ASSERT_TRUE(Decl::registerObjectType<Base>());
    ASSERT_TRUE(Decl::registerObjectType<Derived>());
    const SharedPtr<ObjectDefinition> derived = Derived::getDefinition();
    EXPECT_EQ(derived->getLayout().getParentObject(), Base::getDefinition());
    ASSERT_EQ(derived->getLayout().getLocalProperties().size(), 1);
    EXPECT_EQ(utf8(derived->getLayout().getLocalProperties()[0]->getName()), "s");
    // The two properties of Base, x and pair, plus the local s.
    EXPECT_EQ(derived->getLayout().getAllProperties().size(), 3);
    Lib::shutdown();
}

TEST_F(DeclarationsTest, PropertyTypesMustBeRegisteredOrRegistrable) {
    // Unlike a missing base, an unknown property type throws, and the message names both the type
    // and the property.
    const std::string message = messageOf([] { Decl::registerObjectType<WithStranger>(); });
    EXPECT_EQ(message, "Unknown type \"" + utf8(TypeIndex::of<Stranger>().getName()) + "\" of property \"odd\".");
    // The second attempt fails like the first, so the failed registration did not leave the type
    // half registered.
    EXPECT_THROW(Decl::registerObjectType<WithStranger>(), DeclarationRegistrationHandler::UnknownTypeException);
    IDeclarationHandler& current = IDeclarationHandler::current();
    EXPECT_EQ(IDeclarationHandler::install(nullptr), &current) << "the thread's default handler is back";

    // Registering the structure also registers the list type, through the DeclaredTypeRegistration
    // specialization for IntList.
    ASSERT_TRUE(Decl::registerObjectType<WithList>());
    const SharedPtr<TypeDefinition> list = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<IntList>());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getKind(), TypeKind::List);
    EXPECT_EQ(WithList::getDefinition()->getLayout().getAllProperties()[0]->getType(), list);
}

TEST_F(DeclarationsTest, OptionsHandlersRenameAndAnnotateOnFirstRegistrationOnly) {
    int32_t calls = 0;
    ASSERT_TRUE(Decl::setObjectOptionsHandler(
        TypeIndex::of<Named>(), [&calls](Optional<Decl::ObjectRegistrationHook> hook, UserData* data) {
            ++calls;
            // The handler is called in two ways: with a hook, to change the name and version, and
            // without one, to fill the user data. Only the second branch touches data.
            if (hook) {
                hook->name = String(u"Named.Renamed");
                hook->version = 3;
            } else {
                data->setEntry<int32_t>(String(u"Test.Marker"), 42);
            }
        }));
    EXPECT_FALSE(Decl::setObjectOptionsHandler(TypeIndex::of<Named>(), [](Optional<Decl::ObjectRegistrationHook>, UserData*) {}))
        << "the first handler stays";
    ASSERT_TRUE(Decl::registerObjectType<Named>());
    ASSERT_TRUE(Decl::registerObjectType<Named>());
    // Two registrations, but only one call of each kind: the name and version below come from the
    // call with the hook, the marker from the one without.
    EXPECT_EQ(calls, 2);
    const SharedPtr<ObjectDefinition> named = Named::getDefinition();
    EXPECT_EQ(utf8(named->getName()), "Named.Renamed");
    EXPECT_EQ(named->getVersion(), 3);
    EXPECT_EQ(*named->getUserData().getEntry<int32_t>(u"Test.Marker"), 42);
    // The handler refers to the local calls, so it must be removed before the test returns.
    Decl::unsetObjectOptionsHandler(TypeIndex::of<Named>());
    EXPECT_FALSE(Decl::getObjectOptionsHandler(TypeIndex::of<Named>()));
}

TEST_F(DeclarationsTest, ConstructionBindsBaseMembersFirstAndNestedObjectsToTheirProperty) {
    Derived derived;
    const ArrayView<const SharedPtr<PropertyDefinition>> all = Derived::getDefinition()->getLayout().getAllProperties();
    // The list of all properties starts with those of the base, x and pair, and s follows at index
    // 2.
    EXPECT_EQ(derived.x.getDefinition(), all[0].get());
    EXPECT_EQ(derived.pair.getDefinition(), all[1].get());
    EXPECT_EQ(derived.s.getDefinition(), all[2].get());
    // A nested object knows the property that holds it, which is how the path of its member b
    // becomes "pair.b"; the outermost structure has no such parent and is a root.
    EXPECT_EQ(derived.pair->getParentProperty(), &derived.pair);
    EXPECT_TRUE(derived.isRoot());
    EXPECT_EQ(pathOf(derived.pair->b), "pair.b");

    Outer outer;
    EXPECT_EQ(pathOf(outer.f), "f");
    EXPECT_EQ(pathOf(outer.inner->a), "inner.a") << "an object without properties leaves no range behind";
    EXPECT_EQ(pathOf(outer.n), "n");
    EXPECT_EQ(outer.nothing->getParentProperty(), &outer.nothing);
    EXPECT_EQ(outer.getObject().getType(), Outer::getDefinition());
}

struct Survivor : ObjectDeclaration<Survivor> {
    PropertyDeclaration<int32_t> k{"k", 3};
};

TEST(DeclarationRegistration, AStructureKeptAcrossAShutDownRegistersWithTheNextDatabase) {
    Lib::startup();
    ASSERT_TRUE(Decl::registerObjectType<Survivor>());
    // An Optional lets the structure outlive the first shutdown and still be destroyed at a chosen
    // point before the second.
    Optional<Survivor> kept;
    kept.emplace(); // holds the first database's definition (and so the structure's cache) alive
    Lib::shutdown();
    Lib::startup();
    // The kept structure keeps its old definition alive, but the new database knows nothing of it.
    EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Survivor>()));
    // A definition still held from the earlier database must not count as registered; the call has
    // to enter the type into the current one.
    ASSERT_TRUE(Decl::registerObjectType<Survivor>());
    EXPECT_TRUE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Survivor>()));
    kept.reset();
    Lib::shutdown();
}

TEST_F(DeclarationsTest, AnUnregisteredStructureThrowsAndTheNextConstructionBindsCleanly) {
    EXPECT_EQ(messageOf([] { Unregistered unregistered; }),
              "Data object \"" + utf8(TypeIndex::of<Unregistered>().getName()) + "\" is not registered.");
    // The exception left a construction unfinished on this thread. A correct nested path and
    // default show that nothing of it leaks into the next binding.
    Outer outer;
    EXPECT_EQ(pathOf(outer.inner->b), "inner.b");
    EXPECT_EQ(outer.n.get(), 7);
}

TEST_F(DeclarationsTest, DeclarationsOutsideAnyStructureAreRefusedWithoutHarm) {
    // A descriptor whose construction declares no object part registers
    // nothing.
    const ObjectDefinition::DeclarationDescriptor bare{8, 8, [](void*) {}, [](void*) {}};
    EXPECT_FALSE(Decl::registerObject(bare));
    // A property declaration with no structure around it has no definition
    // to bind to; the thread's next construction binds as always.
    EXPECT_EQ(messageOf([] { PropertyDeclaration<int32_t> alone{"alone"}; }),
              "The property declaration is not part of a registered data object.");
    Outer outer;
    EXPECT_EQ(pathOf(outer.inner->b), "inner.b");
    EXPECT_EQ(outer.n.get(), 7);
}

// A nested structure whose construction fails between its declarations.
bool g_failNested = false;
struct Fragile {
    Fragile() {
        if (g_failNested) {
            throw Exception(u"fragile");
        }
    }
};
struct Brittle : ObjectDeclaration<Brittle> {
    PropertyDeclaration<int32_t> a{"a"};
    // Members are constructed in order of declaration, so the exception comes after a and before b
    // is reached.
    Fragile fragile;
    PropertyDeclaration<int32_t> b{"b"};
};
struct HoldsBrittle : ObjectDeclaration<HoldsBrittle> {
    PropertyDeclaration<int32_t> x{"x"};
    ObjectPropertyDeclaration<Brittle> brittle{"brittle"};
};

TEST_F(DeclarationsTest, AConstructionThatUnwindsLeavesTheThreadsHandlerIdle) {
    ASSERT_TRUE(Decl::registerObjectType<HoldsBrittle>());
    g_failNested = true;
    // Fails two levels deep: x of the outer structure is done, the nested one is only half
    // constructed, and both have to be unwound.
    EXPECT_EQ(messageOf([] { HoldsBrittle failing; }), "fragile");
    // Cleared again so that later constructions of Brittle do not throw.
    g_failNested = false;
    Outer outer;
    EXPECT_EQ(outer.getObject().getType(), Outer::getDefinition());
    EXPECT_EQ(pathOf(outer.inner->b), "inner.b");
    EXPECT_EQ(outer.n.get(), 7);
}

TEST_F(DeclarationsTest, ValuesLiveInTheRootValueOfEachStructure) {
    Outer first, second;
    EXPECT_EQ(first.n.get(), 7);
    EXPECT_EQ(first.f.get(), 0.5f);
    EXPECT_EQ(first.inner->a.get(), 1);
    first.n.set(3);
    // Writes through the nested structure into the value owned by first, so second is not
    // affected.
    first.inner->b.set(9);
    EXPECT_EQ(first.n.get(), 3);
    EXPECT_EQ(first.inner->b.get(), 9);
    EXPECT_EQ(second.n.get(), 7) << "each structure has a value of its own";
    // Constructing a structure adds nothing to its type: each root is a
    // default value of the type, kept nowhere else.
    EXPECT_TRUE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Outer>())->getUserData().getEntries().isEmpty());
    first.n.set(11);
    EXPECT_EQ(first.n.get(), 10) << "kept inside the declared range";
    // Goes back to the declared default of 7, not to the value 3 set earlier.
    first.n.resetValue();
    EXPECT_EQ(first.n.get(), 7);

    int32_t stored = 0;
    // The target is a type together with an address, so the variable must be of the property's
    // native type, here int32_t.
    first.inner->b.storeValue({first.inner->b.getDefinition()->getType().get(), &stored});
    EXPECT_EQ(stored, 9);
    // The value is changed in place: 7 after the reset becomes 8.
    first.n.transform([](int32_t& value) { value = value + 1; });
    EXPECT_EQ(first.n.get(), 8);
}

TEST_F(DeclarationsTest, ARootStructureIsTheGenericObjectOfItsValue) {
    Outer outer;
    // A reference to the structure itself and not a copy, so a write through either one is seen by
    // the other, as inner.b shows below.
    GenericObject& object = outer.asGenericObject();
    EXPECT_EQ(static_cast<void*>(&object), static_cast<void*>(&outer)) << "the value comes first";
    EXPECT_EQ(object.getObjectDefinition(), Outer::getDefinition());
    EXPECT_EQ(object.getValue<int32_t>(object.parseUnsafe(u"n")), 7);
    object.setValue<int32_t>(5, object.parseUnsafe(u"inner.b"));
    EXPECT_EQ(outer.inner->b.get(), 5);
    outer.f.set(1.5f);
    // Taken while f is 1.5; the write of 2.5 that follows reaches outer only.
    const GenericObject copy = outer.asGenericObject();
    outer.f.set(2.5f);
    EXPECT_EQ(copy.getValue<float>(copy.parseUnsafe(u"f")), 1.5f) << "a copy shares until the next write";
}

TEST_F(DeclarationsTest, DefaultsAndLimits) {
    Outer outer;
    int32_t value = 0;
    outer.n.getDefaultValue().storeValue({outer.n.getDefinition()->getType().get(), &value});
    EXPECT_EQ(value, 7);
    outer.n.getMaximumValue().storeValue({outer.n.getDefinition()->getType().get(), &value});
    EXPECT_EQ(value, 10);
    // A missing default or limit is reported as an invalid value, so it can be told apart from a
    // declared 0.
    EXPECT_FALSE(outer.inner->b.getDefaultValue().isValid()) << "declared without a default";
    EXPECT_FALSE(outer.f.getMinimumValue().isValid());
    EXPECT_FALSE(outer.f.getMaximumValue().isValid());
}

TEST_F(DeclarationsTest, AMinimumAboveTheMaximumRegistersAndGivesTheMaximum) {
    ASSERT_TRUE(Decl::registerObjectType<Inverted>());
    Inverted inverted;
    // The maximum is what decides: 0 is raised to the minimum 5 and then cut to 3, and 9 is cut to
    // 3 directly. Applying the minimum last would give 5.
    for (const int32_t stored : {0, 4, 9}) {
        inverted.count.set(stored);
        EXPECT_EQ(inverted.count.get(), 3) << stored;
    }
}

TEST_F(DeclarationsTest, ObserversSeeEachRealChangeOfTheirPropertyOnce) {
    Outer outer;
    int32_t calls = 0;
    // Declared after calls, so it is destroyed before the counter that the callback refers to.
    const CallbackLifetime lifetime = outer.n.addObserver([&calls] { ++calls; });
    outer.n.set(3);
    EXPECT_EQ(calls, 1);
    // The property already holds 3, so there is no change to report.
    outer.n.set(3);
    EXPECT_EQ(calls, 1) << "an equal value";
    outer.f.set(2.0f);
    outer.inner->a.set(5);
    EXPECT_EQ(calls, 1) << "other properties";
    outer.n.assign(outer.n);
    EXPECT_EQ(calls, 1) << "assigned to itself";
    outer.n.set(4);
    EXPECT_EQ(calls, 2);

    int32_t nested = 0;
    const CallbackLifetime inner = outer.inner->b.addObserver([&nested] { ++nested; });
    outer.inner->a.set(6);
    outer.inner->b.set(6);
    outer.inner->b.set(6);
    // Of the three writes only the first to b counts: a is another property, and the last write
    // repeats the 6.
    EXPECT_EQ(nested, 1);
}

TEST_F(DeclarationsTest, AssignCopiesPropertiesAndCutsDerivedObjectsDown) {
    Outer source, target;
    source.n.set(2);
    target.n.assign(source.n);
    EXPECT_EQ(target.n.get(), 2);
    source.inner->b.set(4);
    // Assigning a nested structure copies its properties into the target's own root value, and the
    // target stays bound to its own property.
    target.inner->assign(*source.inner);
    EXPECT_EQ(target.inner->b.get(), 4);

    Derived derived;
    derived.x.set(5);
    derived.s.set(String(u"kept there"));
    Base base;
    // The source has one property more than the target; x is copied and s is left out, so base
    // keeps its own type.
    base.assign(derived);
    EXPECT_EQ(base.x.get(), 5);
    EXPECT_EQ(base.getObject().getType(), Base::getDefinition()) << "only the base type's properties";
}

TEST_F(DeclarationsTest, AnimationOperationsWorkOnThePropertysSlot) {
    Outer outer;
    EXPECT_FALSE(outer.f.isAnimated());
    EXPECT_TRUE(outer.f.getAnimationKeyTimes().isEmpty());
    EXPECT_FALSE(outer.f.clearAnimated(0)) << "plain";
    // With no time given there is nowhere to put the first key, so the call throws and the
    // property stays plain.
    EXPECT_EQ(messageOf([&] { outer.f.makeAnimated(); }), "The animation time has not been specified.");
    EXPECT_FALSE(outer.f.isAnimated());
    // The first key is placed at time 0 and takes the plain value, the default 0.5.
    EXPECT_TRUE(outer.f.makeAnimated(0));
    EXPECT_FALSE(outer.f.makeAnimated(0)) << "animated already";
    outer.f.setAt(1.0f, 10);
    outer.f.setAt(2.0f, 20);
    const Stack<int64_t> times = outer.f.getAnimationKeyTimes();
    EXPECT_EQ(std::vector<int64_t>(times.begin(), times.end()), (std::vector<int64_t>{0, 10, 20}));
    EXPECT_TRUE(outer.f.hasAnimationKey(10));
    EXPECT_FALSE(outer.f.hasAnimationKey(5));
    EXPECT_FALSE(outer.f.hasAnimationKey()) << "no time, no key";
    // Halfway between 0.5 at time 0 and 1.0 at time 10, which gives 0.75.
    EXPECT_EQ(outer.f.getAt(5), 0.75f);
    EXPECT_TRUE(outer.hasAnimation());
    EXPECT_FALSE(outer.inner->hasAnimation());

    // Leaves 0.5 at time 0 and 2.0 at time 20, so the value at time 10 becomes 1.25. Setting a key
    // there without a value then fixes that number.
    outer.f.clearAnimationKey(10);
    EXPECT_EQ(outer.f.getAnimationKeyTimes().size(), 2);
    outer.f.setAnimationKey(10);
    EXPECT_EQ(outer.f.getAt(10), 1.25f) << "a key holding the value there";
    // Going back to a plain value needs a time as well: the value at 20, which is 2.0, is the one
    // kept.
    EXPECT_TRUE(outer.f.clearAnimated(20));
    EXPECT_FALSE(outer.f.isAnimated());
    EXPECT_EQ(outer.f.get(), 2.0f) << "the value at the time stays";
}

TEST_F(DeclarationsTest, TransformEditsThePlainValueOrEveryKey) {
    Outer outer;
    int32_t calls = 0;
    outer.f.transform([&calls](float& value) {
        ++calls;
        value *= 4.0f;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(outer.f.get(), 2.0f);

    // The key at 0 takes the current plain value 2.0, so the keys are 2, 3 and 5 before the second
    // transform doubles them to 4, 6 and 10.
    ASSERT_TRUE(outer.f.makeAnimated(0));
    outer.f.setAt(3.0f, 10);
    outer.f.setAt(5.0f, 20);
    int32_t observed = 0;
    const CallbackLifetime lifetime = outer.f.addObserver([&observed] { ++observed; });
    // Reset so that the count below covers the animated case alone.
    calls = 0;
    outer.f.transform([&calls](float& value) {
        ++calls;
        value *= 2.0f;
    });
    EXPECT_EQ(calls, 3) << "once per key";
    EXPECT_EQ(observed, 1) << "one change of the property";
    EXPECT_EQ(outer.f.getAt(0), 4.0f);
    EXPECT_EQ(outer.f.getAt(10), 6.0f);
    EXPECT_EQ(outer.f.getAt(20), 10.0f);
    EXPECT_EQ(outer.f.getAnimationKeyTimes().size(), 3);

    Derived derived;
    // Animating a member of a nested object shows at each level above it, while its sibling x
    // stays plain.
    ASSERT_TRUE(derived.pair->a.makeAnimated(0));
    EXPECT_TRUE(derived.hasAnimation()) << "a member of a nested object";
    EXPECT_TRUE(derived.pair->hasAnimation());
    EXPECT_FALSE(derived.x.isAnimated());
}

TEST_F(DeclarationsTest, ThreadsBindThroughTheirOwnHandlers) {
    // Threads only count their failures; the expectation is checked once, after all of them have
    // been joined.
    std::atomic<int32_t> misbound{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&misbound, t] {
            for (int32_t i = 0; i < 500; ++i) {
                Derived derived;
                // The numbers of different threads never overlap, as thread 1 writes 1000 to 1499
                // and thread 2 writes 2000 to 2499. A value from another thread's structure would
                // therefore be noticed.
                derived.pair->b.set(t * 1000 + i);
                if (derived.pair->b.get() != t * 1000 + i || derived.x.get() != 2 ||
                    PropertyPath::toString(derived.pair->b.getPath()).toStdString() != "pair.b") {
                    ++misbound;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(misbound.load(), 0);
}

TEST_F(DeclarationsTest, PropertyValuesSerializeThroughTheirPath) {
    Outer outer;
    outer.inner->b.set(12);
    SimpleTextSerializer text;
    // Writes the value of this one property, without its name or the object around it, so the text
    // can be read into any property of a fitting type.
    outer.inner->b.serializeValue(text);
    EXPECT_EQ(text.getResult().toStdString(), "12");

    Outer other;
    SimpleTextDeserializer reader(text.getResult());
    other.n.deserializeValue(reader);
    // The text 12 is above the maximum of n, so it reads back as 10.
    EXPECT_EQ(other.n.get(), 10) << "read into another property, inside its range";
    EXPECT_EQ(other.inner->b.get(), 0);
}

TEST(DeclarationStartup, QueuedStructuresRegisterWithTheirModule) {
    Lib::startup();
    // Start-up alone does not register the structures queued by the test program; that takes the
    // call on the next line.
    EXPECT_FALSE(Queued::getDefinition());
    TypeDatabase::registerCallersTypes();
    ASSERT_TRUE(Queued::getDefinition()) << "the derived one waits a pass for its base";
    EXPECT_EQ(Queued::getDefinition()->getLayout().getParentObject(), Base::getDefinition());
    Queued queued;
    EXPECT_EQ(queued.q.get(), 1.5);
    // Takes the types of this module out again while the library is still running, so the lookup
    // below fails before any shutdown.
    TypeDatabase::unregisterCallersTypes();
    EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Queued>()));
    Lib::shutdown();
}

TEST(DeclarationStartup, AStructureKeptAcrossAShutdownRegistersItsTypeAgain) {
    Lib::startup();
    ASSERT_TRUE(Decl::registerObjectType<Inner>());
    {
        Inner kept; // keeps the old definition, and so the structure's cache, alive
        Lib::shutdown();
        Lib::startup();
        EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Inner>()));
        ASSERT_TRUE(Decl::registerObjectType<Inner>());
        // The structure's cached definition must now be the new one and not the old one that kept
        // still holds.
        EXPECT_EQ(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Inner>()), Inner::getDefinition());
        // The kept structure goes on reading its own value through the old definition, here the
        // default 1.
        EXPECT_EQ(kept.a.get(), 1);
    }
    Lib::shutdown();
}

TEST(DeclarationStartup, RegisteredTypesGoWithTheLastShutdown) {
    Lib::startup();
    ASSERT_TRUE(Decl::registerObjectType<Base>());
    EXPECT_TRUE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Base>()));
    // No structure or definition pointer is held at this point, unlike in the test above, so the
    // definition ends with the database.
    Lib::shutdown();
    Lib::startup();
    EXPECT_FALSE(TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<Base>()));
    EXPECT_FALSE(Base::getDefinition()) << "the structure's cache expired with the definition";
    Lib::shutdown();
}

} // namespace

namespace {

TEST_F(DeclarationsTest, AnObjectValueGoesIntoAndComesFromANestedStructuresProperty) {
    const SharedPtr<TypeDefinition> innerType = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Inner>());
    ASSERT_TRUE(innerType);
    Outer outer;
    outer.inner->a.set(5);
    // read from the nested structure: the value of the outer's property
    ValueObject read(innerType);
    // The address is that of the nested structure itself: the arrow-like property is dereferenced
    // first, and the native type of Inner says how to read it.
    read.loadValue({innerType.get(), &*outer.inner});
    EXPECT_TRUE(read.areValuesEqual(outer.inner->getObject()));
    // Differs from a default Inner because a is 5 and not 1, which shows that a real value was
    // read.
    EXPECT_FALSE(read.areValuesEqual(ValueObject(innerType)));
    // stored into the nested structure: the outer's property takes it
    Outer other;
    // Stores into a structure that is already bound, so the write has to arrive in the root value
    // of other, where its members then find it.
    read.storeValue({innerType.get(), &*other.inner});
    EXPECT_EQ(other.inner->a.get(), 5);
    // Was never set in the source, so 0 is carried over.
    EXPECT_EQ(other.inner->b.get(), 0);
}

} // namespace
