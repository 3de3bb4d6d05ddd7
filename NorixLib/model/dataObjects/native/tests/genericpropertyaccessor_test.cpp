// The generic property accessor: construction refusals, navigation and
// description, the numeric range and rounding rules, text, enumeration,
// list and object values, entity references and the opaque entity
// reference trait.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/testing/EntityGraph.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace Norix::AccessorTest {
// Drives GenericPropertyAccessor, which joins an object with a property path and reads or writes
// the value there as a number, text, enumeration index, list, object or entity reference. The
// fixture registers the enumeration and reference types before it looks them up, and most tests
// then wrap one type in an object whose sole property is "p". Failures come by two routes that the
// tests keep apart: some are returned in the result, while others, such as those of the value
// object and the text reader, are thrown. One answer, whether a type stands for a single entity
// reference, is stored in the type's user data and so shared by its users.
enum class Shade : int32_t { Light = 0, Dark = 1, Dim = 2 };
}

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::utf8;

// The position in this table is the index that the accessor uses, and the name is its text form.
// Values and positions coincide here: index 2 is Dim, with value 2.
const GenericEnumItem kShades[] = {{0, StringView(u"Light")}, {1, StringView(u"Dark")}, {2, StringView(u"Dim")}};

// An entity class with no relation to GraphNode, needed to provoke the refusal of a reference to
// the wrong class.
class Stranger : public NorixTest::SimpleEntity<Stranger> {};

// Declares its properties as members, each with its name and, for power, a default of 60. This
// gives the accessor something to start from other than an object and a path.
struct Lamp : ObjectDeclaration<Lamp> {
    PropertyDeclaration<float> power{"power", 60.0f};
    PropertyDeclaration<String> label{"label"};
};

// Maps success to an empty string, so that one comparison covers both outcomes and a failing test
// prints the message.
std::string errorOf(const GenericPropertyAccessor::Done& done) { return done ? "" : utf8(done.error()); }

class AccessorTest : public NorixTest::TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        NorixTest::GraphNode::setUp();
        Stranger::registerAs(u"NorixTest.AccessorStranger");
        const EnumTypeInfo info{TypeIndex::of<Norix::AccessorTest::Shade>(), 4, 0};
        // The enumeration must be registered before the lookup by C++ type on the next line, which
        // would otherwise have nothing to find. The entity reference below follows the same order.
        EXPECT_TRUE(DataObjects::Detail::registerEnum(info, kShades));
        shade = TypeDatabase::lookupNativeTypeDefinition(info.type);
        const EntityReferenceTypeInfo nodeReference = EntityReferenceTypeInfo::of<NorixTest::GraphNode>(
            EntityReferenceTypeInfo::Strong, EntityClassInfo::of<NorixTest::GraphNode>());
        EXPECT_TRUE(DataObjects::Detail::registerEntityReference(nodeReference));
        nodeRef = TypeDatabase::lookupNativeTypeDefinition(nodeReference.holderType);
        // Pair {a: int32, b: string}
        pair = NorixTest::makeObjectType(String(u"Pair"), {{String(u"a"), type(u"int32")}, {String(u"b"), type(u"string")}});
        ints = ListTypeDefinition::makeListType(type(u"int32"));
    }
    void TearDown() override {
        // The definitions are let go before the base class tears down, since the members would
        // otherwise hold them until after that.
        shade = nodeRef = ints = nullptr;
        pair = nullptr;
        TypesTest::TearDown();
    }

    // An object of a fresh type with one property "p" of the type.
    GenericObject holding(const SharedPtr<TypeDefinition>& propertyType) {
        // A new definition is made on each call, so whatever is stored in the user data of one
        // Holder type does not show on another.
        return GenericObject::construct(
            NorixTest::makeObjectType(String(u"Holder"), {{String(u"p"), propertyType}}));
    }

    SharedPtr<TypeDefinition> shade, nodeRef, ints;
    SharedPtr<ObjectDefinition> pair;
};

TEST_F(AccessorTest, ConstructionRefusesInvalidObjectsAndForeignPaths) {
    GenericObject invalid;
    EXPECT_EQ(messageOf([&] { GenericPropertyAccessor(invalid, PropertyPath(), nullptr); }),
              "The object is invalid.");
    EXPECT_EQ(messageOf([&] { GenericPropertyAccessor(invalid, StringView(u"a")); }), "The object is invalid.");
    GenericObject object = GenericObject::construct(pair);
    GenericObject other = holding(type(u"int32"));
    const PropertyPath foreign = other.parseUnsafe(u"p");
    // The path was parsed by a Holder, and Pair has no "p". The constructor checks this itself, so
    // a path of another type is refused at once and not at the first read.
    EXPECT_EQ(messageOf([&] { GenericPropertyAccessor(object, foreign, nullptr); }),
              "The object of type \"Pair\" does not have property \"p\".");
    // Here the constructor parses the text, so the message is that of the parser. Only its
    // beginning is compared.
    EXPECT_EQ(messageOf([&] { GenericPropertyAccessor(object, StringView(u"c")); }).rfind("Unknown property ", 0), 0u);
}

TEST_F(AccessorTest, NavigationAndDescription) {
    const SharedPtr<ObjectDefinition> outer =
        NorixTest::makeObjectType(String(u"Outer"), {{String(u"x"), type(u"flt32")}, {String(u"pair"), pair}});
    GenericObject object = GenericObject::construct(outer);
    const GenericPropertyAccessor root(object);
    // The root has neither a parent nor a property name, and its full name is the type name alone,
    // without a colon.
    EXPECT_FALSE(root.getParent());
    EXPECT_FALSE(root.getPropertyName());
    EXPECT_EQ(utf8(root.getFullName()), "Outer");
    EXPECT_EQ(utf8(root.getPropertyPathName()), "");
    EXPECT_EQ(root.getRequiredObjectType(), outer);
    EXPECT_TRUE(root.isObject());
    // An unknown child gives an empty result, whereas the constructor throws for an unknown name.
    EXPECT_FALSE(root.getChild(u"nothing"));

    const Optional<GenericPropertyAccessor> b = root.getChild(u"pair.b");
    ASSERT_TRUE(b);
    // The full name is the root's type name, a colon and the path from the root.
    EXPECT_EQ(utf8(b->getFullName()), "Outer:pair.b");
    EXPECT_EQ(utf8(String(*b->getPropertyName())), "b");
    EXPECT_EQ(utf8(String(b->getTypeName())), "string");
    // The three entries fit the steps root, pair and b, and the first is shared with the root's
    // own id.
    EXPECT_EQ(b->getUniqueId().size(), 3);
    EXPECT_EQ(b->getUniqueId()[0], root.getUniqueId()[0]);
    // Going up drops the last step of the path: from "pair.b" to "pair", whose required type is
    // the nested definition. Going down again from there gives paths that still start at the root.
    const Optional<GenericPropertyAccessor> up = b->getParent();
    ASSERT_TRUE(up);
    EXPECT_EQ(utf8(up->getPropertyPathName()), "pair");
    EXPECT_EQ(up->getRequiredObjectType(), pair);
    ASSERT_TRUE(up->getChild(u"a"));
    EXPECT_EQ(utf8(up->getChild(u"a")->getPropertyPathName()), "pair.a");

    std::vector<std::string> children, leaves;
    // Children are one level deep, so pair itself is listed. The leaves below go all the way down
    // and list pair.a and pair.b in its place.
    root.enumerateChildren([&](GenericPropertyAccessor child) {
        children.push_back(utf8(child.getPropertyPathName()));
        return true;
    });
    root.enumerateLeaves([&](GenericPropertyAccessor leaf) {
        leaves.push_back(utf8(leaf.getFullName()));
        return true;
    });
    EXPECT_EQ(children, (std::vector<std::string>{"x", "pair"}));
    EXPECT_EQ(leaves, (std::vector<std::string>{"Outer:x", "Outer:pair.a", "Outer:pair.b"}));
}

// One write and its outcome. A null stored means that the write is refused and the old text must
// remain; an empty error means that it succeeds.
struct NumericCase {
    const char16_t* type;
    double input;
    const char* stored; // text form afterwards, or nullptr when refused
    const char* error;
};

TEST_F(AccessorTest, NumericWritesRoundAndCheckRanges) {
    const double inf = std::numeric_limits<double>::infinity();
    // The 64-bit rows sit on the edge of what a double can express. The largest int64, 2^63 - 1,
    // has no exact double and the nearest is 2^63, so the upper bound must exclude that number,
    // while -2^63 is exact and allowed. The string rows show the order of checks: NaN is refused
    // as such before the type is looked at, and 1.0 is refused because of the type.
    const NumericCase cases[] = {
        {u"int8", 127.4, "127", ""},
        {u"int8", 127.5, nullptr, "The value is out of the range."},
        {u"int8", -128.5, nullptr, "The value is out of the range."},
        {u"int8", -128.4, "-128", ""},
        {u"int8", -0.4, "0", ""},
        {u"int32", 2.5, "3", ""},
        {u"int32", -2.5, "-3", ""},
        {u"int32", inf, nullptr, "The value is not finite."},
        {u"int64", 9223372036854775808.0, nullptr, "The value is out of the range."},
        {u"int64", -9223372036854775808.0, "-9223372036854775808", ""},
        {u"uint8", 255.49, "255", ""},
        {u"uint8", -0.4, "0", ""},
        {u"uint8", -0.6, nullptr, "The value is out of the range."},
        {u"uint16", 65536, nullptr, "The value is out of the range."},
        {u"uint32", 4294967295.0, "4294967295", ""},
        {u"uint64", 18446744073709551616.0, nullptr, "The value is out of the range."},
        {u"flt32", 1.25, "1.25", ""},
        {u"flt32", inf, nullptr, "The value is out of the range."},
        {u"flt32", 1e39, nullptr, "The value is out of the range."},
        {u"flt64", -inf, nullptr, "The value is out of the range."},
        {u"flt64", 1e300, "1.0000000000000001e+300", ""},
        {u"string", std::nan(""), nullptr, "The value is not a number."},
        {u"string", 1.0, nullptr, "This is not a numeric value."},
        {u"bool", 1.0, nullptr, "This is not a numeric value."},
    };
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(utf8(String(c.type)) + " " + testing::PrintToString(c.input));
        GenericObject object = holding(type(c.type));
        GenericPropertyAccessor p(object, StringView(u"p"));
        // The text is taken before the write so that a refused row can be checked for having
        // changed nothing.
        const std::string before = utf8(p.getTextValue());
        EXPECT_EQ(errorOf(p.setNumericValue(c.input)), c.error);
        EXPECT_EQ(utf8(p.getTextValue()), c.stored != nullptr ? c.stored : before);
    }
}

TEST_F(AccessorTest, NumericReads) {
    GenericObject big = holding(type(u"uint64"));
    big.setValue<uint64_t>(std::numeric_limits<uint64_t>::max(), big.parseUnsafe(u"p"));
    const Expected<double, String> read = GenericPropertyAccessor(big, StringView(u"p")).getNumericValue();
    ASSERT_TRUE(read);
    // The largest uint64 is 2^64 - 1, which a double cannot hold, so the read rounds it up to
    // 2^64. That number is out of range for setNumericValue, so this value does not survive a
    // round trip through the accessor.
    EXPECT_EQ(*read, 18446744073709551616.0);

    GenericObject small = holding(type(u"int16"));
    GenericPropertyAccessor p(small, StringView(u"p"));
    ASSERT_TRUE(p.setNumericValue(-300));
    EXPECT_EQ(*p.getNumericValue(), -300.0);
    EXPECT_TRUE(p.isNumeric());

    GenericObject text = holding(type(u"string"));
    const GenericPropertyAccessor t(text, StringView(u"p"));
    EXPECT_FALSE(t.isNumeric());
    // A numeric read of another type returns an error and does not throw.
    EXPECT_EQ(utf8(t.getNumericValue().error()), "This is not a numeric value.");
}

TEST_F(AccessorTest, TextWrites) {
    GenericObject number = holding(type(u"int32"));
    GenericPropertyAccessor n(number, StringView(u"p"));
    // The number is stored before the rest of the text is examined, so this error, unlike a range
    // error, does not mean that the property is unchanged.
    EXPECT_EQ(errorOf(n.setTextValue(String(u"12 34"))), "Incompletely set value.");
    EXPECT_EQ(utf8(n.getTextValue()), "12"); // keeps what was read
    // Blanks around the number are accepted; only further content counts as a rest.
    EXPECT_EQ(errorOf(n.setTextValue(String(u" 5 "))), "");
    EXPECT_EQ(utf8(n.getTextValue()), "5");
    EXPECT_NE(messageOf([&] { (void)n.setTextValue(String(u"five")); }), ""); // reading errors pass as exceptions

    GenericObject text = holding(type(u"string"));
    GenericPropertyAccessor s(text, StringView(u"p"));
    // A string property takes the text whole: the inner blank does not end it and the trailing one
    // is kept. The same text form would leave a rest for a number.
    EXPECT_EQ(errorOf(s.setTextValue(String(u"two words "))), "");
    EXPECT_EQ(text.getValue<String>(text.parseUnsafe(u"p")), String(u"two words "));

    GenericObject path = holding(type(u"path"));
    GenericPropertyAccessor f(path, StringView(u"p"));
    // A path is also taken whole, blank included, and the backslash ends up equal to a forward
    // slash.
    EXPECT_EQ(errorOf(f.setTextValue(String(u"a\\b c"))), "");
    EXPECT_EQ(path.getValue<Io::Path>(path.parseUnsafe(u"p")), Io::Path(String(u"a/b c")));

    GenericObject vector = holding(type(u"pos4"));
    GenericPropertyAccessor v(vector, StringView(u"p"));
    // Three numbers are a complete text for pos4, and three are written back.
    EXPECT_EQ(errorOf(v.setTextValue(String(u"1 2 3"))), "");
    EXPECT_EQ(utf8(v.getTextValue()), "1 2 3");
}

TEST_F(AccessorTest, EnumerationsTravelByItemName) {
    GenericObject object = holding(shade);
    GenericPropertyAccessor e(object, StringView(u"p"));
    EXPECT_TRUE(e.isEnum());
    ASSERT_TRUE(e.getEnumItems());
    EXPECT_EQ(e.getEnumItems()->size(), 3);
    EXPECT_EQ(*e.getEnumValueIndex(), 0);
    // The argument is an index into the items, not text: 2 selects Dim, which the text form then
    // shows by name.
    EXPECT_EQ(errorOf(e.setEnumValueIndex(2)), "");
    EXPECT_EQ(utf8(e.getTextValue()), "Dim");
    EXPECT_EQ(*e.getEnumValueIndex(), 2);
    // Valid indices run from 0 to 2. Both neighbours of that range are refused, and the text read
    // afterwards proves that Dim is still set.
    EXPECT_EQ(errorOf(e.setEnumValueIndex(-1)), "Invalid value index -1.");
    EXPECT_EQ(errorOf(e.setEnumValueIndex(3)), "Invalid value index 3.");
    EXPECT_EQ(utf8(e.getTextValue()), "Dim");

    GenericObject number = holding(type(u"int32"));
    GenericPropertyAccessor n(number, StringView(u"p"));
    // For a type that is no enumeration, the items are simply absent, while reading or setting the
    // index returns an error.
    EXPECT_FALSE(n.getEnumItems());
    EXPECT_EQ(utf8(n.getEnumValueIndex().error()), "This is not an enumeration.");
    EXPECT_EQ(errorOf(n.setEnumValueIndex(0)), "This is not an enumeration.");
}

TEST_F(AccessorTest, ListsKeepTheirElementType) {
    GenericObject object = holding(ints);
    GenericPropertyAccessor l(object, StringView(u"p"));
    EXPECT_TRUE(l.isList());
    EXPECT_EQ(l.getListElementType(), type(u"int32"));

    ListObject three(type(u"int32"), false);
    three.resize(3);
    ASSERT_EQ(errorOf(l.setListValue(GenericList(three))), "");
    EXPECT_EQ(l.getListValue()->getListObject().getCount(), 3);

    ListObject floats(type(u"flt32"), false);
    // Five elements against the three already stored, so a wrongly accepted list would show in the
    // count below.
    floats.resize(5);
    // The value object's refusals pass through as exceptions.
    EXPECT_EQ(messageOf([&] { (void)l.setListValue(GenericList(floats)); }),
              "List of type \"flt32\" cannot be assigned to list of type \"int32\".");
    EXPECT_EQ(messageOf([&] { (void)l.setListValue(GenericList()); }),
              "List of type (null) cannot be assigned to list of type \"int32\".");
    EXPECT_EQ(l.getListValue()->getListObject().getCount(), 3); // unchanged

    // The plain "list" type sets no element type, so it accepts the floats that the int32 list
    // refused, and the stored list keeps flt32 as its element type.
    GenericObject untyped = holding(type(u"list"));
    GenericPropertyAccessor any(untyped, StringView(u"p"));
    EXPECT_EQ(errorOf(any.setListValue(GenericList(floats))), "");
    EXPECT_EQ(any.getListValue()->getListObject().getElementType(), type(u"flt32"));

    GenericObject number = holding(type(u"int32"));
    GenericPropertyAccessor n(number, StringView(u"p"));
    // Reading and writing fail differently here: the read returns an error of the accessor, while
    // the write reaches the value object and throws its message about unequal types.
    EXPECT_EQ(utf8(n.getListValue().error()), "This is not a list.");
    EXPECT_EQ(messageOf([&] { (void)n.setListValue(GenericList(three)); }),
              "Value of type \"list\" cannot be assigned to value of type \"int32\".");
    EXPECT_EQ(n.getNumericValue().value(), 0.0) << "unchanged";
}

TEST_F(AccessorTest, ObjectValues) {
    GenericObject object = holding(pair);
    GenericPropertyAccessor o(object, StringView(u"p"));
    GenericObject value = GenericObject::construct(pair);
    value.setValue<int32_t>(4, value.parseUnsafe(u"a"));
    ASSERT_EQ(errorOf(o.setObjectValue(value)), "");
    EXPECT_EQ(*o.getObjectValue(), value);
    // The child is reached through p, so this reads "p.a" and shows that the whole object was
    // stored with its contents.
    EXPECT_EQ(utf8(o.getChild(u"a")->getTextValue()), "4");

    GenericObject number = holding(type(u"int32"));
    GenericPropertyAccessor n(number, StringView(u"p"));
    // Both directions return an error for a property that is no object. This differs from
    // setListValue, which throws in the same situation.
    EXPECT_EQ(utf8(n.getObjectValue().error()), "This is not an object.");
    EXPECT_EQ(errorOf(n.setObjectValue(value)), "This is not an object.");
    EXPECT_EQ(utf8(n.getTextValue()), "0");
}

TEST_F(AccessorTest, EntityReferences) {
    GenericObject object = holding(nodeRef);
    GenericPropertyAccessor r(object, StringView(u"p"));
    // Direct means that the property's own type is a reference; the opaque form also covers an
    // object that contains one, as the wrapper below does.
    EXPECT_TRUE(r.isDirectEntityReference());
    EXPECT_TRUE(r.isOpaqueEntityReference());
    ASSERT_TRUE(r.getRequiredEntityClass());
    EXPECT_EQ(*r.getRequiredEntityClass(), EntityClassInfo::of<NorixTest::GraphNode>());
    // The star unwraps the result, so the check is that the holder is null: a new reference
    // property reads successfully and points to nothing.
    EXPECT_FALSE(*r.getEntityReferenceValue());

    const EntityHolder<Entity> node(NorixTest::GraphNode::make(u"n"));
    ASSERT_EQ(errorOf(r.setEntityReferenceValue(node)), "");
    EXPECT_EQ(r.getEntityReferenceValue()->get(), node.get());

    const EntityHolder<Entity> stranger(Stranger::create());
    // The class of the entity is compared with the one the reference requires. On refusal the
    // earlier node stays in place, which the next check confirms.
    EXPECT_EQ(errorOf(r.setEntityReferenceValue(stranger)),
              "Entity of class \"NorixTest.AccessorStranger\" is not related to the required class "
              "\"NorixTest.GraphNode\".");
    EXPECT_EQ(r.getEntityReferenceValue()->get(), node.get());
    // An empty holder has no class to compare and is accepted; this is how a reference is cleared.
    ASSERT_EQ(errorOf(r.setEntityReferenceValue(EntityHolder<Entity>())), "");
    EXPECT_FALSE(*r.getEntityReferenceValue());

    // An object holding one reference stands for it; its reference is replaced in place.
    const SharedPtr<ObjectDefinition> wrapper = NorixTest::makeObjectType(
        String(u"Wrapper"), {{String(u"label"), type(u"string")}, {String(u"target"), nodeRef}});
    GenericObject wrapped = holding(wrapper);
    GenericPropertyAccessor w(wrapped, StringView(u"p"));
    EXPECT_FALSE(w.isDirectEntityReference());
    EXPECT_TRUE(w.isOpaqueEntityReference());
    // The label is filled before the reference is written, so that replacing the whole wrapper,
    // and not just its target, would be noticed.
    ASSERT_EQ(errorOf(w.getChild(u"label")->setTextValue(String(u"kept"))), "");
    ASSERT_EQ(errorOf(w.setEntityReferenceValue(node)), "");
    EXPECT_EQ(w.getEntityReferenceValue()->get(), node.get());
    EXPECT_EQ(utf8(w.getChild(u"label")->getTextValue()), "kept");

    GenericObject number = holding(type(u"int32"));
    GenericPropertyAccessor n(number, StringView(u"p"));
    // An int32 holds no reference, so both reading and writing return an error and nothing is
    // thrown.
    EXPECT_FALSE(n.isOpaqueEntityReference());
    EXPECT_EQ(utf8(n.getEntityReferenceValue().error()), "This is not an entity reference.");
    EXPECT_EQ(errorOf(n.setEntityReferenceValue(node)), "This is not an entity reference.");
}

TEST_F(AccessorTest, OpaqueTraitCountsReferencesOutsideListsAndIsCached) {
    // Three shapes of type: a reference only inside a list, which does not count; two references,
    // where neither can stand for the object; and exactly one beside an ordinary property, which
    // qualifies.
    const SharedPtr<TypeDefinition> strong = NorixTest::GraphNode::types.strong;
    const SharedPtr<ObjectDefinition> listed = NorixTest::makeObjectType(
        String(u"Listed"), {{String(u"refs"), ListTypeDefinition::makeListType(strong)}});
    const SharedPtr<ObjectDefinition> twice =
        NorixTest::makeObjectType(String(u"Twice"), {{String(u"a"), strong}, {String(u"b"), strong}});
    const SharedPtr<ObjectDefinition> once =
        NorixTest::makeObjectType(String(u"Once"), {{String(u"x"), type(u"int32")}, {String(u"a"), strong}});
    // The key must be the one under which the accessor stores its answer, or the lookups below
    // would find nothing.
    const String entry(u"Pellam.OpaqueEntityReferenceTrait");
    for (const SharedPtr<ObjectDefinition>& t : {listed, twice}) {
        SCOPED_TRACE(utf8(t->getName()));
        GenericObject object = GenericObject::construct(t);
        EXPECT_FALSE(GenericPropertyAccessor(object).isOpaqueEntityReference());
        // There are two levels to tell apart: a null pointer would mean that no answer was stored,
        // while an empty optional is the stored answer "no". Negative results are therefore kept
        // as well.
        const Optional<EntityClassInfo>* cached = t->getUserData().getEntry<Optional<EntityClassInfo>>(entry);
        ASSERT_NE(cached, nullptr);
        EXPECT_FALSE(*cached);
    }
    GenericObject object = GenericObject::construct(once);
    ASSERT_TRUE(GenericPropertyAccessor(object).getRequiredEntityClass());
    // This reference type demands no particular class, so the required class is the root class and
    // not GraphNode.
    EXPECT_EQ(*GenericPropertyAccessor(object).getRequiredEntityClass(), EntityClassInfo::root());
    // A stored entry is the answer from then on.
    once->getMutableUserData().setEntry<Optional<EntityClassInfo>>(entry, NONE);
    // The type still has its one reference, yet the answer is now no, because the entry just set
    // is used and the type is not examined again.
    EXPECT_FALSE(GenericPropertyAccessor(object).isOpaqueEntityReference());
}

TEST_F(AccessorTest, DeclaredPropertiesAreReachedThroughTheirDeclaration) {
    // The type is registered before the first Lamp is created.
    ASSERT_TRUE(DataObjects::Detail::registerObjectType<Lamp>());
    Lamp lamp;
    // The declaration alone is enough: neither object nor path is given, and the accessor still
    // finds the property's name and value.
    GenericPropertyAccessor power(lamp.power);
    EXPECT_EQ(utf8(power.getPropertyPathName()), "power");
    EXPECT_EQ(*power.getNumericValue(), 60.0);
    ASSERT_EQ(errorOf(power.setNumericValue(75)), "");
    // The write through the accessor is visible in the member itself, so both work on the same
    // value and not on a copy.
    EXPECT_EQ(lamp.power.get(), 75.0f);
    GenericPropertyAccessor label(lamp.label);
    ASSERT_EQ(errorOf(label.setTextValue(String(u"desk lamp"))), "");
    EXPECT_EQ(lamp.label.get(), String(u"desk lamp"));
}

TEST_F(AccessorTest, TraitOfASharedTypeIsComputedSafelyFromSeveralThreads) {
    // The definition is new, so no answer is stored when the threads start and they compete to
    // compute the first one.
    const SharedPtr<ObjectDefinition> once =
        NorixTest::makeObjectType(String(u"Shared"), {{String(u"a"), NorixTest::GraphNode::types.strong}});
    GenericObject object = GenericObject::construct(once);
    std::vector<std::thread> threads;
    // Integers are used because the elements of a vector of bool share storage, so threads writing
    // to neighbouring ones would collide. A 0 means that no thread wrote, 1 stands for yes and 2
    // for no.
    std::vector<int> answers(8, 0);
    for (size_t i = 0; i < answers.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. The vector
        // of answers is shared but keeps its size, and each thread writes to its own element.
        threads.emplace_back([&, i] { answers[i] = GenericPropertyAccessor(object).isOpaqueEntityReference() ? 1 : 2; });
    }
    // The answers may be read only after all threads have been joined; destroying a thread that is
    // still joinable would also end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answers, std::vector<int>(answers.size(), 1));
    // Whichever thread came first, the answer has been stored on the type for later calls.
    EXPECT_NE(once->getUserData().getEntry<Optional<EntityClassInfo>>(u"Pellam.OpaqueEntityReferenceTrait"), nullptr);
}

} // namespace
