#pragma once
// The process-wide registry of controller classes: class name to factory.
// It is made on first use and never destroyed (so registrations and lookups
// from static initialisers and destructors of any module stay safe); one
// reader-writer lock guards it: registration takes it exclusively, creation
// (factory call included) and listing take it shared.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/controllers/IValueController.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

using ControllerFactory = SharedPtr<DataObjects::IValueController> (*)();

namespace Detail {
/// Adds the class unless the name is present (the first factory stays).
/// Returns the name as stored in the registry, valid for the library's life.
NORIX_API StringView registerControllerClass(String name, ControllerFactory factory);
} // namespace Detail

/// A new controller of the class registered under `name`; throws Exception
/// "Unable to create property controller -- unknown class "NAME"." otherwise.
NORIX_API SharedPtr<DataObjects::IValueController> makeControllerByClassName(StringView name);

/// Every registered name, ascending in String order.
NORIX_API Stack<String> getControllerClassNames();

} // namespace Norix
