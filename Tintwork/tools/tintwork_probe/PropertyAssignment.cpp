/*
 * Applies one textual PATH=VALUE setting to an entity's data object, choosing the conversion from
 * the type found at the path. assignProperty is the entry: resolve first follows entity references
 * to the data object that owns the rest of the path, then list elements, slot values and plain
 * properties are tried in that order. List elements and slots are handled as copies that are
 * changed and written back, and a list element that is no slot sends its remaining path through
 * assignProperty again. Failures travel as Expected error text, and a thrown std::exception is
 * turned into the same form.
 */
#include "PropertyAssignment.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/io/FileDataSource.h"
#include "ProbeArgs.h"
#include "PropertyBounds.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/TextureMap/TextureSource.h"

namespace TintworkProbe {
namespace {

using Norix::Expected;
using Norix::GenericObject;
using Norix::GenericPropertyAccessor;
using Norix::String;
using Norix::Unexpected;

using Result = Expected<bool, String>;

String utf8(std::string_view text) { return String::fromUtf8(text.data(), int(text.size()), '?'); }

Result failure(std::string_view path, std::string_view value, const String& why) {
    return Unexpected(String(u"cannot set ") << utf8(path) << u" to " << utf8(value) << u": " << why);
}

Result done(const GenericPropertyAccessor::Done& result, std::string_view path, std::string_view value) {
    if (!result) {
        return failure(path, value, result.error());
    }
    return true;
}

// Sets the property with `set`. The same setting on a free value of the
// property's type is first checked against the property's declared minimum
// and maximum: a value beyond them is passed on all the same (a host may set
// it, and what the library makes of it is what the probe shows), with a
// warning on standard error.
template <class Set>
Result setWarningBeyondBounds(GenericPropertyAccessor& accessor, std::string_view path, std::string_view value,
                              Set&& set) {
    if (const Norix::SharedPtr<Norix::DataObjects::TypeDefinition> type = accessor.getTypeDefinition()) {
        GenericObject candidate = GenericObject::construct(type);
        GenericPropertyAccessor free(candidate);
        // The trial run on the free value catches text that does not convert before the real
        // property is touched. It also means that set can run twice, so it must give the same
        // result on both calls and must not use up what it captures.
        const GenericPropertyAccessor::Done parsed = set(free);
        if (!parsed) {
            return failure(path, value, parsed.error());
        }
        if (const Norix::Optional<String> breach = boundBreached(accessor, candidate)) {
            std::fprintf(stderr, "tintwork_probe: warning: %.*s=%.*s is %s; passed on as given\n", int(path.size()),
                         path.data(), int(value.size()), value.data(), breach->toUtf8('?').text());
        }
    }
    return done(set(accessor), path, value);
}

// Colour-or-map and material slot properties hold one value each; the
// command line names its fields like properties ("color1.mapOn=0",
// "first.mapTint=1,0,0"), and "SLOT.map.REST" continues in the data of the
// slot's map.
enum class SlotKind { None, ColorOrMap, MaterialSlot };

// Slots are recognised by their registered type name. assignProperty, resolve and
// assignListElement rely on this to leave the general accessor route, so a renamed type would be
// treated as an ordinary property.
SlotKind slotKindOf(const Norix::DataObjects::TypeDefinition* type) {
    if (type == nullptr) {
        return SlotKind::None;
    }
    const Norix::StringView name = type->getName().view();
    if (name == Norix::StringView(u"Pellam.ColorOrMap")) {
        return SlotKind::ColorOrMap;
    }
    if (name == Norix::StringView(u"Pellam.MaterialMapSlot")) {
        return SlotKind::MaterialSlot;
    }
    return SlotKind::None;
}

SlotKind slotKindAt(const GenericObject& object, const String& path) {
    const Expected<Norix::DataObjects::PropertyPath, String> parsed = object.parsePropertyPath(path);
    return parsed ? slotKindOf(object.peekTypeDefinition(*parsed)) : SlotKind::None;
}

// The path must already be known to name a slot: it is parsed without a check, and whatever is not
// a colour-or-map is read as a material slot.
Norix::EntityHolder<Norix::IMap> slotMapOf(const GenericObject& object, const String& path) {
    const Norix::DataObjects::PropertyPath at = object.parseUnsafe(path);
    return slotKindAt(object, path) == SlotKind::ColorOrMap ? object.getValue<Norix::ColorOrMap>(at).map
                                                            : object.getValue<Norix::MaterialMapSlot>(at).map;
}

// A new default entity of class "Pellam.CLASS" for "@CLASS"; null when no
// class has the name.
Norix::EntityHolder<Norix::Entity> makeEntity(std::string_view value) {
    // The first character is dropped without a look, so callers must pass a value that starts with
    // '@': "@Foo" asks for "Pellam.Foo".
    const std::string className = "Pellam." + std::string(value.substr(1));
    return Norix::EntityDatabase::makeEntityByClassName(String::fromUtf8(className.c_str(), '?'));
}

// A new default map of class "Pellam.CLASS" for "@CLASS".
Expected<Norix::EntityHolder<Norix::IMap>, String> newMap(std::string_view value) {
    const Norix::EntityHolder<Norix::Entity> entity = makeEntity(value);
    if (!entity) {
        return Unexpected(String(u"no such class"));
    }
    auto* map = dynamic_cast<Norix::IMap*>(entity.get());
    if (map == nullptr) {
        return Unexpected(String(u"the class is no map"));
    }
    // The cast pointer is paired with the entity's shared pointer, so the map is held through the
    // ownership the entity already has rather than a second one.
    return Norix::EntityHolder<Norix::IMap>(Norix::SharedPtr<Norix::IMap>(entity.sharedPtr(), map));
}

// One field of a slot value; the empty field: "r,g,b" the colour, "@CLASS"
// the map.
template <class Slot>
Result assignSlotField(Slot& slot, std::string_view field, std::string_view path, std::string_view value) {
    const bool entity = !value.empty() && value[0] == '@';
    // An '@' value goes to the map without a field name, but clearing needs the explicit "map"
    // field, because an empty value for the bare slot falls through to the colour and fails there.
    // Neither setting nor clearing the map changes mapOn.
    if ((field.empty() && entity) || field == "map") {
        if (!entity && !value.empty()) {
            return failure(path, value, u"expected @CLASS");
        }
        if (value.empty()) {
            slot.map = {};
            return true;
        }
        Expected<Norix::EntityHolder<Norix::IMap>, String> map = newMap(value);
        if (!map) {
            return failure(path, value, map.error());
        }
        slot.map = std::move(*map);
        return true;
    }
    const auto setColor = [&](Norix::Rgb& color) -> Result {
        float rgb[3];
        if (!parseTriple(value, rgb)) {
            return failure(path, value, u"expected r,g,b");
        }
        // The command line gives three components; the fourth is fixed at 1.
        color = Norix::Rgb{rgb[0], rgb[1], rgb[2], 1.0f};
        return true;
    };
    if (field.empty() || field == "color") {
        return setColor(slot.color);
    }
    if (field == "mapOn") {
        if (!parseFlag(value, slot.mapOn)) {
            return failure(path, value, u"expected 0 or 1");
        }
        return true;
    }
    // These fields are compiled for material slots only, so "mapTint" on a colour-or-map falls to
    // the last line as an unknown property.
    if constexpr (std::is_same_v<Slot, Norix::MaterialMapSlot>) {
        if (field == "mapTint") {
            return setColor(slot.mapTint);
        }
        if (field == "intensityMultiplier" || field == "alphaBlendMultiplier") {
            float number = 0.0f;
            if (!parseFloat(value, number)) {
                return failure(path, value, u"expected a number");
            }
            (field == "intensityMultiplier" ? slot.intensityMultiplier : slot.alphaBlendMultiplier) = number;
            return true;
        }
        if (field == "interpolationMode") {
            using Mode = Norix::MaterialMapSlot::Interpolation;
            const std::pair<std::string_view, Mode> items[] = {{"none", Mode::None},
                                                               {"alphaBlend", Mode::AlphaBlend},
                                                               {"add", Mode::Add},
                                                               {"subtract", Mode::Subtract}};
            for (const auto& [name, mode] : items) {
                if (value == name) {
                    slot.interpolationMode = mode;
                    return true;
                }
            }
            return failure(path, value, u"not one of none, alphaBlend, add, subtract");
        }
    }
    return failure(path, value, u"no such property");
}

// The slot at `at` of `object` (the empty path: the object itself) with one
// field set.
template <class Slot>
Result assignSlotValue(GenericObject& object, const Norix::DataObjects::PropertyPath& at, std::string_view field,
                       std::string_view path, std::string_view value) {
    // The object holds the slot as one value, so a single field is set by reading the whole,
    // changing the copy and storing it back. A failed field skips the store and leaves the object
    // as it was.
    Slot slot = object.getValue<Slot>(at);
    const Result assigned = assignSlotField(slot, field, path, value);
    if (assigned) {
        object.setValue(slot, at);
    }
    return assigned;
}

// kind must not be None, since anything but ColorOrMap is handled as a material slot.
Result assignSlot(GenericObject& object, SlotKind kind, const Norix::DataObjects::PropertyPath& at,
                  std::string_view field, std::string_view path, std::string_view value) {
    return kind == SlotKind::ColorOrMap ? assignSlotValue<Norix::ColorOrMap>(object, at, field, path, value)
                                        : assignSlotValue<Norix::MaterialMapSlot>(object, at, field, path, value);
}

// The accessor of the first part of `path` that lies in `data`, following
// entity references: "uvMapper.mapping.wrapU" reaches the mapper's data.
struct Target {
    GenericObject* object;
    std::string path;
};

// Each further round of the outer loop has moved one reference deeper and shortened rest, so the
// loop ends. For "uvMapper.mapping.wrapU" with uvMapper a reference, the first round leaves
// "mapping.wrapU" in the mapper's data, and the next, if mapping is a nested object, follows
// nothing and returns that pair.
Expected<Target, String> resolve(GenericObject& data, std::string_view path) {
    GenericObject* object = &data;
    std::string rest(path);
    for (;;) {
        // A last name without a dot is the property to set, so a reference named there is replaced
        // rather than entered.
        const size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            return Target{object, rest};
        }
        // Walk prefix by prefix: the first prefix that is an entity reference
        // continues in the referenced entity's data.
        bool followed = false;
        for (size_t cut = rest.find('.'); cut != std::string::npos; cut = rest.find('.', cut + 1)) {
            const String prefix = utf8(std::string_view(rest).substr(0, cut));
            // An unknown prefix is no error here: the walk stops and the path goes back as it
            // stands, for assignProperty to try as a list element or report.
            if (!object->parsePropertyPath(prefix)) {
                break;
            }
            if (slotKindAt(*object, prefix) != SlotKind::None) {
                // Only "map." leads into the map's data; "first.map" and "first.mapTint" stay
                // whole, to be set as fields of the slot.
                if (rest.compare(cut + 1, 4, "map.") != 0) {
                    break;
                }
                const Norix::EntityHolder<Norix::IMap> map = slotMapOf(*object, prefix);
                if (!map || map->getData() == nullptr) {
                    return Unexpected(String(u"no entity in ") << prefix << u".map");
                }
                object = map->getData();
                // cut is the dot before "map", and ".map." is five characters long:
                // "first.map.color" has cut 5 and continues from 10 with "color".
                rest = rest.substr(cut + 5);
                followed = true;
                break;
            }
            GenericPropertyAccessor accessor(*object, prefix);
            if (accessor.isDirectEntityReference()) {
                const Expected<Norix::EntityHolder<Norix::Entity>, String> entity = accessor.getEntityReferenceValue();
                // An empty reference cannot be followed, so an entity has to be assigned before
                // its properties.
                if (!entity || !*entity || (*entity)->getData() == nullptr) {
                    return Unexpected(String(u"no entity in ") << prefix);
                }
                object = (*entity)->getData();
                rest = rest.substr(cut + 1);
                followed = true;
                break;
            }
        }
        if (!followed) {
            return Target{object, rest};
        }
    }
}

// "LIST.N.REST": element N of a list property (N equal to the count appends
// a default element), REST assigned inside it. Found at the first prefix of
// `rest` that names a list in `object`; empty when none does.
struct ListElement {
    String list;
    int64_t index = 0;
    std::string rest;
};

// For "inputMaps.2.color" the prefix "inputMaps" is the list, "2" the index and "color" the rest;
// "stops.0" gives an empty rest. Only prefixes followed by a dot are tried, so a list named alone
// is not matched and goes on as an ordinary property.
Norix::Optional<ListElement> listElementOf(GenericObject& object, const std::string& rest) {
    for (size_t cut = rest.find('.'); cut != std::string::npos; cut = rest.find('.', cut + 1)) {
        const String prefix = utf8(std::string_view(rest).substr(0, cut));
        if (!object.parsePropertyPath(prefix)) {
            return Norix::NONE;
        }
        if (!GenericPropertyAccessor(object, prefix).isList()) {
            continue;
        }
        const size_t end = rest.find('.', cut + 1);
        const std::string digits = rest.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
        // Nine digits at most keep std::stoll from overflowing, and the digits-only test rules out
        // signs, so index is not negative.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return Norix::NONE;
        }
        return ListElement{prefix, std::stoll(digits), end == std::string::npos ? std::string() : rest.substr(end + 1)};
    }
    return Norix::NONE;
}

Result assignListElement(GenericObject& object, const ListElement& element, std::string_view path,
                         std::string_view value) {
    GenericPropertyAccessor accessor(object, element.list);
    Expected<Norix::GenericList, String> list = accessor.getListValue();
    if (!list) {
        return failure(path, value, list.error());
    }
    Norix::DataObjects::ListObject& items = list->getListObject();
    // With two elements, index 1 changes the last, 2 appends a third and 3 is refused, so a list
    // grows one element at a time without gaps.
    if (element.index > items.getCount()) {
        const std::string count = std::to_string(items.getCount());
        return failure(path, value, String(u"the list holds ") << utf8(count) << u" elements");
    }
    if (element.index == items.getCount()) {
        items.resize(items.getCount() + 1);
    }
    const Norix::SharedPtr<Norix::DataObjects::TypeDefinition> type = items.getElementType();
    GenericObject item = GenericObject::construct(type);
    const SlotKind kind = slotKindOf(type.get());
    item.getValueObject().loadValue(Norix::DataObjects::SourceVariableReference{type.get(), items.getElement(element.index)});
    if (kind == SlotKind::None && element.rest.empty()) {
        return failure(path, value, u"a list element takes its properties by name");
    }
    // A slot element is itself the value, so it is addressed by the empty path. Other elements
    // re-enter assignProperty, which lets REST pass through references and further lists.
    const Result assigned = kind != SlotKind::None ? assignSlot(item, kind, {}, element.rest, path, value)
                                                   : assignProperty(item, element.rest, value);
    // A failure returns before setListValue, so neither the change nor an element appended above
    // is handed to the property.
    if (!assigned) {
        return assigned;
    }
    item.getValueObject().storeValue(Norix::DataObjects::TargetVariableReference{type.get(), items.getElement(element.index)});
    return done(accessor.setListValue(std::move(*list)), path, value);
}

Result setEntity(GenericPropertyAccessor& accessor, std::string_view path, std::string_view value) {
    Norix::EntityHolder<Norix::Entity> entity = makeEntity(value);
    if (!entity) {
        return failure(path, value, u"no such class");
    }
    if (accessor.isDirectEntityReference()) {
        return done(accessor.setEntityReferenceValue(std::move(entity)), path, value);
    }
    return failure(path, value, u"the property holds no entity");
}

Result setEnum(GenericPropertyAccessor& accessor, std::string_view path, std::string_view value) {
    // The items are taken without a check, so callers must have asked isEnum first.
    const auto items = *accessor.getEnumItems();
    const String name = utf8(value);
    for (int64_t i = 0; i < int64_t(items.size()); ++i) {
        if (items[i].name == Norix::StringView(name)) {
            return done(accessor.setEnumValueIndex(i), path, value);
        }
    }
    String known;
    for (const Norix::GenericEnumItem& item : items) {
        known << (known.isEmpty() ? u"" : u", ") << item.name;
    }
    return failure(path, value, String(u"not one of ") << known);
}

// "a,b,c" in the simple text form ("a b c").
String spaced(std::string_view value) {
    std::string text(value);
    for (char& c : text) {
        if (c == ',') {
            c = ' ';
        }
    }
    return String::fromUtf8(text.c_str(), '?');
}

} // namespace

Norix::EntityHolder<Norix::IDataSource> makeFileDataSource(std::string_view file) {
    if (file.empty()) {
        return {};
    }
    const Norix::Io::Path path(utf8(file));
    return Norix::EntityHolder<Norix::IDataSource>(
        Norix::FileDataSource::create(path, nullptr, Norix::contentTypeForExtension(path)));
}

bool splitAssignment(std::string_view text, std::string_view& path, std::string_view& value) {
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c"; "a=" is accepted with an empty
    // value, which is how a map or a reference is cleared.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    path = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

Result assignProperty(GenericObject& data, std::string_view path, std::string_view value) {
    try {
        Expected<Target, String> target = resolve(data, path);
        if (!target) {
            return failure(path, value, target.error());
        }
        if (const Norix::Optional<ListElement> element = listElementOf(*target->object, target->path)) {
            return assignListElement(*target->object, *element, path, value);
        }
        // A slot property, or one of its fields.
        for (size_t cut = 0; cut != std::string::npos;) {
            // The last pass has no further dot and tests the whole path, so "color1" alone is
            // found with an empty field, while "color1.mapOn" is found at cut 6 with the field
            // "mapOn".
            cut = target->path.find('.', cut + 1);
            const String prefix = utf8(std::string_view(target->path).substr(0, cut));
            if (const SlotKind kind = slotKindAt(*target->object, prefix); kind != SlotKind::None) {
                const std::string_view field =
                    cut == std::string::npos ? std::string_view() : std::string_view(target->path).substr(cut + 1);
                return assignSlot(*target->object, kind, target->object->parseUnsafe(prefix), field, path, value);
            }
        }
        const String pathText = String::fromUtf8(target->path.c_str(), '?');
        // The check comes before the accessor is built, since the steps above pass unknown names
        // through without an error.
        if (!target->object->parsePropertyPath(pathText) || pathText.isEmpty()) {
            return failure(path, value, u"no such property");
        }
        GenericPropertyAccessor accessor(*target->object, pathText);
        // A leading '@' is tested before the property's type, so it means a class for every
        // property that gets here, and one that holds no entity refuses it.
        if (!value.empty() && value[0] == '@') {
            return setEntity(accessor, path, value);
        }
        if (accessor.isDirectEntityReference()) {
            // A file name: the reference's type refuses it unless it holds data sources.
            return done(accessor.setEntityReferenceValue(Norix::EntityHolder<Norix::Entity>(makeFileDataSource(value))),
                        path, value);
        }
        if (accessor.isEnum()) {
            return setEnum(accessor, path, value);
        }
        if (accessor.isObject()) {
            return failure(path, value, u"the property is an object");
        }
        if (accessor.isNumeric()) {
            // Numbers are read as float and then widened, so "0.1" arrives as about 0.1000000015.
            float number = 0.0f;
            if (!parseFloat(value, number)) {
                return failure(path, value, u"expected a number");
            }
            return setWarningBeyondBounds(accessor, path, value,
                                   [&](GenericPropertyAccessor& a) { return a.setNumericValue(double(number)); });
        }
        // What is left, such as vectors and colours, is set from text; commas become spaces, so
        // "1,0,0" is passed as "1 0 0".
        return setWarningBeyondBounds(accessor, path, value,
                               [&](GenericPropertyAccessor& a) { return a.setTextValue(spaced(value)); });
    } catch (const std::exception& error) {
        return failure(path, value, Norix::exceptionToString(error));
    }
}

} // namespace TintworkProbe
