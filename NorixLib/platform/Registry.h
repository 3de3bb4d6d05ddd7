#pragma once
// The registry's key/value model over a per-user store on disk. A key path
// begins with one of the five root names (any case) and continues with
// components separated by '/' or '\'. Each key is a folder under the store
// root ($XDG_CONFIG_HOME/norix/registry, else ~/.config/norix/registry), its
// values one file in it (created 0600, replaced through a temporary file).
// Values are texts, 32-bit or 64-bit numbers.

#include <cstdint>
#include <string>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix::WinApi::Registry {

/// Changes the store's folder (tests); empty restores the default.
NORIX_API void setStoreRoot(const std::string& folder);
NORIX_API std::string storeRoot();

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

} // namespace Norix::WinApi::Registry
