#pragma once
// Handing addresses, files and folders to the desktop (xdg-open, with an
// argument vector). Console colours: Console.h.

#include <string>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// True for an http or https address (scheme in any case) with a host and
/// without spaces or control characters: the only addresses handed on.
NORIX_API bool isWebAddress(const std::string& address);
/// Only web addresses (isWebAddress) are opened. True when the desktop
/// took the address.
NORIX_API bool openInBrowser(const String& url);
/// The file or folder must exist. True when the desktop took it.
NORIX_API bool openFileUi(const String& path);
NORIX_API bool openFolderUi(const String& path);

} // namespace Norix
