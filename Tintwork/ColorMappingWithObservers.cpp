/*
 * Supplies what a user interface needs to edit a list of operator data objects: the menus, their
 * actions and the default content. The static notes at load time attach these functions to the
 * properties of Data as user data. The actions hold only a captured type name or file path and
 * work on the list they are handed, so they need no entity instance. New objects pass through
 * sOverrideSetter first, and the finished stack is then written back with assignOperatorList.
 */
#include "Tintwork/ColorMappingWithObservers.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/ToneMappingPresets.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<ColorMappingWithObservers::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<ColorMappingWithObservers>(&ColorMappingWithObservers::makeNew);

void applyOverrideSetter(GenericObject& object) {
    // The setter is looked up on each call, so one that is set after a menu was built still
    // applies to its actions.
    if (ColorMappingWithObservers::sOverrideSetter) {
        ColorMappingWithObservers::sOverrideSetter(object);
    }
}

/// The help text in the user data of an operator's Data type.
String describeDataType(const String& typeName) {
    const String* text = DataObjects::TypeDatabase::lookupTypeDefinition(typeName)->getUserData().getEntry<String>(
        u"Pellam.Ui.Description");
    // A type without a description gives an empty help text, and its menu item is still listed.
    return text != nullptr ? *text : String();
}

/// Replaces the list's content by the objects, in order.
void assignOperatorList(GenericList& list, const Stack<GenericObject>& objects) {
    DataObjects::ListObject& elements = list.getListObject();
    // Sizing first gives each index an element to assign to and drops any surplus: a list of five
    // that receives a preset of three ends with three.
    elements.resize(objects.size());
    for (int32_t i = 0; i < objects.size(); ++i) {
        *static_cast<GenericObject*>(elements.getElement(i)) = GenericObject(objects[i]);
    }
}

/// The list's objects, in order.
Stack<GenericObject> readOperatorList(const GenericList& list) {
    const DataObjects::ListObject& elements = list.getListObject();
    Stack<GenericObject> objects;
    for (int64_t i = 0; i < elements.getCount(); ++i) {
        objects.push(*static_cast<const GenericObject*>(elements.getElement(i)));
    }
    return objects;
}

} // namespace

// Stands outside the unnamed namespaces because the friend declaration in the class names a struct
// of namespace Norix; one in an unnamed namespace would be another type and could not reach the
// private functions used here.
struct ColorMappingWithObserversNotes {
    static void noteTimeOverride(DataObjects::PropertyDefinition& definition) {
        definition.getMutableUserData().setEntry(String(kUiEnabledIfKey),
                                                 UiEnabledIf{&ColorMappingWithObservers::isNotTimeOverride});
    }

    /// "toneMapping": editable unless time-overridden, with its add-operator
    /// menu, presets and default content.
    static void noteToneMappingList(DataObjects::PropertyDefinition& definition) {
        noteTimeOverride(definition);
        DataObjects::UserData& data = definition.getMutableUserData();
        UiListItemAdder adder;
        adder.flags = 2;
        // Only the function is stored, so the operator registry is not read here but when the menu
        // content is asked for.
        adder.source = &ColorMappingWithObservers::createAddItemMenuContent;
        data.setEntry(String(kUiListItemAdderKey), std::move(adder));
        data.setEntry(String(kUiListPresetsKey), UiListPresets{&ColorMappingWithObservers::createPresetMenuContent});
        data.setEntry(String(kUiListDefaultValueKey), UiListDefaultValue{&createDefaultToneMapping});
    }
};

namespace {

constexpr Tintwork::PropertyNote kNotes[] = {{u"enabled", &ColorMappingWithObserversNotes::noteTimeOverride},
                                             {u"toneMapping", &ColorMappingWithObserversNotes::noteToneMappingList}};
const Tintwork::PropertyNotes<ColorMappingWithObservers::Data> g_notes(kNotes);

} // namespace

Function<void(GenericObject&)> ColorMappingWithObservers::sOverrideSetter;

EntityHolder<ColorMappingWithObservers> ColorMappingWithObservers::makeNew() {
    return Entity::create<ColorMappingWithObservers>(&Detail::makeEntityDataOf<Data>);
}

StringView ColorMappingWithObservers::getClassName() const { return g_className; }

EntityHolder<Entity> ColorMappingWithObservers::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

void ColorMappingWithObservers::saveInternalData(ISerializer&) const {
    Detail::throwStopException("Tintwork/ColorMapping", 272);
}

void ColorMappingWithObservers::loadInternalData(IDeserializer&) {
    Detail::throwStopException("Tintwork/ColorMapping", 273);
}

bool ColorMappingWithObservers::isNotTimeOverride(const GenericObject& data) {
    // Finds the marker anywhere in the text, with its leading space: "Scene (Time override)" gives
    // false and locks the properties, while "Scene" or an empty text gives true.
    return !DeclaredData::read<String>(data, u"settingsSource").view().contains(u" (Time override)");
}

// The element type is GenericObject, so one list can hold operators of different types. The casts
// in assignOperatorList and readOperatorList depend on this element type.
GenericList ColorMappingWithObservers::makeOperatorList() {
    return GenericList(DataObjects::ListObject(
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<GenericObject>()), true));
}

Stack<UiListItemAdder::AddMenuItem> ColorMappingWithObservers::createAddItemMenuContent(const GenericList&) {
    static const char16_t* const kTitles[] = {u"Basic", u"Curve Control", u"Highlight Control", u"Final Look"};
    Stack<UiListItemAdder::AddMenuItem> groups[4];
    const ColorMappingOperatorFactory::Registry& descriptors =
        ColorMappingOperatorFactory::getInstance().getAllDescriptors();
    for (const auto& [typeName, descriptor] : descriptors) {
        const int32_t category = int32_t(descriptor.category);
        // This test has to come before the range check, so that a hidden operator is skipped
        // whatever number its category has.
        if (descriptor.category == OperatorCategory::Hidden) {
            continue;
        }
        if (category < 0 || category >= 4) {
            // The category indexes both groups and kTitles, so a new visible category needs an
            // entry in each; until then it stops here.
            Detail::throwStopException("Tintwork/ColorMapping", 322);
        }
        groups[category].push(UiListItemAdder::AddMenuItem{descriptor.displayName, makeAddOperatorAction(typeName),
                                                           describeDataType(typeName), 0});
    }
    Stack<UiListItemAdder::AddMenuItem> menu;
    for (int32_t category = 0; category < 4; ++category) {
        // An empty group gets no title. With one operator in "Basic" and two in "Final Look" the
        // menu has five rows: title, item, title, item, item.
        if (groups[category].isEmpty()) {
            continue;
        }
        menu.push(UiListItemAdder::AddMenuItem{String(kTitles[category]), {}, String(), 1});
        for (UiListItemAdder::AddMenuItem& item : groups[category]) {
            menu.push(std::move(item));
        }
    }
    return menu;
}

ColorMappingWithObservers::ListAction ColorMappingWithObservers::makeAddOperatorAction(const String& dataTypeName) {
    // The name is captured by copy, because the action runs after this call and its reference
    // parameter are gone.
    return [dataTypeName](GenericList& list) {
        GenericObject object = GenericObject::construct(dataTypeName);
        DeclaredData::write(object, u"id", UniqueIdGenerator::getInstance().getNext());
        if (StringView(dataTypeName) == StringView(ColorMappingOperatorFactory::getDataTypeName<LutOperator>())) {
            DeclaredData::write(object, u"path", getDefaultLut());
        }
        // Comes after the id and path are written, so the application's setter sees them and has
        // the last word on their values.
        applyOverrideSetter(object);
        Stack<GenericObject> objects = readOperatorList(list);
        objects.push(std::move(object));
        assignOperatorList(list, objects);
    };
}

Stack<GenericObject> ColorMappingWithObservers::loadPreset(const Io::Path& file) {
    const String text = Io::TextInputStream(file, Io::TextEncoding::Detect).readAll();
    String log;
    Stack<GenericObject> objects =
        convertPipelineToDataObjects(deserializePipelineFromString(text, log), HiddenItemsTreatment::Exclude);
    for (GenericObject& object : objects) {
        applyOverrideSetter(object);
    }
    return objects;
}

FlatMap<String, ColorMappingWithObservers::ListAction> ColorMappingWithObservers::createPresetMenuContent() {
    FlatMap<String, ListAction> menu;
    for (const auto& entry : getToneMappingPresets()) {
        const Io::Path file = entry.second;
        // The file is read when the action runs, not when the menu is built. loadPreset is
        // evaluated as an argument, so if it throws, assignOperatorList is not entered and the
        // list is untouched. The action owns its copy of the path.
        menu.insert(entry.first, ListAction([file](GenericList& list) { assignOperatorList(list, loadPreset(file)); }));
    }
    return menu;
}

// Writes to no list or entity: the caller receives the objects, first operator first, and has to
// store them itself.
Stack<GenericObject> createDefaultToneMapping() {
    Stack<GenericObject> objects = convertPipelineToDataObjects(createDefaultPipeline(), HiddenItemsTreatment::Exclude);
    for (GenericObject& object : objects) {
        applyOverrideSetter(object);
    }
    return objects;
}

} // namespace Norix
