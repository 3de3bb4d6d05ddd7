#include "NorixLib/platform/ShellServices.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "NorixLib/base/platform/ChildProcess.h"

namespace Norix {

namespace {

Expected<bool, String> hand(const std::string& target) {
    Platform::ChildProcessRequest request;
    request.program = "xdg-open";
    request.arguments = {target};
    request.captureOutput = true;
    const Platform::ChildProcessOutcome outcome = Platform::runChildProcess(request);
    if (!outcome.exitCode || *outcome.exitCode != 0) {
        return Unexpected(String::fromUtf8(outcome.message.c_str(), '?'));
    }
    return true;
}

Expected<bool, String> openExisting(const String& path, bool folder) {
    const std::string name = path.toStdString();
    struct stat info{};
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || (folder && !S_ISDIR(info.st_mode))) {
        String error(u"No such ");
        error << (folder ? u"folder: " : u"file: ") << path;
        return Unexpected(std::move(error));
    }
    // A leading '-' would be read as an option.
    return hand(name[0] == '-' ? "./" + name : name);
}

} // namespace

Expected<bool, String> openInBrowser(const String& url) {
    const std::string text = url.toStdString();
    const bool web = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
    if (!web || text.find_first_of(" \t\r\n") != std::string::npos) {
        return Unexpected(String(u"Only http and https addresses are opened"));
    }
    return hand(text);
}

Expected<bool, String> openFileUi(const String& path) { return openExisting(path, false); }
Expected<bool, String> openFolderUi(const String& path) { return openExisting(path, true); }

Expected<bool, String> run(const String& file, const String& verb) {
    if (!verb.isEmpty() && verb.toStdString() != "open") {
        return Unexpected(String(u"Only the verb \"open\" is supported"));
    }
    return openExisting(file, false);
}

} // namespace Norix
