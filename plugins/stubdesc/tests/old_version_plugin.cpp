// A plug-in library that reports API major version 5: zunohost must refuse it.

#include "zuno/PluginObjects.h"

namespace {

// Exports getLibDesc, which hands out one static library description whose version interface
// answers 5 and whose enumeration yields nothing. The objects are static, so the returned pointers
// stay usable while the library is loaded.
class OldVersionInfo final : public PluginLibVersionInfoInterface {
public:
  uint64_t getInterfaceId() override { return kPluginLibVersionInfoInterfaceId; }
  PluginBase *getOwner() override { return nullptr; }
  int getApiMajorVersion() override { return 5; }
};

class OldLibDesc final : public PluginLibDesc {
public:
  PluginInterface *queryInterface(uint64_t id) override {
    // An id other than that of the version interface gives null.
    return id == kPluginLibVersionInfoInterfaceId ? &version_ : nullptr;
  }
  const char *getName() override { return "Old Library"; }
  const char *getDescription() override { return ""; }
  int enumerateDescs(PluginDescVisitor *) override { return 0; }

private:
  OldVersionInfo version_;
};

OldLibDesc gLib;

} // namespace

extern "C" __attribute__((visibility("default"))) PluginLibDesc *getLibDesc() { return &gLib; }
