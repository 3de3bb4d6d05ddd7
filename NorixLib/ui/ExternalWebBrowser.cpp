#include "NorixLib/ui/ExternalWebBrowser.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "NorixLib/base/platform/ChildProcess.h"

namespace Norix {
namespace {

std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

struct KnownBrowser {
    ExternalWebBrowser::BrowserKind kind;
    const char* program;
    const char* displayName;
};

// Tried in this order when there is no opener.
constexpr KnownBrowser kBrowsers[] = {
    {ExternalWebBrowser::BrowserKind::Edge, "microsoft-edge", "Microsoft Edge"},
    {ExternalWebBrowser::BrowserKind::Chrome, "google-chrome", "Google Chrome"},
    {ExternalWebBrowser::BrowserKind::Chrome, "chromium", "Chromium"},
    {ExternalWebBrowser::BrowserKind::Firefox, "firefox", "Mozilla Firefox"},
    {ExternalWebBrowser::BrowserKind::Opera, "opera", "Opera"},
};

std::string profileFolder(const char* displayName) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = data != nullptr && *data != 0 ? std::filesystem::path(data)
                                 : home != nullptr           ? std::filesystem::path(home) / ".local" / "share"
                                                             : std::filesystem::temp_directory_path();
    return (base / "norix" / (std::string("Norix Viewer ") + displayName + " Profile")).string();
}

} // namespace

ExternalWebBrowser::ExternalWebBrowser(StringView address, StringView applicationAddress, StringView windowTitle)
    : m_address(utf8(address)), m_applicationAddress(utf8(applicationAddress)), m_windowTitle(utf8(windowTitle)) {}

bool ExternalWebBrowser::isOpenableAddress(const std::string& address) {
    size_t colon = address.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (scheme != "http" && scheme != "https") return false;
    size_t hostStart = colon + 3;
    if (hostStart >= address.size() || address[hostStart] == '/') return false;
    for (unsigned char c : address) {
        if (c < 0x21 || c == 0x7F) return false; // spaces and controls are no part of an address
    }
    return true;
}

std::vector<std::string> ExternalWebBrowser::browserArguments(BrowserKind kind, const std::string& profile,
                                                              const std::string& address,
                                                              const std::string& applicationAddress) {
    switch (kind) {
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
    while (at <= list.size()) {
        size_t end = list.find(':', at);
        std::string folder = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!folder.empty()) {
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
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

bool ExternalWebBrowser::show() {
    if (!isOpenableAddress(m_address) ||
        (!m_applicationAddress.empty() && !isOpenableAddress(m_applicationAddress))) {
        return false;
    }
    Platform::ChildProcessRequest request;
    request.closeOtherDescriptors = true;
    if (auto opener = findProgram("xdg-open")) {
        request.program = *opener;
        request.arguments = {m_address};
        return Platform::runChildProcess(request).exitCode.has_value();
    }
    for (const KnownBrowser& browser : kBrowsers) {
        auto program = findProgram(browser.program);
        if (!program) continue;
        std::string profile = profileFolder(browser.displayName);
        std::error_code error;
        std::filesystem::create_directories(profile, error);
        if (error) continue;
        request.program = *program;
        request.arguments = browserArguments(browser.kind, profile, m_address,
                                             m_applicationAddress.empty() ? m_address : m_applicationAddress);
        // The browser runs until the user closes it: wait for it elsewhere.
        std::thread([request] { Platform::runChildProcess(request); }).detach();
        return true;
    }
    return false;
}

} // namespace Norix
