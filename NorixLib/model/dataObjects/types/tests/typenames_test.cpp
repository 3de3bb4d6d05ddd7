// Canonical type names: the pipeline on MSVC-form text (native and canonical
// forms), on the compiler's own names of C++ types, parsing failures and
// sanitizing.

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::utf8;

namespace Norix::Render {
enum class Mode { Off, On };
}

namespace {

class TypeNamesTest : public NorixTest::TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        // What the examples assume the database holds.
        TypeDatabase::registerCanonicalTypeName(TypeIndex::of<Dir>(), String(u"dir4"));
        TypeDatabase::registerCanonicalTypeName(TypeIndex::of<int64_t>(), String(u"int64"));
    }
};

struct NameCase {
    const char16_t* text;
    const char* native;
    const char* canonical;
};

std::string native(const char16_t* text) {
    return utf8(DataObjects::Detail::processTypeName(String(text), DataObjects::Detail::TypeNameFormat::Native));
}
std::string canonical(const char16_t* text) {
    return utf8(getCanonicalTypeNameFromNativeTypeName(String(text)));
}

} // namespace

TEST_F(TypeNamesTest, MsvcTextGivesTheNativeAndCanonicalForms) {
    const NameCase cases[] = {
        {u"enum Norix::Render::Mode", "Norix::Render::Mode", "Pellam.Render.Mode"},
        {u"class Norix::Array<int,struct Norix::HeapAllocator>", "Norix::Array<int>", "list<int32>"},
        {u"class Norix::FlatMap<int,float,struct Norix::Less,struct Norix::HeapAllocator>",
         "Norix::FlatMap<int,float>", "map<int32,flt32>"},
        {u"struct Norix::Geo::Vertex * __ptr64", "Norix::Geo::Vertex*", "Pellam.Geo.Vertex^"},
        {u"class Norix::AnimatedType<class Norix::Dir>", "Norix::AnimatedType<Norix::Dir>", "animated<dir4>"},
        {u"class Norix::Array<int,struct Norix::HeapAllocator>::Iterator", "Norix::Array<int>::Iterator",
         "list<int32>.Iterator"},
        {u"class Norix::StaticArray<float,4,struct Norix::HeapAllocator>", "Norix::StaticArray<float,4>",
         "array<flt32,4>"},
        {u"Foo<int,void,void>", "Foo<int>", "Foo<int32>"},
        {u"Foo<void>", "Foo<void>", "Foo<void>"},
        {u"Foo<int,Bar<void>,void>", "Foo<int,Bar<void>>", "Foo<int32,Bar<void>>"},
        {u"Bar<Foo<int>*>", "Bar<Foo*<int>>", "Bar<Foo^<int32>>"},
        {u"Norix::Foo::(anonymous namespace)::Bar", "Norix::Foo::(anonymous namespace)::Bar",
         "Pellam.Foo._anonymous_namespace_.Bar"},
        {u"(Foo)Bar", "Bar", "Bar"},
        {u"Norix::constant_pool", "Norix::constant_pool", "Pellam.constant_pool"},
        {u"Norix::Enumerator", "Norix::Enumerator", "Pellam.Enumerator"},
        {u"const class Norix::Foo", "Norix::Foo", "Pellam.Foo"},
        {u"unsigned int", "unsigned int", "uint32"}, // the built-in type's registered name
        {u"Norix::Flags<enum Norix::Render::Mode,true>", "Norix::Flags<Norix::Render::Mode,true>",
         "flags<Pellam.Render.Mode,1>"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(native(c.text), c.native) << utf8(String(c.text));
        EXPECT_EQ(canonical(c.text), c.canonical) << utf8(String(c.text));
    }
}

namespace NamesTest {
struct Vertex {};
} // namespace NamesTest

TEST_F(TypeNamesTest, ARegisteredNameReplacesANodeAndKeepsPointerSuffixes) {
    using NamesTest::Vertex;
    ASSERT_TRUE(TypeDatabase::registerCanonicalTypeName(TypeIndex::of<Vertex>(), String(u"Pellam.Vertex")));
    const String key = DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex::of<Vertex>(), DataObjects::Detail::TypeNameFormat::Native);
    EXPECT_EQ(canonical((String(key) << u"*").text()), "Pellam.Vertex^");
    EXPECT_EQ(canonical((String(u"Norix::Stack<") << key << u"&>").text()), "list<Pellam.Vertex^>");
}

TEST_F(TypeNamesTest, TextThatDoesNotParseComesBackUnchanged) {
    const struct {
        const char16_t* text;
        const char* error;
    } cases[] = {
        {u"", "Missing type name."},
        {u"Foo<>", "Missing type name."},
        {u"Foo<int>*", "Type name not completely parsed."},
        {u"Foo<int", "Unexpected end of template arguments."},
        {u"a[3]", "Unsupported type name."},
        {u"void(int)", "Unsupported type name."},
        {u"Foo>", "Type name not completely parsed."},
    };
    for (const auto& c : cases) {
        const Expected<TypeNameNode, String> parsed = DataObjects::Detail::parseWholeTypeName(String(c.text));
        ASSERT_FALSE(parsed.hasValue()) << utf8(String(c.text));
        EXPECT_EQ(utf8(parsed.error()), c.error) << utf8(String(c.text));
        EXPECT_EQ(canonical(c.text), utf8(String(c.text)));
    }
    // Hostile nesting is refused, not followed down the stack.
    String deep;
    for (int i = 0; i < 100000; ++i) {
        deep << u"A<";
    }
    EXPECT_FALSE(DataObjects::Detail::parseWholeTypeName(deep).hasValue());
    EXPECT_EQ(getCanonicalTypeNameFromNativeTypeName(deep), deep);
}

TEST_F(TypeNamesTest, SanitizingKeepsTheStructureOrFallsBackToAnIdentifier) {
    EXPECT_EQ(utf8(sanitizeCanonicalTypeName(String(u"my type<a b>"))), "my_type<a_b>");
    EXPECT_EQ(utf8(sanitizeCanonicalTypeName(String(u""))), "BLANK");
    EXPECT_EQ(utf8(sanitizeCanonicalTypeName(String(u"a[3]"))), "a_3_");
    EXPECT_EQ(utf8(sanitizeCanonicalTypeName(String(u"class Foo<int>"))), "class_Foo<int>");
}

TEST_F(TypeNamesTest, CompilerNamesOfLibraryTypesGetTheCanonicalNamesOfTheExamples) {
    struct Case {
        TypeIndex type;
        const char* native;
        const char* canonical;
    };
    const Case cases[] = {
        {TypeIndex::of<Array<int32_t>>(), "Norix::Array<int>", "list<int32>"},
        {TypeIndex::of<StaticArray<float, 4>>(), "Norix::StaticArray<float,4>", "array<flt32,4>"},
        {TypeIndex::of<FlatMap<int32_t, float>>(), "Norix::FlatMap<int,float>", "map<int32,flt32>"},
        {TypeIndex::of<Optional<double>>(), "Norix::Optional<double>", "optional<flt64>"},
        {TypeIndex::of<Stack<Dir*>>(), "Norix::Stack<Norix::Dir*>", "list<dir4^>"},
        {TypeIndex::of<int64_t>(), "long", "int64"},
        {TypeIndex::of<Render::Mode>(), "Norix::Render::Mode", "Pellam.Render.Mode"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(DataObjects::Detail::getTypeNameFromTypeIndex(c.type, DataObjects::Detail::TypeNameFormat::Native)), c.native)
            << utf8(c.type.getName());
        EXPECT_EQ(utf8(DataObjects::Detail::getTypeNameFromTypeIndex(c.type, DataObjects::Detail::TypeNameFormat::Canonical)), c.canonical)
            << utf8(c.type.getName());
    }
}

TEST(TypeNamesWithoutLibrary, CanonicalLookupsAnswerNothingBeforeStartUp) {
    EXPECT_FALSE(TypeDatabase::lookupCanonicalTypeName(String(u"int")).hasValue());
    EXPECT_EQ(utf8(getCanonicalTypeNameFromNativeTypeName(String(u"class Norix::Array<int>"))), "list<int>");
}
