/*
 * Keeps registry keys as folders and the values of each key in one file. A path is resolved in two
 * steps: rootKey maps the first component to a root folder, then openSubKey checks the folder
 * below it. The path-based value functions open a Key this way and forward to its methods. A Key
 * caches no values, so getters read the file again and setters write it back whole. After a
 * successful write the registered observers are called on the same thread.
 */
#include "NorixLib/platform/Registry.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "NorixLib/base/platform/RegistryStore.h"

namespace Norix::WinApi::Registry {

namespace Store = Platform::RegistryStore;

namespace {

std::string utf8(const String& text) { return text.toStdString(); }
String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

// The observer list: weak entries in registration order, under one mutex.
// Notification walks a copy, so an observer may register from its callback.
std::mutex& observerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<WeakPtr<Observer>>& observers() {
    static std::vector<WeakPtr<Observer>> list;
    return list;
}

template <class Call>
void notify(const Call& call) {
    std::vector<WeakPtr<Observer>> list;
    {
        std::lock_guard<std::mutex> lock(observerMutex());
        list = observers();
    }
    // The lock is released by now, because a callback that registers an observer takes the same
    // non-recursive mutex. The SharedPtr keeps the observer alive during its call; expired entries
    // are skipped.
    for (const WeakPtr<Observer>& entry : list) {
        if (const SharedPtr<Observer> observer = entry.lock()) {
            call(*observer);
        }
    }
}

Optional<Store::StoredValue> readValue(const std::string& relative, const String& name) {
    const Store::StoredValues values = Store::readValues(Store::absolute(relative));
    const auto found = values.find(utf8(name));
    if (found == values.end()) {
        return NONE;
    }
    return found->second;
}

bool storeValue(const std::string& relative, const String& name, int32_t type, std::string data) {
    // A root's folder is made on its first value; other keys must exist.
    const std::string folder = Store::absolute(relative);
    // A root's relative folder has no '/', while every sub-key's has one, as it is appended after
    // a '/'. A missing sub-key folder is refused here; createSubKey makes those.
    const bool isRoot = relative.find('/') == std::string::npos;
    if (!Store::isFolder(folder) && !(isRoot && Store::makeFolders(folder))) {
        return false;
    }
    // A file that cannot be read is not written over: its values would be lost.
    std::optional<Store::ValuesFile> file = Store::readValuesFile(folder);
    if (!file) {
        return false;
    }
    // The whole file is written back, so the other values read above are kept; an existing name
    // gets a new type as well as new data.
    file->values[utf8(name)] = Store::StoredValue{type, std::move(data)};
    return Store::writeValues(folder, *file);
}

// Lowest byte first: 0x0102 with a count of 2 appends 02 01. The count must not exceed 8, since
// shifting by 64 is undefined.
void appendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

// One enumerated value. Name and type come from the copy taken during enumeration, while readData
// goes back to the file, so its data may be of another type than getType reports, or empty after a
// deletion.
class RegistryKey final : public IRegistryValue {
public:
    RegistryKey(std::string folder, std::string name, Store::StoredValue value)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_value(std::move(value)) {}
    String getName() const override { return fromUtf8(m_name); }
    uint32_t getType() const override { return uint32_t(m_value.type); }
    std::vector<uint8_t> readData() const override {
        // Read again on request, as the value may have changed since.
        const Store::StoredValues values = Store::readValues(m_folder);
        const auto found = values.find(m_name);
        std::vector<uint8_t> bytes;
        if (found == values.end()) {
            return bytes;
        }
        const Store::StoredValue& value = found->second;
        if (value.type == Store::kTextValue) {
            // The stored UTF-8 becomes 16-bit units of two bytes each: "Ab" gives 41 00 62 00,
            // then 00 00 from the terminator below.
            const String text = fromUtf8(value.data);
            for (int i = 0; i < text.size(); ++i) {
                appendLittleEndian(bytes, text[i], 2);
            }
            appendLittleEndian(bytes, 0, 2);
        } else if (value.type == Store::kInt32Value) {
            // Numbers are stored as decimal digits; "258" gives 02 01 00 00.
            appendLittleEndian(bytes, std::strtoul(value.data.c_str(), nullptr, 10), 4);
        } else if (value.type == Store::kInt64Value) {
            appendLittleEndian(bytes, uint64_t(std::strtoll(value.data.c_str(), nullptr, 10)), 8);
        }
        return bytes;
    }

private:
    std::string m_folder;
    std::string m_name;
    Store::StoredValue m_value;
};

} // namespace

Observer::~Observer() = default;
void Observer::onKeyCreated(const String&) {}
void Observer::onKeyDeleted(const String&) {}
void Observer::onValueSet(const String&, const String&) {}
void Observer::onValueDeleted(const String&, const String&) {}

void registerObserver(const WeakPtr<Observer>& observer) {
    std::lock_guard<std::mutex> lock(observerMutex());
    std::vector<WeakPtr<Observer>>& list = observers();
    list.push_back(observer);
    // Expired entries are dropped here, where the list grows, so dead observers do not pile up;
    // live ones keep their order.
    std::vector<WeakPtr<Observer>> live;
    for (const WeakPtr<Observer>& entry : list) {
        if (entry.lock()) {
            live.push_back(entry);
        }
    }
    list.swap(live);
}

void setStoreRoot(const std::string& folder) { Store::setRoot(folder); }
std::string storeRoot() { return Store::root(); }

// Only the text before the first separator picks the root folder; without a separator, substr
// takes the whole text. The Key keeps the caller's spelling as its path, while the folder name
// comes from the store.
Expected<Key, String> rootKey(const String& path) {
    const std::string text = utf8(path);
    const std::optional<std::string> root = Store::rootFolderName(text.substr(0, text.find_first_of("/\\")));
    if (root) {
        return Key(path, *root);
    }
    String error(path);
    error << u" is not a valid registry root key";
    return Unexpected(std::move(error));
}

// The name may itself be a path. Its parts are joined twice, with '/' for the folder and with '\'
// for the visible path, so "a/b" under Root gives Root\a\b. NONE when the name cannot be split or
// the folder is missing.
Optional<Key> Key::openSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!Store::splitComponents(utf8(name), parts)) {
        return NONE;
    }
    const std::string folder = m_folder + "/" + joined(parts, '/');
    if (!Store::isFolder(Store::absolute(folder))) {
        return NONE;
    }
    String path(m_path);
    path << u"\\" << fromUtf8(joined(parts, '\\'));
    return Key(std::move(path), folder);
}

// Like openSubKey, but makes the folders instead of requiring them. Observers get one call with
// the full path; keys made on the way are not reported separately.
Optional<Key> Key::createSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!Store::splitComponents(utf8(name), parts)) {
        return NONE;
    }
    const std::string folder = m_folder + "/" + joined(parts, '/');
    if (!Store::makeFolders(Store::absolute(folder))) {
        return NONE;
    }
    String path(m_path);
    path << u"\\" << fromUtf8(joined(parts, '\\'));
    notify([&](Observer& observer) { observer.onKeyCreated(path); });
    return Key(std::move(path), folder);
}

bool Key::deleteSubKey(const String& name) const {
    std::vector<std::string> parts;
    if (!Store::splitComponents(utf8(name), parts)) {
        return false;
    }
    const std::string folder = Store::absolute(m_folder + "/" + joined(parts, '/'));
    if (!Store::isFolder(folder) || Store::hasSubFolders(folder)) {
        return false;
    }
    ::unlink((folder + "/.values").c_str());
    // rmdir removes only an empty folder, so the values file has to be unlinked first. That result
    // is not checked, as a key without values may have no file.
    if (::rmdir(folder.c_str()) != 0) {
        return false;
    }
    String path(m_path);
    path << u"\\" << fromUtf8(joined(parts, '\\'));
    notify([&](Observer& observer) { observer.onKeyDeleted(path); });
    return true;
}

bool Key::deleteValue(const String& name) const {
    const std::string folder = Store::absolute(m_folder);
    std::optional<Store::ValuesFile> file = Store::readValuesFile(folder);
    // The order matters: the name is erased only from a file that could be read, and the file is
    // written only if erase found something. Each failure returns before observers are called.
    if (!file || file->values.erase(utf8(name)) == 0 || !Store::writeValues(folder, *file)) {
        return false;
    }
    notify([&](Observer& observer) { observer.onValueDeleted(m_path, name); });
    return true;
}

namespace {
// Shared by the setValue overloads; the folder is passed separately because Key keeps it private.
// Observers are called after the write, so a callback can already read the new value.
bool setAndNotify(const Key& key, const std::string& folder, const String& name, int32_t type, std::string data) {
    if (!storeValue(folder, name, type, std::move(data))) {
        return false;
    }
    notify([&](Observer& observer) { observer.onValueSet(key.path(), name); });
    return true;
}
} // namespace

bool Key::setValue(const String& name, const String& text) const {
    return setAndNotify(*this, m_folder, name, Store::kTextValue, utf8(text));
}
bool Key::setValue(const String& name, int32_t value) const {
    // Stored unsigned: -1 becomes "4294967295". getIntValue casts it back to -1, whereas
    // getInt64Value returns 4294967295.
    return setAndNotify(*this, m_folder, name, Store::kInt32Value, std::to_string(uint32_t(value)));
}
bool Key::setValue(const String& name, int64_t value) const {
    return setAndNotify(*this, m_folder, name, Store::kInt64Value, std::to_string(value));
}

Optional<int32_t> Key::getIntValue(const String& name) const {
    const Optional<Store::StoredValue> value = readValue(m_folder, name);
    if (!value.hasValue() || value->type != Store::kInt32Value) {
        return NONE;
    }
    return int32_t(uint32_t(std::strtoul(value->data.c_str(), nullptr, 10)));
}

Optional<int64_t> Key::getInt64Value(const String& name) const {
    const Optional<Store::StoredValue> value = readValue(m_folder, name);
    if (!value.hasValue() || (value->type != Store::kInt32Value && value->type != Store::kInt64Value)) {
        return NONE;
    }
    if (value->type == Store::kInt32Value) {
        return int64_t(uint32_t(std::strtoul(value->data.c_str(), nullptr, 10)));
    }
    return int64_t(std::strtoll(value->data.c_str(), nullptr, 10));
}

// Numbers are not converted to text but give NONE. Without a NUL, find returns npos and substr
// keeps everything; "ab", NUL, "cd" reads as "ab".
Optional<String> Key::getStringValue(const String& name) const {
    const Optional<Store::StoredValue> value = readValue(m_folder, name);
    if (!value.hasValue() || value->type != Store::kTextValue) {
        return NONE;
    }
    // A text value reads up to its first NUL, as the stored text's reader does.
    return fromUtf8(value->data.substr(0, value->data.find('\0')));
}

bool Key::valueExists(const String& name) const { return readValue(m_folder, name).hasValue(); }

bool Key::subKeyExists(const String& name) const { return openSubKey(name).hasValue(); }

Optional<Key> openKey(const String& path) {
    const std::string text = utf8(path);
    const size_t separator = text.find_first_of("/\\");
    Expected<Key, String> root = rootKey(fromUtf8(text.substr(0, separator)));
    if (!root.hasValue()) {
        return NONE;
    }
    // A root alone opens without a check of its folder, so keyExists is true for a valid root name
    // even before a first value has made the folder.
    if (separator == std::string::npos) {
        return std::move(*root);
    }
    return root->openSubKey(fromUtf8(text.substr(separator + 1)));
}

// Splits at the last separator: for Root\a\b, Root\a must open, then b is created in it. A bare
// root name or a trailing separator gives NONE.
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
    // A root itself cannot be deleted; a component must follow it.
    if (separator == std::string::npos) {
        return false;
    }
    Expected<Key, String> root = rootKey(fromUtf8(text.substr(0, separator)));
    return root.hasValue() && root->deleteSubKey(fromUtf8(text.substr(separator + 1)));
}

bool keyExists(const String& path) { return openKey(path).hasValue(); }

// The value functions from here on open the key on each call. A missing sub-key gives false or an
// empty Optional, and setValue does not create it.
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

void enumerateRegistryValues(const Key& root, String subKeyPath,
                             const Function<void(const IRegistryValue&)>& callback) {
    Optional<Key> key;
    if (subKeyPath.isEmpty()) {
        // An empty path means the given key itself, so it is copied directly. Being a root, it may
        // have no folder yet, hence the isFolder check below.
        key = Key(root.m_path, root.m_folder);
    } else {
        key = root.openSubKey(subKeyPath);
    }
    if (!key.hasValue() || !callback) {
        return;
    }
    const std::string folder = Store::absolute(key->m_folder);
    if (!Store::isFolder(folder)) {
        return;
    }
    for (const auto& [name, value] : Store::readValues(folder)) {
        // The argument is a temporary, so the callback must not keep a reference to it after
        // returning.
        callback(RegistryKey(folder, name, value));
    }
}

} // namespace Norix::WinApi::Registry
