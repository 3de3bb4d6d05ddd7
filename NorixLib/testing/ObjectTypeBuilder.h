#pragma once
// Object types for tests, fuzz seeds, benchmarks and the probe: a name, an
// optional parent and a list of (property name, type); and property paths
// parsed from their dotted text.

#include <initializer_list>
#include <stdexcept>

#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"

namespace NorixTest {

struct PropertySpec {
    Norix::String name;
    Norix::SharedPtr<Norix::DataObjects::TypeDefinition> type;
};

inline Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> makeObjectType(
    const Norix::String& name, std::initializer_list<PropertySpec> properties,
    Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> parent = nullptr, int32_t version = 1) {
    using namespace Norix::DataObjects;
    ObjectLayout layout;
    layout.beginLayout(std::move(parent));
    for (const PropertySpec& property : properties) {
        layout.addProperty(Norix::makeSharedPtr<PropertyDefinition>(property.name, property.type));
    }
    layout.endLayout();
    return Norix::makeSharedPtr<ObjectDefinition>(name, version, std::move(layout));
}

/// The path of the dotted text inside the type; throws when it is none.
inline Norix::DataObjects::PropertyPath path(const Norix::DataObjects::TypeDefinition& type, const char16_t* text) {
    auto parsed = Norix::DataObjects::PropertyPath::fromString(type, Norix::StringView(text));
    if (!parsed) {
        throw std::invalid_argument(parsed.error().toStdString());
    }
    return std::move(parsed).value();
}

} // namespace NorixTest
