#pragma once
// A value holder that produces its value from outside data (the animation
// controller, for one). Value objects and holders recognise a controller by
// a dynamic type test of a holder; the interface derives from the holder
// interface of the values layer and is completed with the controllers.

namespace Norix::DataObjects {

class IValueController;

} // namespace Norix::DataObjects
