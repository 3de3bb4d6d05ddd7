// Describe verb:
//   describe CLASS | describe --type NAME
//     the type's own notes after its name, then the properties of a new entity of class "Pellam.CLASS" (its data
//     object as the class's factory fills it) or of a registered data-object
//     type, one line each in declaration order:
//       NAME <TAB> TYPE <TAB> VALUE <TAB> MIN <TAB> MAX <TAB> NOTES
//     VALUE is the value the new object holds, MIN and MAX the declared
//     bounds ("-" where none), NOTES the user-interface notes of the
//     property: flags, conditions (an enabling or visibility condition with
//     its answer for the new object: "enabledIf=true"), modes, names, texts,
//     quantities (the kind and, for a length or an angle, the unit kind; a
//     length of unit kind 0 is in scene units). An
//     enumeration type is followed by lines "  enum NAME BYTES: ITEM=VALUE...".

#include <cstdio>
#include <set>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/Quantity.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "ProbeArgs.h"
#include "StartedLibrary.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/Startup.h"
#include "Tintwork/UiMetadata.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

using Norix::GenericObject;
using Norix::String;
namespace DO = Norix::DataObjects;

// Returns an owned copy, because the converted text is a temporary that ends with this expression.
std::string utf8(const String& text) { return text.toUtf8('?').text(); }

/// A text on one line: line breaks and tabs as \n and \t.
std::string quoted(const String& text) {
    // A tab between a and b comes out as the four characters a\tb inside the quotes, so a text
    // cannot break the tab-separated columns or the line.
    std::string out = "\"";
    for (const char c : utf8(text)) {
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out + "\"";
}

// Used for the bounds: an invalid object means that none is declared and prints as "-".
std::string textOf(const GenericObject& value) {
    if (!value.isValid()) {
        return "-";
    }
    GenericObject copy = value;
    return utf8(Norix::GenericPropertyAccessor(copy).getTextValue());
}

/// `owner` is the object the property belongs to: a condition is asked with
/// it and shown with its answer there ("enabledIf=false").
std::string notesOf(const DO::UserData& data, const DO::PropertyDefinition* property, const GenericObject* owner) {
    // Typed notes come first in a fixed order, then whatever entries and metadata are left, joined
    // with "; ". Both `property` and `owner` may be null, as they are for the notes of a type
    // itself.
    std::string notes;
    const auto add = [&](const std::string& note) { notes += (notes.empty() ? "" : "; ") + note; };
    // Keys that already have a note of their own. The two loops at the end skip them, so a new
    // typed note has to insert its key here or it will be listed twice.
    std::set<std::string> shown;
    if (const int32_t* flags = data.getEntry<int32_t>(Norix::kUiFlagsKey)) {
        add("flags " + std::to_string(*flags));
        shown.insert(utf8(Norix::kUiFlagsKey));
    }
    if (const Norix::UiEnabledIf* condition = data.getEntry<Norix::UiEnabledIf>(Norix::kUiEnabledIfKey)) {
        // Three cases: a condition without a predicate shows "(none)", one with an owner is run
        // and shows its answer, and one without an owner shows just its name, as there is nothing
        // to ask it about.
        add(!condition->predicate ? std::string("enabledIf(none)")
                                  : owner != nullptr ? std::string("enabledIf=") + (condition->predicate(*owner) ? "true" : "false")
                                                     : std::string("enabledIf"));
        shown.insert(utf8(Norix::kUiEnabledIfKey));
    }
    if (const Norix::UiVisibleIf* condition = data.getEntry<Norix::UiVisibleIf>(Norix::kUiVisibleIfKey)) {
        add(!condition->predicate ? std::string("visibleIf(none)")
                                  : owner != nullptr ? std::string("visibleIf=") + (condition->predicate(*owner) ? "true" : "false")
                                                     : std::string("visibleIf"));
        shown.insert(utf8(Norix::kUiVisibleIfKey));
    }
    if (const Norix::UiColorMode* mode = data.getEntry<Norix::UiColorMode>(Norix::kUiColorFlagsKey)) {
        static const char* const kNames[] = {"Preview", "RgbSpinners", "MonoSpinner"};
        const int32_t m = int32_t(*mode);
        // The mode's number is the index into the names: 1 prints "RgbSpinners", while 3 is past
        // the end and prints "colorMode 3". The temporary string behind c_str lives until add
        // returns.
        add(std::string("colorMode ") + (m >= 0 && m < 3 ? kNames[m] : std::to_string(m).c_str()));
        shown.insert(utf8(Norix::kUiColorFlagsKey));
    }
    if (const Norix::UiColorOrMapMode* mode = data.getEntry<Norix::UiColorOrMapMode>(Norix::kUiColorOrMapFlagsKey)) {
        static const char* const kNames[] = {"Full", "ColorOnly", "MapOnly", "WithoutEnabler"};
        const int32_t m = int32_t(*mode);
        // The same lookup with four names, so the range check has to change along with the array.
        add(std::string("colorOrMap ") + (m >= 0 && m < 4 ? kNames[m] : std::to_string(m).c_str()));
        shown.insert(utf8(Norix::kUiColorOrMapFlagsKey));
    }
    if (const String* text = data.getEntry<String>(Norix::kUiDescriptionKey)) {
        add("description " + quoted(*text));
        shown.insert(utf8(Norix::kUiDescriptionKey));
    }
    if (const Norix::UiPathFlags* flags = data.getEntry<Norix::UiPathFlags>(Norix::kUiPathFlagsKey)) {
        add("pathFlags " + std::to_string(flags->first) + "," + std::to_string(flags->second));
        shown.insert(utf8(Norix::kUiPathFlagsKey));
    }
    if (const Norix::UiColorRange* range = data.getEntry<Norix::UiColorRange>(Norix::kUiColorRangeKey)) {
        // Six numbers of at most 16 characters each, the 11 of the label and 6 of separators come
        // to 113, so the text fits with its terminator.
        char text[160];
        std::snprintf(text, sizeof text, "colorRange %.9g,%.9g,%.9g..%.9g,%.9g,%.9g", range->minimum.r,
                      range->minimum.g, range->minimum.b, range->maximum.r, range->maximum.g, range->maximum.b);
        add(text);
        shown.insert(utf8(Norix::kUiColorRangeKey));
    }
    // Asked of the property definition, not of the user data, so a type's own notes show no
    // quantity here.
    if (const Norix::Quantity* quantity = property != nullptr ? Norix::getQuantity(*property) : nullptr) {
        std::string unit;
        if (quantity->is<Norix::LengthUnit>()) {
            unit = " unit " + std::to_string(int32_t(quantity->get<Norix::LengthUnit>().kind));
        } else if (quantity->is<Norix::AngleUnit>()) {
            unit = " unit " + std::to_string(int32_t(quantity->get<Norix::AngleUnit>().kind));
        }
        add("quantity " + std::to_string(int32_t(quantity->getKind())) + unit);
        shown.insert(utf8(Norix::kQuantityKey));
    }
    // Entries without a typed note above: a string is shown with its text, any other type by its
    // key alone.
    for (const auto& entry : data.getEntries()) {
        if (shown.count(utf8(entry.first))) {
            continue;
        }
        if (const String* text = entry.second.get<String>()) {
            add(utf8(entry.first) + " " + quoted(*text));
        } else {
            add("entry " + utf8(entry.first));
        }
    }
    for (const auto& entry : data.getMetadata()) {
        const std::string key = utf8(entry.first);
        if (shown.count(key)) {
            continue;
        }
        String value;
        // The check on the type's name has to come first: storeValue is handed the address of a
        // String, which is right only for a value of the string type. Other values are listed by
        // key.
        if (entry.second.getType() && utf8(entry.second.getType()->getName()) == "string") {
            entry.second.storeValue({entry.second.getType().get(), &value});
            add(key + " " + quoted(value));
        } else {
            add("metadata " + key);
        }
    }
    // A dash keeps the last column from being empty.
    return notes.empty() ? "-" : notes;
}

// Prints an enumeration once per described object: insert reports false for a type already in the
// set. The kind is tested first, so other types do not enter the set.
void printEnum(const DO::TypeDefinition& type, std::set<const DO::TypeDefinition*>& printed) {
    if (type.getKind() != DO::TypeKind::Enumeration || !printed.insert(&type).second) {
        return;
    }
    // Valid because the kind was checked above.
    const auto& enumeration = static_cast<const DO::EnumTypeDefinition&>(type);
    std::printf("  enum %s %d:", utf8(type.getName()).c_str(), int(enumeration.getTypeInfo().size));
    for (const Norix::GenericEnumItem& item : enumeration.getItems()) {
        std::printf(" %s=%lld", utf8(String(item.name)).c_str(), static_cast<long long>(item.value));
    }
    std::printf("\n");
}

int describeObject(GenericObject& data) {
    // Held for the whole function, since the layout, the properties and their types are all
    // reached through it.
    const Norix::SharedPtr<DO::ObjectDefinition> definition = data.getObjectDefinition();
    if (!definition) {
        return refused(String(u"no data object"));
    }
    // With no property and no owner, conditions on the type itself appear without an answer.
    std::printf("type %s version %d\t%s\n", utf8(definition->getName()).c_str(), int(definition->getVersion()),
                notesOf(definition->getUserData(), nullptr, nullptr).c_str());
    std::set<const DO::TypeDefinition*> printed;
    for (const Norix::SharedPtr<DO::PropertyDefinition>& property : definition->getLayout().getAllProperties()) {
        // A path of one step, so a property that is itself an object gets one line and its members
        // are not listed.
        DO::PropertyPath path;
        path.add(property.get());
        std::string value = quoted(Norix::GenericPropertyAccessor(data, path, nullptr).getTextValue());
        // Takes off the quotes that quoted added and keeps its escapes. The text has at least
        // those two characters, so an empty value gives a length of 0 and an empty column.
        value = value.substr(1, value.size() - 2);
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", property->getNameUtf8(), utf8(property->getType()->getName()).c_str(),
                    value.c_str(), textOf(data.getMinimumValue(path)).c_str(),
                    textOf(data.getMaximumValue(path)).c_str(), notesOf(property->getUserData(), property.get(), &data).c_str());
        // Follows the first property that uses the enumeration; later properties of the same type
        // get no second list.
        printEnum(*property->getType(), printed);
    }
    return 0;
}

// Both forms end in describeObject: --type constructs a data object directly, while CLASS makes an
// entity and describes the data it holds. The library is started before either object exists and
// stops after they are gone.
int describe(std::span<char* const> args) {
    if (args.size() != 1 && !(args.size() == 2 && std::string(args[0]) == "--type")) {
        return usageError("describe takes CLASS or --type NAME, got a count of", std::to_string(args.size()));
    }
    StartedLibrary library;
    try {
        if (args.size() == 2) {
            // The name is used as given, without the "Pellam." prefix that the class form adds.
            GenericObject data = GenericObject::construct(String::fromUtf8(args[1], '?'));
            return describeObject(data);
        }
        const std::string className = "Pellam." + std::string(args[0]);
        // The holder stays in scope while describeObject works on a reference to the entity's
        // data.
        Norix::EntityHolder<Norix::Entity> entity =
            Norix::EntityDatabase::makeEntityByClassName(String::fromUtf8(className.c_str(), '?'));
        // A class that yields no entity, or an entity without data, counts as a wrong argument
        // with status 2; an exception from the library is a refusal with status 1.
        if (!entity || entity->getData() == nullptr) {
            return usageError("not an entity class with data", args[0]);
        }
        return describeObject(*entity->getData());
    } catch (const Norix::Exception& error) {
        return refused(String::fromUtf8(error.what(), '?'));
    }
}

} // namespace

// The null entry ends the loops in main, which have no other way to know the length.
const Verb kDescribeVerbs[] = {
    {"describe",
     "CLASS | --type NAME   the properties of a new entity of class Pellam.CLASS, or of a data-object type: "
     "name, type, value, minimum, maximum and UI notes, then each enumeration's items",
     describe},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
