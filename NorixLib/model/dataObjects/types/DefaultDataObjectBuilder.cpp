/*
 * Collects property definitions in a list and replays it, in insertion order, into an ObjectLayout
 * between beginLayout and endLayout.
 */
#include "NorixLib/model/dataObjects/types/IDataObjectBuilder.h"

namespace Norix {

DefaultDataObjectBuilder::DefaultDataObjectBuilder() = default;
DefaultDataObjectBuilder::~DefaultDataObjectBuilder() = default;

SharedPtr<DataObjects::PropertyDefinition> DefaultDataObjectBuilder::addProperty(
    StringView name, SharedPtr<DataObjects::TypeDefinition> type, StringView) {
    SharedPtr<DataObjects::PropertyDefinition> property =
        makeSharedPtr<DataObjects::PropertyDefinition>(String(name), std::move(type));
    // The list and the caller share one definition, so a default the caller sets afterwards is
    // seen by layouts built later.
    m_properties.add(property);
    return property;
}

DataObjects::ObjectLayout DefaultDataObjectBuilder::buildObjectLayout(
    SharedPtr<DataObjects::ObjectDefinition> definition) const {
    DataObjects::ObjectLayout layout;
    layout.beginLayout(std::move(definition));
    for (const SharedPtr<DataObjects::PropertyDefinition>& property : m_properties) {
        layout.addProperty(property);
    }
    layout.endLayout();
    return layout;
}

} // namespace Norix
