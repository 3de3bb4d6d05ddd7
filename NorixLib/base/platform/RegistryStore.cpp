/*
 * Maps registry paths to folders and keeps each key's values in one text file that is read and
 * rewritten whole. A path goes through folderOfPath, which checks the root name and each
 * component, then absolute puts the store root in front; the folder and file functions work on
 * that result. To change a value, call readValuesFile, edit its result and pass it to writeValues,
 * so that unparsed lines survive. The mutex guards only the configured root, not the files.
 */
#include "NorixLib/base/platform/RegistryStore.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "NorixLib/base/platform/DescriptorRead.h"

namespace Norix::Platform::RegistryStore {

namespace {

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                              "HKEY_CURRENT_CONFIG"};
const char kValuesFile[] = ".values";

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& configuredRoot() {
    static std::string configured;
    return configured;
}

std::string defaultRoot() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/norix/registry";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.config/norix/registry";
}

// Hex keeps spaces and line breaks in names or data from breaking the one-line, space-separated
// format; "a b" becomes 612062.
std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Appends to bytes as it goes, so after false the decoded beginning is left there; parseLine
// throws its entry away then. "4a" gives 4 * 16 + 10 = 74, the letter J. An empty text is valid
// and gives no bytes.
bool bytesOf(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += char(high * 16 + low);
    }
    return true;
}

} // namespace

void setRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(rootMutex());
    configuredRoot() = folder;
}

std::string root() {
    std::lock_guard<std::mutex> lock(rootMutex());
    return configuredRoot().empty() ? defaultRoot() : configuredRoot();
}

std::optional<std::string> rootFolderName(const std::string& component) {
    std::string upper = component;
    for (char& c : upper) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const char* name : kRoots) {
        if (upper == name) {
            return upper;
        }
    }
    return std::nullopt;
}

bool splitComponents(const std::string& path, std::vector<std::string>& parts) {
    std::string part;
    // Runs one step past the end so that the last component is closed like the others. An empty
    // path or a trailing separator therefore yields an empty component and fails.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            // Refusing ".." keeps a key inside the store root, and refusing the values file's name
            // keeps a key folder from taking its place.
            if (part.empty() || part == "." || part == ".." || part == kValuesFile) {
                return false;
            }
            parts.push_back(part);
            part.clear();
        } else {
            part += path[i];
        }
    }
    return true;
}

std::optional<std::string> folderOfPath(const std::string& path) {
    const size_t separator = path.find_first_of("/\\");
    std::optional<std::string> folder = rootFolderName(path.substr(0, separator));
    if (!folder || separator == std::string::npos) {
        return folder;
    }
    std::vector<std::string> parts;
    if (!splitComponents(path.substr(separator + 1), parts)) {
        return std::nullopt;
    }
    for (const std::string& part : parts) {
        *folder += '/';
        *folder += part;
    }
    return folder;
}

std::string absolute(const std::string& relative) { return root() + "/" + relative; }

bool isFolder(const std::string& folder) {
    struct stat info{};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeFolders(const std::string& folder) {
    for (size_t i = 0; i <= folder.size(); ++i) {
        // Each prefix ending before a slash is made in turn: "/a/b" gives "/a" at i = 2 and "/a/b"
        // at i = 4. A leading slash is skipped, as it would give an empty name.
        if (i == folder.size() || (folder[i] == '/' && i != 0)) {
            const std::string built = folder.substr(0, i);
            // EEXIST is accepted because another process may make the folder between the check and
            // mkdir.
            if (!isFolder(built) && ::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

bool hasSubFolders(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && isFolder(folder + "/" + name)) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

// The values file: one line per value, "type name-in-hex data-in-hex".
namespace {

/// A value of one line, or none when the line is no value line.
std::optional<std::pair<std::string, StoredValue>> parseLine(const std::string& line) {
    const size_t a = line.find(' ');
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    // "1 61 62" has a = 1 and b = 4: type 1, name "a", data "b". Name and data may be empty, but
    // both spaces must be there.
    if (a == 0 || b == std::string::npos) {
        return std::nullopt;
    }
    const std::string type = line.substr(0, a);
    // Nine digits at most keep atoi within the int range, since 999999999 is below 2147483647.
    if (type.size() > 9 || type.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::pair<std::string, StoredValue> entry;
    entry.second.type = std::atoi(type.c_str());
    if (!bytesOf(line.substr(a + 1, b - a - 1), entry.first) || !bytesOf(line.substr(b + 1), entry.second.data)) {
        return std::nullopt;
    }
    return entry;
}

} // namespace

std::optional<ValuesFile> readValuesFile(const std::string& folder) {
    ValuesFile file;
    const int fd = ::open((folder + "/" + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file or no folder means a key without values; other errors must stay apart from that,
        // or a later write would replace values that could not be read.
        if (errno == ENOENT || errno == ENOTDIR) {
            return file;
        }
        return std::nullopt;
    }
    std::string content;
    const int readError = readToEnd(fd, content);
    ::close(fd);
    if (readError != 0) {
        // Part of a file is no file: whoever wrote it back would drop the rest.
        return std::nullopt;
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (std::optional<std::pair<std::string, StoredValue>> entry = parseLine(line)) {
            // When a name occurs twice, the later line wins.
            file.values[entry->first] = std::move(entry->second);
        } else {
            file.unparsed.push_back(std::move(line));
        }
    }
    return file;
}

StoredValues readValues(const std::string& folder) {
    std::optional<ValuesFile> file = readValuesFile(folder);
    return file ? std::move(file->values) : StoredValues();
}

bool writeValues(const std::string& folder, const ValuesFile& file) {
    std::string content;
    for (const auto& [name, value] : file.values) {
        content += std::to_string(value.type) + " " + hexOf(name) + " " + hexOf(value.data) + "\n";
    }
    for (const std::string& line : file.unparsed) {
        content += line + "\n";
    }
    const std::string target = folder + "/" + kValuesFile;
    // Made in the same folder, because rename replaces a file in one step only within one file
    // system.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return false;
    }
    // A short write counts as failure. fsync comes before the rename so that the new name does not
    // point at data that has not reached the disk.
    bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<int32_t> readInt32(const std::string& path, const std::string& name) {
    const std::optional<std::string> folder = folderOfPath(path);
    if (!folder) {
        return std::nullopt;
    }
    const StoredValues values = readValues(absolute(*folder));
    const auto found = values.find(name);
    if (found == values.end() || found->second.type != kInt32Value) {
        return std::nullopt;
    }
    // Going through uint32_t folds both spellings of a negative number together: "-1" and
    // "4294967295" both give -1. Text without a leading number gives 0.
    return int32_t(uint32_t(std::strtoul(found->second.data.c_str(), nullptr, 10)));
}

} // namespace Norix::Platform::RegistryStore
