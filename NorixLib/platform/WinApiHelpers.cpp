/*
 * Answers desktop-platform queries by Linux means: /proc links, environment variables, /dev/tty,
 * the effective user id and registry lookups. Requests with no counterpart return a fixed false or
 * NONE, and lookups that return an Optional use NONE for "not found". Text crosses between String
 * and std::string through utf8 and fromUtf8. The menu presenter is the one object kept between
 * calls; setMenuPresenter and showMenuOptions reach it under a shared mutex.
 */
#include "NorixLib/platform/WinApiHelpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/platform/ModuleResources.h"
#include "NorixLib/platform/Registry.h"

namespace Norix {

// Just one trailing NUL is dropped: of "ab" followed by two NULs, the first is still passed on,
// while a lone NUL gives the empty text.
Expected<String, String> ProcessConsoleCodePage::decode(ArrayView<const uint8_t> bytes) {
    int32_t length = int32_t(bytes.size());
    if (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    if (length == 0) {
        return String();
    }
    return String::fromUtf8(reinterpret_cast<const char*>(bytes.data()), length, '?');
}

Expected<String::CharBuffer<char>, String> ProcessConsoleCodePage::encode(StringView text) {
    if (text.size() == 0) {
        return String::CharBuffer<char>();
    }
    return String(text).toUtf8('?');
}

namespace WinApi {

namespace {

std::string utf8(const String& text) { return text.toStdString(); }
String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

std::mutex& presenterMutex() {
    static std::mutex mutex;
    return mutex;
}
// The reference is to shared state, so callers hold presenterMutex() for as long as they use it.
MenuPresenter& presenter() {
    static MenuPresenter current;
    return current;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// environment() turns an unset variable into "", so an unset and an empty HOME both lead to /tmp.
std::string home() {
    const std::string value = environment("HOME");
    return value.empty() ? "/tmp" : value;
}

/// $variable when it holds an absolute path, else the home folder + fallback.
std::string xdgFolder(const char* variable, const char* fallback) {
    // A relative value is ignored like an empty one. The fallback brings its own leading slash:
    // HOME=/home/a with "/.config" gives /home/a/.config.
    const std::string value = environment(variable);
    return !value.empty() && value[0] == '/' ? value : home() + fallback;
}

// The order of the keys is the order of preference, as the first key that holds the value ends the
// search.
Optional<String> installPath(const std::vector<String>& keys, const String& valueName) {
    for (const String& key : keys) {
        if (Optional<String> value = Registry::getStringValue(key, valueName)) {
            return value;
        }
    }
    return NONE;
}

} // namespace

bool allocateConsole() { return false; }

bool attachToParentConsole() {
    // Opened as a probe before any stream is touched: freopen closes the old stream even when it
    // fails, so without this test a process with no terminal would lose its standard input.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        return false;
    }
    ::close(tty);
    return std::freopen("/dev/tty", "r", stdin) != nullptr && std::freopen("/dev/tty", "w", stdout) != nullptr &&
           std::freopen("/dev/tty", "w", stderr) != nullptr;
}

// F_GETFD fails on a closed descriptor. The test does not ask for a terminal, so output sent to a
// file or pipe counts as well.
bool hasConsoleAttached() { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1; }

ModuleHandle getModuleHandle(const void* address) {
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    return module.hasValue() ? module->base : nullptr;
}

// Must not be inlined: the return address would then belong to the caller's own caller, which may
// lie in another module.
__attribute__((noinline)) ModuleHandle getMyModuleHandle() {
    return getModuleHandle(__builtin_extract_return_addr(__builtin_return_address(0)));
}

Optional<ArrayView<const uint8_t>> getFileResourceData(ModuleHandle module, const String& name) {
    const Optional<Platform::ModuleInfo> info = Platform::moduleOfAddress(module);
    // The lookup accepts an address anywhere inside a module, so comparing the base rejects a
    // pointer that is not a real handle. The path is needed because embedded files are looked up
    // by it.
    if (!info.hasValue() || info->base != module || info->path == nullptr) {
        return NONE;
    }
    return Platform::getFileResourceData(info->path, StringView(name));
}

Optional<String> getStringResource(ModuleHandle, int) { return NONE; }

Optional<FileVersionInfo> getFileVersionInfo(const String&) { return NONE; }

String guidToString(const Guid& guid) {
    // 36 characters and the closing NUL. The first two bytes of data4 form the fourth group, the
    // other six the last.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                  guid.data4[5], guid.data4[6], guid.data4[7]);
    return String::fromAscii(text);
}

// Works in two passes: the loop checks the form and gathers the 32 hex digits without their
// dashes, then the fields are built by digit position. Upper and lower case are both accepted.
Optional<Guid> stringToGuid(const String& text) {
    if (text.size() != 36) {
        return NONE;
    }
    uint8_t digits[32];
    int count = 0;
    for (int32_t i = 0; i < 36; ++i) {
        const char16_t c = text[i];
        // These four positions leave 36 - 4 = 32 digits, which exactly fills the array.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != u'-') {
                return NONE;
            }
            continue;
        }
        if (c >= u'0' && c <= u'9') {
            digits[count++] = uint8_t(c - u'0');
        } else if (c >= u'a' && c <= u'f') {
            digits[count++] = uint8_t(c - u'a' + 10);
        } else if (c >= u'A' && c <= u'F') {
            digits[count++] = uint8_t(c - u'A' + 10);
        } else {
            return NONE;
        }
    }
    // Reads n digits, most significant first: 0, e, 2, 2 gives 0x0e22. Offsets count digits, not
    // characters, so data3 starts at 12 although its text starts at 14.
    const auto field = [&digits](int from, int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            value = value * 16 + digits[from + i];
        }
        return value;
    };
    Guid guid;
    guid.data1 = field(0, 8);
    guid.data2 = uint16_t(field(8, 4));
    guid.data3 = uint16_t(field(12, 4));
    for (int i = 0; i < 8; ++i) {
        guid.data4[i] = uint8_t(field(16 + 2 * i, 2));
    }
    return guid;
}

Optional<String> getKnownFolder(const Guid& id) {
    // Ids are compared as guidToString writes them, so a literal added below must be in lower case
    // and without braces.
    const std::string key = utf8(guidToString(id));
    std::string folder;
    if (key == "5e6c858f-0e22-4760-9afe-ea3317b67173") { // Profile
        folder = home();
    } else if (key == "b4bfcc3a-db2c-424c-b029-7fe99a87c641") { // Desktop
        folder = xdgFolder("XDG_DESKTOP_DIR", "/Desktop");
    } else if (key == "fdd39ad0-238f-46af-adb4-6c85480369c7") { // Documents
        folder = xdgFolder("XDG_DOCUMENTS_DIR", "/Documents");
    } else if (key == "3eb685db-65f9-4cf6-a03a-e3ef65729f3d") { // RoamingAppData
        folder = xdgFolder("XDG_CONFIG_HOME", "/.config");
    } else if (key == "f1b32785-6fba-4fcf-9d55-7b8e7f157091") { // LocalAppData
        folder = xdgFolder("XDG_DATA_HOME", "/.local/share");
    } else if (key == "62ab5d82-fdc1-4dc3-a9dd-070d1d495d97") { // ProgramData
        folder = "/var/lib";
    } else {
        return NONE;
    }
    return fromUtf8(folder + "/");
}

// Scans once from left to right and does not rescan inserted values, so a '%' inside a value stays
// literal. The result is always present, even for empty text.
Optional<String> expandEnvironmentVariables(StringView text) {
    const std::string input = utf8(String(text));
    std::string output;
    size_t i = 0;
    while (i < input.size()) {
        const size_t close = input[i] == '%' ? input.find('%', i + 1) : std::string::npos;
        // Copies one character when no name can start here. In "%%HOME%" the first '%' is copied
        // and the second then opens HOME.
        if (close == std::string::npos || close == i + 1) {
            output += input[i++];
            continue;
        }
        const std::string name = input.substr(i + 1, close - i - 1);
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) {
            output += input.substr(i, close - i); // the '%' and the name; the closing '%' may open the next
            // Resumes on the closing '%', not after it: with A unset and B=x, "%A%B%" becomes
            // "%Ax".
            i = close;
            continue;
        }
        output += value;
        i = close + 1;
    }
    return fromUtf8(output);
}

// The effective id decides, so a set-user-id root program counts as administrator whoever started
// it.
bool hasAdminPrivileges() { return ::geteuid() == 0; }
bool isUacElevated() { return ::geteuid() == 0; }
bool canUacElevate() { return false; }
bool isRemoteSession() { return !environment("SSH_CONNECTION").empty() || !environment("SSH_CLIENT").empty(); }
bool isKeyDown(int) { return false; }

Optional<String> getProcessExecutableName(uint32_t pid) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating NUL, so the path is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (pid == 0 || n <= 0) {
        return NONE;
    }
    std::string path(buffer, size_t(n));
    // The kernel adds this suffix to the link once the executable file has been unlinked;
    // "/opt/tool (deleted)" must still give "tool".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return fromUtf8(path.substr(path.find_last_of('/') + 1));
}

// Walks depth first, reporting each child before its own children and never the starting window.
// The callback must not remove children, because the walk goes on to use the child it has just
// reported.
void enumChildWindows(WindowHandle parent, const Function<void(WindowHandle)>& each) {
    if (parent == nullptr || !each) {
        return;
    }
    for (const std::unique_ptr<Window>& child : parent->children) {
        each(child.get());
        enumChildWindows(child.get(), each);
    }
}

bool getCheckBoxValue(WindowHandle window) { return window != nullptr && window->checkState != 0; }

bool setWindowTitle(WindowHandle window, const String& title) {
    if (window == nullptr) {
        return false;
    }
    window->text = title;
    return true;
}

String makeUniqueWindowClassName(ModuleHandle module, StringView baseName) {
    String name(baseName);
    // The suffix goes on the base name, not on the last attempt: "Button", "Button0", "Button1".
    // Nothing is reserved, so a second call gives the same name until a class is registered under
    // it.
    for (uint64_t suffix = 0; isWindowClassRegistered(module, name); ++suffix) {
        name = String(baseName) + String::fromAscii(std::to_string(suffix).c_str());
    }
    return name;
}

Pixel getSmallIconSize() { return Pixel{16, 16}; }

SharedPtr<const SmallIcon> getSmallIconFromColor(uint32_t color) {
    const Pixel size = getSmallIconSize();
    SharedPtr<SmallIcon> icon = makeSharedPtr<SmallIcon>();
    icon->width = size.x;
    icon->height = size.y;
    // The top byte is masked off, so 0xFF0000FF is stored as 0x000000FF in all 256 pixels.
    icon->colors.assign(size_t(size.x) * size_t(size.y), color & 0x00FFFFFFu);
    icon->mask.assign(icon->colors.size(), false);
    return icon;
}

Optional<int> showMenuOptions(const std::vector<MenuOption>& options, WindowHandle owner) {
    // The presenter is copied under the lock and called after its release. A presenter that itself
    // opens a menu or calls setMenuPresenter would otherwise block on the mutex this thread
    // already holds.
    MenuPresenter current;
    {
        std::lock_guard<std::mutex> lock(presenterMutex());
        current = presenter();
    }
    if (!current || options.empty()) {
        return NONE;
    }
    const Optional<int> chosen = current(options, owner);
    // The range is tested before options is indexed. With three options, an answer of -1 or 3
    // counts as dismissed, as does a disabled entry.
    if (!chosen.hasValue() || *chosen < 0 || size_t(*chosen) >= options.size() || !options[size_t(*chosen)].enabled) {
        return NONE;
    }
    return chosen;
}

// An empty function removes the presenter, after which showMenuOptions gives NONE.
void setMenuPresenter(MenuPresenter next) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    presenter() = std::move(next);
}

Optional<String> maxInstallPath(int releaseYear) {
    static const char* const kSuffixes[] = {"", "/MAX-1:409", "/MAX-1:40C", "/MAX-1:407",
                                            "/MAX-1:411", "/MAX-1:412", "/MAX-1:804"};
    // Release 2012 gives 2012 - 1998 = 14, hence the key part "14.0".
    const std::string version = std::to_string(releaseYear - 1998) + ".0";
    std::vector<String> keys;
    // Builds 14 keys in order of preference: the bare version comes first, and for each suffix
    // 3dsMax goes before 3dsMaxDesign.
    for (const char* suffix : kSuffixes) {
        keys.push_back(fromUtf8("HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/3dsMax/" + version + suffix));
        keys.push_back(fromUtf8("HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/3dsMaxDesign/" + version + suffix));
    }
    return installPath(keys, String(u"Installdir"));
}

// Takes the version number as it is, so 3 gives "3.0", and tries the Wow6432Node key before the
// plain one.
Optional<String> backburnerInstallPath(int majorVersion) {
    const std::string version = std::to_string(majorVersion) + ".0";
    return installPath({fromUtf8("HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/Autodesk/backburner/" + version),
                        fromUtf8("HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/backburner/" + version)},
                       String(u"InstallDir"));
}

} // namespace WinApi

} // namespace Norix
