#pragma once
// The serializer and deserializer decorators through which values are
// written and read with their controllers: per value the flag
// "isControlled" (not in XML, which is always read as if controlled), per
// holder the class name "controller" (empty for a plain holder; in XML an
// attribute, left out when empty). Reading
// recreates a controller by its class name (ControllerRegistry.h). Both are
// stateless: add one to a context list as a shared decorator or keep one on
// the stack for a call.

#include "NorixLib/base/Export.h"
#include "NorixLib/io/SerializationContext.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"

namespace Norix {

class NORIX_API PropertyControllerSaver final : public DecoratorWrapperContext<DataObjects::IControllerSaver>,
                                                public DataObjects::IControllerSaver {
public:
    PropertyControllerSaver() noexcept : DecoratorWrapperContext(this) {}

    void serializeControllerTag(ISerializer& serializer, bool controlled) const override;
    void serializeController(ISerializer& serializer,
                             const SharedPtr<DataObjects::IValueController>& controller) const override;
};

class NORIX_API PropertyControllerLoader final : public DecoratorWrapperContext<DataObjects::IControllerLoader>,
                                                 public DataObjects::IControllerLoader {
public:
    PropertyControllerLoader() noexcept : DecoratorWrapperContext(this) {}

    bool deserializeControllerTag(IDeserializer& deserializer) const override;
    /// Null for an empty name; an unregistered name fails with "Unable to
    /// create property controller -- unknown class "NAME".".
    SharedPtr<DataObjects::IValueController> deserializeController(IDeserializer& deserializer) const override;
};

} // namespace Norix
