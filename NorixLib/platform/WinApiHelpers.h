#pragma once
// Thin helpers of the platform layer: the console and its code page,
// modules and their embedded files, known folders, environment expansion,
// privileges and sessions, process names, menus on the headless windows,
// GUID texts, window-message names and the install folders of two outside
// applications. Each stands alone and keeps no state between calls. Paths
// are UTF-8 file names held in Norix::String.
//
// Here: the console code page is UTF-8; a module is known by its load
// address; files are embedded in a module by registering them
// (registerFileResource), as ELF has no resource section; file version
// blocks, string resources and key states do not exist (empty, false);
// administrator means effective user 0, which also counts as elevated, and
// no split token exists to elevate to; a remote session is one over SSH.

#include <cstdint>
#include <vector>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/String.h"
#include "NorixLib/window/Window.h"

namespace Norix {

class NORIX_API ProcessConsoleCodePage {
public:
    /// Bytes a child wrote; a final NUL is dropped; invalid bytes become '?'.
    static Expected<String, String> decode(ArrayView<const uint8_t> bytes);
    /// Text for a child, NUL-terminated; an empty text gives an empty buffer.
    static Expected<String::CharBuffer<char>, String> encode(StringView text);
};

namespace WinApi {

// Console
/// No console can be made for a process here: false.
NORIX_API bool allocateConsole();
/// Rebinds the standard streams to the controlling terminal (/dev/tty);
/// false when the process has none.
NORIX_API bool attachToParentConsole();
/// True while standard output is an open descriptor.
NORIX_API bool hasConsoleAttached();

// Modules and embedded files
using ModuleHandle = const void*;
/// The load address of the module holding the address; null when none.
NORIX_API ModuleHandle getModuleHandle(const void* address);
/// The module of the code that calls it.
NORIX_API ModuleHandle getMyModuleHandle();
/// A file embedded in the module (registered with NORIX_FILE_RESOURCE, see
/// ModuleResources.h), by case-insensitive name.
NORIX_API Optional<ArrayView<const uint8_t>> getFileResourceData(ModuleHandle module, const String& name);
NORIX_API Optional<String> getStringResource(ModuleHandle module, int id);

struct FileVersionInfo {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};
NORIX_API Optional<FileVersionInfo> getFileVersionInfo(const String& path);

// GUIDs, laid out as the system's GUID.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid&) const = default;
};
/// 36 lower-case characters, 8-4-4-4-12, no braces.
NORIX_API String guidToString(const Guid& guid);
/// Only the braceless 36-character form.
NORIX_API Optional<Guid> stringToGuid(const String& text);

// Folders and environment
/// Known folders by id: Profile, Desktop, Documents, RoamingAppData
/// ($XDG_CONFIG_HOME), LocalAppData ($XDG_DATA_HOME), ProgramData (/var/lib);
/// the path ends with '/'. Empty for another id.
NORIX_API Optional<String> getKnownFolder(const Guid& id);
/// Replaces each %NAME% by the variable's value; unknown names and a lone
/// '%' stay as written.
NORIX_API Optional<String> expandEnvironmentVariables(StringView text);

// Privileges, session and input
NORIX_API bool hasAdminPrivileges();
NORIX_API bool isUacElevated();
NORIX_API bool canUacElevate();
NORIX_API bool isRemoteSession();
NORIX_API bool isKeyDown(int virtualKey);

// Processes
/// The executable's file name (with extension) of a process; empty when it
/// cannot be read.
NORIX_API Optional<String> getProcessExecutableName(uint32_t pid);

// Headless windows and menus
NORIX_API void enumChildWindows(WindowHandle parent, const Function<void(WindowHandle)>& each);
/// True when the button is checked or indeterminate.
NORIX_API bool getCheckBoxValue(WindowHandle window);
/// Sets the window's text; false for no window.
NORIX_API bool setWindowTitle(WindowHandle window, const String& title);
/// The base name, else the base name and 0, 1, 2 ...: the first that no
/// window class of the module is registered under.
NORIX_API String makeUniqueWindowClassName(ModuleHandle module, StringView baseName);
/// The small-icon size of the headless screen: 16 x 16.
NORIX_API Pixel getSmallIconSize();
/// A small icon of one colour (COLORREF 0x00BBGGRR), wholly opaque.
NORIX_API SharedPtr<const SmallIcon> getSmallIconFromColor(uint32_t color);

struct MenuOption {
    explicit MenuOption(String optionText) : text(std::move(optionText)) {}
    String text;
    bool enabled = true;
};
/// Shows the options as a popup menu and gives the chosen index. With no
/// window system the choice comes from the menu presenter (none: dismissed);
/// a disabled option cannot be chosen.
NORIX_API Optional<int> showMenuOptions(const std::vector<MenuOption>& options, WindowHandle owner);
using MenuPresenter = Function<Optional<int>(const std::vector<MenuOption>&, WindowHandle)>;
/// Sets the presenter that picks for the user (tests, scripted sessions).
NORIX_API void setMenuPresenter(MenuPresenter presenter);

/// The name of a window message, or "Unknown message: 0x<hex>".
NORIX_API String messageIdToString(unsigned int message);

// Outside applications, from the registry
NORIX_API Optional<String> maxInstallPath(int releaseYear);
NORIX_API Optional<String> backburnerInstallPath(int majorVersion);

} // namespace WinApi

} // namespace Norix
