#pragma once
// The registry's key/value model over a per-user store on disk. A key path
// begins with one of the five root names (any case) and continues with
// components separated by '/' or '\'. Each key is a folder under the store
// root ($XDG_CONFIG_HOME/norix/registry, else ~/.config/norix/registry), its
// values one file in it (created 0600, replaced through a temporary file).
// Values are texts, 32-bit or 64-bit numbers. Writes made through this
// namespace are told to the registered observers, synchronously, on the
// writing thread; changes by other processes are not.

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/string/String.h"

namespace Norix::WinApi::Registry {

/// Changes the store's folder (tests); empty restores the default.
NORIX_API void setStoreRoot(const std::string& folder);
NORIX_API std::string storeRoot();

/// Value types as the registry numbers them; the store holds the first three.
enum : uint32_t { kRegSz = 1, kRegDword = 4, kRegQword = 11 };

/// Told of the writes made through this namespace. Paths are key paths as
/// Key::path gives them.
class NORIX_API Observer {
public:
    virtual ~Observer();
    virtual void onKeyCreated(const String& path);
    virtual void onKeyDeleted(const String& path);
    virtual void onValueSet(const String& keyPath, const String& valueName);
    virtual void onValueDeleted(const String& keyPath, const String& valueName);
};

/// Held weakly, in registration order, until it expires; registering also
/// drops the entries that have expired. Registering twice means two calls.
NORIX_API void registerObserver(const WeakPtr<Observer>& observer);

/// One value seen by enumerateRegistryValues; readData reads on request.
class NORIX_API IRegistryValue : public Polymorphic {
public:
    virtual String getName() const = 0;
    virtual uint32_t getType() const = 0;
    /// Text: UTF-16LE with its terminating NUL; numbers: 4 or 8 bytes, little-endian.
    virtual std::vector<uint8_t> readData() const = 0;
};

class NORIX_API Key {
public:
    /// The root name as spelled, then '\' and the sub-key path.
    const String& path() const noexcept { return m_path; }

    Optional<Key> openSubKey(const String& name) const;
    /// Creates the named sub-key (and the keys between, for a path), or
    /// opens it when it exists.
    Optional<Key> createSubKey(const String& name) const;
    /// Refused for a key that still has sub-keys.
    bool deleteSubKey(const String& name) const;
    bool deleteValue(const String& name) const;
    bool setValue(const String& name, const String& text) const;
    bool setValue(const String& name, int32_t value) const;
    bool setValue(const String& name, int64_t value) const;
    /// Only a 32-bit value.
    Optional<int32_t> getIntValue(const String& name) const;
    /// A 64-bit value, or a 32-bit one zero-extended.
    Optional<int64_t> getInt64Value(const String& name) const;
    Optional<String> getStringValue(const String& name) const;
    bool valueExists(const String& name) const;
    bool subKeyExists(const String& name) const;

private:
    friend NORIX_API Expected<Key, String> rootKey(const String& path);
    friend NORIX_API void enumerateRegistryValues(const Key&, String, const Function<void(const IRegistryValue&)>&);
    Key(String path, std::string folder) : m_path(std::move(path)), m_folder(std::move(folder)) {}
    String m_path;
    std::string m_folder; ///< below the store root, '/'-separated
};

/// The key of the path's root; "<path> is not a valid registry root key" for
/// any other first component.
NORIX_API Expected<Key, String> rootKey(const String& path);
NORIX_API Optional<Key> openKey(const String& path);
/// Creates the last component; the keys above it must exist.
NORIX_API Optional<Key> createKey(const String& path);
NORIX_API bool deleteKey(const String& path);
NORIX_API bool keyExists(const String& path);
NORIX_API bool deleteValue(const String& path, const String& name);
NORIX_API bool valueExists(const String& path, const String& name);
NORIX_API Optional<int32_t> getIntValue(const String& path, const String& name);
NORIX_API Optional<int64_t> getInt64Value(const String& path, const String& name);
NORIX_API Optional<String> getStringValue(const String& path, const String& name);
NORIX_API bool setValue(const String& path, const String& name, const String& text);
NORIX_API bool setValue(const String& path, const String& name, int32_t value);
NORIX_API bool setValue(const String& path, const String& name, int64_t value);

/// Calls the callback once for each value of the sub-key (a '/' or '\'
/// path, empty for the key itself) of `root`; nothing for a missing key.
NORIX_API void enumerateRegistryValues(const Key& root, String subKeyPath,
                                       const Function<void(const IRegistryValue&)>& callback);

} // namespace Norix::WinApi::Registry
