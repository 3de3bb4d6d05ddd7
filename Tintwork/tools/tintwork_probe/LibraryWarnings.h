#pragma once
// The library's warnings on standard error: its log records of category
// "warning" (what the library could not do and answered otherwise, such as
// a colour transform whose file does not load), which its default log
// handler writes only while a debugger is attached.

namespace TintworkProbe {

/// Installs the log handler that shows them, as "tintwork_probe: warning:
/// <text>"; records of other categories stay unshown. Called once, before
/// any verb runs (the handler slot is not locked).
void showLibraryWarnings();

} // namespace TintworkProbe
