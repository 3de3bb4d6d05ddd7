/*
 * Loads a shared library, checks its entry point, descriptor and API version in turn, and lists
 * the plug-in descriptors it offers. open sets libDesc_ only after the last check, so a non-null
 * value means all of them passed. The descriptors depend on the library's code and must not be
 * used once it is closed.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

namespace ZunoHost {

namespace {

class Collector final : public PluginDescVisitor {
public:
  explicit Collector(std::vector<PluginDesc *> &out) : out_(out) {}
  int visit(PluginDesc *desc) override {
    if (desc) // a library handing out null has nothing to describe there
      out_.push_back(desc);
    return 1;
  }

private:
  std::vector<PluginDesc *> &out_;
};

} // namespace

PluginLibrary::~PluginLibrary() { close(); }

void PluginLibrary::close() {
  // Cleared along with the handle, as it points to an object of the library being unloaded.
  libDesc_ = nullptr;
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

bool PluginLibrary::open(const std::string &path, std::string &error) {
  close();
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the library's symbols out of later loads.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  auto getLibDesc = reinterpret_cast<GetLibDescFunction>(dlsym(handle_, "getLibDesc"));
  if (!getLibDesc) {
    error = path + " does not export getLibDesc";
    close();
    return false;
  }
  PluginLibDesc *lib = getLibDesc();
  if (!lib) {
    error = path + ": getLibDesc returned null";
    close();
    return false;
  }
  auto *version = static_cast<PluginLibVersionInfoInterface *>(lib->queryInterface(kPluginLibVersionInfoInterfaceId));
  if (!version) {
    error = path + " has no version information";
    close();
    return false;
  }
  int major = version->getApiMajorVersion();
  if (major != kSupportedApiMajorVersion) {
    error = path + " has API major version " + std::to_string(major) + ", expected " +
            std::to_string(kSupportedApiMajorVersion);
    close();
    return false;
  }
  libDesc_ = lib;
  return true;
}

std::vector<PluginDesc *> PluginLibrary::descriptors() const {
  std::vector<PluginDesc *> out;
  if (!libDesc_)
    return out;
  // Without a visitor the call serves only for the count to reserve; the result can be shorter,
  // since Collector drops nulls.
  int count = libDesc_->enumerateDescs(nullptr);
  if (count > 0)
    out.reserve(static_cast<size_t>(count));
  Collector collector(out);
  libDesc_->enumerateDescs(&collector);
  return out;
}

} // namespace ZunoHost
