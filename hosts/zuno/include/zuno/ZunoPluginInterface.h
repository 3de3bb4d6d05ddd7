#ifndef ZUNO_ZUNO_PLUGIN_INTERFACE_H
#define ZUNO_ZUNO_PLUGIN_INTERFACE_H

#include <cstdint>

#include "zuno/Export.h"
#include "zuno/PluginObjects.h"
#include "zuno/ZunoParameterList.h"

namespace ZnUtils {

class ZunoParameterListDesc;
class ZunoPluginDesc;
class ZunoRenderer;

/// The renderer plug-in interface part of every instance (id 0x7776FFFF,
/// "EXT_ZUNO_PLUGIN"): the creating descriptor and the instance's own value
/// list, which may be null. `frameBegin` is the core's own; the hooks do
/// nothing. `getOwner` is left to the instance class.
class ZUNO_API ZunoPluginInterface : public PluginInterface {
public:
  uint64_t getInterfaceId() override { return kZunoPluginInterfaceId; }
  const char *getName() override { return "EXT_ZUNO_PLUGIN"; }
  virtual void reservedHookA() {}
  virtual void reservedHookB() {}
  virtual void frameBegin(ZunoRenderer *renderer);
  virtual void reservedHookC() {}
  /// What the value list answers, or 0 without a list.
  virtual int setParameter(ZunoPluginParameter *value) {
    return parameterList ? parameterList->setParameter(value) : 0;
  }
  /// What the value list answers, or null without a list.
  virtual ZunoPluginParameter *getParameter(const char *name) {
    return parameterList ? parameterList->getParam(name) : nullptr;
  }

  ZunoPluginDesc *desc = nullptr;
  ZunoParameterList *parameterList = nullptr;
};

/// The core's host interface (id 2022030901), handed out by the host object
/// through `queryInterface`. The first two operations are what plug-ins call;
/// `acceptParameters` is how the core's `registerParameters` reaches the host.
class ZunoPluginHostInterface : public PluginInterface {
public:
  uint64_t getInterfaceId() override { return kZunoPluginHostInterfaceId; }
  virtual int registerPlugin(PluginDesc *desc) = 0;
  virtual int unregisterPlugin(PluginDesc *desc) = 0;
  virtual void acceptParameters(PluginDesc *desc, const ZunoParameterListDesc &params) = 0;
};

} // namespace ZnUtils

#endif // ZUNO_ZUNO_PLUGIN_INTERFACE_H
