#pragma once
// Library-internal: the per-user store that holds the registry's keys and
// values on disk. Each key is a folder under the store root
// ($XDG_CONFIG_HOME/norix/registry, else ~/.config/norix/registry; folders
// 0700), its values one file ".values" in it (0600, replaced through a
// temporary file and rename). The first folder level is the root name in
// upper case. Lives this low so that the foundation core can read a setting
// before the registry layer above it exists.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Platform::RegistryStore {

// Value types, numbered as the system's registry numbers them.
constexpr int32_t kTextValue = 1;
constexpr int32_t kInt32Value = 4;
constexpr int32_t kInt64Value = 11;

struct StoredValue {
    int32_t type = 0;
    std::string data; ///< UTF-8 text, or the number in decimal
};
using StoredValues = std::map<std::string, StoredValue>; ///< by UTF-8 name

/// Changes the store's folder (tests); empty restores the default.
NORIX_API void setRoot(const std::string& folder);
NORIX_API std::string root();

/// The root name of a path's first component in upper case, when it is one
/// of the five root names.
std::optional<std::string> rootFolderName(const std::string& component);
/// The components of a sub-key path ('/' or '\' separated); false for an
/// empty, "." or ".." component or one naming the values file.
bool splitComponents(const std::string& path, std::vector<std::string>& parts);
/// The folder below the store root of a whole registry path ("hkey_x/a\b"
/// gives "HKEY_X/a/b"); empty for a bad root or component.
std::optional<std::string> folderOfPath(const std::string& path);

/// The absolute folder of a key folder below the root.
std::string absolute(const std::string& relative);
bool isFolder(const std::string& folder);
bool makeFolders(const std::string& folder);
bool hasSubFolders(const std::string& folder);
/// The values file of a key folder as read: the values, and the lines that
/// do not parse as one, kept as they were so that a write keeps them too.
struct ValuesFile {
    StoredValues values;
    std::vector<std::string> unparsed;
};
/// The values file of a key folder (absolute); a missing file holds none.
/// Empty when the file is there but cannot be read whole.
std::optional<ValuesFile> readValuesFile(const std::string& folder);
/// The values of that file; none when it cannot be read.
StoredValues readValues(const std::string& folder);
/// Replaces the values file: the values, then the unparsed lines.
bool writeValues(const std::string& folder, const ValuesFile& file);

/// A 32-bit value of a whole registry path, as the registry's getIntValue.
std::optional<int32_t> readInt32(const std::string& path, const std::string& name);

} // namespace Norix::Platform::RegistryStore
