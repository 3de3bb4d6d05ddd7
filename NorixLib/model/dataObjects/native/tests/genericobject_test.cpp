// Generic objects and lists: construction and its refusals, paths and
// their checks, typed access, definitions and limits at a path, animation
// by path, and the built-in types "object" and "list".

#include <gtest/gtest.h>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;

// Builds a two-level type, Body with a nested Part, and drives GenericObject and GenericList
// through it. Text becomes a PropertyPath by way of the object it is meant for, and that path then
// selects the value to read, write, animate or describe, with an empty path standing for the
// object itself. Refusals are compared as message text, where an empty string means that the call
// went through. The fixture's types are made anew for each test, so a limit or value set in one
// does not reach the next.
class GenericObjectTest : public NorixTest::TypesTest {
protected:
    // The base class is set up before a type is looked up, and part is built before body because
    // body takes it as the type of its third property.
    void SetUp() override {
        TypesTest::SetUp();
        // Body {mass: flt64, size: flt32, part: Part {length: flt32, label: string}}
        part = NorixTest::makeObjectType(String(u"Part"),
                                         {{String(u"length"), type(u"flt32")}, {String(u"label"), type(u"string")}});
        body = NorixTest::makeObjectType(String(u"Body"), {{String(u"mass"), type(u"flt64")},
                                                           {String(u"size"), type(u"flt32")},
                                                           {String(u"part"), part}});
        object = GenericObject::construct(body);
    }
    // The members themselves are destroyed only after TearDown has returned. They are emptied
    // here, the object before its definitions, so that the fixture holds no type while the base
    // class tears down.
    void TearDown() override {
        object = GenericObject();
        part = body = nullptr;
        TypesTest::TearDown();
    }
    // Parses against the type of object, so the path fits Body and not a Part of its own. An
    // unknown name throws instead of giving an empty path, which would quietly mean the whole
    // object.
    PropertyPath at(const char16_t* text) const { return object.parseUnsafe(text); }

    SharedPtr<ObjectDefinition> part, body;
    GenericObject object;
};

TEST_F(GenericObjectTest, ConstructionRefusals) {
    // The typed null pointers select the overload and with it the message: this one speaks of an
    // object definition, the next of a type definition.
    EXPECT_EQ(messageOf([] { GenericObject::construct(SharedPtr<ObjectDefinition>()); }),
              "Unable to construct object from null object definition.");
    EXPECT_EQ(messageOf([] { GenericObject::construct(SharedPtr<TypeDefinition>()); }),
              "Unable to construct object from null type definition.");
    EXPECT_EQ(messageOf([] { GenericObject::construct(u"No.Such.Type"); }),
              "Unable to construct object of type \"No.Such.Type\".");
    // A scalar type also makes a valid object. Its value sits at the root, so it has no properties
    // and its object definition is null.
    const GenericObject scalar = GenericObject::construct(u"flt32");
    EXPECT_TRUE(scalar.isValid());
    EXPECT_FALSE(scalar.hasProperties());
    EXPECT_FALSE(scalar.getObjectDefinition());
    EXPECT_EQ(object.getObjectDefinition(), body);
}

TEST_F(GenericObjectTest, PathsAndChecks) {
    const GenericObject invalid;
    // The three ways to meet an invalid object differ: parsePropertyPath returns the error,
    // parseUnsafe throws the same text, and throwIfInvalid throws a text of its own.
    ASSERT_FALSE(invalid.parsePropertyPath(u"mass"));
    EXPECT_EQ(invalid.parsePropertyPath(u"mass").error(), String(u"The object is invalid."));
    EXPECT_EQ(messageOf([&] { invalid.parseUnsafe(u"mass"); }), "The object is invalid.");
    EXPECT_EQ(messageOf([&] { invalid.throwIfInvalid(); }), "The object is not valid.");
    EXPECT_EQ(messageOf([&] { invalid.enumerateLeafProperties([](const PropertyPath&) { return true; }); }),
              "The object is not valid.");

    // With a start position of 0, rfind can match only at the front, so a result of 0 means that
    // the message begins with this text. The prefix "part: " tells in which nested object the
    // lookup failed.
    EXPECT_EQ(messageOf([&] { object.parseUnsafe(u"part.width"); }).rfind("part: Unknown property ", 0), 0u);
    const GenericObject other = GenericObject::construct(part);
    // A path is bound to the type that parsed it. Part has "label" at its top level while Body
    // reaches it only as "part.label", so object refuses this one.
    const PropertyPath foreign = other.parseUnsafe(u"label");
    EXPECT_EQ(messageOf([&] { object.throwIfInvalid(foreign); }), "The property path \"label\" is not valid.");
    EXPECT_EQ(messageOf([&] { object.throwIfInvalid(at(u"part.label")); }), "");

    // With void only the existence of the property is asked. With another type the property's own
    // type has to match as well: mass is flt64, so double fits and float does not.
    EXPECT_TRUE(object.hasProperty<void>(u"mass"));
    EXPECT_TRUE(object.hasProperty<double>(u"mass"));
    EXPECT_FALSE(object.hasProperty<float>(u"mass"));
    EXPECT_TRUE(object.hasProperty<float>(u"part.length"));
    EXPECT_FALSE(object.hasProperty<void>(u"part.width"));
    EXPECT_FALSE(object.hasProperty<GenericObject>(u"")); // "Body" is not the type registered for GenericObject
    EXPECT_FALSE(invalid.hasProperty<void>(u""));
    // The empty path names the root value, which here is the float itself.
    EXPECT_TRUE(GenericObject::construct(u"flt32").hasProperty<float>(u""));

    Stack<String> leaves;
    object.enumerateLeafProperties([&](const PropertyPath& path) {
        leaves.add(PropertyPath::toString(path));
        return true;
    });
    // The four leaves are mass, size, part.length and part.label; part is entered and not
    // reported. The assertion stops the test before index 3 is used on a shorter stack.
    ASSERT_EQ(leaves.size(), 4);
    EXPECT_EQ(leaves[3], String(u"part.label"));
}

TEST_F(GenericObjectTest, TypedAccessAndDefinitionsAtAPath) {
    object.setValue(2.5, at(u"mass"));
    object.setValue(4.0f, at(u"part.length"));
    EXPECT_EQ(object.getValue<double>(at(u"mass")), 2.5);
    EXPECT_EQ(object.getValue<float>(at(u"part.length")), 4.0f);
    // Typed reads do not convert: mass is flt64, so asking for a float throws even though 2.5
    // would fit in one.
    EXPECT_NE(messageOf([&] { object.getValue<float>(at(u"mass")); }), "");

    // Copies share until written.
    GenericObject copy = object;
    copy.setValue(1.0, at(u"mass"));
    EXPECT_EQ(object.getValue<double>(at(u"mass")), 2.5);
    EXPECT_FALSE(copy == object);

    // The root has a type but is not a property, so its type definition is body while its property
    // definition is null.
    EXPECT_EQ(object.getTypeDefinition({}), body);
    EXPECT_EQ(object.getTypeDefinition(at(u"part.label")), type(u"string"));
    EXPECT_FALSE(object.getPropertyDefinition({}));
    EXPECT_EQ(object.getPropertyDefinition(at(u"size"))->getName(), String(u"size"));
    EXPECT_FALSE(object.getDefaultValue({}).isValid());
    // The type was built from names and types alone. A default or limit that was not set is
    // answered with an invalid value, not with an exception.
    EXPECT_FALSE(object.getDefaultValue(at(u"size")).isValid());
    EXPECT_FALSE(object.getMinimumValue(at(u"size")).isValid());
    // Comparing addresses shows that the root path yields the type's own user data and not a copy
    // of it.
    EXPECT_EQ(&object.getUserData({}), &body->getUserData());
    EXPECT_EQ(messageOf([&] { object.getUserData(GenericObject::construct(part).parseUnsafe(u"label")); }),
              "The property path \"label\" is not valid.");

    // An object-typed property takes and gives generic objects.
    GenericObject piece = GenericObject::construct(part);
    // The path is parsed by piece because at() parses against Body, where "length" alone is
    // unknown.
    piece.setValue(7.0f, piece.parseUnsafe(u"length"));
    object.setValue(piece, at(u"part"));
    EXPECT_EQ(object.getValue<float>(at(u"part.length")), 7.0f);
    EXPECT_TRUE(object.getValue<GenericObject>(at(u"part")) == piece);
}

TEST_F(GenericObjectTest, TextReadsAtAPathWriteAsValueWritesDo) {
    // Through the property's validator, into a nested property, through an
    // animation controller at the given time; a failed read changes nothing.
    const double top = 10.0;
    // The limit is set on the definition that object already uses, and it takes effect on later
    // writes.
    body->getLayout().lookupProperty(u"mass")->setupMaximumValue({type(u"flt64").get(), &top});
    const auto read = [&](const char16_t* text, const PropertyPath& path, const ControllerContext* context = nullptr) {
        const String source(text);
        SimpleTextDeserializer deserializer(source);
        object.getValueObject().deserializeValue(deserializer, path, context);
    };
    // The maximum clamps and does not refuse: 25 is above 10, so 10 is stored and nothing is
    // thrown.
    read(u"25", at(u"mass"));
    EXPECT_EQ(object.getValue<double>(at(u"mass")), 10.0);
    read(u"3", at(u"part.length"));
    EXPECT_EQ(object.getValue<float>(at(u"part.length")), 3.0f);

    const int64_t zero = 0, ten = 10;
    // Animating size at time 0 gives it its first key. The read at time 10 then adds a second,
    // hence the two key times below.
    ASSERT_TRUE(object.makeAnimated(at(u"size"), zero));
    const ControllerContext atTen = makeTimeContext(ten);
    read(u"4", at(u"size"), &atTen);
    EXPECT_TRUE(object.hasAnimationKey(at(u"size"), ten));
    EXPECT_EQ(object.getAnimationKeyTimes(at(u"size")).size(), 2);
    // Once size is animated, a write must say at which time it applies, so a read without a
    // context throws.
    EXPECT_EQ(messageOf([&] { read(u"5", at(u"size")); }), "The animation time has not been specified.");

    // Comparing the holder pointer shows that the failed read did not put another holder in place,
    // which comparing values alone would not reveal.
    const SharedPtr<IValueHolder> kept = object.getValueObject().getHolder();
    EXPECT_NE(messageOf([&] { read(u"x", at(u"part.length")); }), "");
    EXPECT_EQ(object.getValueObject().getHolder(), kept);
    EXPECT_EQ(object.getValue<float>(at(u"part.length")), 3.0f);
}

TEST_F(GenericObjectTest, AnimationByPath) {
    const PropertyPath size = at(u"size");
    EXPECT_EQ(messageOf([&] { object.makeAnimated(size); }), "The animation time has not been specified.");
    const int64_t zero = 0, ten = 10, five = 5;
    EXPECT_TRUE(object.makeAnimated(size, zero));
    // The result tells whether something changed: size is animated already, so the second call
    // returns false.
    EXPECT_FALSE(object.makeAnimated(size, zero));
    // Animation works on single values such as size; part is of an object type, for which the
    // controller throws.
    EXPECT_EQ(messageOf([&] { object.makeAnimated(at(u"part"), zero); }),
              "Unsupported type by the animation controller.");
    const float two = 2.0f;
    const ControllerContext atTen = makeTimeContext(ten);
    // The value is passed as a type and the address of two, with atTen naming the moment. Writing
    // to an animated property at a time without a key creates that key.
    object.getValueObject().setValue(ValueObject(SourceVariableReference{type(u"flt32").get(), &two}), size, &atTen);
    EXPECT_TRUE(object.hasAnimationKey(size, ten));
    EXPECT_FALSE(object.hasAnimationKey(size, five));
    // Asking for a key without a time is answered with false, unlike the typed read below, which
    // throws.
    EXPECT_FALSE(object.hasAnimationKey(size));
    EXPECT_TRUE(object.isAnimated(size));
    EXPECT_TRUE(object.hasAnimation({}));
    EXPECT_FALSE(object.isAnimated({}));
    EXPECT_EQ(object.getAnimationKeyTimes(size).size(), 2);
    EXPECT_EQ(messageOf([&] { object.getValue<float>(size); }), "The animation time has not been specified.");

    // This puts a third key between those at 0 and 10. Clearing it leaves the outer two, so the
    // curve is as it was before.
    object.setAnimationKey(size, five);
    EXPECT_EQ(object.getAnimationKeyTimes(size).size(), 3);
    object.clearAnimationKey(size, five);
    EXPECT_EQ(object.getAnimationKeyTimes(size).size(), 2);
    // Ending the animation keeps the value it had at the given time. The keys are 0 at time 0 and
    // 2 at time 10, so time 5 leaves the plain value 1.
    EXPECT_TRUE(object.clearAnimated(size, five));
    EXPECT_FALSE(object.hasAnimation({}));
    EXPECT_EQ(object.getValue<float>(size), 1.0f);
    EXPECT_TRUE(object.getAnimationKeyTimes(size).isEmpty());

    // A member's animation shows on its object only transitively.
    EXPECT_TRUE(object.makeAnimated(at(u"part.label"), zero));
    EXPECT_TRUE(object.hasAnimation(at(u"part")));
    EXPECT_FALSE(object.isAnimated(at(u"part")));
}

TEST_F(GenericObjectTest, ListViewsAndTheBuiltInTypes) {
    const SharedPtr<TypeDefinition> flt32 = type(u"flt32");
    EXPECT_EQ(messageOf([&] { GenericList::throwIfCannotView(flt32, flt32); }), "");
    // A null source type is refused with a message that prints it as "(null)".
    EXPECT_EQ(messageOf([&] { GenericList::throwIfCannotView(nullptr, flt32); }),
              "List of type \"(null)\" cannot be viewed as a list of type \"flt32\".");

    const SharedPtr<TypeDefinition> objectType = type(u"object");
    const SharedPtr<TypeDefinition> listType = type(u"list");
    ASSERT_TRUE(objectType && listType);
    // The built-in names and the C++ classes lead to the same definitions, so a lookup by name and
    // one by type index can be mixed.
    EXPECT_EQ(objectType, TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<GenericObject>()));
    EXPECT_EQ(listType, TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<GenericList>()));
    EXPECT_EQ(objectType->getUnderlyingValueKind(), UnderlyingValueKind::ValueObject);
    EXPECT_EQ(listType->getUnderlyingValueKind(), UnderlyingValueKind::List);
    // No operation bit is set, and accordingly asking for Min throws and names the operator.
    EXPECT_EQ(objectType->getSupportedOperations().raw(), 0);
    EXPECT_EQ(messageOf([&] {
                  GenericObject a, b, r;
                  objectType->performBinaryOperation(TypeDefinition::Operation::Min, &r, &a, &b);
              }),
              "Operator 'min' not supported!");

    // A value of type "object" holds a whole generic object.
    GenericObject holder = GenericObject::construct(objectType);
    GenericObject inner = GenericObject::construct(part);
    inner.setValue(3.0f, inner.parseUnsafe(u"length"));
    // The empty path addresses the value of holder itself, so inner is stored as one value and its
    // properties are not copied one by one.
    holder.setValue(inner, {});
    EXPECT_TRUE(holder.getValue<GenericObject>({}) == inner);

    // An "object" value reports, beside itself, the holders of the value it holds.
    struct CountingCollector : IMemoryUsageCollector {
        int reports = 0;
        // The nested callback has to be run here, since the inner holders are reported from within
        // it; without that call the count would not get past the value itself. It may be empty,
        // hence the check.
        void reportMemory(const void*, uint64_t, const Polymorphic*, Function<void()> nested) override {
            ++reports;
            if (nested) {
                nested();
            }
        }
        void addMemory(uint64_t) override {}
        void reportUnusedMemory(uint64_t) override {}
    } collector;
    objectType->collectMemoryUsage(&inner, collector);
    EXPECT_GT(collector.reports, 1) << "the value and the holders of its properties";

    GenericList list(ListObject(flt32, false));
    list.getListObject().resize(2);
    const GenericList copy = list;
    EXPECT_TRUE(copy == list);
    EXPECT_EQ(copy.getListObject().getCount(), 2);
    // A default-made list has no element type. It differs from a typed list but equals another
    // list of its kind.
    EXPECT_FALSE(GenericList() == list);
    EXPECT_TRUE(GenericList(GenericList()) == GenericList());

    // A list read from data cut short keeps the elements read before the cut.
    Io::ArrayOutputStream bytes;
    {
        // The inner block ends the serializer's life before the bytes are read back.
        BinarySerializer serializer(bytes);
        GenericList three(ListObject(flt32, false));
        three.getListObject().resize(3);
        listType->serializeValue(&three, serializer);
    }
    // Two bytes are cut from the end. A flt32 takes four, so the third element begins but cannot
    // be completed. The deserializer is given the same shortened length.
    Io::MemoryInputStream input(bytes.data().data(), int64_t(bytes.data().size()) - 2);
    BinaryDeserializer deserializer(input, int64_t(bytes.data().size()) - 2);
    GenericList one(ListObject(flt32, false));
    // The list starts with one element to show that reading replaces the contents: adding to them
    // would end with four, not three.
    one.getListObject().resize(1);
    EXPECT_NE(messageOf([&] { listType->deserializeValue(&one, deserializer); }), "");
    EXPECT_EQ(one.getListObject().getCount(), 3); // the last one appended when its read began

    // The default of "object" is the invalid object, written as "null".
    SimpleTextSerializer serializer;
    const GenericObject none;
    objectType->serializeValue(&none, serializer);
    EXPECT_EQ(serializer.getResult(), String(u"null"));
}

} // namespace
