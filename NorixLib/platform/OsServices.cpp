/*
 * Wraps small desktop and system services behind the library's own types. Both popup menus build a
 * list of options and hand it to the same menu call, which answers with an index. Showing a file
 * asks the desktop's file manager over the session bus by running a helper program, and opens the
 * plain folder if that does not succeed.
 */
#include "NorixLib/platform/OsServices.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "NorixLib/base/platform/ChildProcess.h"
#include "NorixLib/platform/ShellServices.h"
#include "NorixLib/platform/WinApiHelpers.h"

namespace Norix {

namespace {

/// file:// address of an absolute path, with the bytes outside the
/// unreserved set percent-encoded.
std::string fileUrl(const std::string& path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned because isalnum is undefined for negative values, and the
    // shift below must give a digit index from 0 to 15. A space (0x20) becomes %20, and the two
    // UTF-8 bytes C3 A9 become %C3%A9.
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kDigits[c >> 4];
            url += kDigits[c & 15];
        }
    }
    return url;
}

} // namespace

Optional<int> doPopupMenu(ArrayView<const String> items, WindowHandle owner) {
    std::vector<WinApi::MenuOption> options;
    for (const String& item : items) {
        options.emplace_back(item);
    }
    return WinApi::showMenuOptions(options, owner);
}

bool doPopupMenu(ArrayView<const std::pair<String, Function<void()>>> items, WindowHandle owner) {
    std::vector<WinApi::MenuOption> options;
    for (const auto& [text, action] : items) {
        options.emplace_back(text);
        // An empty function disables its item, because choosing it would leave nothing to call.
        options.back().enabled = static_cast<bool>(action);
    }
    const Optional<int> chosen = WinApi::showMenuOptions(options, owner);
    if (!chosen.hasValue()) {
        return false;
    }
    // Options were added in the order of items, so the chosen index fits both lists.
    items[*chosen].second();
    return true;
}

Optional<String> getEnvironmentVariable(const String& name) {
    const std::string key = name.toStdString();
    // An equals sign separates name from value in the environment, so no variable name can hold
    // one.
    if (key.empty() || key.find('=') != std::string::npos) {
        return NONE;
    }
    const char* value = std::getenv(key.c_str());
    if (value == nullptr || value[0] == '\0') {
        return NONE;
    }
    String text = String::fromUtf8(value, '?');
    // With its terminating NUL the value must fit in 32767 characters.
    if (text.size() + 1 > 32767) {
        return NONE;
    }
    return text;
}

bool openFileInFolder(const String& path) {
    std::string file = path.toStdString();
    struct stat info{};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) {
        return false;
    }
    // A file address needs an absolute path. An absolute one is kept as given, while a relative
    // one is resolved, symbolic links included.
    if (file[0] != '/') {
        char* resolved = ::realpath(file.c_str(), nullptr);
        if (resolved == nullptr) {
            return false;
        }
        file = resolved;
        std::free(resolved);
    }
    Platform::ChildProcessRequest request;
    request.program = "dbus-send";
    // dbus-send splits an array argument at commas. The encoding in fileUrl turns a comma into
    // %2C, so a path containing one stays a single element.
    request.arguments = {"--session", "--print-reply", "--reply-timeout=5000", "--dest=org.freedesktop.FileManager1",
                         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                         "array:string:" + fileUrl(file), "string:"};
    request.captureOutput = true;
    // One second longer than the reply timeout, so dbus-send can report a missing answer itself
    // before it is stopped.
    request.timeoutMilliseconds = 6000;
    const Platform::ChildProcessOutcome outcome = Platform::runChildProcess(request);
    if (outcome.exitCode && *outcome.exitCode == 0) {
        return true;
    }
    // The slash is kept, so /a.txt gives / and /home/u/a.txt gives /home/u/.
    const std::string folder = file.substr(0, file.find_last_of('/') + 1);
    return openFolderUi(String::fromUtf8(folder.c_str(), '?'));
}

} // namespace Norix
