#ifndef ZUNOHOST_HOST_OBJECT_H
#define ZUNOHOST_HOST_OBJECT_H

#include <map>
#include <vector>

#include "zuno/PluginObjects.h"
#include "zuno/ZunoParameterListDesc.h"
#include "zuno/ZunoPluginInterface.h"

namespace ZunoHost {

/// The host interface of the core: remembers the registered descriptors and
/// the parameter description each one handed over.
class HostInterface final : public ZnUtils::ZunoPluginHostInterface {
public:
  explicit HostInterface(PluginBase &owner) : owner_(owner) {}

  PluginBase *getOwner() override { return &owner_; }
  const char *getName() override { return "ZUNO_PLUGIN_HOST"; }
  int registerPlugin(PluginDesc *desc) override;
  int unregisterPlugin(PluginDesc *desc) override;
  void acceptParameters(PluginDesc *desc, const ZnUtils::ZunoParameterListDesc &params) override;

  bool isRegistered(PluginDesc *desc) const;
  /// The parameter description `desc` handed over, or null.
  const ZnUtils::ZunoParameterListDesc *parameters(PluginDesc *desc) const;

private:
  PluginBase &owner_;
  std::vector<PluginDesc *> registered_;
  std::map<PluginDesc *, const ZnUtils::ZunoParameterListDesc *> parameters_;
};

/// The host object that descriptors register with: a `PluginBase` whose one
/// attached interface is the host interface.
class HostObject final : public PluginBase {
public:
  HostObject();
  HostInterface &host() { return host_; }

private:
  HostInterface host_;
};

} // namespace ZunoHost

#endif // ZUNOHOST_HOST_OBJECT_H
