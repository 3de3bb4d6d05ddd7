#pragma once
// A value holder that produces its value from outside data (the animation
// controller, for one). Value objects and holders recognise a controller by
// a dynamic type test of a holder (Detail::asValueController); the
// controllers complete the interface.

#include "NorixLib/base/Export.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"

namespace Norix::DataObjects {

class NORIX_API IValueController : public IValueHolder {};

} // namespace Norix::DataObjects
