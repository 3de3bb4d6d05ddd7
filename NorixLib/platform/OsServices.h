#pragma once
// Small services of the system: popup menus, environment variables and
// showing a file in its folder. Opening files, folders and addresses:
// ShellServices.h; the shared mutex and event: InterprocessObjects.h; the
// low-memory watcher: LowSystemMemoryChecker.h.

#include <utility>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "NorixLib/window/Window.h"

namespace Norix {

using WinApi::WindowHandle;

/// The index of the chosen item; empty when the menu is dismissed.
NORIX_API Optional<int> doPopupMenu(ArrayView<const String> items, WindowHandle owner);
/// Items without a function are shown disabled; the chosen item's function
/// is called and the result is true.
NORIX_API bool doPopupMenu(ArrayView<const std::pair<String, Function<void()>>> items, WindowHandle owner);

/// The variable's value; empty when it is not set, is the empty text or is
/// longer than 32767 characters.
NORIX_API Optional<String> getEnvironmentVariable(const String& name);

/// Shows the file's folder in the desktop's file manager with the file
/// selected (the file-manager service of the session bus), else opens the
/// folder; false when the file does not exist or nothing could show it.
NORIX_API bool openFileInFolder(const String& path);

} // namespace Norix
