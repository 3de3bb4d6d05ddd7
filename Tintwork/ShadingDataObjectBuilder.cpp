/*
 * Lays out separately added properties so that a colour or number, its texture map and the map's
 * switch become one property. addProperty only records; the matching waits for buildObjectLayout,
 * which settles groups, sorts the slots by type, lets the maps claim partners by name, merges the
 * families found and emits the slots in order. Slot indices tie these stages together: merging
 * empties the slots it uses, and the last pass fills an emptied slot from the merged table or
 * drops it. Grouping and merging are virtual, so a derived builder can change them without
 * touching the pairing.
 */
#include "Tintwork/ShadingDataObjectBuilder.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/PropertyMetadata.h"

namespace Norix {

using DataObjects::PropertyDefinition;
using DataObjects::TypeDefinition;
using PropertyPtr = ShadingDataObjectBuilder::PropertyPtr;

namespace {

using Text = std::u16string;
using Patterns = std::initializer_list<std::u16string_view>;

// Tried in this order, and one name can match several: "diffuse_map" gives the base "diffuse_"
// through "map" and then "diffuse" through "_map". Both bases are needed, since a partner may be
// called "diffuse_color" or plain "diffuse".
const Patterns kMapPatterns = {u"map", u"_map", u"Map", u"tex", u"_tex", u"Tex"};
// The empty pattern leaves a name whole, so a colour called "diffuse" can pair with "diffuseMap".
const Patterns kColorPatterns = {u"", u"color", u"_color", u"Color"};
const Patterns kValuePatterns = {u"", u"value", u"_value", u"Value", u"amount", u"_amount", u"Amount"};
const Patterns kSwitchPatterns = {u"enabled", u"_enabled", u"Enabled", u"On", u"_on"};

Text textOf(const String& text) { return Text(text.text(), size_t(text.length())); }

/// The name without the first occurrence of the pattern (the empty pattern
/// occurs at the start); none when the pattern does not occur.
std::optional<Text> without(const Text& name, std::u16string_view pattern) {
    const size_t at = name.find(pattern);
    if (at == Text::npos) {
        return std::nullopt;
    }
    Text rest = name;
    rest.erase(at, pattern.size());
    return rest;
}

// A property reduced to its name and its position in the slot list. The claimed mark keeps one
// property from serving two maps.
struct Candidate {
    Text name;
    int32_t index;
    bool claimed = false;
};

/// Claims the first unclaimed candidate whose name, without one of the
/// patterns, equals `wanted` (or `alternative`); its index replaces the
/// slot's (the candidate held before stays claimed, as a plain property).
bool claim(std::vector<Candidate>& candidates, Patterns patterns, const Text& wanted, const Text* alternative,
           int32_t& slot) {
    // Candidates form the outer loop, so an earlier slot wins even if a later one would match an
    // earlier pattern.
    for (Candidate& candidate : candidates) {
        if (candidate.claimed) {
            continue;
        }
        for (const std::u16string_view pattern : patterns) {
            const std::optional<Text> rest = without(candidate.name, pattern);
            if (!rest || (*rest != wanted && (alternative == nullptr || *rest != *alternative))) {
                continue;
            }
            candidate.claimed = true;
            slot = candidate.index;
            return true;
        }
    }
    // The slot is left untouched here, so a partner found through an earlier map pattern survives
    // a later pattern that finds none.
    return false;
}

// The slot indices of the parts that belong to one map; -1 marks an absent part.
struct Family {
    int32_t map;
    int32_t color = -1;
    int32_t value = -1;
    int32_t enabler = -1;
};

// The registered definition of T. The layout compares these pointers for identity to sort
// properties by type, so a property of a different definition takes no part in pairing.
template <class T>
SharedPtr<TypeDefinition> typeOf() {
    return DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>());
}

/// The value a holder of the definition's type holds, as T.
template <class T>
T readHeld(const PropertyDefinition& property, const SharedPtr<DataObjects::IValueHolder>& holder) {
    T value{};
    // The value object writes straight into the local variable through its address, so the
    // definition passed with it has to describe T exactly. The temporary shared pointer behind
    // get() lives until the end of this statement.
    DataObjects::ValueObject(property.getType(), holder)
        .storeValue(DataObjects::TargetVariableReference{typeOf<T>().get(), &value});
    return value;
}

template <class T>
T readDefault(const PropertyDefinition& property) {
    return readHeld<T>(property, property.getDefaultValue());
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// The colour range of a colour property: its bounds, 0 and +infinity where
/// it has none; none without bounds.
std::optional<UiColorRange> colorRangeOf(const PropertyDefinition& color) {
    if (!color.getMinimumValue() && !color.getMaximumValue()) {
        return std::nullopt;
    }
    // A missing bound keeps its preset: a colour with only a maximum of 1 gets the range 0 to 1,
    // one with only a minimum of 0.5 gets 0.5 to infinity.
    UiColorRange range{Rgb{0, 0, 0, 0}, Rgb{kInfinity, kInfinity, kInfinity, kInfinity}};
    if (color.getMinimumValue()) {
        range.minimum = readHeld<Rgb>(color, color.getMinimumValue());
    }
    if (color.getMaximumValue()) {
        range.maximum = readHeld<Rgb>(color, color.getMaximumValue());
    }
    return range;
}

/// The same of a number, repeated in every component.
std::optional<UiColorRange> valueRangeOf(const PropertyDefinition& value) {
    if (!value.getMinimumValue() && !value.getMaximumValue()) {
        return std::nullopt;
    }
    // The missing side is filled as for colours: a float with only a maximum of 10 yields 0 to 10
    // in all four components.
    const float low = value.getMinimumValue() ? readHeld<float>(value, value.getMinimumValue()) : 0.0f;
    const float high = value.getMaximumValue() ? readHeld<float>(value, value.getMaximumValue()) : kInfinity;
    return UiColorRange{Rgb{low, low, low, low}, Rgb{high, high, high, high}};
}

template <class T>
void setEntry(PropertyDefinition& property, const char16_t* key, T value) {
    property.getMutableUserData().setEntry(String(key), std::move(value));
}

/// What the colour and value parts give a merged property: its default
/// colour, its editing mode and its colour range.
struct ColorParts {
    std::optional<Rgb> color;
    std::optional<UiColorMode> mode;
    std::optional<UiColorRange> range;

    // The parts are read in a fixed order, base, colour, value, and later ones overwrite earlier
    // ones. When a family has both a colour and a number, the number therefore decides the default
    // colour and the mode.
    ColorParts(const PropertyDefinition& base, const PropertyPtr& colorPart, const PropertyPtr& valuePart) {
        if (const UiColorMode* baseMode = base.getUserData().getEntry<UiColorMode>(kUiColorFlagsKey)) {
            mode = *baseMode;
        }
        if (colorPart) {
            color = readDefault<Rgb>(*colorPart);
            range = colorRangeOf(*colorPart);
        }
        if (valuePart) {
            const float v = readDefault<float>(*valuePart);
            // A number stands for a grey: 0.5 becomes 0.5 in all four components, edited through a
            // single spinner whatever mode the base asked for.
            color = Rgb{v, v, v, v};
            mode = UiColorMode::MonoSpinner;
            takeRange(*valuePart);
        }
    }
    void takeRange(const PropertyDefinition& number) {
        // A number without bounds leaves the range already found, so a colour's own bounds are not
        // lost.
        if (std::optional<UiColorRange> numberRange = valueRangeOf(number)) {
            range = numberRange;
        }
    }
    /// The mode and range, and "MapOnly" when there was neither colour nor value.
    void note(PropertyDefinition& merged) const {
        if (mode) {
            setEntry(merged, kUiColorFlagsKey, *mode);
        }
        if (range) {
            setEntry(merged, kUiColorRangeKey, *range);
        }
        // A number part sets the colour as well, so this holds only if both parts were absent.
        if (!color) {
            setEntry(merged, kUiColorOrMapFlagsKey, UiColorOrMapMode::MapOnly);
        }
    }
};

} // namespace

ShadingDataObjectBuilder::ShadingDataObjectBuilder(Flags<Option> options) : m_options(options) {}

PropertyPtr ShadingDataObjectBuilder::addProperty(StringView name, SharedPtr<TypeDefinition> type, StringView group) {
    PropertyPtr property = makeSharedPtr<PropertyDefinition>(String(name), std::move(type));
    // The caller gets the same shared definition that is stored here, so defaults, bounds and user
    // data set on it afterwards are seen when the layout is built.
    m_added.add(Added{property, String(group)});
    return property;
}

DataObjects::ObjectLayout ShadingDataObjectBuilder::buildObjectLayout(
    SharedPtr<DataObjects::ObjectDefinition> definition) const {
    // Groups: the members of every named group, in order.
    std::unordered_map<Text, std::vector<PropertyPtr>> groups;
    // All members have to be collected before the next loop, because a group is decided at its
    // first member and groupProperties needs the complete list then.
    for (const Added& added : m_added) {
        if (added.group.length() > 0) {
            groups[textOf(added.group)].push_back(added.property);
        }
    }
    // The top-level list, a group standing for its members where asked.
    std::vector<PropertyPtr> slots;
    for (const Added& added : m_added) {
        const auto group = added.group.length() > 0 ? groups.find(textOf(added.group)) : groups.end();
        if (group == groups.end()) {
            slots.push_back(added.property);
            continue;
        }
        if (group->second.empty()) {
            continue;
        }
        if (PropertyPtr standIn = groupProperties(ArrayView<const PropertyPtr>(group->second.data(), group->second.size()),
                                                  added.group.view())) {
            slots.push_back(std::move(standIn));
            group->second.clear();
        } else {
            // Erasing the key makes the later members look ungrouped: they are added as they are
            // and the group is not asked about again.
            groups.erase(group);
            slots.push_back(added.property);
        }
    }

    // Candidates by type.
    const SharedPtr<TypeDefinition> mapType = typeOf<EntityHolder<IMap>>();
    const SharedPtr<TypeDefinition> colorType = typeOf<Rgb>();
    const SharedPtr<TypeDefinition> valueType = typeOf<float>();
    const SharedPtr<TypeDefinition> switchType = typeOf<bool>();
    std::vector<Candidate> maps, colors, values, switches;
    // Positions in the slot list serve as identities from here on, so the list must not grow,
    // shrink or be reordered until the layout is written.
    for (int32_t i = 0; i < int32_t(slots.size()); ++i) {
        const SharedPtr<TypeDefinition>& type = slots[size_t(i)]->getType();
        Candidate candidate{textOf(slots[size_t(i)]->getName()), i};
        if (type == mapType) {
            maps.push_back(std::move(candidate));
        } else if (type == colorType) {
            colors.push_back(std::move(candidate));
        } else if (type == valueType) {
            values.push_back(std::move(candidate));
        } else if (type == switchType) {
            switches.push_back(std::move(candidate));
        }
    }

    // Pairing, map by map.
    const bool pairValues = m_options.has(Option::PairFloatValues);
    std::vector<Family> families;
    for (const Candidate& map : maps) {
        Family family{map.index};
        // The search goes on after a match. With the map "diffuse_map" and the colours
        // "diffuse_color" and "diffuse", the base "diffuse_" claims the first and the base
        // "diffuse" then claims the second, which becomes the partner; "diffuse_color" stays a
        // plain property.
        for (const std::u16string_view pattern : kMapPatterns) {
            const std::optional<Text> base = without(map.name, pattern);
            if (!base) {
                continue;
            }
            bool found = claim(colors, kColorPatterns, *base, nullptr, family.color);
            // Numbers are tried only if this base found no colour. A different base of the same
            // map may still have found one, so a family can hold both.
            if (!found && pairValues) {
                found = claim(values, kValuePatterns, *base, nullptr, family.value);
            }
            if (found) {
                // A switch is looked for only beside a partner, under the map's full name or its
                // base: "diffuse_map_on" without "_on" is "diffuse_map", and "diffuse_enabled"
                // without "enabled" is "diffuse_".
                claim(switches, kSwitchPatterns, map.name, &*base, family.enabler);
            }
        }
        families.push_back(family);
    }

    // Merging: each family into one property at its colour's (or value's,
    // or the wrapped map's) place.
    const bool wrap = m_options.has(Option::WrapUnpairedMaps);
    std::unordered_map<int32_t, PropertyPtr> merged;
    // Moves a part out of its slot and leaves the slot empty, which the final pass reads as used.
    // An absent part gives an empty pointer.
    const auto take = [&slots](int32_t index) {
        return index < 0 ? PropertyPtr() : std::exchange(slots[size_t(index)], PropertyPtr());
    };
    for (const Family& family : families) {
        const int32_t position = family.color >= 0 ? family.color : family.value >= 0 ? family.value : wrap ? family.map : -1;
        // An unpaired map that is not to be wrapped keeps its slot and is laid out unchanged.
        if (position < 0) {
            continue;
        }
        // Copied before the parts are taken, because the base is itself one of them and its slot
        // is empty afterwards.
        const PropertyPtr base = slots[size_t(position)];
        const PropertyPtr color = take(family.color);
        const PropertyPtr value = take(family.value);
        const PropertyPtr map = take(family.map);
        const PropertyPtr enabler = take(family.enabler);
        // Positions cannot collide: a colour or number is claimed by at most one map, and a
        // wrapped map uses its own slot.
        merged[position] = mergeColorOrMapProperties(base, color, value, map, enabler);
    }

    DataObjects::ObjectLayout layout;
    layout.beginLayout(std::move(definition));
    // A filled slot is an untouched property, an empty one with an entry in the table is the place
    // of a merged property, and an empty one without an entry was absorbed elsewhere and is
    // skipped.
    for (int32_t i = 0; i < int32_t(slots.size()); ++i) {
        if (slots[size_t(i)]) {
            layout.addProperty(slots[size_t(i)]);
        } else if (const auto found = merged.find(i); found != merged.end()) {
            layout.addProperty(found->second);
        }
    }
    layout.endLayout();
    return layout;
}

PropertyPtr ShadingDataObjectBuilder::groupProperties(ArrayView<const PropertyPtr>, StringView) const {
    return PropertyPtr();
}

PropertyPtr ShadingDataObjectBuilder::mergeColorOrMapProperties(const PropertyPtr& base, const PropertyPtr& color,
                                                                const PropertyPtr& value, const PropertyPtr& map,
                                                                const PropertyPtr& enabler) const {
    const SharedPtr<TypeDefinition> type = typeOf<ColorOrMap>();
    PropertyPtr result = makeSharedPtr<PropertyDefinition>(base->getName(), type);
    // The new definition has no default of its own yet, so this starts from what its type
    // supplies; members without a part keep that value.
    ColorOrMap merged = readDefault<ColorOrMap>(*result);
    const ColorParts parts(*base, color, value);
    if (parts.color) {
        merged.color = *parts.color;
    }
    if (map) {
        merged.map = readDefault<EntityHolder<IMap>>(*map);
    }
    if (enabler) {
        merged.mapOn = readDefault<bool>(*enabler);
    }
    // Has to come after the parts were copied in, since the default is taken from the local
    // variable through its address.
    result->setupDefaultValue(DataObjects::SourceVariableReference{type.get(), &merged});
    parts.note(*result);
    // This uses the same key as the "MapOnly" entry, but that one is written only without a
    // colour, so the two exclude each other.
    if (parts.color && !enabler) {
        setEntry(*result, kUiColorOrMapFlagsKey, UiColorOrMapMode::WithoutEnabler);
    }
    return result;
}

PropertyPtr ShadingDataObjectBuilder::mergeMaterialMapSlotProperties(const PropertyPtr& base, const PropertyPtr& color,
                                                                     const PropertyPtr& value, const PropertyPtr& map,
                                                                     const PropertyPtr& alphaBlend) const {
    const SharedPtr<TypeDefinition> type = typeOf<MaterialMapSlot>();
    PropertyPtr result = makeSharedPtr<PropertyDefinition>(base->getName(), type);
    MaterialMapSlot merged = readDefault<MaterialMapSlot>(*result);
    // Not const, unlike in the ColorOrMap merge, because the alpha blend part below may still
    // replace the range.
    ColorParts parts(*base, color, value);
    if (parts.color) {
        merged.color = *parts.color;
    }
    if (map) {
        merged.map = readDefault<EntityHolder<IMap>>(*map);
    }
    if (alphaBlend) {
        merged.alphaBlendMultiplier = readDefault<float>(*alphaBlend);
        // Bounds on the multiplier take precedence over those of the colour or value part, as the
        // merged property carries a single range entry.
        parts.takeRange(*alphaBlend);
    }
    result->setupDefaultValue(DataObjects::SourceVariableReference{type.get(), &merged});
    parts.note(*result);
    if (alphaBlend) {
        setEntry(*result, kUiMaterialMapSlotFlagsKey,
                 Flags<UiMaterialMapSlotFlag>(UiMaterialMapSlotFlag::HasAlphaBlendMultiplier));
    }
    return result;
}

} // namespace Norix
