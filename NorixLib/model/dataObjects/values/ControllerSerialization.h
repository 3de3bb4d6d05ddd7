#pragma once
// Serializer and deserializer decorators that write and read the
// controllers of controlled values (the property controller saver and
// loader of the declarations implement them), and the test by which a
// holder is recognised as a controller.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"

namespace Norix::DataObjects {

class IValueController;
class IValueHolder;

class IControllerSaver : public Polymorphic {
public:
    virtual void serializeControllerTag(ISerializer& serializer, bool controlled) const = 0;
    /// `controller` is empty for a value whose controllers sit only in its
    /// properties.
    virtual void serializeController(ISerializer& serializer, const SharedPtr<IValueController>& controller) const = 0;
};

class IControllerLoader : public Polymorphic {
public:
    virtual bool deserializeControllerTag(IDeserializer& deserializer) const = 0;
    /// Empty when the stored value has no controller of its own.
    virtual SharedPtr<IValueController> deserializeController(IDeserializer& deserializer) const = 0;
};

namespace Detail {
/// The holder as a controller, or empty when it is none (defined beside
/// IValueController in controllers/).
NORIX_API SharedPtr<IValueController> asValueController(const SharedPtr<IValueHolder>& holder);
NORIX_API SharedPtr<IValueHolder> asValueHolder(const SharedPtr<IValueController>& controller);
} // namespace Detail

} // namespace Norix::DataObjects
