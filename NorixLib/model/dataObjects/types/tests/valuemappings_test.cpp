// The range validator and the value mappings between two object types, by
// name and by alias.

#include <string>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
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

struct Converter : IValueObjectConverter {
    // No test here converts anything, so an empty value is enough.
    ValueObject convertObject(const ValueObject&, const SharedPtr<TypeDefinition>&) const override { return {}; }
    using IValueObjectConverter::enumerateValueMappings;
};

class ValueMappingsTest : public NorixTest::TypesTest {
protected:
    // Records each reported pair as text in the order of the calls, such as "[old]>[renamed]". A
    // null path prints as "-" and means that the other side has no partner. An empty path prints
    // as "[]" and stands for the value as a whole, so the two must not be confused.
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
    // Declares the names one after the other on the property's user data. The cast is needed
    // because the layout hands out const properties.
    void alias(const ObjectDefinition& type, const char16_t* property, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            Alias::handleDeclaration(
                const_cast<PropertyDefinition&>(*type.getLayout().lookupProperty(property)).getMutableUserData(),
                Alias{name});
        }
    }
};

TEST_F(ValueMappingsTest, RangeValidation) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    auto holder = [&](int32_t value) { return ValueObject(SourceVariableReference{int32.get(), &value}).getHolder(); };
    // A bound that is NONE is passed to the validator as a null holder. `changed` tells whether
    // the destination differs from `current` afterwards, not whether a bound took effect: with
    // minimum 2, source 5 over current 0 is copied as it is and still counts as a change, while 5
    // over 5 does not.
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
    // In the last two cases the minimum 5 lies above the maximum 3, and the maximum wins: both
    // source 1 and source 9 end as 3.
    for (const Case& c : cases) {
        const ValueRangeValidator validator(c.minimum ? holder(*c.minimum) : nullptr,
                                            c.maximum ? holder(*c.maximum) : nullptr, int32);
        int32_t destination = c.current;
        EXPECT_EQ(validator.validateAndCopyValue(&destination, &c.source, *int32), c.changed);
        EXPECT_EQ(destination, c.expected);
    }
    // The source type must match the validator's type; a float is refused with an exception even
    // though 4 would fit an int32.
    const ValueRangeValidator validator(holder(1), nullptr, int32);
    int32_t destination = 0;
    const float value = 4;
    EXPECT_EQ(messageOf([&] { validator.validateAndCopyValue(&destination, &value, *type(u"flt32")); }),
              "Value of type \"flt32\" cannot be assigned to value of type \"int32\".");
}

TEST_F(ValueMappingsTest, SameNamesPairInTargetOrder) {
    const auto a = makeObjectType(String(u"A"), {{String(u"x"), type(u"int32")}, {String(u"y"), type(u"flt32")}});
    const auto b = makeObjectType(String(u"A"), {{String(u"y"), type(u"flt32")}, {String(u"x"), type(u"int32")}});
    // The source declares x first and the target y, and the pairs follow the target.
    EXPECT_EQ(mappings(*a, *b), (std::vector<std::string>{"[y]>[y]", "[x]>[x]"}));
}

TEST_F(ValueMappingsTest, RenamedPropertiesPairThroughAliases) {
    const auto before = makeObjectType(String(u"T"), {{String(u"old"), type(u"int32")}, {String(u"kept"), type(u"int32")}});
    const auto after = makeObjectType(String(u"T"), {{String(u"renamed"), type(u"int32")}, {String(u"kept"), type(u"int32")}});
    // Without an alias the two sides stay apart: the pair comes first, then the source property
    // without a partner, then the target's.
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[kept]>[kept]", "[old]>-", "->[renamed]"}));
    // The first name matches no source property, so this also shows that the search goes on to the
    // next alias.
    alias(*after, u"renamed", {"missing", "old"});
    // "kept" still comes first although the target declares "renamed" before it: pairs of equal
    // names are reported ahead of those found by alias.
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[kept]>[kept]", "[old]>[renamed]"}));
}

TEST_F(ValueMappingsTest, AnAliasEntryOfAnotherTypeIsIgnored) {
    const auto before = makeObjectType(String(u"T"), {{String(u"old"), type(u"int32")}});
    const auto after = makeObjectType(String(u"T"), {{String(u"renamed"), type(u"int32")}});
    // Stores a plain String under the alias key. Entries are looked up by type as well as name, so
    // the mapping finds no alias and the properties stay unpaired.
    const_cast<PropertyDefinition&>(*after->getLayout().lookupProperty(u"renamed"))
        .getMutableUserData()
        .setEntry(String(IValueObjectConverter::kAliasKey), String(u"old"));
    EXPECT_EQ(mappings(*before, *after), (std::vector<std::string>{"[old]>-", "->[renamed]"}));
}

TEST_F(ValueMappingsTest, ValueTypesMapAsAWhole) {
    const auto object = makeObjectType(String(u"O"), {{String(u"x"), type(u"int32")}});
    EXPECT_EQ(mappings(*type(u"int32"), *type(u"flt32")), (std::vector<std::string>{"[]>[]"}));
    // One side without properties is enough for the whole value to be mapped, even when the other
    // side is an object type.
    EXPECT_EQ(mappings(*object, *type(u"flt32")), (std::vector<std::string>{"[]>[]"}));
}

} // namespace
