/*
 * Loads a plug-in library and looks up its four entry points, all of which must exist. A failed
 * load leaves nothing loaded and the pointers null.
 */
#include "zuno/dr/PluginLoader.h"

#include <dlfcn.h>

namespace Zuno {

DrPlugin::~DrPlugin() { unload(); }

bool DrPlugin::load(const std::string &path, std::string *error) {
  unload();
  // RTLD_NOW reports unresolved functions here rather than at a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    if (error)
      *error = dlerror();
    return false;
  }
  initClient = reinterpret_cast<InitClientFn>(dlsym(handle_, "initClient"));
  initServer = reinterpret_cast<InitServerFn>(dlsym(handle_, "initServer"));
  doneClient = reinterpret_cast<DoneClientFn>(dlsym(handle_, "doneClient"));
  doneServer = reinterpret_cast<DoneServerFn>(dlsym(handle_, "doneServer"));
  if (!initClient || !initServer || !doneClient || !doneServer) {
    if (error)
      *error = "the plug-in lacks an entry point: " + path;
    unload();
    return false;
  }
  return true;
}

void DrPlugin::unload() {
  if (handle_)
    dlclose(handle_);
  handle_ = nullptr;
  // The pointers lead into the library, so they are cleared with it; a second unload() closes
  // nothing.
  initClient = nullptr;
  initServer = nullptr;
  doneClient = nullptr;
  doneServer = nullptr;
}

} // namespace Zuno
