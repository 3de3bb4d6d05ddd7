// Value objects read back as written, through the binary, XML and simple
// text back ends: with the type header of a catalogue (and its definitions
// stream), without one into a value of the type, and with controllers. The
// values cover an empty object, defaults, every property kind (scalar,
// text with spaces, enumeration, empty and filled lists, nested objects),
// an animated member and the invalid value.

#include <functional>
#include <string>
#include <vector>

#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/testing/BackEnds.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::BackEnd;
using NorixTest::makeObjectType;

namespace {

// Round-trips a set of sample values through each back end and compares what comes back with what
// went in. The fixture builds a type with members of many kinds, and cases() turns it into
// labelled rows that both tests loop over. The first test stores type header and controllers,
// sends the filled catalogue through the same back end and reads it before the value. The second
// stores neither, so the target must already have the type and an animated member arrives as a
// plain value.
class ValueStoredForms : public NorixTest::ValuesTest {
protected:
    // The base goes first because the types below use its inner type, which nests in light
    // together with the list and the empty object.
    void SetUp() override {
        ValuesTest::SetUp();
        empty = makeObjectType(String(u"Empty"), {});
        tags = ListTypeDefinition::makeListType(type(u"int32"));
        light = makeObjectType(String(u"Light"), {{String(u"power"), type(u"flt32")},
                                                 {String(u"label"), type(u"string")},
                                                 {String(u"kind"), type(u"Pellam.DataObjects.TypeKind")},
                                                 {String(u"tags"), tags},
                                                 {String(u"in"), inner},
                                                 {String(u"none"), empty}});
        // Registered, so a read catalogue matches them instead of rebuilding.
        for (const SharedPtr<ObjectDefinition>& object : {inner, empty, light}) {
            TypeDatabase::registerForeignType(object);
        }
    }
    // The fixture's own references are dropped before the base class tears down.
    void TearDown() override {
        empty = light = nullptr;
        tags = nullptr;
        ValuesTest::TearDown();
    }

    // The reference carries only a type and an address, so typeName has to describe exactly the
    // layout of T; nothing here checks the two against each other. The data parameter is a local
    // copy and stays alive for the whole setValue call. The path is resolved against the value's
    // own type, which lets "in.b" reach into the nested object.
    template <class T>
    void set(ValueObject& value, const char16_t* at, const char16_t* typeName, T data) {
        value.setValue(ValueObject(SourceVariableReference{type(typeName).get(), &data}), NorixTest::path(*value.getType(), at));
    }

    struct Case {
        std::string label;
        ValueObject value;
        // What isControlled() must report after a read that restores controllers; false unless a
        // row says otherwise.
        bool controlled = false;
    };
    // Builds new rows on each call from the types made in SetUp, so it can only run after it. The
    // invalid value is left out because the second test needs a type from every row.
    std::vector<Case> cases() {
        std::vector<Case> rows;
        rows.push_back({"empty object", ValueObject(SharedPtr<TypeDefinition>(empty))});
        rows.push_back({"defaults", ValueObject(SharedPtr<TypeDefinition>(light))});
        ValueObject filled{SharedPtr<TypeDefinition>(light)};
        set(filled, u"power", u"flt32", 2.5f);
        set(filled, u"label", u"string", String(u"two words"));
        set(filled, u"kind", u"Pellam.DataObjects.TypeKind", TypeKind::EntityReference);
        set(filled, u"in.b", u"int32", int32_t(-7));
        ListObject list(type(u"int32"), true);
        // Inserting at the current count appends, at positions 0, 1 and 2, so the list holds 3, 1,
        // 2 in that unsorted order. insert returns the address of the new element, which the cast
        // treats as the int32 the list was made for.
        for (const int32_t item : {3, 1, 2}) *static_cast<int32_t*>(list.insert(list.getCount(), 1)) = item;
        filled.setValue(ValueObject(SourceVariableReference{tags.get(), &list}), NorixTest::path(*light, u"tags"));
        rows.push_back({"every kind filled", filled});
        ValueObject animated = filled;
        const ControllerContext at0 = makeTimeContext(0), at10 = makeTimeContext(10);
        // The controller is attached at time 0, while power is 2.5, and the next statement writes
        // 10 at time 10. The second test evaluates at time 5, between these two moments.
        animated.mutate([](ValueSetterContext& c) { setAnimationController(c); }, NorixTest::path(*light, u"power"), &at0);
        animated.setValue(ValueObject(SourceVariableReference{type(u"flt32").get(), &kTen}), NorixTest::path(*light, u"power"),
                          &at10);
        rows.push_back({"animated member", animated, true});
        return rows;
    }
    static constexpr float kTen = 10.0f;

    SharedPtr<ObjectDefinition> empty, light;
    SharedPtr<TypeDefinition> tags;
};

// The address of kTen is taken above, which before C++17 requires this definition outside the
// class.
constexpr float ValueStoredForms::kTen;

// The value with its header and controllers; the catalogue it filled goes
// through the same back end and is read first, as a model container does.
TEST_F(ValueStoredForms, WithTheCataloguesHeaderAndItsDefinitions) {
    for (const BackEnd backEnd : NorixTest::kBackEnds) {
        std::vector<Case> rows = cases();
        // Only this test can take a value without a type, since here the target learns its type
        // from the stream.
        rows.push_back({"invalid value", ValueObject()});
        for (const Case& row : rows) {
            const std::string label = row.label + " through " + NorixTest::backEndName(backEnd);
            // Two catalogues keep the sides apart: the saver fills the first while writing, and
            // the second knows only what the definitions stream brings, so the loader cannot lean
            // on the writer's copy.
            auto written = makeSharedPtr<TypeCatalog>();
            auto read = makeSharedPtr<TypeCatalog>();
            ValueObject back; // not type-bound: takes the stored type
            std::string failure;
            // An exception is turned into text so that the assertion below can report it with the
            // row and back end that caused it.
            try {
                NorixTest::roundTrip(
                    backEnd,
                    [&](ISerializer& s) {
                        s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(written));
                        s.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
                        s.enterGroup("value");
                        row.value.serialize(s);
                        s.exitGroup("value", ISerializer::GroupType::Plain);
                    },
                    [&](IDeserializer& d) {
                        // Nested in the reading step because the written catalogue has its entries
                        // only once the value has been saved. The loader attached next needs the
                        // read catalogue already filled.
                        NorixTest::roundTrip(
                            backEnd, [&](ISerializer& s) { written->serializeDefinitions(s, TaskProgress()); },
                            [&](IDeserializer& definitions) {
                                read->deserializeDefinitions(definitions, TaskProgress());
                            });
                        d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(read));
                        d.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
                        d.enterGroup("value");
                        back.deserialize(d);
                        d.exitGroup("value", IDeserializer::GroupType::Plain);
                    });
            } catch (const std::exception& e) {
                failure = exceptionToString(e).toStdString();
            }
            // Stops the test at the first failure, as a partly read value would make the checks
            // below meaningless.
            ASSERT_EQ(failure, "") << label;
            // Compares type addresses, not just structure; this relies on SetUp having registered
            // the types.
            EXPECT_EQ(back.getType().get(), row.value.getType().get()) << label;
            EXPECT_EQ(back.isControlled(), row.controlled) << label;
            // The invalid row has no contents to compare, so its type and controller state are the
            // whole check.
            if (row.value.isValid()) {
                EXPECT_TRUE(back.areValuesEqual(row.value)) << label;
            }
        }
    }
}

// Without a header: into a value of the stored type (OmitType, or no saver
// and loader), evaluated where no controller saver is attached.
TEST_F(ValueStoredForms, WithoutAHeaderIntoAValueOfTheType) {
    for (const BackEnd backEnd : NorixTest::kBackEnds) {
        for (const Case& row : cases()) {
            // Four rows in two modes give eight round trips per back end.
            for (const bool omitType : {false, true}) {
                const std::string label = row.label + " through " + NorixTest::backEndName(backEnd) +
                                          (omitType ? " (type omitted)" : " (no type decorators)");
                // Nothing in the stream names the type, so the target receives it up front.
                ValueObject back(row.value.getType());
                const auto catalog = makeSharedPtr<TypeCatalog>();
                const ControllerContext at5 = makeTimeContext(5);
                std::string failure;
                try {
                    NorixTest::roundTrip(
                        backEnd,
                        [&](ISerializer& s) {
                            if (omitType) s.contexts().addContext(makeSharedPtr<TypeDefinitionSaver>(catalog));
                            // Supplies the time at which controlled members are evaluated while
                            // writing. attach takes a non-const pointer, hence the cast, and at5
                            // outlives the round trip that uses it.
                            s.contexts().attach<ControllerContext>(const_cast<ControllerContext*>(&at5));
                            s.enterGroup("value");
                            row.value.serialize(s, omitType ? Flags<ValueObject::SerializationFlag>(
                                                                  ValueObject::SerializationFlag::OmitType)
                                                            : Flags<ValueObject::SerializationFlag>());
                            s.exitGroup("value", ISerializer::GroupType::Plain);
                        },
                        [&](IDeserializer& d) {
                            if (omitType) d.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(catalog));
                            d.enterGroup("value");
                            // Reader and writer pass the same flag, so both agree that no header
                            // is present.
                            back.deserialize(d, omitType ? Flags<ValueObject::SerializationFlag>(
                                                               ValueObject::SerializationFlag::OmitType)
                                                         : Flags<ValueObject::SerializationFlag>());
                            d.exitGroup("value", IDeserializer::GroupType::Plain);
                        });
                } catch (const std::exception& e) {
                    failure = exceptionToString(e).toStdString();
                }
                ASSERT_EQ(failure, "") << label;
                // With OmitType a saver is attached, yet it must not have recorded any type;
                // without decorators the catalogue is never handed out.
                EXPECT_TRUE(catalog->getTypeDefinitions().isEmpty()) << label;
                // Holds for the animated row too, since no controller saver took part.
                EXPECT_FALSE(back.isControlled()) << label;
                // Written evaluated at time 5: the value there.
                EXPECT_TRUE(back.areValuesEqual(row.value.getValue({}, &at5))) << label;
            }
        }
    }
}

} // namespace
