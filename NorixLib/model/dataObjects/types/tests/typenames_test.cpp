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

// One row per entry of the pipeline's four tables: the keywords removed,
// the containers and the arguments they keep, the whole-name renames and the
// substring replacements, each on a type the database does not name.
TEST_F(TypeNamesTest, EveryRowOfTheNameTables) {
    const NameCase keywords[] = {
        {u"struct Foo", "Foo", "Foo"},         {u"class Foo", "Foo", "Foo"},
        {u"enum Foo", "Foo", "Foo"},           {u"const Foo", "Foo", "Foo"},
        {u"volatile Foo", "Foo", "Foo"},       {u"Foo * __ptr64", "Foo*", "Foo^"},
        {u"Foo<volatile Bar>", "Foo<Bar>", "Foo<Bar>"},
    };
    const NameCase containers[] = {
        {u"Norix::Stack<Foo,Bar,Baz>", "Norix::Stack<Foo>", "list<Foo>"},
        {u"Norix::Array<Foo,Bar>", "Norix::Array<Foo>", "list<Foo>"},
        {u"Norix::StaticArray<Foo,4,Bar>", "Norix::StaticArray<Foo,4>", "array<Foo,4>"},
        {u"Norix::FlatSet<Foo,Bar,Baz>", "Norix::FlatSet<Foo>", "set<Foo>"},
        {u"Norix::FlatMap<Foo,Bar,Baz,Qux>", "Norix::FlatMap<Foo,Bar>", "map<Foo,Bar>"},
        {u"Norix::Map<Foo,Bar,Baz>", "Norix::Map<Foo,Bar>", "map<Foo,Bar>"},
        {u"Norix::Other<Foo,Bar,Baz>", "Norix::Other<Foo,Bar,Baz>", "Pellam.Other<Foo,Bar,Baz>"},
    };
    const NameCase renames[] = {
        {u"Foo<false>", "Foo<false>", "Foo<0>"},
        {u"Foo<true>", "Foo<true>", "Foo<1>"},
        {u"Foo<std::byte>", "Foo<std::byte>", "Foo<uint8>"},
        {u"Norix::AnimatedType<Foo>", "Norix::AnimatedType<Foo>", "animated<Foo>"},
        {u"Norix::Stack<Foo>", "Norix::Stack<Foo>", "list<Foo>"},
        {u"Norix::Array<Foo>", "Norix::Array<Foo>", "list<Foo>"},
        {u"Norix::DataObjects::List<Foo>", "Norix::DataObjects::List<Foo>", "list<Foo>"},
        {u"Norix::EntityHolder<Foo>", "Norix::EntityHolder<Foo>", "entity<Foo>"},
        {u"Norix::WeakEntityHolder<Foo>", "Norix::WeakEntityHolder<Foo>", "weak_entity<Foo>"},
        {u"Norix::Flags<Foo>", "Norix::Flags<Foo>", "flags<Foo>"},
        {u"Norix::Map<Foo,Bar>", "Norix::Map<Foo,Bar>", "map<Foo,Bar>"},
        {u"Norix::FlatMap<Foo,Bar>", "Norix::FlatMap<Foo,Bar>", "map<Foo,Bar>"},
        {u"Norix::FlatSet<Foo>", "Norix::FlatSet<Foo>", "set<Foo>"},
        {u"Norix::Optional<Foo>", "Norix::Optional<Foo>", "optional<Foo>"},
        {u"Norix::Variant<Foo,Bar>", "Norix::Variant<Foo,Bar>", "variant<Foo,Bar>"},
        {u"Norix::StaticArray<Foo,3>", "Norix::StaticArray<Foo,3>", "array<Foo,3>"},
        {u"Foo<falsehood>", "Foo<falsehood>", "Foo<falsehood>"}, // whole names only
    };
    const NameCase replacements[] = {
        {u"Norix::Foo", "Norix::Foo", "Pellam.Foo"},
        {u"Foo::Bar::Baz", "Foo::Bar::Baz", "Foo.Bar.Baz"},
        {u"Foo<Bar*>", "Foo<Bar*>", "Foo<Bar^>"},
        {u"Foo<Bar&>", "Foo<Bar&>", "Foo<Bar^>"},
        {u"Foo<std::Norix::Bar>", "Foo<std::Norix::Bar>", "Foo<std.Pellam.Bar>"},
    };
    for (const auto& table : {ArrayView<const NameCase>(keywords), ArrayView<const NameCase>(containers),
                              ArrayView<const NameCase>(renames), ArrayView<const NameCase>(replacements)}) {
        for (const NameCase& c : table) {
            EXPECT_EQ(native(c.text), c.native) << utf8(String(c.text));
            EXPECT_EQ(canonical(c.text), c.canonical) << utf8(String(c.text));
        }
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
