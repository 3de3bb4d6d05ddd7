#pragma once
// A value holder that produces its value from outside data (the animation
// controller, for one) instead of storing it. It takes a plain holder's
// place in a slot. Value objects and holders recognise a controller by a
// dynamic type test of a holder (Detail::asValueController).

#include "NorixLib/base/Export.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"
#include "NorixLib/string/StringView.h"

namespace Norix::DataObjects {

class NORIX_API IValueController : public IValueHolder {
public:
    /// The name the class is registered under (ControllerRegistry.h); what
    /// stored data carries to recreate the controller.
    virtual StringView getClassName() const = 0;
    /// Takes over the slot's current value as its starting state; called on
    /// a new controller before it enters the slot of `context`.
    virtual void setup(const ValueGetterContext& context) = 0;
};

} // namespace Norix::DataObjects
