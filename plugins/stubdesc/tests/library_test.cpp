// The built library loaded as the renderer core loads it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "zuno/CoreDiagnostics.h"
#include "zuno/PluginObjects.h"

namespace {

// Loads the shared library with dlopen, walks its descriptions through a visitor and unloads it,
// with the live description count read before, during and after. Each name is copied into a
// string, so none of them depends on library memory.
class Names final : public PluginDescVisitor {
public:
  int visit(PluginDesc *desc) override {
    names.push_back(desc->getTypeName());
    return 1;
  }
  std::vector<std::string> names;
};

TEST(LoadedLibrary, LoadsEnumeratesAndUnloadsCleanly) {
  int64_t descsBefore = ZnUtils::liveParameterListDescs();
  void *handle = dlopen(STUBDESC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto getLibDesc = reinterpret_cast<GetLibDescFunction>(dlsym(handle, "getLibDesc"));
  ASSERT_NE(getLibDesc, nullptr);
  PluginLibDesc *lib = getLibDesc();
  EXPECT_EQ(getLibDesc(), lib);
  auto *version = static_cast<PluginLibVersionInfoInterface *>(lib->queryInterface(2022030201));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getApiMajorVersion(), 6);

  Names visited;
  int count = lib->enumerateDescs(&visited);
  // A null visitor is accepted and gives the same count, so counting needs no visitor.
  EXPECT_EQ(count, lib->enumerateDescs(nullptr));
  ASSERT_GE(visited.names.size(), 180u);
  EXPECT_EQ(visited.names.front(), "FilterArea");
  EXPECT_EQ(visited.names.back(), "PluginParameterStore");
  EXPECT_EQ(ZnUtils::liveParameterListDescs(), descsBefore + count);

  // After this call lib, version and getLibDesc point into an unloaded library and must not be
  // used.
  EXPECT_EQ(dlclose(handle), 0);
  EXPECT_EQ(ZnUtils::liveParameterListDescs(), descsBefore) << "every description destroyed at unload";
}

} // namespace
