#pragma once
// Loads the distributed-rendering plug-in with dlopen and finds its four
// entry points.

#include <string>

#include "zuno/dr/ZunoDR1API.h"

namespace Zuno {

class DrPlugin {
public:
  DrPlugin() = default;
  ~DrPlugin();
  DrPlugin(const DrPlugin &) = delete;
  DrPlugin &operator=(const DrPlugin &) = delete;

  /// False with a message when the library or an entry point is missing.
  bool load(const std::string &path, std::string *error);
  void unload();

  InitClientFn initClient = nullptr;
  InitServerFn initServer = nullptr;
  DoneClientFn doneClient = nullptr;
  DoneServerFn doneServer = nullptr;

private:
  void *handle_ = nullptr;
};

} // namespace Zuno
