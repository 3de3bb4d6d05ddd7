#pragma once
// Property-sheet layouts: the ordered items a user interface lays the
// properties of an object type out with, kept in the type's user data under
// "Pellam.Ui.PropertySheet.Layout". The library stores and returns them;
// what the items mean (and what a named item's payload is) is the user
// interface's business.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/base/Variant.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace DataObjects {
class ObjectDefinition;
}

class NORIX_API Layout {
public:
    /// A named element (a group, a separator, a control of the interface's own).
    struct NamedItem {
        String name;
        Optional<String> firstText;
        Optional<String> secondText;
        SharedPtr<Polymorphic> payload;
        Optional<DataObjects::PropertyPath> path;
    };
    /// A property shown by the sheet.
    struct PropertyItem {
        DataObjects::PropertyPath path;
        Optional<String> text;
        Optional<DataObjects::PropertyPath> secondPath;
    };
    using Item = Variant<NamedItem, PropertyItem>;
    /// Copies copy every item (payloads are shared); moves take the storage.
    using Items = Stack<Item>;

    static constexpr const char16_t* kUserDataKey = u"Pellam.Ui.PropertySheet.Layout";

    /// Stores the items as the type's layout, replacing whatever the entry held.
    static void registerLayoutFor(SharedPtr<DataObjects::ObjectDefinition> type, Items items);
    /// The type's layout; empty when it has none or the entry holds something
    /// else. Valid until the entry is replaced or the type is destroyed.
    static Optional<const Items&> getLayoutFor(const SharedPtr<DataObjects::ObjectDefinition>& type);
};

} // namespace Norix
