// Object definitions: layouts with parents and duplicate names, property
// names, defaults and bounds, value sizes and casts.

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/IDataObjectBuilder.h"
#include "NorixLib/model/dataObjects/types/IValueValidator.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::messageOf;
using NorixTest::utf8;

namespace {

class ObjectDefinitionTest : public NorixTest::TypesTest {
protected:
    SharedPtr<TypeDefinition> flt32() { return type(u"flt32"); }
    SharedPtr<TypeDefinition> int32() { return type(u"int32"); }
    // Both casts are unchecked: the holder must be non-null, be a SimpleValueHolder and contain an
    // int32_t.
    static int32_t valueOf(const SharedPtr<IValueHolder>& holder) {
        return *static_cast<const int32_t*>(static_cast<const SimpleValueHolder&>(*holder).getData());
    }
};

TEST_F(ObjectDefinitionTest, DerivedLayoutsKeepInheritedPositions) {
    const auto parent = makeObjectType(String(u"Parent"), {{String(u"a"), int32()}, {String(u"b"), flt32()}});
    const auto derived = makeObjectType(String(u"Derived"), {{String(u"c"), int32()}}, parent);
    const ObjectLayout& layout = derived->getLayout();
    ASSERT_EQ(layout.getAllProperties().size(), 3);
    EXPECT_EQ(utf8(layout.getAllProperties()[0]->getName()), "a");
    // The derived layout holds the very same definition object as the parent and not a copy, so
    // this compares pointers.
    EXPECT_EQ(layout.getAllProperties()[0], parent->getLayout().getAllProperties()[0]);
    ASSERT_EQ(layout.getLocalProperties().size(), 1);
    // Value indices continue after the inherited ones: a is 0, b is 1, and c, the only local
    // property, gets 2.
    EXPECT_EQ(layout.getLocalProperties()[0]->getValueIndex(), 2);
    EXPECT_EQ(layout.getParentObject(), parent);
    EXPECT_TRUE(layout.isValid());

    EXPECT_TRUE(derived->canCastTo(parent));
    EXPECT_TRUE(derived->canCastTo(derived));
    EXPECT_FALSE(parent->canCastTo(derived));
    EXPECT_FALSE(derived->canCastTo(int32()));
    // Adds no properties and reaches Parent only through Derived, so the cast check has to follow
    // the whole chain of parents.
    const auto grandchild = makeObjectType(String(u"Grandchild"), {}, derived);
    EXPECT_TRUE(grandchild->canCastTo(parent));
}

TEST_F(ObjectDefinitionTest, TheDefaultBuilderLaysPropertiesOutAsAdded) {
    const auto parent = makeObjectType(String(u"BuiltParent"), {{String(u"a"), int32()}});
    DefaultDataObjectBuilder builder;
    const SharedPtr<PropertyDefinition> b = builder.addProperty(u"b", flt32(), u"group");
    const SharedPtr<PropertyDefinition> c = builder.addProperty(u"c", int32(), StringView());
    EXPECT_EQ(utf8(b->getName()), "b");
    EXPECT_EQ(b->getType(), flt32());
    const ObjectLayout layout = builder.buildObjectLayout(parent);
    EXPECT_TRUE(layout.isValid());
    EXPECT_EQ(layout.getParentObject(), parent);
    ASSERT_EQ(layout.getAllProperties().size(), 3);
    ASSERT_EQ(layout.getLocalProperties().size(), 2);
    EXPECT_EQ(layout.getLocalProperties()[0], b); // the group is ignored
    EXPECT_EQ(layout.getLocalProperties()[1], c);
    // The inherited a takes index 0 and b takes 1, so c, the second property added, ends up at 2.
    EXPECT_EQ(c->getValueIndex(), 2);
    // A second layout shares the same definitions; no parent works too.
    const ObjectLayout again = builder.buildObjectLayout(nullptr);
    ASSERT_EQ(again.getAllProperties().size(), 2);
    EXPECT_EQ(again.getAllProperties()[0], b);
    // The builder accepts the repeated name without complaint; the clash is reported only when a
    // layout is built.
    builder.addProperty(u"b", int32(), StringView());
    EXPECT_EQ(messageOf([&] { builder.buildObjectLayout(nullptr); }), "Duplicate property name \"b\".");
}

TEST_F(ObjectDefinitionTest, DuplicateNamesAndLookups) {
    const auto parent = makeObjectType(String(u"Parent"), {{String(u"a"), int32()}});
    // A name must be unique across the parent's properties too. A different type does not make it
    // a new property.
    EXPECT_EQ(messageOf([&] { makeObjectType(String(u"D"), {{String(u"a"), flt32()}}, parent); }),
              "Duplicate property name \"a\".");

    ObjectLayout layout;
    layout.beginLayout(nullptr);
    layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"x"), int32()));
    // Names cannot be looked up until endLayout has run, even though the property has been added.
    // The lookup is also case-sensitive, as "X" shows.
    EXPECT_FALSE(layout.lookupProperty(u"x"));
    layout.endLayout();
    EXPECT_TRUE(layout.lookupProperty(u"x"));
    EXPECT_FALSE(layout.lookupProperty(u"X"));
    // endLayout enters the names, so a second call meets its own "x" again and reports a
    // duplicate. Call it once for each layout.
    EXPECT_EQ(messageOf([&] { layout.endLayout(); }), "Duplicate property name \"x\".");

    const auto other = makeObjectType(String(u"Other"), {{String(u"a"), int32()}});
    // Membership goes by the definition object, not by name and type: Other's "a" looks the same
    // but does not belong to Parent.
    EXPECT_FALSE(parent->getLayout().containsProperty(other->getLayout().getAllProperties()[0].get()));
    PropertyDefinition loose(String(u"a"), int32());
    // -1 marks a property that has not been placed in a layout. Such a property, like a null
    // pointer, is simply not contained.
    EXPECT_EQ(loose.getValueIndex(), -1);
    EXPECT_FALSE(parent->getLayout().containsProperty(&loose));
    EXPECT_FALSE(parent->getLayout().containsProperty(nullptr));
}

TEST_F(ObjectDefinitionTest, NamesBecomeIdentifiers) {
    // The space becomes an underscore and an empty name becomes "BLANK", so getName may differ
    // from the text passed to the constructor.
    EXPECT_EQ(utf8(PropertyDefinition(String(u"two words"), int32()).getName()), "two_words");
    EXPECT_EQ(utf8(PropertyDefinition(String(), int32()).getName()), "BLANK");
    EXPECT_STREQ(PropertyDefinition(String(u"ok_1"), int32()).getNameUtf8(), "ok_1");
}

TEST_F(ObjectDefinitionTest, SizeAndKindOfValues) {
    const auto dynamic = makeObjectType(String(u"Dynamic"), {});
    EXPECT_EQ(dynamic->getSize(), sizeof(ValueObject));
    EXPECT_EQ(dynamic->getUnderlyingValueKind(), UnderlyingValueKind::ValueObject);
    EXPECT_EQ(dynamic->getKind(), TypeKind::Object);
    EXPECT_TRUE(dynamic->getSupportedOperations().isEmpty());
    // The operands are null on purpose: the refusal has to come before any of them is read.
    EXPECT_EQ(messageOf([&] {
                  dynamic->performBinaryOperation(TypeDefinition::Operation::Min, nullptr, nullptr, nullptr);
              }),
              "Operations are not supported on data object types!");

    struct Declaration {
        ValueObject object;
        // Makes the declaration larger than a plain ValueObject, so the size check shows that the
        // size comes from the descriptor.
        int64_t extra;
    };
    // Gives the definition the size, the alignment and the callbacks that make and destroy a
    // declaration in memory supplied by the caller. With these the kind becomes ObjectDeclaration
    // instead of ValueObject.
    const ObjectDefinition::DeclarationDescriptor descriptor{
        sizeof(Declaration), alignof(Declaration), [](void* at) { ::new (at) Declaration(); },
        [](void* at) { static_cast<Declaration*>(at)->~Declaration(); }};
    ObjectLayout layout;
    layout.beginLayout(nullptr);
    layout.endLayout();
    const auto native = makeSharedPtr<ObjectDefinition>(String(u"Native"), 1, std::move(layout), descriptor);
    EXPECT_EQ(native->getSize(), sizeof(Declaration));
    EXPECT_EQ(native->getUnderlyingValueKind(), UnderlyingValueKind::ObjectDeclaration);
    // a destroy callback alone makes a declaration too
    ObjectLayout destroyOnly;
    destroyOnly.beginLayout(nullptr);
    destroyOnly.endLayout();
    const auto halfNative = makeSharedPtr<ObjectDefinition>(
        String(u"HalfNative"), 1, std::move(destroyOnly),
        ObjectDefinition::DeclarationDescriptor{sizeof(Declaration), alignof(Declaration), nullptr,
                                                [](void* at) { static_cast<Declaration*>(at)->~Declaration(); }});
    EXPECT_EQ(halfNative->getUnderlyingValueKind(), UnderlyingValueKind::ObjectDeclaration);
}

namespace {
// A declaration bound to its type when made, as the declarations layer binds them.
struct BoundDeclaration {
    ValueObject object;
};
// The descriptor's callbacks capture nothing, so they reach the bound type and the counter through
// these globals.
SharedPtr<TypeDefinition> g_boundType;
// Declarations made minus declarations destroyed; 0 at the end means that each one made was also
// destroyed.
int g_boundLive = 0;
} // namespace

TEST_F(ObjectDefinitionTest, AFailedCopyOfADeclarationDestroysWhatWasMade) {
    const ObjectDefinition::DeclarationDescriptor descriptor{
        sizeof(BoundDeclaration), alignof(BoundDeclaration),
        [](void* at) {
            auto* made = ::new (at) BoundDeclaration();
            // The object first takes a value of the wanted type and is bound afterwards. From then
            // on, assigning an object of an unrelated type throws, which is what makes the copy
            // below fail.
            made->object.assignObject(ValueObject(g_boundType), ValueObject::Slicing::Disallow);
            made->object.makeTypeBound();
            ++g_boundLive;
        },
        [](void* at) {
            static_cast<BoundDeclaration*>(at)->~BoundDeclaration();
            --g_boundLive;
        }};
    ObjectLayout layout;
    layout.beginLayout(nullptr);
    layout.endLayout();
    const auto native = makeSharedPtr<ObjectDefinition>(String(u"Bound"), 1, std::move(layout), descriptor);
    // Must be set before the copy, because the make callback reads it. It can only be set here, as
    // the definition has to exist first.
    g_boundType = native;
    const ValueObject other(SharedPtr<TypeDefinition>(makeObjectType(String(u"Unrelated"), {})));
    alignas(BoundDeclaration) unsigned char copied[sizeof(BoundDeclaration)];
    // The declaration is made first and the assignment from Unrelated is refused after that. The
    // exception must not leave the half-finished copy alive, so the counter has to return to 0.
    EXPECT_THROW(native->constructCopyValue(copied, &other), Exception);
    EXPECT_EQ(g_boundLive, 0);
    // Drops the global reference, which would otherwise keep the definition alive after the test
    // has ended.
    g_boundType.reset();
}

TEST_F(ObjectDefinitionTest, ValuesBuiltByTheTypeKeepIt) {
    const auto type = makeObjectType(String(u"Kept"), {{String(u"a"), int32()}});
    // Has the same property as Kept but is another definition, so matching properties are not
    // enough to get past the binding.
    const auto other = makeObjectType(String(u"Other"), {{String(u"a"), int32()}});
    alignas(ValueObject) unsigned char made[sizeof(ValueObject)];
    alignas(ValueObject) unsigned char copied[sizeof(ValueObject)];
    type->constructDefaultValue(made);
    type->constructCopyValue(copied, made);
    for (void* at : {static_cast<void*>(made), static_cast<void*>(copied)}) {
        auto& value = *static_cast<ValueObject*>(at);
        EXPECT_TRUE(value.isTypeBound());
        EXPECT_THROW(value.assignObject(ValueObject(SharedPtr<TypeDefinition>(other)), ValueObject::Slicing::Disallow),
                     Exception);
        // The refused assignment leaves the type of the value unchanged.
        EXPECT_EQ(value.getType().get(), type.get());
    }
    // The values live in raw buffers, so no destructor runs on its own; each needs one
    // destructValue from the type that built it.
    type->destructValue(copied);
    type->destructValue(made);

    // list elements, made in place or read in place, keep the element type too
    ListObject list(SharedPtr<TypeDefinition>(type), true);
    list.insert(0, 2);
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer out(bytes);
        list.serialize(out);
    }
    Io::MemoryInputStream stream(bytes.data().begin(), bytes.data().size());
    BinaryDeserializer in(stream, bytes.data().size());
    ListObject read(SharedPtr<TypeDefinition>(type), true);
    read.deserialize(in);
    ASSERT_EQ(read.getCount(), 2);
    // Covers both ways an element comes to exist: list made its two through insert, read made them
    // while deserializing.
    for (const ListObject* each : {&list, &read}) {
        for (int64_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(static_cast<const ValueObject*>(each->getElement(i))->isTypeBound()) << i;
        }
    }
}

TEST_F(ObjectDefinitionTest, DefaultsAndBounds) {
    const auto property = makeSharedPtr<PropertyDefinition>(String(u"p"), int32());
    // Keeps hold of the first default, so the later check can show whether setting a new one
    // altered the shared holder.
    const SharedPtr<IValueHolder> initial = property->getDefaultValue();
    EXPECT_EQ(valueOf(initial), 0);
    const int32_t seven = 7;
    property->setupDefaultValue({int32().get(), &seven});
    EXPECT_TRUE(property->hasExplicitDefault());
    EXPECT_EQ(valueOf(property->getDefaultValue()), 7);
    EXPECT_EQ(valueOf(initial), 0) << "a holder shared elsewhere is cloned, never written";
    // Goes back to the default of the type, 0 for int32, and clears the explicit mark as well.
    property->resetDefaultValue();
    EXPECT_FALSE(property->hasExplicitDefault());
    EXPECT_EQ(valueOf(property->getDefaultValue()), 0);

    const int32_t two = 2, one = 1;
    property->setupMinimumValue({int32().get(), &two});
    // Setting one bound leaves the other unset, and a single bound is enough to create a
    // validator.
    EXPECT_FALSE(property->getMaximumValue());
    ASSERT_NE(property->getValidator(), nullptr);
    int32_t value = 0;
    // The result tells whether the target changed. The input 1 is raised to the minimum 2, so the
    // first call turns 0 into 2 and returns true; the second finds 2 already there and returns
    // false.
    EXPECT_TRUE(property->getValidator()->validateAndCopyValue(&value, &one, *int32()));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(property->getValidator()->validateAndCopyValue(&value, &one, *int32()));

    // A maximum below the minimum is kept: every value becomes the maximum.
    property->setupMaximumValue({int32().get(), &one});
    ASSERT_TRUE(property->getMaximumValue());
    // The minimum is applied before the maximum: 0 is raised to 2 and then cut to 1, and 9 stays 9
    // before being cut to 1. The other order would give 2.
    for (const int32_t stored : {0, 1, 2, 9}) {
        property->getValidator()->validateAndCopyValue(&value, &stored, *int32());
        EXPECT_EQ(value, 1) << stored;
    }

    // A type without Min and Max takes bounds; storing through them is
    // refused by the type's operations.
    const auto object = makeObjectType(String(u"O"), {});
    PropertyDefinition nested(String(u"o"), object);
    ValueObject bound(object);
    // Accepting the bound does not check that the type supports Min and Max, so the error appears
    // only when a value is validated.
    nested.setupMinimumValue({object.get(), &bound});
    ASSERT_NE(nested.getValidator(), nullptr);
    ValueObject target(object);
    EXPECT_EQ(messageOf([&] { nested.getValidator()->validateAndCopyValue(&target, &bound, *object); }),
              "Operations are not supported on data object types!");
}

TEST_F(ObjectDefinitionTest, EquivalenceComparesLayouts) {
    const auto a = makeObjectType(String(u"T"), {{String(u"x"), int32()}});
    // The two definitions are separate objects. Equivalence compares their content, while
    // canCastTo and layout membership go by identity.
    EXPECT_TRUE(a->isEquivalentTo(*makeObjectType(String(u"T"), {{String(u"x"), int32()}})));
    EXPECT_FALSE(a->isEquivalentTo(*makeObjectType(String(u"T"), {{String(u"y"), int32()}})));
    EXPECT_FALSE(a->isEquivalentTo(*makeObjectType(String(u"T"), {{String(u"x"), flt32()}})));
    // The last argument alone, with the same name and property, is enough to make the types not
    // equivalent.
    EXPECT_FALSE(a->isEquivalentTo(*makeObjectType(String(u"T"), {{String(u"x"), int32()}}, nullptr, 2)));
}

} // namespace
