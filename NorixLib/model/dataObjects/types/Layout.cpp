/*
 * Stores and fetches a sheet's item list as a single entry in an object type's user data.
 */
#include "NorixLib/model/dataObjects/types/Layout.h"

#include <utility>

#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/UserData.h"

namespace Norix {

void Layout::registerLayoutFor(SharedPtr<DataObjects::ObjectDefinition> type, Items items) {
    type->getMutableUserData().setEntry(String(kUserDataKey), std::move(items));
    type.reset();
}

Optional<const Layout::Items&> Layout::getLayoutFor(const SharedPtr<DataObjects::ObjectDefinition>& type) {
    // The result refers to the stored items without copying them. Neither function accepts a null
    // type.
    if (const Items* items = type->getUserData().getEntry<Items>(StringView(kUserDataKey))) {
        return *items;
    }
    return NONE;
}

} // namespace Norix
