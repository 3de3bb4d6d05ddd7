/*
 * Converts between holder and controller pointers. A controller pointer made from a holder shares
 * its ownership, so either keeps the object alive; a plain or null holder gives null.
 */
#include "NorixLib/model/controllers/IValueController.h"

#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"

namespace Norix::DataObjects::Detail {

SharedPtr<IValueController> asValueController(const SharedPtr<IValueHolder>& holder) {
    auto* controller = dynamic_cast<IValueController*>(holder.get());
    return controller != nullptr ? SharedPtr<IValueController>(holder, controller) : SharedPtr<IValueController>();
}

SharedPtr<IValueHolder> asValueHolder(const SharedPtr<IValueController>& controller) { return controller; }

} // namespace Norix::DataObjects::Detail
