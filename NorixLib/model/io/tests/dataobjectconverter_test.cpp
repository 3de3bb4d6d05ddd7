// Data-object conversion: same types, policies, renamed and removed
// properties, related types, nested objects, values through their text form
// (entity references kept), custom handlers, and conversion while a model
// is read.

#include "ModelTestSupport.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/io/DataObjectConverter.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

using namespace Norix;
using namespace Norix::DataObjects;
using namespace NorixTest;
using Policy = DataObjectConverter::Policy;

namespace {

class ConverterTest : public ModelTest {
protected:
    static SharedPtr<TypeDefinition> named(const char16_t* name) { return TypeDatabase::lookupTypeDefinition(String(name)); }
    static SharedPtr<ObjectDefinition> type(const char16_t* name, std::initializer_list<PropertySpec> properties,
                                            SharedPtr<ObjectDefinition> parent = nullptr) {
        return makeObjectType(String(name), properties, std::move(parent));
    }
    template <class T>
    static T get(const GenericObject& object, const char16_t* property) {
        return object.getValue<T>(object.parseUnsafe(property));
    }
    template <class T>
    static void put(GenericObject& object, const char16_t* property, const T& value) {
        object.setValue<T>(value, object.parseUnsafe(property));
    }
    static std::string error(const Expected<GenericObject, String>& result) {
        return result ? "" : result.error().toStdString();
    }
};

} // namespace

TEST_F(ConverterTest, PoliciesJudgeLostAndUnfilledValues) {
    const auto v1 = type(u"Shape", {{String(u"size"), named(u"flt32")}, {String(u"old"), named(u"int32")}});
    const auto v2 = type(u"Shape", {{String(u"size"), named(u"flt32")}, {String(u"fresh"), named(u"int32")}});
    GenericObject source = GenericObject::construct(v1);
    put<float>(source, u"size", 2.5f);
    struct Case {
        Flags<Policy> policy;
        const char* error;
    };
    const Case cases[] = {
        {{}, "Object conversion has failed."},
        {Policy::AcceptLostSourceValues, "Object conversion has failed."},
        {Policy::AcceptUnfilledTargetValues, "Object conversion has failed."},
        {Policy::AcceptLostSourceValues | Policy::AcceptUnfilledTargetValues, ""},
    };
    for (const Case& c : cases) {
        const Expected<GenericObject, String> result = DataObjectConverter(c.policy).convertDataObject(source, v2);
        EXPECT_EQ(error(result), c.error);
        if (result) {
            EXPECT_EQ(get<float>(*result, u"size"), 2.5f);
        }
    }
    const Expected<GenericObject, String> same = DataObjectConverter().convertDataObject(source, v1);
    ASSERT_TRUE(same);
    EXPECT_EQ(get<float>(*same, u"size"), 2.5f);
    const Expected<GenericObject, String> untyped = DataObjectConverter().convertDataObject(source, nullptr);
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->getValueObject().getType().get(), v1.get());

    DataObjectConverter::ConversionKind kind{};
    DataObjectConverter recording([&](const DataObjectConverter::Context& context) {
        kind = context.kind;
        return true;
    });
    EXPECT_TRUE(recording.convertDataObject(GenericObject(), v2));
    EXPECT_EQ(kind, DataObjectConverter::ConversionKind::UnrelatedTypes);
}

TEST_F(ConverterTest, AliasesCarryRenamedValuesAndTextConvertsNumbers) {
    const auto v1 = type(u"Light", {{String(u"power"), named(u"int32")}});
    const auto v2 = type(u"Light", {{String(u"intensity"), named(u"flt32")}});
    Alias::handleDeclaration(v2->getLayout().getLocalProperties()[0]->getMutableUserData(), Alias{"power"});
    GenericObject source = GenericObject::construct(v1);
    put<int32_t>(source, u"power", 40);
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, v2);
    ASSERT_TRUE(result) << error(result);
    EXPECT_EQ(get<float>(*result, u"intensity"), 40.0f);

    // A value that does not read as the target type is lost and unfilled.
    const auto text = type(u"Light", {{String(u"power"), named(u"string")}});
    const auto number = type(u"Light", {{String(u"power"), named(u"int32")}});
    GenericObject words = GenericObject::construct(text);
    put<String>(words, u"power", String(u"bright"));
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(words, number)), "Object conversion has failed.");
    const Expected<GenericObject, String> lenient = DataObjectConverter(Policy::AcceptLostSourceValues |
                                                                        Policy::AcceptUnfilledTargetValues)
                                                        .convertDataObject(words, number);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(get<int32_t>(*lenient, u"power"), 0) << "the failed value leaves the default";
}

TEST_F(ConverterTest, RelatedTypesNestedObjectsAndReferences) {
    const auto base = type(u"Base", {});
    const auto derived = type(u"Derived", {}, base);
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*derived, *base));
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*base, *derived));
    const auto other = type(u"Other", {});
    EXPECT_FALSE(DataObjectConverter::areTypesRelated(*other, *base));
    Alias::handleDeclaration(other->getMutableUserData(), Alias{"Base"});
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*base, *other));

    const auto inner1 = type(u"Inner", {{String(u"n"), named(u"int32")}});
    const auto inner2 = type(u"Inner", {{String(u"n"), named(u"flt32")}});
    const auto outer1 = type(u"Outer", {{String(u"inner"), inner1}, {String(u"ref"), GraphNode::types.strong}});
    const auto outer2 = type(u"Outer", {{String(u"inner"), inner2}, {String(u"ref"), GraphNode::types.strong}});
    GenericObject source = GenericObject::construct(outer1);
    put<int32_t>(source, u"inner.n", 7);
    const Holder target = node(u"target");
    put<Holder>(source, u"ref", target);
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, outer2);
    ASSERT_TRUE(result) << error(result);
    EXPECT_EQ(get<float>(*result, u"inner.n"), 7.0f);
    EXPECT_EQ(get<Holder>(*result, u"ref").get(), target.get()) << "the same entity object";
}

TEST_F(ConverterTest, CustomHandlersTakeOver) {
    const auto v1 = type(u"Thing", {{String(u"gone"), named(u"int32")}});
    const auto v2 = type(u"Thing", {{String(u"count"), named(u"int32")}});
    v2->getMutableUserData().setEntry(String(UpgradeHandler::kUserDataKey),
                                      UpgradeHandler([](const GenericObject& source, GenericObject& target,
                                                        const DataObjectConverter&) {
                                          target.setValue<int32_t>(source.getValue<int32_t>(source.parseUnsafe(u"gone")) * 2,
                                                                   target.parseUnsafe(u"count"));
                                      }));
    GenericObject source = GenericObject::construct(v1);
    put<int32_t>(source, u"gone", 21);
    const Expected<GenericObject, String> upgraded = DataObjectConverter().convertDataObject(source, v2);
    ASSERT_TRUE(upgraded) << error(upgraded);
    EXPECT_EQ(get<int32_t>(*upgraded, u"count"), 42);

    v2->getMutableUserData().setEntry(String(UpgradeHandler::kUserDataKey),
                                      UpgradeHandler([](const GenericObject&, GenericObject&, const DataObjectConverter&) {
                                          throw std::runtime_error("no way back");
                                      }));
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(source, v2)), "no way back");

    GenericObject target = GenericObject::construct(v2);
    put<int32_t>(target, u"count", 5);
    EXPECT_FALSE(DataObjectConverter().applyDataObject(source, target));
    EXPECT_EQ(get<int32_t>(target, u"count"), 5) << "a refused conversion leaves the target as it was";
}

TEST_F(ConverterTest, TheTypeConversionFeatureConvertsWhatAModelStores) {
    const auto v1 = type(u"Lamp", {{String(u"power"), named(u"int32")}});
    const auto v2 = type(u"Lamp", {{String(u"intensity"), named(u"flt32")}});
    Alias::handleDeclaration(v2->getLayout().getLocalProperties()[0]->getMutableUserData(), Alias{"power"});
    ModelBinaryContainer container(path(folder / "lamp.bin"));
    {
        GenericObject lamp = GenericObject::construct(v1);
        put<int32_t>(lamp, u"power", 60);
        ModelWriter writer = container.openForWriting(ModelTest::type(), 1);
        writer.serializeToStream(name(u"lamp"), ModelTest::type(u"application/x-lamp"),
                                 [&](ISerializer& serializer) { lamp.getValueObject().serialize(serializer); });
        writer.finalize();
    }
    const auto read = [&](bool converting) {
        ValueObject value(v2);
        value.makeTypeBound();
        container.features = {};
        if (converting) container.features.addFeature(makeSharedPtr<ModelContainerFeature::TypeConversion>(
            makeSharedPtr<DataObjectConverter>()));
        ModelReader reader = container.openForReading(ModelTest::type(), 1);
        EXPECT_EQ(reader.hasFeature(u"TypeConversion"), converting);
        reader.deserializeFromStream(name(u"lamp"), ModelTest::type(u"application/x-lamp"),
                                     [&](IDeserializer& deserializer) { value.deserialize(deserializer); });
        reader.finalize();
        return GenericObject(value);
    };
    EXPECT_EQ(get<float>(read(true), u"intensity"), 60.0f);
    EXPECT_NE(messageOf([&] { read(false); }), "") << "without the feature the other type is refused";
}

TEST_F(ConverterTest, ListsConvertThroughTheirTextForm) {
    const auto ints = ListTypeDefinition::makeListType(named(u"int32"));
    const auto floats = ListTypeDefinition::makeListType(named(u"flt32"));
    const auto v1 = type(u"Series", {{String(u"items"), ints}});
    const auto v2 = type(u"Series", {{String(u"items"), floats}});
    GenericObject source = GenericObject::construct(v1);
    ListObject list(named(u"int32"), true);
    for (const int32_t number : {3, -4}) *static_cast<int32_t*>(list.insert(list.getCount(), 1)) = number;
    source.getValueObject().loadValue({ints.get(), &list}, source.parseUnsafe(u"items"));
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, v2);
    ASSERT_TRUE(result) << error(result);
    ListObject read;
    result->getValueObject().storeValue({floats.get(), &read}, result->parseUnsafe(u"items"));
    ASSERT_EQ(read.getCount(), 2);
    EXPECT_EQ(*static_cast<const float*>(read.getElement(1)), -4.0f);
}
