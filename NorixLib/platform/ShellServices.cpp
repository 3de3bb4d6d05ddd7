/*
 * Hands web addresses, files and folders to xdg-open. The public openers check their input first:
 * openInBrowser through isWebAddress, the file and folder openers through the stat test in
 * openExisting. Input that passes goes to hand, which runs the program and turns its outcome into
 * an Expected. The openers reduce that to a bool, so the error texts end there.
 */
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
    request.closeOtherDescriptors = true; // nor the program it starts inherits ours
    const Platform::ChildProcessOutcome outcome = Platform::runChildProcess(request);
    // No exit code at all counts as failure, just like a non-zero one.
    if (!outcome.exitCode || *outcome.exitCode != 0) {
        return Unexpected(String::fromUtf8(outcome.message.c_str(), '?'));
    }
    return true;
}

Expected<bool, String> openExisting(const String& path, bool folder) {
    const std::string name = path.toStdString();
    struct stat info{};
    // stat follows symbolic links, so a dangling link counts as missing. With `folder` false a
    // directory passes too.
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || (folder && !S_ISDIR(info.st_mode))) {
        String error(u"No such ");
        error << (folder ? u"folder: " : u"file: ") << path;
        return Unexpected(std::move(error));
    }
    // A leading '-' would be read as an option.
    return hand(name[0] == '-' ? "./" + name : name);
}

} // namespace

bool isWebAddress(const std::string& address) {
    const size_t colon = address.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (scheme != "http" && scheme != "https") return false;
    const size_t host = colon + 3;
    if (host >= address.size() || address[host] == '/') return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass; as negative chars they would fall below
    // 0x21.
    for (unsigned char c : address) {
        if (c < 0x21 || c == 0x7F) return false;
    }
    return true;
}

bool openInBrowser(const String& url) {
    const std::string text = url.toStdString();
    return isWebAddress(text) && hand(text).hasValue();
}

bool openFileUi(const String& path) { return openExisting(path, false).hasValue(); }
bool openFolderUi(const String& path) { return openExisting(path, true).hasValue(); }

} // namespace Norix
