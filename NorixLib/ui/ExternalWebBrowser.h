#pragma once
// Shows a web page in an external browser: the user's default browser when
// that is a Chromium-based one (in application mode), else the first
// browser found on PATH, in application mode (Chromium-based) or a new
// window, with a profile folder of its own, and only when none is found
// through the desktop's opener ("xdg-open"). Only http and https addresses are opened; the address is
// always one argument of an argument vector, never part of a command line,
// and the browser inherits no descriptor beyond the standard three.

#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API ExternalWebBrowser {
public:
    enum class BrowserKind { Chrome = 0, Edge = 1, Firefox = 2, Opera = 3 };

    ExternalWebBrowser(StringView address, StringView applicationAddress, StringView windowTitle);

    /// Starts the opener or a browser. False, starting nothing, for an
    /// address that is not http or https, or when nothing could be started.
    bool show();

    /// True when the address is an http or https address with a host.
    static bool isOpenableAddress(const std::string& address);
    /// The kind a default-browser identifier names: the first of
    /// "ChromeHTML", "MSEdgeHTM", "FirefoxURL" and "Opera" it contains.
    static std::optional<BrowserKind> browserKindOfIdentifier(const std::string& identifier);
    /// The user's default browser, from the registry value that names it
    /// (kDefaultBrowserKey, kDefaultBrowserValue).
    static std::optional<BrowserKind> defaultBrowserKind();
    static constexpr const char16_t* kDefaultBrowserKey =
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice";
    static constexpr const char16_t* kDefaultBrowserValue = u"ProgId";
    /// The arguments (after the program) that start a browser kind.
    static std::vector<std::string> browserArguments(BrowserKind kind, const std::string& profileFolder,
                                                     const std::string& address,
                                                     const std::string& applicationAddress);
    /// The program file of a name found on PATH.
    static std::optional<std::string> findProgram(const std::string& name);

private:
    std::string m_address;
    std::string m_applicationAddress;
    std::string m_windowTitle;
};

} // namespace Norix
