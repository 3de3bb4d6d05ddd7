// Property-sheet layouts and property aliases in the user data of types and
// property definitions.

#include "NorixLib/model/dataObjects/types/Alias.h"
#include "NorixLib/model/dataObjects/types/Layout.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;

namespace {

class LayoutAliasTest : public NorixTest::TypesTest {
protected:
    // The base fixture is set up first, and type() is used only after that.
    void SetUp() override {
        TypesTest::SetUp();
        shape = makeObjectType(String(u"Shape"), {{String(u"width"), type(u"flt32")}, {String(u"name"), type(u"string")}});
    }
    void TearDown() override {
        // The definition is released before the base fixture is torn down, so this test holds no
        // reference to it during that step.
        shape = nullptr;
        TypesTest::TearDown();
    }
    SharedPtr<ObjectDefinition> shape;
};

// Has no content, because the test compares payloads only by address.
struct Payload : Polymorphic {};

TEST_F(LayoutAliasTest, ALayoutIsKeptUntilReplaced) {
    EXPECT_FALSE(Layout::getLayoutFor(shape));
    const SharedPtr<Polymorphic> payload = makeSharedPtr<Payload>();
    Layout::Items first;
    first.add(Layout::NamedItem{String(u"Size"), String(u"Size of the shape"), NONE, payload, NONE});
    first.add(Layout::PropertyItem{NorixTest::path(*shape, u"width"), String(u"Width"), NONE});
    const Layout::Items copy = first; // strings and paths copied, the payload shared
    Layout::registerLayoutFor(shape, std::move(first));
    ASSERT_TRUE(Layout::getLayoutFor(shape));
    // A reference to the stored layout, not a copy, so it is not used again once the second layout
    // is registered below.
    const Layout::Items& stored = *Layout::getLayoutFor(shape);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].get<Layout::NamedItem>().name, String(u"Size"));
    EXPECT_EQ(stored[0].get<Layout::NamedItem>().payload.get(), payload.get());
    EXPECT_EQ(copy[0].get<Layout::NamedItem>().payload.get(), payload.get());
    EXPECT_TRUE(stored[1].get<Layout::PropertyItem>().path == NorixTest::path(*shape, u"width"));

    Layout::Items second;
    second.add(Layout::PropertyItem{NorixTest::path(*shape, u"name"), NONE, NONE});
    // Registering again replaces the whole layout and does not append: one item is left where
    // there were two.
    Layout::registerLayoutFor(shape, std::move(second));
    ASSERT_EQ(Layout::getLayoutFor(shape)->size(), 1);
    EXPECT_TRUE(Layout::getLayoutFor(shape)->front().is<Layout::PropertyItem>());

    // An entry of another type under the key is no layout.
    shape->getMutableUserData().setEntry(String(Layout::kUserDataKey), int32_t(3));
    // The lookup yields nothing for an entry of the wrong type; it neither throws nor reads the
    // int32_t as a layout.
    EXPECT_FALSE(Layout::getLayoutFor(shape));
}

TEST_F(LayoutAliasTest, AliasesAreASortedSetWithoutRepeats) {
    UserData data;
    EXPECT_EQ(Alias::getAliases(data), nullptr);
    data.setEntry(String(Alias::kUserDataKey), String(u"not a set")); // replaced by the first alias
    // The names arrive as UTF-8 and are stored as String; the last one is the UTF-8 form of
    // U+00E9, "t", U+00E9. "b" comes twice and out of order, yet the result is sorted and holds it
    // once.
    for (const char* name : {"b", "a", "b", "\xc3\xa9t\xc3\xa9"}) {
        Alias::handleDeclaration(data, Alias{name});
    }
    const FlatSet<String>* aliases = Alias::getAliases(data);
    ASSERT_NE(aliases, nullptr);
    std::vector<String> names(aliases->begin(), aliases->end());
    EXPECT_EQ(names, (std::vector<String>{String(u"a"), String(u"b"), String(u"\u00e9t\u00e9")}));
}

} // namespace
