// The range validator and the value mappings between two object types, by
// name and by alias.

#include <string>
#include <vector>

#include "NorixLib/base/FlatSet.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/model/dataObjects/types/ValueRangeValidator.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "TypesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::messageOf;

namespace {

// The alias sets of the declarations: FlatSet<String> values, compared only.
class AliasSetOperators final : public NontrivialTypeDefinition::ITypeOperators {
    using Set = FlatSet<String>;

public:
    void serializeValue(const void*, ISerializer&) const override { NORIX_STOP(); }
    void deserializeValue(void*, IDeserializer&) const override { NORIX_STOP(); }
    bool areValuesEqual(const void* a, const void* b) const override {
        const Set& x = *static_cast<const Set*>(a);
        const Set& y = *static_cast<const Set*>(b);
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    Flags<TypeDefinition::Operation> getSupportedOperations() const override { return {}; }
    void performOperation(TypeDefinition::Operation, void*, const void*, const void*, const void*) const override {
        NORIX_STOP();
    }
    void constructDefaultValue(void* address) const override { ::new (address) Set(); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) Set(*static_cast<const Set*>(source));
    }
    void destructValue(void* address) const noexcept override { static_cast<Set*>(address)->~Set(); }
    void copyValue(void* destination, const void* source) const override {
        *static_cast<Set*>(destination) = *static_cast<const Set*>(source);
    }
    void moveValue(void* destination, void* source) const override {
        *static_cast<Set*>(destination) = std::move(*static_cast<Set*>(source));
    }
    void collectMemoryUsage(const void*, IMemoryUsageCollector&) const override {}
};

struct Converter : IValueObjectConverter {
    ValueObject convertObject(const ValueObject&, const SharedPtr<TypeDefinition>&) const override { return {}; }
    using IValueObjectConverter::enumerateValueMappings;
};

class ValueMappingsTest : public NorixTest::TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        aliasType = makeSharedPtr<NontrivialTypeDefinition>(String(u"aliases"), sizeof(FlatSet<String>),
                                                            alignof(FlatSet<String>),
                                                            makeAutoPtr<AliasSetOperators>(), nullptr);
        TypeDatabase::registerNativeType(aliasType, TypeIndex::of<FlatSet<String>>());
    }
    std::vector<std::string> mappings(const TypeDefinition& source, const TypeDefinition& target) {
        std::vector<std::string> seen;
        auto side = [](const PropertyPath* path) {
            return path == nullptr ? std::string("-") : "[" + PropertyPath::toString(*path).toStdString() + "]";
        };
        Converter::enumerateValueMappings(source, target, [&](const PropertyPath* from, const PropertyPath* to) {
            seen.push_back(side(from) + ">" + side(to));
        });
        return seen;
    }
    void alias(const ObjectDefinition& type, const char16_t* property, std::initializer_list<const char16_t*> names) {
        FlatSet<String> set;
        for (const char16_t* name : names) {
            set.insert(String(name));
        }
        const ValueObject value(SourceVariableReference{aliasType.get(), &set});
        const_cast<PropertyDefinition&>(*type.getLayout().lookupProperty(property))
            .getMutableUserData()
            .setMetadata(String(IValueObjectConverter::kAliasKey), value);
    }
    SharedPtr<TypeDefinition> aliasType;
};

TEST_F(ValueMappingsTest, RangeValidation) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    auto holder = [&](int32_t value) { return ValueObject(SourceVariableReference{int32.get(), &value}).getHolder(); };
    struct Case {
        Optional<int32_t> minimum, maximum;
        int32_t current, source, expected;
        bool changed;
    };
    const Case cases[] = {
        {2, NONE, 0, 1, 2, true},  {2, NONE, 0, 5, 5, true},  {2, NONE, 5, 5, 5, false},
        {NONE, 3, 0, 9, 3, true},  {1, 3, 0, 2, 2, true},     {5, 3, 0, 1, 3, true},
        {5, 3, 0, 9, 3, true},
    };
    for (const Case& c : cases) {
        const ValueRangeValidator validator(c.minimum ? holder(*c.minimum) : nullptr,
                                            c.maximum ? holder(*c.maximum) : nullptr, int32);
        int32_t destination = c.current;
        EXPECT_EQ(validator.validateAndCopyValue(&destination, &c.source, *int32), c.changed);
        EXPECT_EQ(destination, c.expected);
    }
    const ValueRangeValidator validator(holder(1), nullptr, int32);
    int32_t destination = 0;
    const float value = 4;
    EXPECT_EQ(messageOf([&] { validator.validateAndCopyValue(&destination, &value, *type(u"flt32")); }),
              "Value of type \"flt32\" cannot be assigned to value of type \"int32\".");
}

TEST_F(ValueMappingsTest, SameNamesPairInTargetOrder) {
    const auto a = makeObjectType(String(u"A"), {{String(u"x"), type(u"int32")}, {String(u"y"), type(u"flt32")}});
    const auto b = makeObjectType(String(u"A"), {{String(u"y"), type(u"flt32")}, {String(u"x"), type(u"int32")}});
    EXPECT_EQ(mappings(*a, *b), (std::vector<std::string>{"[y]>[y]", "[x]>[x]"}));
}

TEST_F(ValueMappingsTest, RenamedPropertiesPairThroughAliases) {
    const auto before = makeObjectType(String(u"T"), {{String(u"old"), type(u"int32")}, {String(u"kept"), type(u"int32")}});
    const auto after = makeObjectType(String(u"T"), {{String(u"renamed"), type(u"int32")}, {String(u"kept"), type(u"int32")}});
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[kept]>[kept]", "[old]>-", "->[renamed]"}));
    alias(*after, u"renamed", {u"missing", u"old"});
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[kept]>[kept]", "[old]>[renamed]"}));
}

TEST_F(ValueMappingsTest, AnAliasEntryOfAnotherTypeIsIgnored) {
    const auto before = makeObjectType(String(u"T"), {{String(u"old"), type(u"int32")}});
    const auto after = makeObjectType(String(u"T"), {{String(u"renamed"), type(u"int32")}});
    const String text(u"old");
    const_cast<PropertyDefinition&>(*after->getLayout().lookupProperty(u"renamed"))
        .getMutableUserData()
        .setMetadata(String(IValueObjectConverter::kAliasKey), ValueObject(SourceVariableReference{type(u"string").get(), &text}));
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[old]>-", "->[renamed]"}));
}

TEST_F(ValueMappingsTest, ValueTypesMapAsAWhole) {
    const auto object = makeObjectType(String(u"O"), {{String(u"x"), type(u"int32")}});
    EXPECT_EQ(mappings(*type(u"int32"), *type(u"flt32")), (std::vector<std::string>{"[]>[]"}));
    EXPECT_EQ(mappings(*object, *type(u"flt32")), (std::vector<std::string>{"[]>[]"}));
}

} // namespace
