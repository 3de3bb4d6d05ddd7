// Type catalogues: names and order, the definitions and metadata streams in
// binary and XML, v1 and v2, matching or rebuilding each kind with its
// diagnostics, damaged streams, and the saver and loader over a catalogue.

#include <cstdlib>
#include <functional>
#include <vector>

#include "NorixLib/common/Log.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "NorixLib/testing/TestEntities.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::messageOf;
using NorixTest::utf8;
using Version = TypeCatalog::DefinitionsFormatVersion;

namespace Norix::Render {
// Exercises type catalogues from naming, through storage, to the reading of values that refer to
// types by catalogue name. The fixture writes through a serializer of the chosen format into the
// byte string stored and reads it back from there, so a test can keep, cut or replay those bytes
// between the two steps. Entries that cannot be used are mostly reported through the debug log,
// which the fixture collects in diagnostics, while errors that end a read arrive as exceptions. A
// derived fixture composes binary streams entry by entry for input that a catalogue would not
// write itself. This enumeration is the native type that the tests register, match and rebuild.
enum class Shade : int32_t { Flat = 0, Smooth = 1 };
}

namespace {

// The constructor runs during static initialisation, so the environment is chosen before the first
// test body starts.
struct DevelopmentKind {
    DevelopmentKind() { Norix::Testing::useDevelopmentEnvironment(); }
} g_developmentKind;

// The values have to agree with the enumerators of Shade, since tests store a Shade and read it
// back through definitions made from this table. The first item also supplies the default value in
// enumeration().
const GenericEnumItem kShades[] = {{0, StringView(u"Flat")}, {1, StringView(u"Smooth")}};

enum class Format { Binary, Xml };
// Supplies the last part of the parameterised test names, which GoogleTest limits to letters,
// digits and underscores.
std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    return info.param == Format::Binary ? "Binary" : "Xml";
}

class TypeCatalogTest : public NorixTest::TypesTest, public ::testing::WithParamInterface<Format> {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        // The handler captures this fixture, so it must not outlive it; TearDown takes it out
        // again. Messages of other categories are dropped, which keeps unrelated logging out of
        // the comparisons.
        DebugLogger::setHandler([this](const DebugLogger::Message& message) {
            if (message.category == StringView(u"TypeCatalog")) {
                diagnostics.push_back(utf8(message.text));
            }
        });
    }
    void TearDown() override {
        // Reset before the base class tears down, so that messages logged from there on no longer
        // reach this fixture.
        DebugLogger::resetHandler();
        TypesTest::TearDown();
    }

    // GetParam() fails outside a TEST_P. A TEST_F on this fixture or a derived one therefore has
    // to name its format explicitly instead of calling this.
    Format format() const { return ::testing::TestWithParam<Format>::GetParam(); }

    // Writes through a serializer of the test's format, then reads back.
    void roundTrip(const std::function<void(ISerializer&)>& write, const std::function<void(IDeserializer&)>& read,
                   Format as) {
        // The output stream is declared outside the branches because its bytes are collected after
        // the serializer has been destroyed. The XML branch also has to call finalize() once the
        // writing is done; the binary branch has no such step.
        Io::ArrayOutputStream out;
        if (as == Format::Binary) {
            BinarySerializer serializer(out);
            write(serializer);
        } else {
            XmlSerializer serializer(out, String(u"type-definitions"));
            write(serializer);
            serializer.finalize();
        }
        // The length is passed along because binary data may contain zero bytes. The bytes stay in
        // stored after the read, and several tests read them a second time with readStored().
        stored.assign(reinterpret_cast<const char*>(out.data().data()), out.data().size());
        readStored(read, as);
    }
    // Reads whatever stored holds at the moment, which need not come from the last roundTrip():
    // tests assign truncated or saved bytes to it first. Do not change stored from inside the read
    // callback, as the input stream is set up over its memory.
    void readStored(const std::function<void(IDeserializer&)>& read, Format as) {
        Io::MemoryInputStream in(stored.data(), int64_t(stored.size()));
        if (as == Format::Binary) {
            BinaryDeserializer deserializer(in, int64_t(stored.size()));
            read(deserializer);
        } else {
            XmlDeserializer deserializer(in);
            read(deserializer);
        }
    }
    // The definitions of `written` read into `read`.
    void copyDefinitions(const TypeCatalog& written, TypeCatalog& read, Optional<Version> version = NONE,
                         Optional<Format> as = NONE) {
        // Without a version the writing catalogue decides, and a new one writes v2. format() is
        // evaluated just when no format is given, so a test without a parameter can still use this
        // by passing one.
        roundTrip([&](ISerializer& s) { written.serializeDefinitions(s, TaskProgress(), version); },
                  [&](IDeserializer& d) { read.deserializeDefinitions(d, TaskProgress()); }, as ? *as : format());
    }
    // Lists the names in the catalogue's own order, which the tests compare as well. The optional
    // name is dereferenced unchecked, so this relies on the rule that a listed definition has a
    // name in its catalogue.
    static std::vector<std::string> namesOf(const TypeCatalog& catalog) {
        std::vector<std::string> names;
        for (const SharedPtr<TypeDefinition>& definition : catalog.getTypeDefinitions()) {
            names.push_back(utf8(String(*catalog.lookupTypeDefinitionName(definition))));
        }
        return names;
    }
    // Registers Shade and returns the definition the database then holds for its native type, so a
    // test can compare later results with it by address. The 4 is the size of the underlying
    // int32_t.
    static SharedPtr<TypeDefinition> shade() {
        const EnumTypeInfo info{TypeIndex::of<Render::Shade>(), 4, 0};
        EXPECT_TRUE(DataObjects::Detail::registerEnum(info, kShades));
        return TypeDatabase::lookupNativeTypeDefinition(info.type);
    }
    // Makes a definition that is not registered, even when it bears the name of one that is. This
    // is how tests get a stored enumeration that differs from the program's. The default value is
    // the value of the first item, or 0 when there are no items.
    static SharedPtr<TypeDefinition> enumeration(const String& name, ArrayView<const GenericEnumItem> items,
                                                 uint8_t size = 4) {
        const EnumTypeInfo info{TypeIndex::of<Render::Shade>(), size, 0};
        const int64_t first = items.size() > 0 ? items[0].value : 0;
        return makeSharedPtr<EnumTypeDefinition>(name, size, size, EnumTypeDefinition::makeTypeOperators(items, info),
                                                 &first);
    }
    // Compares whole lines, so the indentation of detail lines such as "    Actual type kind:
    // object" is part of what is checked.
    bool logged(const std::string& line) const {
        return std::find(diagnostics.begin(), diagnostics.end(), line) != diagnostics.end();
    }

    std::string stored;
    std::vector<std::string> diagnostics;
};

using TypeCatalogNames = TypeCatalogTest;

// The alias gives these tests a suite name of their own. They are plain TEST_F tests, so they run
// once and not once per format.
TEST_F(TypeCatalogNames, UniqueNamesAndDependenciesFirst) {
    TypeCatalog catalog;
    // Returns a new definition on each call. Definitions are told apart by identity: the same
    // object keeps its name when inserted twice, while an equal looking one gets the next suffix.
    const auto color = [&] { return makeObjectType(String(u"Color"), {{String(u"r"), type(u"flt32")}}); };
    const SharedPtr<TypeDefinition> first = color();
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(first))), "Color");
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(first))), "Color"); // the same one again
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(color()))), "Color$1");
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(color()))), "Color$2");
    // Its own name has the form of an invented one. The second A takes A$1 first, so this
    // definition, inserted last, has to become A$1$1: a suffix is added to the full name and a
    // name in use is not taken over.
    const auto a1 = makeObjectType(String(u"A$1"), {});
    const auto a = makeObjectType(String(u"A"), {});
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(a))), "A");
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(makeObjectType(String(u"A"), {})))), "A$1");
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(a1))), "A$1$1");

    TypeCatalog ordered;
    const auto base = makeObjectType(String(u"Base"), {{String(u"id"), type(u"int32")}});
    const auto derived = makeObjectType(
        String(u"Derived"), {{String(u"tags"), ListTypeDefinition::makeListType(type(u"string"))}}, base);
    ordered.insertTypeDefinition(derived);
    // A definition comes after what it needs. int32 precedes Base, the parent precedes the types
    // of Derived's own properties, and string precedes the list over it. A reader can then resolve
    // each reference from the entries already read.
    EXPECT_EQ(namesOf(ordered), (std::vector<std::string>{"int32", "Base", "string", "list<string>", "Derived"}));
    EXPECT_EQ(ordered.lookupTypeDefinition(u"Derived").get(), derived.get());
    EXPECT_FALSE(ordered.lookupTypeDefinition(u"derived")); // names are exact
    // a was inserted into the other catalogue. Names belong to one catalogue, not to the
    // definition.
    EXPECT_FALSE(ordered.lookupTypeDefinitionName(a));
}

// A value type whose stored form cannot even be inspected.
class UninspectableOperators final : public NontrivialTypeDefinition::ITypeOperators {
public:
    void serializeValue(const void*, ISerializer&) const override {}
    // The one operation here that throws. The tests below count on the exception coming out of
    // insertTypeDefinition().
    void deserializeValue(void*, IDeserializer&) const override { throw Exception(u"Not inspectable."); }
    bool areValuesEqual(const void*, const void*) const override { return true; }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    Flags<TypeDefinition::Operation> getSupportedOperations() const override { return {}; }
    void performOperation(TypeDefinition::Operation, void*, const void*, const void*, const void*) const override {}
    // The value is a plain int32_t in the given memory, which is why the definition is made with
    // the size and alignment of int32_t and why destructValue() has nothing to do.
    void constructDefaultValue(void* address) const override { ::new (address) int32_t(0); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) int32_t(*static_cast<const int32_t*>(source));
    }
    void destructValue(void*) const noexcept override {}
    void copyValue(void* d, const void* s) const override { *static_cast<int32_t*>(d) = *static_cast<const int32_t*>(s); }
    void moveValue(void* d, void* s) const override { *static_cast<int32_t*>(d) = *static_cast<int32_t*>(s); }
    void collectMemoryUsage(const void*, IMemoryUsageCollector&) const override {}
};

TEST_F(TypeCatalogNames, AnInsertionThatFailsLeavesNothingBehind) {
    const SharedPtr<TypeDefinition> bad = makeSharedPtr<NontrivialTypeDefinition>(
        String(u"Bad"), sizeof(int32_t), alignof(int32_t), makeAutoPtr<UninspectableOperators>(), nullptr);
    // id stands before bad, so that int32 has been dealt with by the time the insertion fails. The
    // test can then see whether such an earlier dependency is taken back too.
    const auto outer = makeObjectType(String(u"Outer"), {{String(u"id"), type(u"int32")}, {String(u"bad"), bad}});
    TypeCatalog catalog;
    EXPECT_THROW(catalog.insertTypeDefinition(outer), Exception);
    EXPECT_TRUE(namesOf(catalog).empty());
    EXPECT_FALSE(catalog.lookupTypeDefinitionName(outer));
    EXPECT_FALSE(catalog.lookupTypeDefinitionName(bad));
    EXPECT_FALSE(catalog.lookupTypeDefinitionName(type(u"int32"))) << "a dependency of the failed insertion";
    EXPECT_FALSE(catalog.lookupTypeDefinition(u"Outer"));
    EXPECT_FALSE(catalog.lookupTypeDefinition(u"Bad"));
    // A failing insertion after a good one keeps the good one whole.
    const auto fine = makeObjectType(String(u"Outer"), {{String(u"id"), type(u"int32")}});
    EXPECT_EQ(utf8(String(catalog.insertTypeDefinition(fine))), "Outer") << "the failed one's name is free again";
    EXPECT_THROW(catalog.insertTypeDefinition(bad), Exception);
    EXPECT_THROW(catalog.insertTypeDefinition(outer), Exception);
    // int32 stays because the successful insertion brought it in. The failing insertion of outer
    // needs int32 as well, and undoing it must not remove an entry that was there before.
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"int32", "Outer"}));
    EXPECT_EQ(catalog.lookupTypeDefinition(u"int32").get(), type(u"int32").get());
}

TEST_P(TypeCatalogTest, DefinitionsRoundTripIntoTheProgramsTypes) {
    const SharedPtr<TypeDefinition> mode = shade();
    const auto base = makeObjectType(String(u"Base"), {{String(u"id"), type(u"int32")}});
    const auto light = makeObjectType(String(u"Light"),
                                      {{String(u"mode"), mode},
                                       {String(u"tags"), ListTypeDefinition::makeListType(type(u"string"))},
                                       {String(u"base"), base}},
                                      nullptr, 3);
    // Registration is what makes the read return these very objects. Both are registered, base
    // being the type of one of light's properties.
    ASSERT_TRUE(TypeDatabase::registerForeignType(base));
    ASSERT_TRUE(TypeDatabase::registerForeignType(light));
    TypeCatalog written;
    written.insertTypeDefinition(light);
    // It shares the base name with the registered light but has no properties. Stored as Light$1,
    // it is compared with the registered Light, does not match, and is built from the stream.
    written.insertTypeDefinition(makeObjectType(String(u"Light"), {})); // Light$1, not registered
    TypeCatalog read;
    copyDefinitions(written, read);
    EXPECT_EQ(namesOf(read), namesOf(written));
    EXPECT_EQ(read.lookupTypeDefinition(u"Light").get(), light.get());
    EXPECT_EQ(read.lookupTypeDefinition(u"Pellam.Render.Shade").get(), mode.get());
    EXPECT_EQ(read.lookupTypeDefinition(u"list<string>").get(),
              ListTypeDefinition::makeListType(type(u"string")).get());
    const SharedPtr<TypeDefinition> rebuilt = read.lookupTypeDefinition(u"Light$1");
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt.get(), light.get());
    EXPECT_EQ(utf8(rebuilt->getName()), "Light"); // the base name
    EXPECT_EQ(read.getDefinitionsFormatVersion(), Version::v2);

    TypeCatalog empty, emptied;
    // Filled first to show that a read replaces the contents: after reading an empty stream, Light
    // is gone.
    emptied.insertTypeDefinition(light);
    copyDefinitions(empty, emptied);
    EXPECT_TRUE(emptied.getTypeDefinitions().isEmpty());
}

TEST_P(TypeCatalogTest, VersionOneLeavesListsOutAndWarnsOfListsOfLists) {
    const auto nested = ListTypeDefinition::makeListType(ListTypeDefinition::makeListType(type(u"int32")));
    const auto grid = makeObjectType(String(u"Grid"),
                                     {{String(u"tags"), ListTypeDefinition::makeListType(type(u"string"))},
                                      {String(u"cells"), nested}});
    TypeCatalog written;
    written.insertTypeDefinition(makeObjectType(String(u"Plain"),
                                                {{String(u"tags"), ListTypeDefinition::makeListType(type(u"string"))}}));
    written.insertTypeDefinition(grid);
    TypeCatalog read;
    // The explicit version applies to the write. The reader learns it from the stream and takes it
    // over, as the checks below show for both catalogues.
    copyDefinitions(written, read, Version::v1);
    EXPECT_TRUE(logged("Property \"cells\" of \"Grid\" has a list of lists type, which format v1 cannot describe; it "
                       "will not be resolved when read back."));
    // The version is remembered although copyDefinitions() passes this catalogue as const.
    EXPECT_EQ(written.getDefinitionsFormatVersion(), Version::v1); // kept for the next write
    EXPECT_EQ(read.getDefinitionsFormatVersion(), Version::v1);
    for (const SharedPtr<TypeDefinition>& definition : read.getTypeDefinitions()) {
        EXPECT_NE(definition->getKind(), TypeKind::List) << utf8(definition->getName());
    }
    // A list property comes back as the list of its stored item type.
    const auto* plain = dynamic_cast<const ObjectDefinition*>(read.lookupTypeDefinition(u"Plain").get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getLayout().getLocalProperties()[0]->getType().get(),
              ListTypeDefinition::makeListType(type(u"string")).get());
    // The list of lists names a type v1 did not write: its object is given up.
    EXPECT_FALSE(read.lookupTypeDefinition(u"Grid"));
    EXPECT_TRUE(logged("Incomplete layout of \"Grid\"."));
}

TEST_P(TypeCatalogTest, EnumerationsMatchOrAreRebuilt) {
    const SharedPtr<TypeDefinition> mode = shade();
    const String name = mode->getName();
    // Item order and letter case differ from the registered table while the pairs of name and
    // value agree, which still counts as a match.
    const GenericEnumItem reordered[] = {{1, StringView(u"SMOOTH")}, {0, StringView(u"flat")}};
    // Toon comes first so that the rebuilt type's default is 2. A default taken from the
    // registered type, or a plain zero, would show up as 0.
    const GenericEnumItem longer[] = {{2, StringView(u"Toon")}, {0, StringView(u"Flat")}, {1, StringView(u"Smooth")}};
    struct Case {
        const char* label;
        SharedPtr<TypeDefinition> stored;
        bool matches;
        bool resolves;
    } cases[] = {
        {"order and case differ", enumeration(name, reordered), true, true},
        {"one more item", enumeration(name, longer), false, true},
        {"other width", enumeration(name, kShades, 2), false, true},
        {"no items, nothing registered", enumeration(String(u"Ghost"), {}), false, false},
    };
    // The four cases give three outcomes: the registered definition itself, a new definition kept
    // by the catalogue, or no entry. Without items there is nothing to rebuild from, so Ghost ends
    // up with no entry.
    for (const Case& c : cases) {
        diagnostics.clear();
        TypeCatalog written, read;
        const String storedName(written.insertTypeDefinition(c.stored));
        copyDefinitions(written, read);
        const SharedPtr<TypeDefinition> found = read.lookupTypeDefinition(storedName);
        EXPECT_EQ(bool(found), c.resolves) << c.label;
        EXPECT_EQ(found.get() == mode.get(), c.matches) << c.label;
        if (c.resolves && !c.matches) {
            // Set to zero beforehand because the type of width 2 fills just two of the four bytes;
            // the others have to be zero for the comparison.
            int32_t value = 0;
            found->constructDefaultValue(&value);
            EXPECT_EQ(value, c.stored.get() == cases[1].stored.get() ? 2 : 0) << c.label; // the first stored item
            // The rebuilt definition has the registered one's name but is not entered in the type
            // database, where the name still leads to the program's type.
            EXPECT_FALSE(TypeDatabase::lookupTypeDefinition(name).get() == found.get()) << c.label;
        }
    }
    // diagnostics is cleared at the start of each round and Ghost is the last case, so its message
    // is still there after the loop.
    EXPECT_TRUE(logged("Undefined type \"Ghost\"."));
}

TEST_P(TypeCatalogTest, ObjectsAndOpaqueEntriesThatCannotBeUsed) {
    const auto registered = makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt32")}});
    ASSERT_TRUE(TypeDatabase::registerForeignType(registered));
    // Same name and version, another property type: rebuilt from the stream.
    {
        TypeCatalog written, read;
        written.insertTypeDefinition(makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt64")}}));
        copyDefinitions(written, read);
        const SharedPtr<TypeDefinition> found = read.lookupTypeDefinition(u"Light");
        ASSERT_TRUE(found);
        EXPECT_NE(found.get(), registered.get());
        // Shows that the stored layout wins: the property is flt64 as in the stream, not flt32 as
        // in the registered Light.
        EXPECT_EQ(static_cast<const ObjectDefinition&>(*found).getLayout().getLocalProperties()[0]->getType().get(),
                  type(u"flt64").get());
    }
    // A property whose type entry was given up gives its object up too.
    {
        diagnostics.clear();
        TypeCatalog written, read;
        // The failure spreads from entry to entry. Ghost has no items and is given up, the
        // property of Lamp then refers to a type without a definition, and the incomplete layout
        // costs Lamp its entry.
        written.insertTypeDefinition(
            makeObjectType(String(u"Lamp"), {{String(u"shade"), enumeration(String(u"Ghost"), {})}}));
        copyDefinitions(written, read);
        EXPECT_FALSE(read.lookupTypeDefinition(u"Lamp"));
        EXPECT_TRUE(logged("Unsupported type \"Ghost\"."));
        EXPECT_TRUE(logged("Incomplete layout of \"Lamp\"."));
    }
}

TEST_P(TypeCatalogTest, MetadataOfDefinitionsAndProperties) {
    const auto light = makeObjectType(String(u"Light"),
                                      {{String(u"intensity"), type(u"flt32")}, {String(u"color"), type(u"flt32")}});
    ASSERT_TRUE(TypeDatabase::registerForeignType(light));
    // The source variable for the metadata value. 2.5 has an exact binary form, so the equality
    // check after the round trip needs no tolerance, in XML either.
    float unit = 2.5f;
    light->getLayout().getLocalProperties()[0]->getMutableUserData().setMetadata(
        String(u"unit"), ValueObject(SourceVariableReference{type(u"flt32").get(), &unit}));
    auto catalog = makeSharedPtr<TypeCatalog>();
    catalog->insertTypeDefinition(light);
    const auto saver = makeSharedPtr<TypeDefinitionSaver>(catalog);
    const auto loader = makeSharedPtr<TypeDefinitionLoader>(catalog);
    // Used here for its writing half; the empty reader leaves the bytes in stored. The saver is
    // added as a context so that the type of the metadata value can be written by its catalogue
    // name, and the read below adds the matching loader.
    roundTrip(
        [&](ISerializer& s) {
            s.contexts().addContext(saver);
            catalog->serializeMetadata(s, TaskProgress());
        },
        [&](IDeserializer&) {}, format());
    // Read into a fresh copy of the type: only the property item exists.
    light->getLayout().getLocalProperties()[0]->setUserData(UserData());
    // The definition is the same object as before with the property's user data emptied, so what
    // the checks find afterwards has come from the stream.
    readStored(
        [&](IDeserializer& d) {
            d.contexts().addContext(loader);
            catalog->deserializeMetadata(d, TaskProgress());
        },
        format());
    // No metadata was set on the definition or on the second property, and reading must not leave
    // anything there.
    EXPECT_TRUE(light->getUserData().isEmpty());
    const ValueObject* read = light->getLayout().getLocalProperties()[0]->getUserData().lookupMetadata(u"unit");
    ASSERT_NE(read, nullptr);
    float value = 0;
    read->storeValue({type(u"flt32").get(), &value});
    EXPECT_EQ(value, 2.5f);
    EXPECT_TRUE(light->getLayout().getLocalProperties()[1]->getUserData().isEmpty());
    // A catalogue that lacks the named definition changes nothing.
    light->getLayout().getLocalProperties()[0]->setUserData(UserData());
    // This catalogue is empty, so the stream names a definition it cannot find. The entry has to
    // be passed over without an exception, which here would fail the test.
    TypeCatalog other;
    readStored([&](IDeserializer& d) { other.deserializeMetadata(d, TaskProgress()); }, format());
    EXPECT_TRUE(light->getLayout().getLocalProperties()[0]->getUserData().isEmpty());
}

TEST_P(TypeCatalogTest, SaverAndLoaderWriteCatalogueNames) {
    const auto light = makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt32")}});
    auto catalog = makeSharedPtr<TypeCatalog>();
    const auto saver = makeSharedPtr<TypeDefinitionSaver>(catalog);
    const auto loader = makeSharedPtr<TypeDefinitionLoader>(catalog);
    // Each of the two objects answers for its own direction and returns null when asked for the
    // other interface.
    EXPECT_EQ(saver->findDecorator(TypeIndex::of<ITypeDefinitionLoader>()), nullptr);
    EXPECT_EQ(loader->findDecorator(TypeIndex::of<ITypeDefinitionSaver>()), nullptr);
    // none starts out as light so that the stored null reference has to overwrite it; starting
    // from null, the later check would pass without a read.
    SharedPtr<TypeDefinition> first, second, none = light;
    roundTrip(
        [&](ISerializer& s) {
            auto group = [&](const char* name, const SharedPtr<TypeDefinition>& t) {
                s.enterGroup(name);
                // The catalogue is still empty at the first call. The saver inserts light and its
                // flt32 on the way, and the second group refers to the entry already made, which
                // is why the catalogue ends with two names.
                saver->serializeTypeDefinition(s, t);
                s.exitGroup(name, Norix::Detail::SerializerBase::GroupType::Group);
            };
            group("a", light);
            group("b", light);
            group("c", nullptr);
        },
        [&](IDeserializer& d) {
            auto group = [&](const char* name, SharedPtr<TypeDefinition>& t) {
                d.enterGroup(name);
                t = loader->deserializeTypeDefinition(d);
                d.exitGroup(name, Norix::Detail::SerializerBase::GroupType::Group);
            };
            group("a", first);
            group("b", second);
            group("c", none);
        },
        format());
    EXPECT_EQ(first.get(), light.get());
    EXPECT_EQ(second.get(), light.get());
    EXPECT_FALSE(none);
    EXPECT_EQ(namesOf(*catalog), (std::vector<std::string>{"flt32", "Light"}));

    TypeCatalog empty;
    // Has a catalogue without entries, so the name Light, which the other loader resolves, is
    // unknown to it.
    const auto strangerLoader = makeSharedPtr<TypeDefinitionLoader>(makeSharedPtr<TypeCatalog>());
    readStored(
        [&](IDeserializer& d) {
            d.enterGroup("a");
            EXPECT_EQ(messageOf([&] { strangerLoader->deserializeTypeDefinition(d); }),
                      "Reference to an unknown type \"Light\".");
        },
        format());
}

// The loader hands out the last name's definition again while the catalogue
// keeps its names; a catalogue emptied meanwhile (another definitions stream
// read into it) no longer knows the name, and the loader says so.
TEST_P(TypeCatalogTest, TheLoaderForgetsANameTheCatalogueLetGo) {
    const auto light = makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt32")}});
    auto catalog = makeSharedPtr<TypeCatalog>();
    const auto saver = makeSharedPtr<TypeDefinitionSaver>(catalog);
    const auto loader = makeSharedPtr<TypeDefinitionLoader>(catalog);
    // Reads an empty definitions stream into the catalogue. It keeps its own buffers instead of
    // calling roundTrip(), because this runs in the middle of an outer read and roundTrip() would
    // replace stored.
    const auto emptyCatalogue = [&] {
        Io::ArrayOutputStream out;
        {
            BinarySerializer serializer(out);
            TypeCatalog().serializeDefinitions(serializer, TaskProgress());
        }
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        BinaryDeserializer deserializer(in, int64_t(out.data().size()));
        catalog->deserializeDefinitions(deserializer, TaskProgress());
    };
    const char* const groups[] = {"a", "b", "c"};
    std::vector<std::string> read;
    roundTrip(
        [&](ISerializer& s) {
            for (const char* name : groups) {
                s.enterGroup(name);
                saver->serializeTypeDefinition(s, light);
                s.exitGroup(name, Norix::Detail::SerializerBase::GroupType::Group);
            }
        },
        [&](IDeserializer& d) {
            for (const char* name : groups) {
                // Comparing the pointers is enough, since name is an element of groups. The
                // catalogue is emptied after two successful reads, so a loader that still handed
                // out the remembered definition would add a third "Light".
                if (name == groups[2]) emptyCatalogue();
                d.enterGroup(name);
                // messageOf() gives the text of the exception, or an empty string when there was
                // none. If the loader throws, the push_back inside does not happen, so each group
                // adds exactly one entry to read.
                const std::string message = messageOf([&] {
                    read.push_back(loader->deserializeTypeDefinition(d).get() == light.get() ? "Light" : "other");
                });
                if (!message.empty()) read.push_back(message);
                d.exitGroup(name, Norix::Detail::SerializerBase::GroupType::Group);
            }
        },
        format());
    EXPECT_EQ(read, (std::vector<std::string>{"Light", "Light", "Reference to an unknown type \"Light\"."}));
}

// Two definitions of one name are written as Name and Name$1. Read where
// both match one registered type, the data stored under the later name
// load too: were that name left out of the catalogue, its values would be
// refused as of an unknown type.
TEST_P(TypeCatalogTest, DataStoredUnderALaterNameOfOneDefinitionLoad) {
    const SharedPtr<TypeDefinition> registered = shade();
    const SharedPtr<TypeDefinition> twin = enumeration(registered->getName(), kShades); // not registered
    const Render::Shade smooth = Render::Shade::Smooth;
    const ValueObject first(SourceVariableReference{registered.get(), &smooth});
    const ValueObject second(SourceVariableReference{twin.get(), &smooth});
    auto written = makeSharedPtr<TypeCatalog>();
    // Wraps a body in a named group. The stream parameter is generic so that the same helper
    // serves the serializer and the deserializer, and both sides have to use the same names in the
    // same order.
    const auto inGroup = [](auto& stream, const char* name, const std::function<void()>& body) {
        stream.enterGroup(name);
        body();
        stream.exitGroup(name, Norix::Detail::SerializerBase::GroupType::Group);
    };
    roundTrip(
        [&](ISerializer& s) {
            // The catalogue starts empty and is filled while the values are written. registered
            // comes first and gets the plain name; twin is another object of the same name and
            // becomes the $1 entry.
            s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(written));
            inGroup(s, "first", [&] { first.serialize(s); });
            inGroup(s, "second", [&] { second.serialize(s); });
        },
        [](IDeserializer&) {}, format());
    // Saved because copyDefinitions() below overwrites stored with the definitions stream. The
    // values are put back before they are read.
    const std::string values = stored;
    const std::string name = utf8(registered->getName());
    ASSERT_EQ(namesOf(*written), (std::vector<std::string>{name, name + "$1"}));

    auto read = makeSharedPtr<TypeCatalog>();
    // Both entries match the one registered enumeration, so read holds two names for a single
    // definition. The lookup by name finds it under either, while the lookup by definition gives
    // the first.
    copyDefinitions(*written, *read);
    EXPECT_EQ(read->lookupTypeDefinition(String(registered->getName()) << u"$1").get(), registered.get());
    EXPECT_EQ(utf8(String(*read->lookupTypeDefinitionName(registered))), name); // its first name stays its own

    stored = values;
    ValueObject firstRead, secondRead;
    EXPECT_EQ(messageOf([&] {
                  readStored(
                      [&](IDeserializer& d) {
                          d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(read));
                          inGroup(d, "first", [&] { firstRead.deserialize(d); });
                          inGroup(d, "second", [&] { secondRead.deserialize(d); });
                      },
                      format());
              }),
              "");
    for (const ValueObject* value : {&firstRead, &secondRead}) {
        EXPECT_EQ(value->getType().get(), registered.get());
        // Starts as Flat so that Smooth can only come from the value read.
        Render::Shade shadeRead = Render::Shade::Flat;
        value->storeValue({registered.get(), &shadeRead});
        EXPECT_EQ(shadeRead, Render::Shade::Smooth);
    }
}

// Applies to the TEST_P tests further down as well, because GoogleTest expands the parameters when
// it is initialised. The tests on StoredCatalogTest are TEST_F and are not affected.
INSTANTIATE_TEST_SUITE_P(Formats, TypeCatalogTest, ::testing::Values(Format::Binary, Format::Xml), formatName);

// Streams made by hand: versions, kinds, names and damage.
class StoredCatalogTest : public TypeCatalogTest {
protected:
    // Writes a binary definitions stream of the given entries.
    struct StoredEntry {
        const char16_t* kind;
        const char16_t* name;
        std::function<void(ISerializer&)> fields;
    };
    // Lays out an entry as kind, name, then the fields of that kind, in the order the reader
    // expects. The version is a plain number so that an unsupported one can be written. A count of
    // 0 or more replaces the real number of entries in the list header, which allows a stream that
    // promises more than it holds; -1 uses the real number.
    std::string write(int32_t version, const std::vector<StoredEntry>& entries, int32_t count = -1) {
        Io::ArrayOutputStream out;
        {
            BinarySerializer s(out);
            serializeFormatVersion(s, version);
            s.enterList(nullptr, count >= 0 ? count : int32_t(entries.size()));
            for (const StoredEntry& entry : entries) {
                s.enterBlock("type");
                serializeObjectType(s, StringView(entry.kind), "kind");
                s.enterGroup("name");
                s.serializeString(entry.name, -1);
                s.exitGroup("name", Norix::Detail::SerializerBase::GroupType::Group);
                // A kind without fields is allowed: the unknown kind in the damage test stops the
                // reader before any would be read.
                if (entry.fields) {
                    entry.fields(s);
                }
                s.exitGroup("type", Norix::Detail::SerializerBase::GroupType::Block);
            }
            s.exitGroup(nullptr, Norix::Detail::SerializerBase::GroupType::List);
        }
        return std::string(reinterpret_cast<const char*>(out.data().data()), out.data().size());
    }
    // Returns the text of the error that ended the reading, or an empty string. Entries given up
    // on the way do not count as errors and show up in diagnostics instead, so tests check both.
    // The format is fixed to binary, as these tests have no parameter.
    std::string read(TypeCatalog& catalog, const std::string& bytes) {
        stored = bytes;
        return messageOf([&] {
            readStored([&](IDeserializer& d) { catalog.deserializeDefinitions(d, TaskProgress()); }, Format::Binary);
        });
    }
    // The fields of an object without properties; an empty parent name stands for no parent. The
    // returned function keeps the pointer, not a copy of the text, so the parent has to be a
    // string literal or live as long as the function.
    static std::function<void(ISerializer&)> objectFields(const char16_t* parent, int32_t version = 1) {
        return [=](ISerializer& s) {
            using G = Norix::Detail::SerializerBase::GroupType;
            s.enterGroup("version");
            s.serializeInt(version, 4);
            s.exitGroup("version", G::Group);
            s.enterGroup("parent");
            s.serializeString(parent, -1);
            s.exitGroup("parent", G::Group);
            s.enterList("properties", 0);
            s.exitGroup("properties", G::List);
        };
    }
};

TEST_F(StoredCatalogTest, KindsVersionsAndDamage) {
    TypeCatalog catalog;
    catalog.insertTypeDefinition(type(u"int32"));
    // The version is checked before the old contents are dropped, so a refused stream leaves int32
    // in place. The next read has an accepted version, and int32 is gone after it.
    EXPECT_EQ(read(catalog, write(20220203, {})), "Unsupported format version 20220203 of type definitions.");
    EXPECT_EQ(catalog.getTypeDefinitions().size(), 1); // untouched

    // "group" and a kind in other letter case read as objects; an unknown
    // kind ends the reading with the entries before it kept.
    const std::string withUnknown = write(20230606, {{u"group", u"A", objectFields(u"")},
                                                     {u"OBJECT", u"B", objectFields(u"A")},
                                                     {u"shape", u"C", nullptr}});
    EXPECT_EQ(read(catalog, withUnknown), "Unknown object type \"shape\".");
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"A", "B"}));

    // A parent that comes later is given up, its name unquoted.
    EXPECT_EQ(read(catalog, write(20230606, {{u"object", u"Child", objectFields(u"Later")},
                                             {u"object", u"Later", objectFields(u"")}})),
              "");
    // Entries are resolved in stream order. Child asks for Later before Later has been read and is
    // dropped, while Later itself loads; the reading as a whole still succeeds.
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"Later"}));
    // diagnostics is not cleared between the reads of this test, so a line checked here has to
    // differ from those that earlier reads can produce.
    EXPECT_TRUE(logged("Unsupported type Later."));

    // An opaque entry named like an object type: mismatched kind.
    ASSERT_TRUE(TypeDatabase::registerForeignType(makeObjectType(String(u"Registered"), {})));
    EXPECT_EQ(read(catalog, write(20230606, {{u"opaque", u"Registered", [](ISerializer& s) {
                                                  s.enterGroup("signature");
                                                  s.serializeString(u"@I32", -1);
                                                  s.exitGroup("signature",
                                                              Norix::Detail::SerializerBase::GroupType::Group);
                                              }}})),
              "");
    // The name leads to a registered type, but of another kind than the entry states. The entry is
    // given up, not taken as the object type.
    EXPECT_TRUE(catalog.getTypeDefinitions().isEmpty());
    EXPECT_TRUE(logged("Mismatched kind of type \"Registered\"."));
    EXPECT_TRUE(logged("    Actual type kind: object"));

    // A generated entry with another generator falls back to opaque types.
    EXPECT_EQ(read(catalog, write(20230606, {{u"generated", u"int32", [](ISerializer& s) {
                                                  using G = Norix::Detail::SerializerBase::GroupType;
                                                  s.enterGroup("generator");
                                                  s.serializeString(u"map", -1);
                                                  s.exitGroup("generator", G::Group);
                                                  s.enterGroup("base_types");
                                                  // The base types form a list of names that refer to
                                                  // entries of the same stream. int32 is known to the
                                                  // type database but was not stored here, which is
                                                  // why it is reported as unknown.
                                                  s.enterList(nullptr, 1);
                                                  s.enterGroup("item");
                                                  s.serializeString(u"int32", -1);
                                                  s.exitGroup("item", G::Group);
                                                  s.exitGroup(nullptr, G::List);
                                                  s.exitGroup("base_types", G::Group);
                                                  s.enterGroup("signature");
                                                  s.serializeString(u"@I32", -1);
                                                  s.exitGroup("signature", G::Group);
                                              }}})),
              "");
    EXPECT_TRUE(logged("Unsupported type generator \"map\"."));
    EXPECT_TRUE(logged("Trying to find matching opaque type for \"int32\"..."));
    EXPECT_TRUE(logged("Unknown base type \"int32\" (%0)."));  // not an entry of this stream
    EXPECT_TRUE(logged("Match not found."));
    EXPECT_TRUE(catalog.getTypeDefinitions().isEmpty());

    // An enumeration of size 3 with items ends the reading.
    EXPECT_EQ(read(catalog, write(20230606, {{u"enum", u"E", [](ISerializer& s) {
                                                  using G = Norix::Detail::SerializerBase::GroupType;
                                                  s.enterGroup("size");
                                                  // The first argument is the stored size, the second
                                                  // the width it is written in. A size of 3 is an
                                                  // error that ends the reading, unlike the cases
                                                  // above, where the entry is dropped and the reading
                                                  // goes on.
                                                  s.serializeUInt(3, 1);
                                                  s.exitGroup("size", G::Group);
                                                  s.enterList("items", 1);
                                                  s.enterGroup("item");
                                                  s.enterGroup("value");
                                                  s.serializeInt(1, 4);
                                                  s.exitGroup("value", G::Group);
                                                  s.exitGroup("item", G::Group);
                                                  s.exitGroup("items", G::List);
                                              }}})),
              "Unsupported enum size.");

    // A count far beyond the bytes present, and a truncated stream: errors
    // of the reader, never an allocation of that count.
    const std::string huge = write(20230606, {{u"object", u"Only", objectFields(u"")}}, 0x7fffffff);
    // The wording of the error is left open, and so is whether the one entry present is kept; the
    // next check accepts either.
    EXPECT_NE(read(catalog, huge), "");
    EXPECT_LE(catalog.getTypeDefinitions().size(), 1);
    const std::string whole = write(20230606, {{u"object", u"A", objectFields(u"")}, {u"object", u"B", objectFields(u"")}});
    // Cutting off the last six bytes damages the end of the stream, after A has been read
    // completely. A therefore stays in the catalogue although the read ends with an error.
    EXPECT_NE(read(catalog, whole.substr(0, whole.size() - 6)), "");
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"A"}));
}

TEST_F(StoredCatalogTest, AStoredSignatureThatNoLongerMatchesGivesTheEntryUp) {
    TypeCatalog catalog;
    // The stream claims a 16-bit integer under the name int32, while the type found under that
    // name has the signature @I32. This ends in an empty message and an empty catalogue: the
    // mismatch is logged in detail and not thrown.
    EXPECT_EQ(read(catalog, write(20230606, {{u"opaque", u"int32", [](ISerializer& s) {
                                                  s.enterGroup("signature");
                                                  s.serializeString(u"@I16", -1);
                                                  s.exitGroup("signature",
                                                              Norix::Detail::SerializerBase::GroupType::Group);
                                              }}})),
              "");
    EXPECT_TRUE(catalog.getTypeDefinitions().isEmpty());
    EXPECT_TRUE(logged("Incompatible type \"int32\".")) << ::testing::PrintToString(diagnostics);
    EXPECT_TRUE(logged("    Required signature: @I16"));
    EXPECT_TRUE(logged("    Actual signature:   @I32"));
    EXPECT_TRUE(logged("    Actual type name:   int32"));
}

TEST_F(StoredCatalogTest, TwoStoredNamesOfOneDefinitionBothResolve) {
    TypeCatalog catalog;
    const std::string bytes = write(20230606, {{u"opaque", u"int32", [&](ISerializer& s) {
                                                    s.enterGroup("signature");
                                                    s.serializeString(u"@I32", -1);
                                                    s.exitGroup("signature",
                                                                Norix::Detail::SerializerBase::GroupType::Group);
                                                }},
                                               {u"opaque", u"int32$1", [&](ISerializer& s) {
                                                    s.enterGroup("signature");
                                                    s.serializeString(u"@I32", -1);
                                                    s.exitGroup("signature",
                                                                Norix::Detail::SerializerBase::GroupType::Group);
                                                }}});
    EXPECT_EQ(read(catalog, bytes), "");
    // Both entries have the signature of int32, and the $1 suffix is left aside when the type is
    // looked up. The collected messages are printed on failure, since they tell why an entry was
    // given up.
    ASSERT_TRUE(catalog.lookupTypeDefinition(u"int32")) << ::testing::PrintToString(diagnostics);
    EXPECT_EQ(catalog.lookupTypeDefinition(u"int32$1").get(), catalog.lookupTypeDefinition(u"int32").get());
    // The second name adds a way to find the definition but does not replace the name under which
    // it is written.
    EXPECT_EQ(utf8(String(*catalog.lookupTypeDefinitionName(type(u"int32")))), "int32");
}

// An entity class with no reference type registered for it.
class Grazer : public NorixTest::SimpleEntity<Grazer> {};

TEST_F(StoredCatalogTest, EntityReferencesAreRebuiltForEveryRegisteredClass) {
    Grazer::registerAs(u"Grazer");
    using G = Norix::Detail::SerializerBase::GroupType;
    // Makes the fields of a reference entry: the class name, then the weak flag. The inner
    // function copies the pointer, which is fine for the literals used here.
    const auto reference = [](const char16_t* entityClass, bool weak) {
        return [=](ISerializer& s) {
            s.enterGroup("entity_class");
            s.serializeString(entityClass, -1);
            s.exitGroup("entity_class", G::Group);
            s.enterGroup("weak");
            s.serializeBool(weak);
            s.exitGroup("weak", G::Group);
        };
    };
    // An object with a single property whose type is given by name. The name has to equal that of
    // an entry earlier in the stream, so Pet is written after the weak reference.
    const auto pet = [](ISerializer& s) {
        s.enterGroup("version");
        s.serializeInt(1, 4);
        s.exitGroup("version", G::Group);
        s.enterGroup("parent");
        s.serializeString(u"", -1);
        s.exitGroup("parent", G::Group);
        s.enterList("properties", 1);
        s.enterGroup("item");
        s.enterGroup("name");
        s.serializeString(u"friend", -1);
        s.exitGroup("name", G::Group);
        s.enterGroup("type");
        s.serializeString(u"weak_entity<Grazer>", -1);
        s.exitGroup("type", G::Group);
        s.exitGroup("item", G::Group);
        s.exitGroup("properties", G::List);
    };
    TypeCatalog catalog;
    // Plant is not a registered class, so its reference is given up. Placed between good entries,
    // it also shows that the reader goes on to Pet.
    EXPECT_EQ(read(catalog, write(20230606, {{u"entity_reference", u"weak_entity<Grazer>", reference(u"Grazer", true)},
                                             {u"entity_reference", u"entity<Grazer>", reference(u"Grazer", false)},
                                             {u"entity_reference", u"entity<Plant>", reference(u"Plant", false)},
                                             {u"object", u"Pet", pet}})),
              "");
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"weak_entity<Grazer>", "entity<Grazer>", "Pet"}));
    EXPECT_TRUE(logged("Unknown entity base class \"Plant\"."));
    for (const auto& [name, weak] : {std::pair{u"weak_entity<Grazer>", true}, std::pair{u"entity<Grazer>", false}}) {
        const auto* rebuilt = dynamic_cast<const EntityReferenceTypeDefinition*>(catalog.lookupTypeDefinition(name).get());
        ASSERT_NE(rebuilt, nullptr) << utf8(String(name));
        EXPECT_EQ(rebuilt->isWeakReference(), weak);
        // The rebuilt reference points at the registered class itself, found through the stored
        // class name.
        EXPECT_TRUE(rebuilt->getEntityClass() == EntityClassInfo::of<Grazer>());
        EXPECT_FALSE(TypeDatabase::lookupTypeDefinition(name)); // lives in the catalogue only
    }
    // The object holding the weak reference is rebuilt over it, and a
    // signature over it names the reference without registering anything.
    const auto* petType = dynamic_cast<const ObjectDefinition*>(catalog.lookupTypeDefinition(u"Pet").get());
    ASSERT_NE(petType, nullptr);
    ASSERT_EQ(petType->getLayout().getLocalProperties().size(), 1);
    // The property uses the catalogue's definition by address, not another one built for the same
    // class.
    EXPECT_EQ(petType->getLayout().getLocalProperties()[0]->getType().get(),
              catalog.lookupTypeDefinition(u"weak_entity<Grazer>").get());
    TypeSignatureBuilder builder;
    builder.inspectType(*ListTypeDefinition::makeListType(catalog.lookupTypeDefinition(u"Pet")));
    // Read from the outside in: * for the list, braces for the object Pet, the property name
    // friend, and the reference by its name in brackets.
    EXPECT_EQ(utf8(builder.getSignature()), "*{friend{[weak_entity<Grazer>]}}");
    EXPECT_FALSE(TypeDatabase::lookupTypeDefinition(u"weak_entity<Grazer>"));
}

} // namespace

namespace {

TEST_F(StoredCatalogTest, ARepeatedStoredNameKeepsEveryDefinitionNamed) {
    TypeCatalog catalog;
    // The two entries differ in their version number alone, which is how the checks below tell
    // which definition ended up under which name.
    EXPECT_EQ(read(catalog, write(20230606, {{u"object", u"X", objectFields(u"", 1)},
                                             {u"object", u"X", objectFields(u"", 2)}})),
              "");
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"X", "X$1"}));
    EXPECT_EQ(static_cast<const ObjectDefinition&>(*catalog.lookupTypeDefinition(u"X")).getVersion(), 1);
    EXPECT_EQ(static_cast<const ObjectDefinition&>(*catalog.lookupTypeDefinition(u"X$1")).getVersion(), 2);

    // The invented name is one the stream does not use: a later stored X$1
    // keeps its own definition.
    EXPECT_EQ(read(catalog, write(20230606, {{u"object", u"X", objectFields(u"", 1)},
                                             {u"object", u"X", objectFields(u"", 2)},
                                             {u"object", u"X$1", objectFields(u"", 3)}})),
              "");
    // The order is that of the stream, versions 1, 2 and 3. The second entry would have become
    // X$1, but the third one is stored under that name, so it moves on to X$2.
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"X", "X$2", "X$1"}));
    EXPECT_EQ(static_cast<const ObjectDefinition&>(*catalog.lookupTypeDefinition(u"X$1")).getVersion(), 3);
    EXPECT_EQ(static_cast<const ObjectDefinition&>(*catalog.lookupTypeDefinition(u"X$2")).getVersion(), 2);
}

// A stored name repeated for another definition: kept as the later
// definition's name, it would resolve to the first one, and a value of the
// later type written through the catalogue would read back as the other type.
TEST_F(StoredCatalogTest, AValueOfARepeatedNamesLaterDefinitionKeepsItsType) {
    auto catalog = makeSharedPtr<TypeCatalog>();
    EXPECT_EQ(read(*catalog, write(20230606, {{u"object", u"X", objectFields(u"", 1)},
                                              {u"object", u"X", objectFields(u"", 2)}})),
              "");
    const Stack<SharedPtr<TypeDefinition>> definitions = catalog->getTypeDefinitions();
    ASSERT_EQ(definitions.size(), 2);
    const SharedPtr<TypeDefinition> later = definitions[1];
    // Makes sure that index 1 is the second stored entry. With the first definition in its place
    // the test would pass without proving anything.
    ASSERT_EQ(static_cast<const ObjectDefinition&>(*later).getVersion(), 2);
    const ValueObject written{SharedPtr<TypeDefinition>(later)};
    ValueObject back;
    roundTrip(
        [&](ISerializer& s) {
            // Saver and loader share the catalogue that was read above. The value's type goes out
            // as the later definition's name and has to come back as the same object, which the
            // address comparison checks.
            s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(catalog));
            written.serialize(s);
        },
        [&](IDeserializer& d) {
            d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(catalog));
            back.deserialize(d);
        },
        Format::Binary);
    EXPECT_EQ(back.getType().get(), later.get());
}

} // namespace

namespace {

// A value written with its catalogue, read back whole, truncated, and with
// a catalogue that lacks its type: the failed reads leave the value as it was.
TEST_P(TypeCatalogTest, ValuesReadThroughTheLoaderOrLeftAsTheyWere) {
    const auto light = makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt32")}});
    ValueObject written{SharedPtr<TypeDefinition>(light)};
    float power = 4.5f;
    written.setValue(ValueObject(SourceVariableReference{type(u"flt32").get(), &power}),
                     NorixTest::path(*light, u"power"));
    // Empty until the saver inserts Light during the write. The loader uses the same catalogue
    // afterwards and so finds the name.
    auto catalog = makeSharedPtr<TypeCatalog>();
    ValueObject read;
    roundTrip(
        [&](ISerializer& s) {
            s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(catalog));
            written.serialize(s);
        },
        [&](IDeserializer& d) {
            d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(catalog));
            read.deserialize(d);
        },
        format());
    EXPECT_EQ(read.getType().get(), light.get());
    float readPower = 0;
    read.storeValue({type(u"flt32").get(), &readPower}, NorixTest::path(*light, u"power"));
    EXPECT_EQ(readPower, 4.5f);

    // Kept aside because the loop below assigns other bytes to stored.
    const std::string whole = stored;
    const struct {
        const char* label;
        std::string bytes;
        SharedPtr<TypeCatalog> catalog;
    } failures[] = {
        {"truncated", whole.substr(0, whole.size() - 3), catalog},
        {"unknown type", whole, makeSharedPtr<TypeCatalog>()},
    };
    for (const auto& failure : failures) {
        ValueObject target{SharedPtr<TypeDefinition>(light)};
        // The holder is compared by address afterwards. A failed read must leave the very same
        // holder in place, not an equal or half-filled new one.
        const SharedPtr<IValueHolder> before = target.getHolder();
        stored = failure.bytes;
        const std::string message = messageOf([&] {
            readStored(
                [&](IDeserializer& d) {
                    d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(failure.catalog));
                    target.deserialize(d);
                },
                format());
        });
        EXPECT_NE(message, "") << failure.label;
        EXPECT_EQ(target.getHolder().get(), before.get()) << failure.label;
    }
    EXPECT_EQ(messageOf([&] {
                  stored = whole;
                  readStored(
                      [&](IDeserializer& d) {
                          d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(makeSharedPtr<TypeCatalog>()));
                          // Starts without a type, unlike the targets in the loop, and here the
                          // exact message is checked, where the loop accepts any error.
                          ValueObject value;
                          value.deserialize(d);
                      },
                      format());
              }),
              "Reference to an unknown type \"Light\".");
}

} // namespace
