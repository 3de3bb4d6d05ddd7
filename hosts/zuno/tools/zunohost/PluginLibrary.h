#ifndef ZUNOHOST_PLUGIN_LIBRARY_H
#define ZUNOHOST_PLUGIN_LIBRARY_H

#include <string>
#include <vector>

#include "zuno/PluginObjects.h"

namespace ZunoHost {

/// The API major version a plug-in library must report.
inline constexpr int kSupportedApiMajorVersion = 6;

/// A plug-in library loaded with dlopen and checked: it exports
/// `getLibDesc`, its descriptor answers the version-info interface and the
/// version is the supported one. Closed (dlclose) on destruction.
class PluginLibrary {
public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary &) = delete;
  PluginLibrary &operator=(const PluginLibrary &) = delete;

  /// False with `error` set when the library cannot be used; nothing stays
  /// loaded then.
  bool open(const std::string &path, std::string &error);

  PluginLibDesc *libDesc() const { return libDesc_; }

  /// The descriptors in enumeration order.
  std::vector<PluginDesc *> descriptors() const;

private:
  void close();

  void *handle_ = nullptr;
  PluginLibDesc *libDesc_ = nullptr;
};

} // namespace ZunoHost

#endif // ZUNOHOST_PLUGIN_LIBRARY_H
