#pragma once
// The class template between a controller class and its interface: the
// class name is the one the Derived class registered (a static
// `registeredClassName()` of Derived), and a clone is a Derived copy.

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

template <class Derived, class Interface>
class PropertyController : public Interface {
public:
    StringView getClassName() const override { return Derived::registeredClassName(); }
    SharedPtr<DataObjects::IValueHolder> clone() const override {
        return makeSharedPtr<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace Norix
