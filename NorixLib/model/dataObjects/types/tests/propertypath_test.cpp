// Property paths: text and numeric forms, validity and enumeration.

#include <vector>

#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::utf8;

namespace {

// Checks property paths against one small nested type: their conversion to text and to a single
// number and back, whether a path belongs to a type, and the order in which a type's paths are
// visited. SetUp builds that type anew for each test, and the expected strings and numbers follow
// from the order of its properties. enumerate() turns the visitor callback into a list of path
// texts that can be compared in one step.
class PropertyPathTest : public NorixTest::TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        // root {p: flt32, x: inner {a: int32, b: int32}, z: int32}
        inner = makeObjectType(String(u"Inner"), {{String(u"a"), type(u"int32")}, {String(u"b"), type(u"int32")}});
        // The type of x is inner itself, which lets a test start at inner with the prefix x.
        root = makeObjectType(String(u"Root"),
                              {{String(u"p"), type(u"flt32")}, {String(u"x"), inner}, {String(u"z"), type(u"int32")}});
    }
    std::vector<std::string> enumerate(PropertyPath::Enumerate mode, const char* stopAt = nullptr,
                                       PropertyPath prefix = {}, const TypeDefinition* from = nullptr) {
        std::vector<std::string> seen;
        PropertyPath::enumeratePaths(
            from != nullptr ? *from : *root,
            [&](const PropertyPath& path) {
                seen.push_back(utf8(PropertyPath::toString(path)));
                // The path is recorded before it is compared, so the one named by stopAt is the
                // last in the result. Returning false ends the enumeration.
                return stopAt == nullptr || seen.back() != stopAt;
            },
            mode, std::move(prefix));
        return seen;
    }
    SharedPtr<ObjectDefinition> inner, root;
};

TEST_F(PropertyPathTest, TextForm) {
    EXPECT_EQ(utf8(PropertyPath::toString(PropertyPath())), "");
    EXPECT_EQ(utf8(PropertyPath::toString(NorixTest::path(*root, u"x.b"))), "x.b");
    EXPECT_TRUE(PropertyPath::fromString(*type(u"flt32"), u"")->isEmpty());

    struct Case {
        const char16_t* text;
        const char* error;
    };
    // An error begins with the part of the path that had resolved, and has no such prefix when the
    // first name fails. "x." resolves x and then looks for an empty name inside it.
    const Case cases[] = {
        {u"p.q", "p: Type \"flt32\" is not an object type."},
        {u"x.", "x: Unknown property \"\"."},
        {u".x", "Unknown property \"\"."},
        {u"X", "Unknown property \"X\"."},
        {u"x.c", "x: Unknown property \"c\"."},
        {u"x.a.q", "x.a: Type \"int32\" is not an object type."},
    };
    for (const Case& c : cases) {
        const auto parsed = PropertyPath::fromString(*root, c.text);
        ASSERT_FALSE(parsed) << utf8(String(c.text));
        EXPECT_EQ(utf8(parsed.error()), c.error);
    }
}

TEST_F(PropertyPathTest, NumericForm) {
    uint64_t radix = 0;
    // A level with n properties takes n + 1 values: 0 for the end of the path, index + 1 for a
    // property. x is the second of three and gives 2; b is the second of two and gives 2, times
    // the 4 of the level above: 2 + 8 = 10.
    EXPECT_EQ(PropertyPath::encode(*root, NorixTest::path(*root, u"x.b"), radix), 2u + 4u * 2u);
    EXPECT_EQ(radix, 4u * 3u);
    EXPECT_EQ(PropertyPath::encode(*root, PropertyPath(), radix), 0u);
    EXPECT_EQ(radix, 1u);
    EXPECT_EQ(utf8(PropertyPath::toString(*PropertyPath::decode(*root, 10))), "x.b");
    EXPECT_TRUE(PropertyPath::decode(*root, 0)->isEmpty());
    // 4 is 0 + 4 * 1: the path ends at root, yet 1 is left over. 14 picks x and leaves 3, which is
    // 0 + 3 * 1 in inner, so again 1 is left. 5 picks p and leaves 1 for a type without
    // properties.
    EXPECT_EQ(utf8(PropertyPath::decode(*root, 4).error()), "Invalid sub-property index.");
    EXPECT_EQ(utf8(PropertyPath::decode(*root, 2 + 4 * 3).error()), "x: Invalid sub-property index.");
    EXPECT_EQ(utf8(PropertyPath::decode(*root, 1 + 4 * 1).error()), "p: Type \"flt32\" is not an object type.");
    PropertyPath::enumeratePaths(
        *root,
        [&](const PropertyPath& path) {
            EXPECT_EQ(*PropertyPath::decode(*root, PropertyPath::encode(*root, path)), path);
            return true;
        },
        PropertyPath::Enumerate::All);
}

TEST_F(PropertyPathTest, RadixOverflowIsReported) {
    // 40 levels of a type with 3 properties: a radix product of 4^40.
    SharedPtr<TypeDefinition> level = type(u"int32");
    for (int i = 0; i < 40; ++i) {
        level = makeObjectType(String(u"L") + StringView(u"x"),
                               {{String(u"a"), level}, {String(u"b"), type(u"int32")}, {String(u"c"), type(u"int32")}});
    }
    PropertyPath deep;
    const TypeDefinition* at = level.get();
    // Follows the first property down to the int32, giving 40 path elements; level owns the chain
    // these raw pointers run through.
    while (at->getKind() == TypeKind::Object) {
        const auto& first = static_cast<const ObjectDefinition*>(at)->getLayout().getAllProperties()[0];
        deep.add(first.get());
        at = first->getType().get();
    }
    // Starts non-zero, so the 0 expected below has to come from encode(), which reports a product
    // beyond 64 bits that way.
    uint64_t radix = 1;
    PropertyPath::encode(*level, deep, radix);
    EXPECT_EQ(radix, 0u);
}

TEST_F(PropertyPathTest, Validity) {
    // Equal to root in names and property types, but made of other property objects. A path holds
    // the objects, so one taken from twin is not valid for root.
    const auto twin = makeObjectType(String(u"Root"),
                                     {{String(u"p"), type(u"flt32")}, {String(u"x"), inner}, {String(u"z"), type(u"int32")}});
    EXPECT_TRUE(PropertyPath::checkValidity(*root, NorixTest::path(*root, u"x.a")));
    EXPECT_TRUE(PropertyPath::checkValidity(*type(u"int32"), PropertyPath()));
    EXPECT_FALSE(PropertyPath::checkValidity(*root, NorixTest::path(*twin, u"x.a")));
    EXPECT_FALSE(PropertyPath::checkValidity(*inner, NorixTest::path(*root, u"x")));
}

TEST_F(PropertyPathTest, Enumeration) {
    using E = PropertyPath::Enumerate;
    EXPECT_EQ(enumerate(E::Children), (std::vector<std::string>{"p", "x", "z"}));
    EXPECT_EQ(enumerate(E::Leaves), (std::vector<std::string>{"p", "x.a", "x.b", "z"}));
    EXPECT_EQ(enumerate(E::All), (std::vector<std::string>{"p", "x", "x.a", "x.b", "z"}));
    // Stopping inside x ends the walk of root as well: z is not visited.
    EXPECT_EQ(enumerate(E::All, "x.a"), (std::vector<std::string>{"p", "x", "x.a"}));
    EXPECT_EQ(enumerate(E::Leaves, "p"), (std::vector<std::string>{"p"}));
    EXPECT_EQ(enumerate(E::Children, nullptr, NorixTest::path(*root, u"x"), inner.get()),
              (std::vector<std::string>{"x.a", "x.b"}));
}

} // namespace
