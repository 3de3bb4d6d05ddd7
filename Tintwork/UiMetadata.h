#pragma once
// Further user-interface entries of property definitions (beside those of
// PropertyMetadata.h, visibility among them): UI flags, path choice, and the menus of list
// properties (adding an item, presets, the default content). Like the
// others they are typed entries of a definition's user data under their
// keys, and they do not change evaluation.

#include <cstdint>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/string/String.h"
#include "Tintwork/PropertyMetadata.h"

namespace Norix {

inline constexpr const char16_t* kUiFlagsKey = u"Pellam.Ui.Flags";
inline constexpr const char16_t* kUiNameKey = u"Pellam.Ui.Name";
inline constexpr const char16_t* kUiDescriptionKey = u"Pellam.Ui.Description";
inline constexpr const char16_t* kUiPathFlagsKey = u"Pellam.Ui.PathFlags";
inline constexpr const char16_t* kUiListItemAdderKey = u"Pellam.Ui.ListItemAdder";
inline constexpr const char16_t* kUiListPresetsKey = u"Pellam.Ui.ListPresets";
inline constexpr const char16_t* kUiListDefaultValueKey = u"Pellam.Ui.ListDefaultValue";

/// Two numbers that tell a user interface how to choose a path.
struct UiPathFlags {
    int32_t first = 0;
    int32_t second = 0;
};

/// The add-item menu of a list property: an integer field for the user
/// interface and the menu, a fixed list of items or, when `source` is set,
/// one made from the current list.
struct UiListItemAdder {
    struct AddMenuItem {
        String label;
        /// Empty for a group title.
        Function<void(GenericList&)> action;
        String tooltip;
        /// 1 for a group title, 0 for an entry.
        int32_t isGroupTitle = 0;
    };
    int32_t flags = 0;
    Stack<AddMenuItem> items;
    Function<Stack<AddMenuItem>(const GenericList&)> source;
};

/// The named presets of a list property: each replaces the list's content.
struct UiListPresets {
    Function<FlatMap<String, Function<void(GenericList&)>>()> presets;
};

/// The content a list property is reset to.
struct UiListDefaultValue {
    Function<Stack<GenericObject>()> defaultValue;
};

namespace UiNotes {

/// A visibility entry with no condition.
inline void visibleIfEmpty(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiVisibleIfKey), UiVisibleIf{});
}

/// The UI flags entry (one 32-bit number).
template <int32_t Flags>
void uiFlags(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiFlagsKey), int32_t(Flags));
}

template <int32_t First, int32_t Second>
void pathFlags(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiPathFlagsKey), UiPathFlags{First, Second});
}

} // namespace UiNotes
} // namespace Norix
