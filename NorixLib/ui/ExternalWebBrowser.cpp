/*
 * Opens a web page in a separately started browser process. The constructor keeps the addresses as
 * UTF-8, and show() checks them, asks the registry for the default browser, then walks a fixed
 * table of browsers until one starts. For each candidate, the program is looked up on PATH, a
 * profile folder is created and an argument vector is built for its kind. A started browser is
 * waited for on a detached thread, whereas the desktop's opener, the last resort, is waited for in
 * the call itself.
 */
#include "NorixLib/ui/ExternalWebBrowser.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "NorixLib/base/platform/ChildProcess.h"
#include "NorixLib/platform/Registry.h"
#include "NorixLib/platform/ShellServices.h"

namespace Norix {
namespace {

std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

struct KnownBrowser {
    ExternalWebBrowser::BrowserKind kind;
    const char* program;
    // Also part of the profile folder's name, so the two Chrome entries keep separate profiles;
    // changing it makes the browser start with a new one.
    const char* displayName;
};

// Tried in this order after a Chromium-based default browser; the
// desktop's opener takes the address only when none of them is installed.
constexpr KnownBrowser kBrowsers[] = {
    {ExternalWebBrowser::BrowserKind::Edge, "microsoft-edge", "Microsoft Edge"},
    {ExternalWebBrowser::BrowserKind::Chrome, "google-chrome", "Google Chrome"},
    {ExternalWebBrowser::BrowserKind::Chrome, "chromium", "Chromium"},
    {ExternalWebBrowser::BrowserKind::Firefox, "firefox", "Mozilla Firefox"},
    {ExternalWebBrowser::BrowserKind::Opera, "opera", "Opera"},
};

/// The renderer's data folder (as `Io::StandardPaths::irrinData`, a layer
/// above this one, finds it) / "Norix Viewer <browser> Profile"; empty when
/// there is no data folder.
std::string profileFolder(const char* displayName) {
    // A variable that is set but empty counts as unset. With only HOME=/home/u, Opera gets
    // /home/u/.local/share/IrrinRenderer/Norix Viewer Opera Profile.
    std::filesystem::path base;
    for (const char* variable : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0) {
            base = value;
            break;
        }
    }
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == 0) return {};
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return (base / "IrrinRenderer" / (std::string("Norix Viewer ") + displayName + " Profile")).string();
}

} // namespace

ExternalWebBrowser::ExternalWebBrowser(StringView address, StringView applicationAddress, StringView windowTitle)
    : m_address(utf8(address)), m_applicationAddress(utf8(applicationAddress)), m_windowTitle(utf8(windowTitle)) {}

bool ExternalWebBrowser::isOpenableAddress(const std::string& address) { return isWebAddress(address); }

std::optional<ExternalWebBrowser::BrowserKind> ExternalWebBrowser::browserKindOfIdentifier(const std::string& identifier) {
    static constexpr std::pair<const char*, BrowserKind> kIdentifiers[] = {
        {"ChromeHTML", BrowserKind::Chrome},
        {"MSEdgeHTM", BrowserKind::Edge},
        {"FirefoxURL", BrowserKind::Firefox},
        {"Opera", BrowserKind::Opera},
    };
    // A case-sensitive substring search, so an identifier with a suffix still matches:
    // "FirefoxURL-12AB" gives Firefox.
    for (const auto& [text, kind] : kIdentifiers) {
        if (identifier.find(text) != std::string::npos) return kind;
    }
    return std::nullopt;
}

std::optional<ExternalWebBrowser::BrowserKind> ExternalWebBrowser::defaultBrowserKind() {
    const Optional<String> identifier =
        WinApi::Registry::getStringValue(String(kDefaultBrowserKey), String(kDefaultBrowserValue));
    if (!identifier) return std::nullopt;
    return browserKindOfIdentifier(identifier->toStdString());
}

std::vector<std::string> ExternalWebBrowser::browserArguments(BrowserKind kind, const std::string& profile,
                                                              const std::string& address,
                                                              const std::string& applicationAddress) {
    switch (kind) {
    // The application address is used only here, and the plain address only by the other two
    // kinds; show() therefore passes both.
    case BrowserKind::Chrome:
    case BrowserKind::Edge:
        // No switch that turns off certificate or other checks.
        return {"--user-data-dir=" + profile, "--disable-sync", "--new-window", "--noerrdialogs", "--no-first-run",
                "--app=" + applicationAddress};
    case BrowserKind::Firefox: return {"--profile", profile, "--new-window", address};
    case BrowserKind::Opera: return {"--user-data-dir=" + profile, "--new-window", address};
    }
    return {};
}

std::optional<std::string> ExternalWebBrowser::findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string list = path;
    size_t at = 0;
    // For "/usr/bin:/bin" the first pass takes 0 to 8 and the second starts at 9 and ends the
    // loop. After a trailing colon, at equals the size, which substr still accepts; the empty
    // folder is skipped.
    while (at <= list.size()) {
        size_t end = list.find(':', at);
        std::string folder = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!folder.empty()) {
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            // With an error code, status() reports a missing or unreadable candidate without
            // throwing, and the search goes on to the next folder.
            std::error_code error;
            auto status = std::filesystem::status(candidate, error);
            using std::filesystem::perms;
            if (!error && std::filesystem::is_regular_file(status) &&
                (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) {
                return candidate.string();
            }
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

namespace {

bool startBrowser(const KnownBrowser& browser, const std::string& address, const std::string& applicationAddress) {
    auto program = ExternalWebBrowser::findProgram(browser.program);
    if (!program) return false;
    std::string profile = profileFolder(browser.displayName);
    if (profile.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    // A folder that already exists is no error, so later starts reuse the profile.
    if (error) return false;
    // The thread copies the request because it outlives this function's locals.
    Platform::ChildProcessRequest request;
    request.closeOtherDescriptors = true;
    request.program = *program;
    request.arguments = ExternalWebBrowser::browserArguments(browser.kind, profile, address, applicationAddress);
    // The browser runs until the user closes it: wait for it elsewhere.
    std::thread([request] { Platform::runChildProcess(request); }).detach();
    // True means that the thread was launched, not that the browser came up; a later failure does
    // not make show() try the next entry.
    return true;
}

} // namespace

bool ExternalWebBrowser::show() {
    // The application address may be empty, but a non-empty one must pass too, even if the chosen
    // browser would ignore it.
    if (!isOpenableAddress(m_address) ||
        (!m_applicationAddress.empty() && !isOpenableAddress(m_applicationAddress))) {
        return false;
    }
    const std::string& application = m_applicationAddress.empty() ? m_address : m_applicationAddress;
    // A Chromium-based default browser shows the page in application mode.
    const std::optional<BrowserKind> preferred = defaultBrowserKind();
    if (preferred == BrowserKind::Chrome || preferred == BrowserKind::Edge) {
        // Chrome has two entries, so google-chrome is tried before chromium.
        for (const KnownBrowser& browser : kBrowsers) {
            if (browser.kind == *preferred && startBrowser(browser, m_address, application)) return true;
        }
    }
    // A Firefox or Opera default gets no precedence: with Edge also installed, Edge is tried
    // first.
    for (const KnownBrowser& browser : kBrowsers) {
        if (startBrowser(browser, m_address, application)) return true;
    }
    // No browser of the list: the desktop's handler of the address opens it.
    if (auto opener = findProgram("xdg-open")) {
        Platform::ChildProcessRequest request;
        request.closeOtherDescriptors = true;
        request.program = *opener;
        request.arguments = {m_address};
        // Any exit code counts as success, whatever its value; only a run that yields none gives
        // false.
        return Platform::runChildProcess(request).exitCode.has_value();
    }
    return false;
}

} // namespace Norix
