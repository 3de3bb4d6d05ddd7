// The spill files and private folders of this process that are still on
// disk: an exit handler removes them, so that nothing ephemeral outlives a
// process that ends with files still open.
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "pellam_networking_private/AssetPoolImpl.h"
#include "pellam_utils.h"

namespace Pellam::Networking {

namespace {
struct SpillRegistry {
  std::mutex lock;
  std::set<std::string> files;
  std::set<std::string> folders;
};

SpillRegistry &registry() {
  // Never destroyed: the exit handler may run after static destructors.
  static SpillRegistry *r = new SpillRegistry;
  return *r;
}

void removeLeftovers() {
  SpillRegistry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const std::string &f : r.files) ZnUtils::deleteFile(f.c_str());
  for (const std::string &d : r.folders) ZnUtils::removeDirectory(d.c_str());
  r.files.clear();
  r.folders.clear();
}

void installExitHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(removeLeftovers); });
}

void change(std::set<std::string> SpillRegistry::*which, const char *path, bool add) {
  if (!path || !*path) return;
  if (add) installExitHandlerOnce();
  SpillRegistry &r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (add) {
    (r.*which).insert(path);
  } else {
    (r.*which).erase(path);
  }
}
} // namespace

void AssetFilePoolImpl::rememberSpillFile(const char *path) { change(&SpillRegistry::files, path, true); }
void AssetFilePoolImpl::forgetSpillFile(const char *path) { change(&SpillRegistry::files, path, false); }
void AssetFilePoolImpl::rememberFolder(const char *path) { change(&SpillRegistry::folders, path, true); }
void AssetFilePoolImpl::forgetFolder(const char *path) { change(&SpillRegistry::folders, path, false); }

} // namespace Pellam::Networking
