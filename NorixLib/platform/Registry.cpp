#include "NorixLib/platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norix::WinApi::Registry {

namespace {

// Value types, numbered as the system's registry numbers them.
constexpr int kText = 1;
constexpr int kInt32 = 4;
constexpr int kInt64 = 11;

struct Value {
    int type = 0;
    std::string data; ///< UTF-8 text, or the decimal number
};
using Values = std::map<std::string, Value>;

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                              "HKEY_CURRENT_CONFIG"};
const char kValuesFile[] = ".values";

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& configuredRoot() {
    static std::string root;
    return root;
}

std::string defaultRoot() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/norix/registry";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.config/norix/registry";
}

/// The components of a path; false for an empty, "." or ".." component or
/// one that would name the values file, which cannot be keys on disk.
bool splitComponents(const std::string& path, std::vector<std::string>& parts) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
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

std::string joined(const std::vector<std::string>& parts, size_t from, char separator) {
    std::string text;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i != from) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

std::string folderOf(const std::string& relative) { return storeRoot() + "/" + relative; }

bool isFolder(const std::string& folder) {
    struct stat info{};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeFolders(const std::string& folder) {
    std::string built;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || (folder[i] == '/' && i != 0)) {
            built = folder.substr(0, i);
            if (!isFolder(built) && ::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

bool bytesOf(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') {
            return false;
        }
        bytes += char(value);
    }
    return true;
}

// The values file: one line per value, "type name-in-hex data-in-hex".
// Lines that do not parse are skipped.
Values readValues(const std::string& folder) {
    Values values;
    const int fd = ::open((folder + "/" + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return values;
    }
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) {
            continue;
        }
        Value value;
        value.type = std::atoi(line.substr(0, a).c_str());
        std::string name;
        if (!bytesOf(line.substr(a + 1, b - a - 1), name) || !bytesOf(line.substr(b + 1), value.data)) {
            continue;
        }
        values[name] = value;
    }
    return values;
}

bool writeValues(const std::string& folder, const Values& values) {
    std::string content;
    for (const auto& [name, value] : values) {
        content += std::to_string(value.type) + " " + hexOf(name) + " " + hexOf(value.data) + "\n";
    }
    const std::string target = folder + "/" + kValuesFile;
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string utf8(const String& text) { return text.toStdString(); }
String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

Optional<Value> readValue(const std::string& folder, const String& name) {
    const Values values = readValues(folder);
    const auto found = values.find(utf8(name));
    if (found == values.end()) {
        return NONE;
    }
    return found->second;
}

bool storeValue(const std::string& relative, const String& name, int type, std::string data) {
    // A root's folder is made on its first value; other keys must exist.
    const std::string folder = folderOf(relative);
    const bool isRoot = relative.find('/') == std::string::npos;
    if (!isFolder(folder) && !(isRoot && makeFolders(folder))) {
        return false;
    }
    Values values = readValues(folder);
    values[utf8(name)] = Value{type, std::move(data)};
    return writeValues(folder, values);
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

} // namespace

void setStoreRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(rootMutex());
    configuredRoot() = folder;
}

std::string storeRoot() {
    std::lock_guard<std::mutex> lock(rootMutex());
    return configuredRoot().empty() ? defaultRoot() : configuredRoot();
}

Expected<Key, String> rootKey(const String& path) {
    std::string text = utf8(path);
    const size_t separator = text.find_first_of("/\\");
    std::string root = text.substr(0, separator);
    for (char& c : root) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const char* name : kRoots) {
        if (root == name) {
            return Key(path, root);
        }
    }
    String error(path);
    error << u" is not a valid registry root key";
    return Unexpected(std::move(error));
}

Optional<Key> Key::openSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!splitComponents(utf8(name), parts)) {
        return NONE;
    }
    const std::string folder = m_folder + "/" + joined(parts, 0, '/');
    if (!isFolder(folderOf(folder))) {
        return NONE;
    }
    String path(m_path);
    path << u"\\" << fromUtf8(joined(parts, 0, '\\'));
    return Key(std::move(path), folder);
}

Optional<Key> Key::createSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!splitComponents(utf8(name), parts)) {
        return NONE;
    }
    const std::string folder = m_folder + "/" + joined(parts, 0, '/');
    if (!makeFolders(folderOf(folder))) {
        return NONE;
    }
    String path(m_path);
    path << u"\\" << fromUtf8(joined(parts, 0, '\\'));
    return Key(std::move(path), folder);
}

bool Key::deleteSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!splitComponents(utf8(name), parts)) {
        return false;
    }
    const std::string folder = folderOf(m_folder + "/" + joined(parts, 0, '/'));
    if (!isFolder(folder) || hasSubFolders(folder)) {
        return false;
    }
    ::unlink((folder + "/" + kValuesFile).c_str());
    return ::rmdir(folder.c_str()) == 0;
}

bool Key::deleteValue(const String& name) const {
    const std::string folder = folderOf(m_folder);
    Values values = readValues(folder);
    if (values.erase(utf8(name)) == 0) {
        return false;
    }
    return writeValues(folder, values);
}

bool Key::setValue(const String& name, const String& text) const {
    return storeValue(m_folder, name, kText, utf8(text));
}
bool Key::setValue(const String& name, int32_t value) const {
    return storeValue(m_folder, name, kInt32, std::to_string(uint32_t(value)));
}
bool Key::setValue(const String& name, int64_t value) const {
    return storeValue(m_folder, name, kInt64, std::to_string(value));
}

Optional<int32_t> Key::getIntValue(const String& name) const {
    const Optional<Value> value = readValue(folderOf(m_folder), name);
    if (!value.hasValue() || value->type != kInt32) {
        return NONE;
    }
    return int32_t(uint32_t(std::strtoul(value->data.c_str(), nullptr, 10)));
}

Optional<int64_t> Key::getInt64Value(const String& name) const {
    const Optional<Value> value = readValue(folderOf(m_folder), name);
    if (!value.hasValue() || (value->type != kInt32 && value->type != kInt64)) {
        return NONE;
    }
    if (value->type == kInt32) {
        return int64_t(uint32_t(std::strtoul(value->data.c_str(), nullptr, 10)));
    }
    return int64_t(std::strtoll(value->data.c_str(), nullptr, 10));
}

Optional<String> Key::getStringValue(const String& name) const {
    const Optional<Value> value = readValue(folderOf(m_folder), name);
    if (!value.hasValue() || value->type != kText) {
        return NONE;
    }
    return fromUtf8(value->data);
}

bool Key::valueExists(const String& name) const { return readValue(folderOf(m_folder), name).hasValue(); }

bool Key::subKeyExists(const String& name) const { return openSubKey(name).hasValue(); }

Optional<Key> openKey(const String& path) {
    const std::string text = utf8(path);
    const size_t separator = text.find_first_of("/\\");
    Expected<Key, String> root = rootKey(fromUtf8(text.substr(0, separator)));
    if (!root.hasValue()) {
        return NONE;
    }
    if (separator == std::string::npos) {
        return std::move(*root);
    }
    return root->openSubKey(fromUtf8(text.substr(separator + 1)));
}

Optional<Key> createKey(const String& path) {
    const std::string text = utf8(path);
    const size_t last = text.find_last_of("/\\");
    if (last == std::string::npos) {
        return NONE;
    }
    Optional<Key> parent = openKey(fromUtf8(text.substr(0, last)));
    if (!parent.hasValue()) {
        return NONE;
    }
    const std::string name = text.substr(last + 1);
    if (name.empty()) {
        return NONE;
    }
    return parent->createSubKey(fromUtf8(name));
}

bool deleteKey(const String& path) {
    const std::string text = utf8(path);
    const size_t separator = text.find_first_of("/\\");
    if (separator == std::string::npos) {
        return false;
    }
    Expected<Key, String> root = rootKey(fromUtf8(text.substr(0, separator)));
    return root.hasValue() && root->deleteSubKey(fromUtf8(text.substr(separator + 1)));
}

bool keyExists(const String& path) { return openKey(path).hasValue(); }

bool deleteValue(const String& path, const String& name) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() && key->deleteValue(name);
}
bool valueExists(const String& path, const String& name) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() && key->valueExists(name);
}
Optional<int32_t> getIntValue(const String& path, const String& name) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() ? key->getIntValue(name) : Optional<int32_t>();
}
Optional<int64_t> getInt64Value(const String& path, const String& name) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() ? key->getInt64Value(name) : Optional<int64_t>();
}
Optional<String> getStringValue(const String& path, const String& name) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() ? key->getStringValue(name) : Optional<String>();
}
bool setValue(const String& path, const String& name, const String& text) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() && key->setValue(name, text);
}
bool setValue(const String& path, const String& name, int32_t value) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() && key->setValue(name, value);
}
bool setValue(const String& path, const String& name, int64_t value) {
    const Optional<Key> key = openKey(path);
    return key.hasValue() && key->setValue(name, value);
}

} // namespace Norix::WinApi::Registry
