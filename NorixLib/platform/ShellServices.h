#pragma once
// Handing addresses, files and folders to the desktop (xdg-open, with an
// argument vector). Console colours: Console.h.

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// Only http:// and https:// addresses are opened.
NORIX_API Expected<bool, String> openInBrowser(const String& url);
/// The file or folder must exist.
NORIX_API Expected<bool, String> openFileUi(const String& path);
NORIX_API Expected<bool, String> openFolderUi(const String& path);
/// Opens a file with its program for a verb; only "open" (or empty) is
/// accepted: raised rights ("runas") are refused.
NORIX_API Expected<bool, String> run(const String& file, const String& verb);

} // namespace Norix
