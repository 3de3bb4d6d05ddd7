// Data-object conversion: same types, policies, renamed and removed
// properties, related types, nested objects, values through their text form
// (entity references kept), custom handlers, and conversion while a model
// is read.

#include <vector>

#include "ModelTestSupport.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/SimpleAnimationController.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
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

// Declares type anew for object types, which hides the content type helper of the same name in
// ModelTest. Where a test here needs the latter, it has to write ModelTest::type.
class ConverterTest : public ModelTest {
protected:
    static SharedPtr<TypeDefinition> named(const char16_t* name) { return TypeDatabase::lookupTypeDefinition(String(name)); }
    static SharedPtr<ObjectDefinition> type(const char16_t* name, std::initializer_list<PropertySpec> properties,
                                            SharedPtr<ObjectDefinition> parent = nullptr) {
        return makeObjectType(String(name), properties, std::move(parent));
    }
    // The property text is parsed against the object's own type, so nested paths such as inner.n
    // work too. Callers pair T with the property's type, as float with flt32 and int32_t with
    // int32.
    template <class T>
    static T get(const GenericObject& object, const char16_t* property) {
        return object.getValue<T>(object.parseUnsafe(property));
    }
    template <class T>
    static void put(GenericObject& object, const char16_t* property, const T& value) {
        object.setValue<T>(value, object.parseUnsafe(property));
    }
    // Empty text stands for success, so one string comparison covers both outcomes and a failed
    // assertion can print the reason.
    static std::string error(const Expected<GenericObject, String>& result) {
        return result ? "" : result.error().toStdString();
    }
};

} // namespace

// The value of old has no place in v2, and fresh has no source in v1, so this conversion has one
// lost and one unfilled value at once. Accepting one kind still leaves the other: three of the
// four policies fail and just the combination passes.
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
    // Converting to the object's own type loses nothing and leaves nothing unfilled, so it passes
    // under the default policy that refused v2.
    const Expected<GenericObject, String> same = DataObjectConverter().convertDataObject(source, v1);
    ASSERT_TRUE(same);
    EXPECT_EQ(get<float>(*same, u"size"), 2.5f);
    // A null target type asks for no particular type: the result keeps v1, the type of the source.
    const Expected<GenericObject, String> untyped = DataObjectConverter().convertDataObject(source, nullptr);
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->getValueObject().getType().get(), v1.get());

    DataObjectConverter::ConversionKind kind{};
    // A converter can take a callback in place of a policy. It gets the context of the conversion,
    // and its return value decides on acceptance. Here it returns true, so even a source without a
    // type gets through to v2, and the noted kind shows how the converter classed the pair.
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
    // The alias sits on the new property and names the old one. It must be in place before the
    // conversion, which would otherwise count power as lost and intensity as unfilled.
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
    // Both flags are needed, since the one failed value counts on each side.
    const Expected<GenericObject, String> lenient = DataObjectConverter(Policy::AcceptLostSourceValues |
                                                                        Policy::AcceptUnfilledTargetValues)
                                                        .convertDataObject(words, number);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(get<int32_t>(*lenient, u"power"), 0) << "the failed value leaves the default";
}

TEST_F(ConverterTest, RelatedTypesNestedObjectsAndReferences) {
    const auto base = type(u"Base", {});
    const auto derived = type(u"Derived", {}, base);
    // Inheritance relates two types in either argument order.
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*derived, *base));
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*base, *derived));
    const auto other = type(u"Other", {});
    EXPECT_FALSE(DataObjectConverter::areTypesRelated(*other, *base));
    // Gives the type Other the further name Base. It is declared after the negative check, because
    // the same pair of types must be unrelated before and related afterwards.
    Alias::handleDeclaration(other->getMutableUserData(), Alias{"Base"});
    EXPECT_TRUE(DataObjectConverter::areTypesRelated(*base, *other));

    const auto inner1 = type(u"Inner", {{String(u"n"), named(u"int32")}});
    const auto inner2 = type(u"Inner", {{String(u"n"), named(u"flt32")}});
    // The two Outer types differ just in the inner type, whose n turns from int32 into flt32,
    // while ref has the same type on both sides. So 7 is converted inside the nested object, and
    // the reference has to pass unchanged.
    const auto outer1 = type(u"Outer", {{String(u"inner"), inner1}, {String(u"ref"), GraphNode::types.strong}});
    const auto outer2 = type(u"Outer", {{String(u"inner"), inner2}, {String(u"ref"), GraphNode::types.strong}});
    GenericObject source = GenericObject::construct(outer1);
    put<int32_t>(source, u"inner.n", 7);
    const Holder target = node(u"target");
    put<Holder>(source, u"ref", target);
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, outer2);
    ASSERT_TRUE(result) << error(result);
    EXPECT_EQ(get<float>(*result, u"inner.n"), 7.0f);
    // Comparing addresses tells the original entity from a copy with equal contents.
    EXPECT_EQ(get<Holder>(*result, u"ref").get(), target.get()) << "the same entity object";
}

TEST_F(ConverterTest, CustomHandlersTakeOver) {
    const auto v1 = type(u"Thing", {{String(u"gone"), named(u"int32")}});
    const auto v2 = type(u"Thing", {{String(u"count"), named(u"int32")}});
    // The handler is stored on the target type under a fixed key, where the converter finds it.
    // gone and count share neither name nor alias, so the value arrives through the handler alone:
    // 21 * 2 = 42. The default policy is in use, yet the unmatched gone is no failure once a
    // handler has done the work.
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

    // Setting the entry again under the same key replaces the first handler. The text of the
    // exception comes back as the error of the result; the exception itself does not leave
    // convertDataObject.
    v2->getMutableUserData().setEntry(String(UpgradeHandler::kUserDataKey),
                                      UpgradeHandler([](const GenericObject&, GenericObject&, const DataObjectConverter&) {
                                          throw std::runtime_error("no way back");
                                      }));
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(source, v2)), "no way back");

    // applyDataObject works on an existing target, whose contents must survive a refusal. The 5
    // differs from the default 0, so a target that was reset would show.
    GenericObject target = GenericObject::construct(v2);
    put<int32_t>(target, u"count", 5);
    EXPECT_FALSE(DataObjectConverter().applyDataObject(source, target));
    EXPECT_EQ(get<int32_t>(target, u"count"), 5) << "a refused conversion leaves the target as it was";
}

// Writes a lamp of v1 to a file and reads that file twice into a value of v2, with the feature and
// without it. The alias and the change of number type work as in a direct conversion, so the
// stored 60 is expected as 60.0.
TEST_F(ConverterTest, TheTypeConversionFeatureConvertsWhatAModelStores) {
    const auto v1 = type(u"Lamp", {{String(u"power"), named(u"int32")}});
    const auto v2 = type(u"Lamp", {{String(u"intensity"), named(u"flt32")}});
    Alias::handleDeclaration(v2->getLayout().getLocalProperties()[0]->getMutableUserData(), Alias{"power"});
    ModelBinaryContainer container(path(folder / "lamp.bin"));
    {
        GenericObject lamp = GenericObject::construct(v1);
        put<int32_t>(lamp, u"power", 60);
        ModelWriter writer = container.openForWriting(ModelTest::type(), 1);
        // Two content types are in play: ModelTest::type() is that of the whole model,
        // application/x-lamp that of the single stream. Reading names the same pair.
        writer.serializeToStream(name(u"lamp"), ModelTest::type(u"application/x-lamp"),
                                 [&](ISerializer& serializer) { lamp.getValueObject().serialize(serializer); });
        writer.finalize();
    }
    const auto read = [&](bool converting) {
        // The value has its type v2 before reading starts, so the stored v1 object meets a
        // different type and does not simply supply its own.
        ValueObject value(v2);
        value.makeTypeBound();
        // Clearing the features first makes the two calls independent of their order. The choice
        // is made before openForReading, since the reader is asked for the feature as soon as it
        // is open.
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

namespace {

// Describes a C++ variable of type GenericObject. Paired with the address of such a variable, it
// forms the reference that loadValue reads from in listOf and that storeValue writes to in
// itemsOf.
TypeDefinition* nativeObject() { return TypeDatabase::nativeTypeDefinitionOf<GenericObject>(); }

// A list of the element type holding the objects, as the property stores it.
GenericList listOf(const SharedPtr<TypeDefinition>& element, const std::vector<GenericObject>& items) {
    ListObject list(element, true);
    // The list gets its full size before the loop, so that the element at i exists when loadValue
    // fills it.
    list.resize(int64_t(items.size()));
    // The element type does the copying, from a GenericObject into its own storage form. That is
    // why the same loop serves numbers, strings and objects.
    for (size_t i = 0; i < items.size(); ++i) element->loadValue(list.getElement(int64_t(i)), {nativeObject(), &items[i]});
    return GenericList(std::move(list));
}

// The way back from listOf. The vector gets its full size first, so that &items[i] refers to a
// live object; an empty list gives an empty vector.
std::vector<GenericObject> itemsOf(const GenericList& list) {
    std::vector<GenericObject> items(size_t(list.getListObject().getCount()));
    for (size_t i = 0; i < items.size(); ++i) {
        list.getListObject().getElementType()->storeValue(list.getListObject().getElement(int64_t(i)),
                                                          {nativeObject(), &items[i]});
    }
    return items;
}

// Wraps a plain value in an object of the named type. The empty path addresses the value as a
// whole and not a property of it. T has to go with the name, as int32_t does with int32.
template <class T>
GenericObject boxed(const char16_t* type, T value) {
    GenericObject object = GenericObject::construct(TypeDatabase::lookupTypeDefinition(String(type)));
    object.setValue<T>(value, {});
    return object;
}

} // namespace

TEST_F(ConverterTest, ListsConvertElementByElement) {
    // Elements whose object type renamed a property (n, now m with n as its
    // alias) do not read back through the text of the whole list: only the
    // element-by-element conversion carries them.
    const auto e1 = type(u"Element", {{String(u"n"), named(u"int32")}});
    const auto e2 = type(u"Element", {{String(u"m"), named(u"int32")}});
    Alias::handleDeclaration(e2->getLayout().getLocalProperties()[0]->getMutableUserData(), Alias{"n"});
    // Both Series types call the property items, but the list types differ because their element
    // types do. The list therefore cannot be handed over as it is.
    const auto v1 = type(u"Series", {{String(u"items"), ListTypeDefinition::makeListType(e1)}});
    const auto v2 = type(u"Series", {{String(u"items"), ListTypeDefinition::makeListType(e2)}});
    std::vector<GenericObject> items;
    // Two different values show that the elements keep their order as well as their number.
    for (const int32_t n : {3, 4}) {
        items.push_back(GenericObject::construct(e1));
        put<int32_t>(items.back(), u"n", n);
    }
    GenericObject source = GenericObject::construct(v1);
    put<GenericList>(source, u"items", listOf(e1, items));
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, v2);
    ASSERT_TRUE(result) << error(result);
    const std::vector<GenericObject> read = itemsOf(get<GenericList>(*result, u"items"));
    ASSERT_EQ(read.size(), 2u);
    // Both element types are called Element but are separate definitions, so a comparison of names
    // would not tell them apart. The address shows that the elements are of e2 and not e1 objects
    // carried along.
    EXPECT_EQ(read[0].getValueObject().getType().get(), e2.get());
    EXPECT_EQ(get<int32_t>(read[0], u"m"), 3);
    EXPECT_EQ(get<int32_t>(read[1], u"m"), 4);

    // Numbers convert one by one; a text that reads as no number fails the
    // element, then the whole list, which leaves the target's default.
    const auto ints = ListTypeDefinition::makeListType(named(u"int32"));
    const auto strings = type(u"Series", {{String(u"items"), ListTypeDefinition::makeListType(named(u"string"))}});
    const auto numbers = type(u"Series", {{String(u"items"), ints}});
    GenericObject words = GenericObject::construct(strings);
    put<GenericList>(words, u"items",
                     listOf(named(u"string"), {boxed(u"string", String(u"12")), boxed(u"string", String(u"-5"))}));
    const Expected<GenericObject, String> parsed = DataObjectConverter().convertDataObject(words, numbers);
    ASSERT_TRUE(parsed) << error(parsed);
    const std::vector<GenericObject> values = itemsOf(get<GenericList>(*parsed, u"items"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].getValue<int32_t>({}), 12);
    EXPECT_EQ(values[1].getValue<int32_t>({}), -5);
    // The 12 converts by itself, as it did above, so the x alone decides the outcome for the list.
    put<GenericList>(words, u"items",
                     listOf(named(u"string"), {boxed(u"string", String(u"12")), boxed(u"string", String(u"x"))}));
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(words, numbers)), "Object conversion has failed.");
    const Expected<GenericObject, String> lenient =
        DataObjectConverter(Policy::AcceptLostSourceValues | Policy::AcceptUnfilledTargetValues)
            .convertDataObject(words, numbers);
    ASSERT_TRUE(lenient);
    // No partly converted list is kept: the count is 0, and not 1 with the 12 in it.
    EXPECT_EQ(get<GenericList>(*lenient, u"items").getListObject().getCount(), 0);
}

// The Probe types differ in whether value is an int32 or a list of int32. Both directions run
// under the default policy, so wrapping 5 into a list of one and taking 7 out of such a list must
// count as complete conversions, with nothing lost or unfilled.
TEST_F(ConverterTest, SingleValuesAndOneElementListsStandForEachOther) {
    const auto ints = ListTypeDefinition::makeListType(named(u"int32"));
    const auto single = type(u"Probe", {{String(u"value"), named(u"int32")}});
    const auto listed = type(u"Probe", {{String(u"value"), ints}});

    GenericObject one = GenericObject::construct(single);
    put<int32_t>(one, u"value", 5);
    const Expected<GenericObject, String> wrapped = DataObjectConverter().convertDataObject(one, listed);
    ASSERT_TRUE(wrapped) << error(wrapped);
    const std::vector<GenericObject> items = itemsOf(get<GenericList>(*wrapped, u"value"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].getValue<int32_t>({}), 5);

    GenericObject list = GenericObject::construct(listed);
    put<GenericList>(list, u"value", listOf(named(u"int32"), {boxed(u"int32", int32_t(7))}));
    const Expected<GenericObject, String> unwrapped = DataObjectConverter().convertDataObject(list, single);
    ASSERT_TRUE(unwrapped) << error(unwrapped);
    EXPECT_EQ(get<int32_t>(*unwrapped, u"value"), 7);

    // Two elements are no single value: the text form of the list does not
    // read as a number either.
    put<GenericList>(list, u"value", listOf(named(u"int32"), {boxed(u"int32", int32_t(7)), boxed(u"int32", int32_t(8))}));
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(list, single)), "Object conversion has failed.");

    // The whole value: a value and a list that are not object types.
    const ValueObject whole = DataObjectConverter().convertObject(boxed(u"int32", int32_t(9)).getValueObject(), ints);
    // convertObject returns a bare value, so success is checked with isValid. The int32 9 has
    // become a list of one, which is read through the empty path because the value itself is the
    // list.
    ASSERT_TRUE(whole.isValid());
    const std::vector<GenericObject> wholeItems = itemsOf(GenericObject(whole).getValue<GenericList>({}));
    ASSERT_EQ(wholeItems.size(), 1u);
    EXPECT_EQ(wholeItems[0].getValue<int32_t>({}), 9);
}

TEST_F(ConverterTest, NestedObjectsOfEitherKindConvertAsObjects) {
    // A property of the generic "object" type holding an Inner converts into
    // a property of a changed Inner type as an object: the renamed n reaches
    // m through its alias, which the text form of the object would not carry.
    const auto i1 = type(u"Inner", {{String(u"n"), named(u"int32")}});
    const auto i2 = type(u"Inner", {{String(u"m"), named(u"int32")}});
    Alias::handleDeclaration(i2->getLayout().getLocalProperties()[0]->getMutableUserData(), Alias{"n"});
    const auto loose = type(u"Holder", {{String(u"inner"), named(u"object")}});
    const auto typed = type(u"Holder", {{String(u"inner"), i2}});
    GenericObject inner = GenericObject::construct(i1);
    put<int32_t>(inner, u"n", 3);
    GenericObject source = GenericObject::construct(loose);
    // The stored object keeps its type i1, although the property just says object. From the value,
    // and not from the property, the converter can learn that there is an n to match with the
    // alias on m.
    put<GenericObject>(source, u"inner", inner);
    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, typed);
    ASSERT_TRUE(result) << error(result);
    EXPECT_EQ(get<int32_t>(*result, u"inner.m"), 3);

    // An object without type does not become a typed one, not even through
    // its text form: the value is not converted, and the target keeps its
    // default.
    Stack<DataObjectConverter::ValueIssue> lost;
    Stack<DataObjectConverter::ValueIssue> unfilled;
    // Returning true accepts whatever was lost or left unfilled, so the conversion succeeds and
    // the two stacks hold the issues for the checks below. They are captured by reference and
    // overwritten when the callback runs.
    const DataObjectConverter recording([&](const DataObjectConverter::Context& context) {
        lost = context.lostSourceValues;
        unfilled = context.unfilledTargetValues;
        return true;
    });
    const auto plain = type(u"Inner", {{String(u"n"), named(u"int32")}});
    const auto typedPlain = type(u"Holder", {{String(u"inner"), plain}});
    // inner is not set here, so it holds an object without a type.
    GenericObject untyped = GenericObject::construct(loose);
    const Expected<GenericObject, String> refused = recording.convertDataObject(untyped, typedPlain);
    ASSERT_TRUE(refused);
    ASSERT_EQ(lost.size(), 1);
    ASSERT_EQ(unfilled.size(), 1);
    EXPECT_EQ(lost[0].reason, DataObjectConverter::IssueReason::NotConverted);
    // One value that was not converted shows up on both sides, as lost from the source and as
    // unfilled in the target. The path is inner and not inner.n, because the nested object counts
    // as a whole.
    EXPECT_EQ(PropertyPath::toString(unfilled[0].path).toStdString(), "inner");
    EXPECT_EQ(get<int32_t>(*refused, u"inner.n"), 0);
    // The same pair without the accepting callback: the two issues now make the conversion fail.
    EXPECT_EQ(error(DataObjectConverter().convertDataObject(untyped, typedPlain)), "Object conversion has failed.");
}

TEST_F(ConverterTest, AControlledNestedObjectKeepsItsControllers) {
    // The animated a has two keys: reading the object as a value would need
    // an animation time and would drop the animation.
    const auto i1 = type(u"Inner", {{String(u"a"), named(u"flt32")}, {String(u"b"), named(u"int32")}});
    // b changes from int32 to flt64 while a stays flt32. The Inner types thus differ and the
    // nested object needs a conversion, in which b turns from 7 into 7.0 and a has to keep its
    // controller.
    const auto i2 = type(u"Inner", {{String(u"a"), named(u"flt32")}, {String(u"b"), named(u"flt64")}});
    const auto o1 = type(u"Outer", {{String(u"inner"), i1}});
    const auto o2 = type(u"Outer", {{String(u"inner"), i2}});
    GenericObject source = GenericObject::construct(o1);
    put<int32_t>(source, u"inner.b", 7);
    const PropertyPath a = source.parseUnsafe(u"inner.a");
    const ControllerContext at0 = makeTimeContext(0);
    // Puts a under an animation controller at time 0. Its first key holds the value a has at this
    // point, the default 0.
    source.getValueObject().mutate([](ValueSetterContext& context) { setAnimationController(context); }, a, &at0);
    const float key = 4.0f;
    const ControllerContext at10 = makeTimeContext(10);
    // Setting a value with a time on the controlled property adds a key, here 4 at time 10.
    // Together with the key at 0 this makes the two keys expected below.
    source.getValueObject().setValue(ValueObject(SourceVariableReference{named(u"flt32").get(), &key}), a, &at10);

    const Expected<GenericObject, String> result = DataObjectConverter().convertDataObject(source, o2);
    ASSERT_TRUE(result) << error(result);
    EXPECT_EQ(get<double>(*result, u"inner.b"), 7.0);
    const ValueObject animated = result->getValueObject().getProperty(result->parseUnsafe(u"inner.a"));
    // Looks for the controller itself in the converted property. Had a been converted as a plain
    // value, the cast would give null.
    const auto* controller = dynamic_cast<const SimpleAnimationController*>(animated.getHolder().get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getKeyCount(), 2);
    float read = 0;
    // Time 5 lies halfway between the keys, where the animation gives 0 + (4 - 0) * 5 / 10 = 2.
    // The check fails if a key lost its time or its value.
    const ControllerContext at5 = makeTimeContext(5);
    animated.storeValue({named(u"flt32").get(), &read}, {}, &at5);
    EXPECT_FLOAT_EQ(read, 2.0f);
}

TEST_F(ConverterTest, ANestedObjectIntoAnAnimatedTargetTakesTheSourceValue) {
    // The target's nested object cannot be read as a value without an
    // animation time: the source value reaches it through its text form.
    const auto i1 = type(u"Inner", {{String(u"a"), named(u"flt32")}});
    // The change from flt32 to flt64 makes the Inner types differ. 2.5 is exact in both, so the
    // final comparison needs no tolerance.
    const auto i2 = type(u"Inner", {{String(u"a"), named(u"flt64")}});
    const auto o1 = type(u"Outer", {{String(u"inner"), i1}});
    const auto o2 = type(u"Outer", {{String(u"inner"), i2}});
    GenericObject source = GenericObject::construct(o1);
    put<float>(source, u"inner.a", 2.5f);
    GenericObject target = GenericObject::construct(o2);
    const PropertyPath a = target.parseUnsafe(u"inner.a");
    const ControllerContext at0 = makeTimeContext(0);
    // Makes the target's a an animation from 0 at time 0 to 4 at time 10, the same one as in the
    // test before, but on the receiving side.
    target.getValueObject().mutate([](ValueSetterContext& context) { setAnimationController(context); }, a, &at0);
    const double key = 4.0;
    const ControllerContext at10 = makeTimeContext(10);
    target.getValueObject().setValue(ValueObject(SourceVariableReference{named(u"flt64").get(), &key}), a, &at10);

    // The animation sits in the target, so the test needs applyDataObject, which writes into a
    // given object; convertDataObject takes just a type and returns a new object.
    const Expected<std::monostate, String> applied = DataObjectConverter().applyDataObject(source, target);
    ASSERT_TRUE(applied) << applied.error().toStdString();
    // The source value replaces the animation altogether. With no controller left in the target, a
    // can be read without a time, which get does not supply.
    EXPECT_FALSE(target.getValueObject().isControlled());
    EXPECT_EQ(get<double>(target, u"inner.a"), 2.5);
}
