// The shading data-object builder: colour, map and switch families laid out
// as one colour-or-map property at the colour's place (defaults and UI
// entries from the parts), numbers paired on request, lone maps wrapped on
// request, groups, and names that must not pair.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/ShadingDataObjectBuilder.h"

namespace {

using namespace Norix;
using DataObjects::PropertyDefinition;
using Option = ShadingDataObjectBuilder::Option;
using PropertyPtr = ShadingDataObjectBuilder::PropertyPtr;

// The helpers below name property types through this lookup, and shape compares its results with
// ==, so repeated lookups of one type have to yield equal pointers.
template <class T>
SharedPtr<DataObjects::TypeDefinition> typeOf() {
    return DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>());
}

// The property's type follows from the argument: 1.0f registers a float, while 1.0 would ask for
// double. The default is handed over by address, and in calls such as add(b, u"x", 1.0f) it is a
// temporary that ends with the statement, so that address must not be used later.
template <class T>
PropertyPtr add(ShadingDataObjectBuilder& builder, const char16_t* name, const T& defaultValue,
                const char16_t* group = u"") {
    PropertyPtr property = builder.addProperty(name, typeOf<T>(), group);
    property->setupDefaultValue(DataObjects::SourceVariableReference{property->getType().get(), &defaultValue});
    return property;
}

// Maps are registered without a default value and outside any group.
PropertyPtr addMap(ShadingDataObjectBuilder& builder, const char16_t* name) {
    return builder.addProperty(name, typeOf<EntityHolder<IMap>>(), u"");
}

// Reads a default back through a ValueObject, which writes into a local variable described by its
// type and address. T should be the type the property has after merging, for example ColorOrMap
// for a colour that absorbed a map.
template <class T>
T defaultOf(const PropertyDefinition& property) {
    T value{};
    DataObjects::ValueObject(property.getType(), property.getDefaultValue())
        .storeValue(DataObjects::TargetVariableReference{typeOf<T>().get(), &value});
    return value;
}

/// "name:type" per laid-out property, the type as c (colour-or-map), m
/// (map), r (Rgb), f (float), b (bool), s (material slot).
std::string shape(const DataObjects::ObjectLayout& layout) {
    std::string out;
    for (const SharedPtr<PropertyDefinition>& property : layout.getAllProperties()) {
        const auto& type = property->getType();
        // A type outside the list gives '?', so an unexpected property type appears in the failing
        // string instead of being skipped.
        const char kind = type == typeOf<ColorOrMap>()           ? 'c'
                          : type == typeOf<EntityHolder<IMap>>() ? 'm'
                          : type == typeOf<Rgb>()                ? 'r'
                          : type == typeOf<float>()              ? 'f'
                          : type == typeOf<bool>()               ? 'b'
                          : type == typeOf<MaterialMapSlot>()    ? 's'
                                                                 : '?';
        // The separator goes in front of every entry but the first. One string comparison thus
        // covers the number, order, names and types of the properties.
        out += (out.empty() ? "" : " ") + std::string(property->getNameUtf8()) + ":" + kind;
    }
    return out;
}

// Null means that the property carries no such entry, which the tests treat as a result of its
// own.
const UiColorOrMapMode* colorOrMapFlags(const PropertyDefinition& property) {
    return property.getUserData().getEntry<UiColorOrMapMode>(kUiColorOrMapFlagsKey);
}

TEST(TintworkShadingBuilder, ColourMapAndSwitchBecomeOneColorOrMap) {
    // Five properties go in and three come out. The unrelated gloss and opaque stand on either
    // side of the family to show that the merged property takes the colour's place and the
    // neighbours keep their order.
    ShadingDataObjectBuilder builder;
    add(builder, u"gloss", 0.5f);
    add(builder, u"diffuse_color", Rgb{0.25f, 0.5f, 0.75f, 1.0f});
    addMap(builder, u"diffuse_map");
    add(builder, u"diffuse_map_on", false);
    add(builder, u"opaque", true);
    const DataObjects::ObjectLayout layout = builder.buildObjectLayout({});
    EXPECT_EQ(shape(layout), "gloss:f diffuse_color:c opaque:b");
    const PropertyDefinition& merged = *layout.lookupProperty(u"diffuse_color");
    const ColorOrMap value = defaultOf<ColorOrMap>(merged);
    EXPECT_EQ(value.color.g, 0.5f);
    EXPECT_FALSE(value.mapOn) << "the switch's default";
    // With a switch in the family no mode entry is expected; the "no switch" case in the table
    // below expects WithoutEnabler.
    EXPECT_EQ(colorOrMapFlags(merged), nullptr);
}

TEST(TintworkShadingBuilder, FamiliesByTable) {
    // One row per naming situation. The fill functions are lambdas without captures, which is what
    // lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        Flags<Option> options;
        void (*fill)(ShadingDataObjectBuilder&);
        const char* layout;
        const char16_t* merged;      ///< the merged property to check, or null
        int32_t colorOrMapFlags;     ///< -1: none
    };
    const Case cases[] = {
        {"no switch", {}, [](ShadingDataObjectBuilder& b) {
             add(b, u"diffuse_color", Rgb{});
             addMap(b, u"diffuse_map");
         }, "diffuse_color:c", u"diffuse_color", int32_t(UiColorOrMapMode::WithoutEnabler)},
        {"switch by the base name", {}, [](ShadingDataObjectBuilder& b) {
             // The switch is named after the base "diffuse", not after the map, and is added
             // before the colour. It is still absorbed, and the result keeps the colour's name.
             add(b, u"diffuse_enabled", true);
             add(b, u"diffuse_color", Rgb{});
             addMap(b, u"diffuse_map");
         }, "diffuse_color:c", u"diffuse_color", -1},
        {"lone map", {}, [](ShadingDataObjectBuilder& b) { addMap(b, u"bump_tex"); }, "bump_tex:m", nullptr, -1},
        {"lone map wrapped", Option::WrapUnpairedMaps, [](ShadingDataObjectBuilder& b) { addMap(b, u"bump_tex"); },
         "bump_tex:c", u"bump_tex", int32_t(UiColorOrMapMode::MapOnly)},
        {"number without pairing", {}, [](ShadingDataObjectBuilder& b) {
             // The names would pair, but without PairFloatValues a number is not taken as a
             // colour, so both stay separate.
             add(b, u"roughness_amount", 0.25f);
             addMap(b, u"roughness_map");
         }, "roughness_amount:f roughness_map:m", nullptr, -1},
        {"interleaved families", {}, [](ShadingDataObjectBuilder& b) {
             // Members of a family need not be neighbours: a_map comes after b_color and still
             // joins a_color. The merged properties follow the order of the colours, and count
             // moves up as the maps disappear.
             add(b, u"a_color", Rgb{});
             add(b, u"b_color", Rgb{});
             addMap(b, u"a_map");
             add(b, u"count", 3.0f);
             addMap(b, u"b_map");
         }, "a_color:c b_color:c count:f", nullptr, -1},
        // diffuse_map claims diffuse_color (pattern "map"), then diffuse
        // (pattern "_map"); the colour it gave up stays claimed, so
        // diffuse_tex finds no colour and both stay as they are.
        {"replaced colour stays claimed", {}, [](ShadingDataObjectBuilder& b) {
             add(b, u"diffuse_color", Rgb{});
             add(b, u"diffuse", Rgb{});
             addMap(b, u"diffuse_map");
             addMap(b, u"diffuse_tex");
         }, "diffuse_color:r diffuse:c diffuse_tex:m", u"diffuse", int32_t(UiColorOrMapMode::WithoutEnabler)},
        {"case differs", {}, [](ShadingDataObjectBuilder& b) {
             // Only the capital D differs, and that is enough to prevent pairing: names are
             // matched with case.
             add(b, u"Diffuse_color", Rgb{});
             addMap(b, u"diffuse_map");
         }, "Diffuse_color:r diffuse_map:m", nullptr, -1},
        {"group kept", {}, [](ShadingDataObjectBuilder& b) {
             // The plain builder leaves x and z, which share group g, as two properties with y
             // between them. The overriding builder further down replaces them with one.
             add(b, u"x", 1.0f, u"g");
             add(b, u"y", 2.0f);
             add(b, u"z", 3.0f, u"g");
         }, "x:f y:f z:f", nullptr, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh builder, so properties and claims from one row can't affect the
        // next.
        ShadingDataObjectBuilder builder(c.options);
        c.fill(builder);
        const DataObjects::ObjectLayout layout = builder.buildObjectLayout({});
        EXPECT_EQ(shape(layout), c.layout) << c.name;
        // Rows with a null name check the layout string only; their flag column is not read.
        if (c.merged != nullptr) {
            const UiColorOrMapMode* flags = colorOrMapFlags(*layout.lookupProperty(c.merged));
            // A missing entry is mapped to -1 so that it can share a column with the real modes.
            // EXPECT instead of ASSERT lets the remaining rows run after a failure.
            EXPECT_EQ(flags == nullptr ? -1 : int32_t(*flags), c.colorOrMapFlags) << c.name;
        }
    }
}

TEST(TintworkShadingBuilder, NumbersPairOnRequestAsMonoColours) {
    ShadingDataObjectBuilder builder(Option::PairFloatValues);
    const float v = 0.25f;
    const float low = 0.0f;
    const float high = 1.0f;
    // Written out instead of using add, because this property also needs a minimum and a maximum.
    PropertyPtr amount = builder.addProperty(u"roughness_amount", typeOf<float>(), u"");
    amount->setupDefaultValue(DataObjects::SourceVariableReference{amount->getType().get(), &v});
    amount->setupMinimumValue(DataObjects::SourceVariableReference{amount->getType().get(), &low});
    amount->setupMaximumValue(DataObjects::SourceVariableReference{amount->getType().get(), &high});
    addMap(builder, u"roughness_map");
    const DataObjects::ObjectLayout layout = builder.buildObjectLayout({});
    // ASSERT ends the test here if pairing failed, as the lines below read the merged property as
    // a colour-or-map.
    ASSERT_EQ(shape(layout), "roughness_amount:c");
    const PropertyDefinition& merged = *layout.lookupProperty(u"roughness_amount");
    // The single number 0.25 is spread over all four components; the last one is checked because a
    // conversion that filled only r, g and b would miss it.
    EXPECT_EQ(defaultOf<ColorOrMap>(merged).color.w, 0.25f) << "(v, v, v, v)";
    const UiColorMode* mode = merged.getUserData().getEntry<UiColorMode>(kUiColorFlagsKey);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(*mode, UiColorMode::MonoSpinner);
    const UiColorRange* range = merged.getUserData().getEntry<UiColorRange>(kUiColorRangeKey);
    ASSERT_NE(range, nullptr);
    // The number's limits are carried over as colours too: the maximum of 1.0 has to arrive in the
    // blue component.
    EXPECT_EQ(range->maximum.b, 1.0f);
}

/// Exposes the hooks a derived builder overrides or calls.
class GroupingBuilder final : public ShadingDataObjectBuilder {
public:
    // Stands in for a whole group with one property that takes the first member's type, so the
    // group must not be empty. The group's name is ignored.
    PropertyPtr groupProperties(ArrayView<const PropertyPtr> members, StringView) const override {
        return makeSharedPtr<PropertyDefinition>(String(u"grouped"), members[0]->getType());
    }
    using ShadingDataObjectBuilder::mergeMaterialMapSlotProperties;
};

TEST(TintworkShadingBuilder, GroupStandInsAndMaterialSlots) {
    GroupingBuilder builder;
    add(builder, u"x", 1.0f, u"g");
    add(builder, u"y", 2.0f);
    add(builder, u"z", 3.0f, u"g");
    // x and z share group g and collapse into one entry where x stood, although y lies between
    // them.
    EXPECT_EQ(shape(builder.buildObjectLayout({})), "grouped:f y:f") << "the group at its first member's place";

    // Serves only to create the parts. Its layout is never built; the merge hook is called
    // directly on the other builder.
    ShadingDataObjectBuilder plain;
    const PropertyPtr color = add(plain, u"base_color", Rgb{0.5f, 0.5f, 0.5f, 1.0f});
    const PropertyPtr map = addMap(plain, u"base_map");
    const PropertyPtr blend = add(plain, u"base_blend", 0.75f);
    // The first argument repeats one of the parts: the colour here, the map in the call further
    // down. An empty PropertyPtr stands for a part that is absent.
    const PropertyPtr slot = builder.mergeMaterialMapSlotProperties(color, color, PropertyPtr(), map, blend);
    EXPECT_EQ(slot->getType(), typeOf<MaterialMapSlot>());
    // Each part's default has to land in its own field of the slot: 0.5 from the colour and 0.75
    // from the blend number.
    const MaterialMapSlot value = defaultOf<MaterialMapSlot>(*slot);
    EXPECT_EQ(value.color.r, 0.5f);
    EXPECT_EQ(value.alphaBlendMultiplier, 0.75f);
    EXPECT_NE(slot->getUserData().getEntry<Flags<UiMaterialMapSlotFlag>>(kUiMaterialMapSlotFlagsKey), nullptr);
    // With nothing but a map the result carries the MapOnly mode, as a wrapped lone map does, even
    // though this builder was created without WrapUnpairedMaps.
    const PropertyPtr mapOnly = builder.mergeMaterialMapSlotProperties(map, PropertyPtr(), PropertyPtr(), map, PropertyPtr());
    ASSERT_NE(colorOrMapFlags(*mapOnly), nullptr);
    EXPECT_EQ(*colorOrMapFlags(*mapOnly), UiColorOrMapMode::MapOnly);
}

} // namespace
