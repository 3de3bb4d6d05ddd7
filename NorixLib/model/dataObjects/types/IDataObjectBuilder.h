#pragma once
// The seam through which a host builds the layout of a data object from a
// flat list of properties: properties are added one by one (each with an
// optional group name), then laid out for an object definition.
// `DefaultDataObjectBuilder` lays them out as they were added.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class NORIX_API IDataObjectBuilder : public Polymorphic {
public:
    /// A new property definition of that name and type, appended with its
    /// group (empty: none); the caller may set its default and metadata
    /// before the layout is built.
    virtual SharedPtr<DataObjects::PropertyDefinition> addProperty(StringView name,
                                                                   SharedPtr<DataObjects::TypeDefinition> type,
                                                                   StringView group) = 0;
    /// The layout of the added properties for the object definition.
    virtual DataObjects::ObjectLayout buildObjectLayout(SharedPtr<DataObjects::ObjectDefinition> definition) const = 0;
};

/// Lays the properties out in the order they were added; group names are
/// ignored. The added definitions are kept, so a second layout shares them.
class NORIX_API DefaultDataObjectBuilder : public IDataObjectBuilder {
public:
    DefaultDataObjectBuilder();
    ~DefaultDataObjectBuilder() override;

    SharedPtr<DataObjects::PropertyDefinition> addProperty(StringView name,
                                                           SharedPtr<DataObjects::TypeDefinition> type,
                                                           StringView group) override;
    DataObjects::ObjectLayout buildObjectLayout(SharedPtr<DataObjects::ObjectDefinition> definition) const override;

private:
    Stack<SharedPtr<DataObjects::PropertyDefinition>> m_properties;
};

} // namespace Norix
